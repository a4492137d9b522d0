// Text-only paging: the flat list of the drawing's strings is cut into pages,
// each framed by a white page rectangle and a text box with half-inch margins.
#include <vector>

#include "dwg/context.h"
#include "dwg/text/draw_objects.h"
#include "dwg/text/text_emit.h"

namespace draftmoor {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kSolidFill = 1;
constexpr int32_t kPointsPerInch = 72;
constexpr int32_t kFontPoints = 12;

// Queues what each page starts with: the fill attributes, the page rectangle they apply to, then
// the text start with its attributes.
int addFrame(ObjectQueue& q, const _GFTPprofile* p) {
    int status = kOk;
    const int32_t* rc = p->rcPage;
    // Page units per inch, cut to a whole number. 25319 units over 8.5 inches give 2978, hence a
    // margin of 1489 and a font height of 496. A width of zero or less gives 0 for all three.
    const int32_t u = p->dPageWidth > 0 ? int32_t((rc[2] - rc[0]) / p->dPageWidth) : 0;
    const int32_t margin = u / 2;
    _GFTPobject* fill = q.add(filledAreaAttObjID, &status);
    if (fill == nullptr) return status;
    setField<uint32_t>(fill, off::kFillEdgeStyle, 0);
    setField<uint32_t>(fill, off::kFillKind, kSolidFill);
    setField<uint32_t>(fill, off::kFillColor, kWhite);
    setField<uint32_t>(fill, off::kFillBackUsed, 1);
    _GFTPobject* rect = q.add(rectangleObjID, &status);
    if (rect == nullptr) return status;
    for (int i = 0; i < 4; ++i) setField<int32_t>(rect, off::kRectBox + 4 * i, rc[i]);
    // Order is left, top, right, bottom. The y axis points up, so the margin is taken off rc[3]
    // for the top and added to rc[1] for the bottom.
    const int32_t box[4] = {rc[0] + margin, rc[3] - margin, rc[2] - margin, rc[1] + margin};
    // A 12-point em height: a LOGFONT gives it negated.
    if (addTextFrameStart(q, box, -(u * kFontPoints / kPointsPerInch), &status) == nullptr) return status;
    return kOk;
}

// Estimates lines from the character count, not from real widths: 130 characters give 130 / 64 + 1
// = 3, exactly 64 give 2 and an empty string 1. Other objects, such as tabs, add nothing.
int64_t linesOf(const _GFTPobject* o) {
    switch (o->objectID) {
        case lineBreakObjID:
        case textParaObjID:
            return 1;
        case textStringObjID:
            return getField<int64_t>(o, off::kStringCount) / kCharsPerLine + 1;
        default:
            return 0;
    }
}

}  // namespace

// Moves the objects from the main list to the pages. On failure the finished pages are freed and
// the two outputs stay unset, but objects already taken do not return to the main list.
int dwgPageText(_GFTPprofile* profile, _GFTPobjList** mainList, _GFTPobjList*** pages, uint32_t* pageCount) {
    _GFTPgfifServices* t = profile->pObjServices;
    std::vector<_GFTPobjList*> done;
    auto freeDone = [&] {
        for (_GFTPobjList*& l : done) t->GFfreeObjList(t, &l);
    };
    ObjectQueue page(t);
    bool open = false;
    int64_t lines = 0;
    int status = kOk;
    for (;;) {
        _GFTPobject* o = nullptr;
        bool end = *mainList == nullptr;
        if (!end) {
            o = t->GFremoveObjList(t, mainList, 0);
            // No page is open only before the first real object, so empty nodes at the very start
            // are dropped.
            if (o == nullptr) {
                // An empty node stays an empty node of its page.
                if (open && !page.addEmptyNode(&status)) {
                    freeDone();
                    return status;
                }
                continue;
            }
        }
        // The limit is tested with the next object already in hand, so a full page is closed only
        // when something follows it.
        if (end || (open && lines > kLinesPerPage)) {
            if (page.add(textEndObjID, &status) == nullptr ||
                page.add(end ? theEndObjID : nxtPageObjID, &status) == nullptr) {
                // The object in hand is on neither list at this point and has to be destroyed
                // separately.
                if (o) t->GFdestroyObject(t, o);
                freeDone();
                return status;
            }
            profile->nPages += 1;
            _GFTPobjList* head = nullptr;
            status = page.spliceInto(&head);
            if (status != kOk) {
                if (o) t->GFdestroyObject(t, o);
                freeDone();
                return status;
            }
            done.push_back(head);
            open = false;
            if (end) break;
        }
        // The end case has left the loop above, so there is an object to place from here on.
        if (!open) {
            status = addFrame(page, profile);
            if (status != kOk) {
                t->GFdestroyObject(t, o);
                freeDone();
                return status;
            }
            lines = 1;
            open = true;
        }
        lines += linesOf(o);
        if (!page.append(o, &status)) {
            freeDone();
            return status;
        }
    }
    // There is at least one page, since the end pass pushes one before leaving the loop.
    auto* array = static_cast<_GFTPobjList**>(t->GFcalloc(t, int64_t(done.size()), sizeof(_GFTPobjList*)));
    if (array == nullptr) {
        ErrorLog("dwgPageText(): GFIF.fpCalloc() failed (rgpObjListPages)");
        freeDone();
        return kNoMemory;
    }
    for (size_t i = 0; i < done.size(); ++i) array[i] = done[i];
    *pages = array;
    *pageCount = uint32_t(done.size());
    return kOk;
}

}  // namespace draftmoor
