// The host's measure of text object lists: each character as wide as the
// face it is drawn in makes it (the widths the text-frame layout wraps and
// aligns by), and a line 1.2 em heights tall, the line step the text-frame
// layout draws with. A list without character attributes uses an em height
// of 200 units.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/host/face_metrics.h"
#include "platform/host/host_state.h"
#include "platform/host/object_transform.h"

namespace gfhost {
namespace {

constexpr int64_t kDefaultHeight = 200;
constexpr size_t kMaxUnits = size_t(1) << 20;

int textListExtent(void*, _GFTPobjList* list, int32_t) {
    if (!list || !list->pObject || list->pObject->objectID != textStartObjID) return 0;
    int64_t height = kDefaultHeight;
    FaceKind face = FaceKind::Sans;
    bool bold = false;
    double lineWidth = 0, widest = 0;
    int64_t lines = 1;
    for (_GFTPobjList* n = list->pNext; n; n = n->pNext) {
        const _GFTPobject* o = n->pObject;
        if (!o) continue;
        switch (o->objectID) {
        case textCharAttObjID: {
            const GFtextCharAttPayload& a = o->u.textCharAtt;
            face = a.lfFaceName[0] ? faceKindOf(a.lfFaceName, false) : FaceKind::Sans;
            bold = a.lfWeight >= 600;
            int64_t h = emHeightOf(a.lfHeight, face);
            if (h > 0) height = std::min<int64_t>(h, 1 << 24);
            break;
        }
        case textStringObjID: {
            const auto& s = o->u.textString;
            if (!s.pText) break;
            const size_t bytes = s.llBytes > 0 ? size_t(s.llBytes) : strlen(reinterpret_cast<const char*>(s.pText));
            const std::u16string units = toUtf16(s.pText, std::min(bytes, 2 * kMaxUnits), s.nCharSet);
            for (char16_t u : units)
                if (u < 0xDC00 || u > 0xDFFF) lineWidth += charWidth(u, face, bold) * double(height) / 1000;
            widest = std::max(widest, lineWidth);
            break;
        }
        case lineBreakObjID:
        case textParaObjID:
            lineWidth = 0;
            ++lines;
            break;
        default: break;
        }
    }
    int32_t* box = list->pObject->u.textStart.rcBox;
    int64_t lineHeight = std::max<int64_t>(1, height * 6 / 5);
    box[2] = clampRound(double(box[0]) + widest);
    box[3] = clampRound(double(box[1]) - double(lineHeight) * double(std::min<int64_t>(lines, 1 << 20)));
    return 1;
}

}  // namespace

void installTextExtentSlots(_GFTPgfifServices* t) { t->GFtextListExtent = textListExtent; }

}  // namespace gfhost
