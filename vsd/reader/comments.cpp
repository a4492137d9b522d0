/*
 * Turns a page's annotations into output objects, either as a separate page of text or as small
 * labelled boxes placed on the drawing. Both routes append to g->comments. Each annotation is
 * first built on a local list, which is spliced in when complete and freed when any step fails, so
 * a bad one is left out without stopping the rest. The comments page closes its text and passes
 * the list on itself, while the callouts stay in the list for the caller.
 */
#include "vsd/reader/comments.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/saturate.h"
#include "vsd/query/collections.h"
#include "vsd/reader/header_footer.h"
#include "vsd/reader/objects.h"
#include "vsd/reader/text_frame.h"

namespace plancraft {

namespace {

// A UTF-16 block from the object-services heap holding the text (no terminator).
uint16_t* HeapText(VsdContext* g, const std::u16string& s, int64_t* bytes) {
    *bytes = int64_t(s.size()) * 2;
    // Empty text still asks for 2 bytes, so no zero-size request is made, while the reported
    // length stays 0.
    auto* p = static_cast<uint16_t*>(g->gfif->GFmalloc(g->gfif, *bytes > 0 ? *bytes : 2));
    if (p && *bytes) std::memcpy(p, s.data(), size_t(*bytes));
    return p;
}

// The length handed on is in bytes, not characters: "AB3" is passed as 6.
int AddRun(VsdContext* g, const std::u16string& s, _GFTPobjList** list) {
    int64_t bytes = 0;
    uint16_t* p = HeapText(g, s, &bytes);
    if (!p) return kVsdMemory;
    return vsdTextStringObj(g, p, bytes, list, -1);
}

// A string query's text: the size (with its 2-byte terminator) first; a size
// below 2 is no text.
template <typename Query>
bool QueryText(Query q, std::u16string* out) {
    const uint64_t size = q(nullptr, 0);
    // The limit is tested before the buffer is allocated, so a wild size costs no memory.
    if (size < 2 || size == 0xFFFFFFFF || size > (1u << 24)) return false;
    std::vector<uint8_t> buf(size_t(size) + 2, 0);
    const uint64_t got = q(buf.data(), buf.size());
    if (got == 0 || got == 0xFFFFFFFF) return false;
    out->clear();
    // Units are put together low byte first, and the first zero unit ends the text. A query that
    // returns just a terminator therefore succeeds with an empty string.
    for (size_t i = 0; i + 1 < buf.size(); i += 2) {
        const char16_t u = char16_t(buf[i] | buf[i + 1] << 8);
        if (u == 0) break;
        *out += u;
    }
    return true;
}

// The comment's name: the author's initials and the comment number (AB3).
int vsdGetCommentName(VsdContext* g, uint32_t user, uint32_t number, std::u16string* name) {
    VsdDocument* doc = g->doc;
    std::u16string initials;
    // If the initials cannot be had, the name fails, and the callers then drop that whole comment.
    if (!QueryText([&](uint8_t* b, uint64_t n) { return doc->GetUserInfoInitials(user, b, n); }, &initials))
        return kVsdInternal;
    *name = initials + WidenText(std::to_string(number));
    return kVsdOk;
}

}  // namespace

int vsdCommentsPage(VsdContext* g, const CVisObj* page) {
    VsdDocument* doc = g->doc;
    const CVisList* l = doc->list();
    const VSDPage* entry = CurrentPage(g);
    // Without a page entry there is no frame to lay the text in, so this is an error here, whereas
    // vsdCommentCallouts treats it as nothing to draw.
    if (!entry) return kVsdInternal;
    VISTXTBLOCKFORMAT block;
    vsdInitTxtBlockFormat(g, &block);
    block.verticalAlignment = 0;
    if (int r = vsdTextStartObj(g, &block, &entry->frame, 0, &g->comments, -1)) return r;
    VISPARAFORMAT para;
    vsdInitParaFormat(g, &para);
    para.alignment = 0;
    if (int r = vsdTextParaAttObj(g, &para, &g->comments, -1)) return r;
    VISFONTFORMAT title;
    vsdInitFontFormat(g, &title);
    title.size = 12;
    title.bold = 1;
    if (int r = vsdTextCharAttObj(g, &title, &g->comments, -1)) return r;
    char heading[100];
    // pageIndex counts from 0, so the first page is headed "Page 1 Comments".
    std::snprintf(heading, sizeof heading, "Page %d Comments", int(doc->fields.pageIndex + 1));
    if (int r = AddRun(g, WidenText(heading), &g->comments)) return r;
    if (int r = vsdTextObj(g, textParaObjID, &g->comments, -1)) return r;
    // A fresh font format follows the heading; without it the comments would carry on in its bold
    // 12-point setting.
    VISFONTFORMAT body;
    vsdInitFontFormat(g, &body);
    if (int r = vsdTextCharAttObj(g, &body, &g->comments, -1)) return r;
    const uint32_t n = _cAnnotations(l, page);
    // The fixed cap bounds the work whatever count the page reports.
    for (uint32_t i = 0; i < n && i < 100000; ++i) {
        _GFTPobjList* local = nullptr;
        // The lambda lets each failed step return early from this one comment, with the clean-up
        // kept in a single place after the call.
        auto one = [&]() -> int {
            VISANNOTATION a{};
            if (!_GetAnnotationByIndex(l, page, int32_t(i), &a)) return kVsdInternal;
            std::u16string name;
            if (int r = vsdGetCommentName(g, a.user, a.number, &name)) return r;
            VISPARAFORMAT p;
            vsdInitParaFormat(g, &p);
            p.alignment = 0;
            if (int r = vsdTextParaAttObj(g, &p, &local, -1)) return r;
            if (int r = vsdTextObj(g, textParaObjID, &local, -1)) return r;
            if (int r = AddRun(g, name, &local)) return r;
            // The name stands at the margin; the indents set after it, with the tab, move the
            // comment text in by 0.5.
            p.leftIndent = 0.5;
            p.firstIndent = 0.5;
            if (int r = vsdTextParaAttObj(g, &p, &local, -1)) return r;
            if (int r = vsdTextObj(g, tabObjID, &local, -1)) return r;
            // The record read above supplies the user, number and date; the text has to be queried
            // from the annotation object itself.
            const CVisObj* ao = _GetAnnotationObjectByIndex(l, page, int32_t(i));
            if (!ao) return kVsdInternal;
            std::u16string text, author;
            if (!QueryText([&](uint8_t* b, uint64_t s) { return _GetAnnotation(l, ao, b, s); }, &text))
                return kVsdInternal;
            if (int r = AddRun(g, text, &local)) return r;
            if (int r = vsdTextObj(g, textParaObjID, &local, -1)) return r;
            if (!QueryText([&](uint8_t* b, uint64_t s) { return doc->GetUserInfoName(a.user, b, s); }, &author))
                return kVsdInternal;
            if (int r = AddRun(g, author, &local)) return r;
            char date[64];
            // The tm fields count months from 0 and years from 1900: tm_mon 2, tm_mday 5 and
            // tm_year 103 print as ",  3/ 5/2003".
            std::snprintf(date, sizeof date, ", %2d/%2d/%4d", a.date.tm_mon + 1, a.date.tm_mday, a.date.tm_year + 1900);
            if (int r = AddRun(g, WidenText(date), &local)) return r;
            return vsdTextObj(g, textParaObjID, &local, -1);
        };
        if (one() == kVsdOk) {
            if (SpliceList(g, &g->comments, &local)) ErrorLog("vsdCommentsPage(): splice failed");
        } else {
            FreeList(g, &local);
        }
    }
    // The text is closed even when no comment was added, so such a page still shows its heading.
    if (int r = vsdTextObj(g, textEndObjID, &g->comments, -1)) return r;
    return vsdTextObjList(g, g->comments);
}

int vsdCommentCallouts(VsdContext* g, const CVisObj* page) {
    VsdDocument* doc = g->doc;
    const CVisList* l = doc->list();
    const VSDPage* entry = CurrentPage(g);
    if (!entry) return kVsdOk;
    const double dpi = entry->dpi;
    const uint32_t n = _cAnnotations(l, page);
    for (uint32_t i = 0; i < n && i < 100000; ++i) {
        _GFTPobjList* local = nullptr;
        auto one = [&]() -> int {
            VISANNOTATION a{};
            if (!_GetAnnotationByIndex(l, page, int32_t(i), &a)) return kVsdInternal;
            std::u16string name;
            if (int r = vsdGetCommentName(g, a.user, a.number, &name)) return r;
            // Annotation positions are relative to the page frame. With the frame at 0, a.y = 5
            // puts the box's lower edge at 4.85625.
            const double x = a.x + entry->frame.x, y = a.y + entry->frame.y - 0.3 + 0.15625;
            // The width allows 0.09375 for each character, so "AB3" gets a box 0.28125 wide.
            const double w = double(name.size()) * 0.09375, h = 0.15625;
            _GFTPobject* fa = NewObject(g, filledAreaAttObjID);
            if (!fa) return kVsdMemory;
            GFfillAttPayload& f = fa->u.fillAtt;
            f.nEdgeStyle = 1;
            f.nEdgeWidth = 1;
            f.bEdge = 1;
            f.nFillKind = 1;
            f.fillColor = Rgb(0xBEFFFF);
            // The fill attributes go into the list ahead of the polygon they are meant for.
            if (int r = AddObject(g, &local, fa)) return r;
            _GFTPptsList* pts = g->gfif->GFcreatePtsList(g->gfif, 10);
            if (!pts) return kVsdMemory;
            const double c = 0.0390625, L = x, R = x + w, B = y;
            // One outline of ten points: it runs round the box, then round a square of side c at
            // the corner (R, B), and back along that square's diagonal, which looks like a folded
            // corner. The last point equals the first, so the outline closes.
            const double p[10][2] = {{R - c, B}, {L, B}, {L, B + h}, {R, B + h}, {R, B + c},
                                     {R, B},     {R - c, B}, {R - c, B + c}, {R, B + c}, {R - c, B}};
            for (int k = 0; k < 10; ++k) pts->pts[k] = {Logical(dpi, p[k][0]), Logical(dpi, p[k][1])};
            _GFTPobject* poly = NewObject(g, polygonObjID);
            if (!poly) {
                // No object holds the point list yet, so it must be freed here; from the Put below
                // on, it belongs with the polygon.
                g->gfif->GFfreePtsList(g->gfif, pts);
                return kVsdMemory;
            }
            Put<_GFTPptsList*>(poly, 24, pts);
            if (int r = AddObject(g, &local, poly)) return r;
            // The text frame is inset by 0.03125 on each side, so its height is 0.15625 - 0.0625 =
            // 0.09375.
            tagPOSSIZE frame{x + 0.03125, y + 0.03125, w - 0.0625, 0.09375, 0, 0, 0};
            VISTXTBLOCKFORMAT block{0, 0, 0, 0, 1, 0};
            if (int r = vsdTextStartObj(g, &block, &frame, 1, &local, -1)) return r;
            VISPARAFORMAT para;
            vsdInitParaFormat(g, &para);
            para.alignment = 0;
            if (int r = vsdTextParaAttObj(g, &para, &local, -1)) return r;
            VISFONTFORMAT font;
            vsdInitFontFormat(g, &font);
            if (int r = vsdTextCharAttObj(g, &font, &local, -1)) return r;
            if (int r = AddRun(g, name, &local)) return r;
            return vsdTextObj(g, textEndObjID, &local, -1);
        };
        if (one() == kVsdOk) {
            if (SpliceList(g, &g->comments, &local)) ErrorLog("vsdCommentCallouts(): splice failed");
        } else {
            // Frees the partly built callout, so no box without its label reaches the page; the
            // loop then goes on to the next annotation.
            FreeList(g, &local);
        }
    }
    return kVsdOk;
}

}  // namespace plancraft
