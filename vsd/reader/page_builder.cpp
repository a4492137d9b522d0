#include "vsd/reader/page_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "vsd/query/collections.h"
#include "vsd/reader/comments.h"
#include "vsd/reader/header_footer.h"
#include "vsd/reader/objects.h"
#include "vsd/reader/shape_convert.h"

namespace plancraft {

namespace {

bool Finite(double v) { return std::isfinite(v); }

void TurnAbout(const ShapeTurn& t, double* x, double* y) {
    if (t.angle == 0) return;
    const double c = std::cos(t.angle), s = std::sin(t.angle);
    const double dx = *x - t.pinX, dy = *y - t.pinY;
    *x = t.pinX + dx * c - dy * s;
    *y = t.pinY + dx * s + dy * c;
}

}  // namespace

void vsdAddPosSize(VsdContext*, tagPOSSIZE* dst, const tagPOSSIZE* src) {
    dst->x += src->x;
    dst->y += src->y;
    // The turns add up; a sum past a half turn is the same turn the other
    // way round (a whole turn less, where taking a half turn off would draw
    // the text upside down).
    dst->angle += src->angle;
    if (dst->angle > kPi) dst->angle -= 2 * kPi;
    if (dst->angle < -kPi) dst->angle += 2 * kPi;
}

bool vsdShapeTurned(VsdContext* g) {
    for (const ShapeTurn& t : g->doc->fields.turns)
        if (t.angle != 0) return true;
    return false;
}

void vsdTurnInches(VsdContext* g, double* x, double* y, const tagPOSSIZE* parent) {
    const std::vector<ShapeTurn>& v = g->doc->fields.turns;
    if (v.empty()) return;
    TurnAbout(v.back(), x, y);
    // Each enclosing group mirrors what lies inside its box by its own
    // flips, then turns it about its pin: the parent first, then its parents.
    for (size_t i = v.size() - 1; i-- > 0;) {
        if (parent) {
            const tagPOSSIZE& b = i + 2 == v.size() ? *parent : v[i].box;
            if (b.flipX) *x = 2 * b.x + b.width - *x;
            if (b.flipY) *y = 2 * b.y + b.height - *y;
        }
        TurnAbout(v[i], x, y);
    }
    if (parent && v.size() == 1) {
        if (parent->flipX) *x = 2 * parent->x + parent->width - *x;
        if (parent->flipY) *y = 2 * parent->y + parent->height - *y;
    }
}

bool vsdGroupFlipped(VsdContext* g, size_t levelsUp) {
    const std::vector<ShapeTurn>& v = g->doc->fields.turns;
    for (size_t i = 0; i + levelsUp < v.size(); ++i)
        if (v[i].box.flipX || v[i].box.flipY) return true;
    return false;
}

bool vsdMirrored(VsdContext* g, const tagPOSSIZE* box) {
    const std::vector<ShapeTurn>& v = g->doc->fields.turns;
    bool odd = (box->flipX != 0) != (box->flipY != 0);
    for (size_t i = 0; i + 1 < v.size(); ++i)
        if ((v[i].box.flipX != 0) != (v[i].box.flipY != 0)) odd = !odd;
    return odd;
}

const tagPOSSIZE* vsdParentBox(VsdContext* g) {
    const std::vector<ShapeTurn>& v = g->doc->fields.turns;
    return v.size() >= 2 ? &v[v.size() - 2].box : nullptr;
}

_GFTPpoint vsdTurnPoint(VsdContext* g, double x, double y) {
    if (vsdShapeTurned(g)) vsdTurnInches(g, &x, &y, nullptr);
    const double dpi = CurrentPage(g) ? CurrentPage(g)->dpi : 0.0;
    return {Logical(dpi, x), Logical(dpi, y)};
}

int vsdGetPageDPI(VsdContext* g, VSDPage* entry) {
    _GFTPprofile* p = g->header.pProfile;
    double right = 0, top = 0;
    for (uint32_t id : {entry->backgroundId, entry->pageId}) {
        if (id == 0xFFFFFFFF) continue;
        tagVISPAGESIZE size{0, 0};
        CVisObj* page = g->doc->GetPage(id, &size);
        if (!page) continue;
        // A page without a usable size is laid out as 8.5 x 11 inches.
        if (!Finite(size.width) || !Finite(size.height) || size.width <= 0 || size.height <= 0) {
            size.width = 8.5;
            size.height = 11.0;
        }
        entry->frame.width = std::max(entry->frame.width, size.width);
        entry->frame.height = std::max(entry->frame.height, size.height);
        const uint32_t n = g->doc->cShapes(page);
        for (uint32_t i = 0; n != 0xFFFFFFFF && i < n && i < 25; ++i) {
            const CVisObj* s = g->doc->GetShape(page, g->doc->GetShapeID(page, int(i)));
            tagPOSSIZE box{};
            if (!s || !g->doc->GetShapePosSize(s, 1, &box)) continue;
            if (Finite(box.x + box.width)) right = std::max(right, box.x + box.width);
            if (Finite(box.y + box.height)) top = std::max(top, box.y + box.height);
        }
        if (size.width > size.height) {
            p->dPageWidth = 11.0;
            p->dPageHeight = 8.5;
            p->rcPage[2] = 11000;
            p->rcPage[3] = 8500;
        }
    }
    if (entry->frame.width <= 0 || entry->frame.height <= 0) {
        entry->frame.width = 8.5;
        entry->frame.height = 11.0;
    }
    entry->scale = std::max({1.0, right / entry->frame.width, top / entry->frame.height});
    entry->frame.x = 0.5;
    entry->frame.y = 0.5;
    const double wx = double(p->rcPage[2] - p->rcPage[0]) / ((entry->frame.width + 1.0) * entry->scale);
    const double wy = double(p->rcPage[3] - p->rcPage[1]) / ((entry->frame.height + 1.0) * entry->scale);
    entry->dpi = std::min(wx, wy);
    return 0;
}

bool vsdShapeOnVisibleLayer(VsdContext* g, const CVisObj* shape) {
    char buffer[128];
    if (!_GetLayerMembership(g->doc->list(), shape, buffer, sizeof buffer)) return true;
    // UTF-16 narrowed in place to its low bytes, up to the first 0 unit or 64 units.
    char text[65];
    size_t n = 0;
    for (; n < 64; ++n) {
        const uint16_t u = uint16_t(uint8_t(buffer[2 * n]) | uint8_t(buffer[2 * n + 1]) << 8);
        if (u == 0) break;
        text[n] = char(u & 0xFF);
    }
    text[n] = 0;
    if (n == 0) return false;
    const ReaderFields& f = g->doc->fields;
    const char* p = text;
    while (true) {
        int index = -1;
        if (std::sscanf(p, "%d", &index) != 1) index = -1;
        if (index >= 0 && index < f.layerCount && f.layers[index]) return true;
        const char* semi = std::strchr(p, ';');
        if (!semi) return false;
        p = semi + 1;
    }
}

namespace {

int vsdGetPageLayers(VsdContext* g, const CVisObj* page) {
    ReaderFields& f = g->doc->fields;
    if (f.layers) g->gfif->GFfree(g->gfif, f.layers);
    f.layers = nullptr;
    f.layerCount = f.layerCapacity = 0;
    const uint32_t n = _cLayers(g->doc->list(), page);
    if (n == 0 || n > 0x7FFFFFFF) return kVsdOk;
    f.layers = static_cast<int32_t*>(g->gfif->GFcalloc(g->gfif, int64_t(n), 4));
    if (!f.layers) return kVsdMemory;
    f.layerCount = f.layerCapacity = int32_t(n);
    for (uint32_t i = 0; i < n; ++i) {
        VISLAYER l{1};
        f.layers[i] = _GetLayerByIndex(g->doc->list(), page, int32_t(i), &l) ? l.flag : 1;
    }
    return kVsdOk;
}

int vsdPageBGRectObj(VsdContext* g) {
    _GFTPobject* fill = NewObject(g, filledAreaAttObjID);
    if (!fill) return kVsdMemory;
    GFfillAttPayload& fa = fill->u.fillAtt;
    fa.nEdgeStyle = 0;
    fa.nFillKind = 1;
    fa.fillColor = Rgb(0xFFFFFF);
    fa.backColor = Rgb(0);
    fa.bOpaqueBack = 1;
    if (AddPending(g, fill)) return kVsdInternal;
    _GFTPobject* rect = NewObject(g, rectangleObjID);
    if (!rect) return kVsdMemory;
    const int32_t* rc = g->header.pProfile->rcPage;
    for (int i = 0; i < 4; ++i) Put<int32_t>(rect, 24 + 4 * size_t(i), rc[i]);
    return AddPending(g, rect);
}

}  // namespace

int vsdGetShapeGroupR(VsdContext* g, const CVisObj* page, const CVisObj* shape, const tagPOSSIZE* parent,
                      std::vector<const CVisObj*>* chain) {
    // A group that lists itself (lookups by id ignore the type) would recurse
    // without end; the page's shape budget bounds groups that fan out.
    if (std::find(chain->begin(), chain->end(), shape) != chain->end()) return kVsdOk;
    if (++g->doc->fields.shapesDrawn > kMaxShapesPerPage) return kVsdOk;
    const eVisObjType kind = g->doc->GetType(shape);
    tagPOSSIZE box{};
    if (!g->doc->GetShapePosSize(shape, 1, &box)) return kVsdInternal;
    // The shape turns about its pin by its own angle, inside its parent's
    // frame, which turns about the parent's pin in turn.
    double lx = box.width / 2, ly = box.height / 2;
    g->doc->GetShapeLocPin(shape, &lx, &ly);
    ShapeTurn turn{box.x + lx + parent->x, box.y + ly + parent->y, std::isfinite(box.angle) ? box.angle : 0.0, {}};
    vsdAddPosSize(g, &box, parent);
    if (kind != kVisShape && kind != kVisGroup && kind != kVisForeign) return kVsdOk;
    turn.box = box;
    std::vector<ShapeTurn>& turns = g->doc->fields.turns;
    const size_t depth = turns.size();
    turns.push_back(turn);
    struct Unwind {
        std::vector<ShapeTurn>& v;
        size_t n;
        ~Unwind() { v.resize(n); }
    } unwind{turns, depth};
    // A group's own text is drawn over its members, whose fills would hide it.
    struct HeldText {
        VsdContext* g;
        _GFTPobjList* list = nullptr;
        ~HeldText() { FreeList(g, &list); }
    } held{g};
    _GFTPobjList** heldText = kind == kVisGroup ? &held.list : nullptr;
    if (vsdGetShape(g, shape, kind, &box, parent, heldText) != kVsdOk) {
        FreeList(g, &g->shapeList);
        FreeList(g, &g->shadowList);
        FreeList(g, &g->textList);
        FreeList(g, &held.list);
        if (vsdGetShape(g, shape, kVisOther, &box, parent, heldText) != kVsdOk) {
            FreeList(g, &g->shapeList);
            return kVsdOk;
        }
    }
    if (int r = SplicePending(g, &g->shapeList)) return r;
    if (kind != kVisGroup) return kVsdOk;
    chain->push_back(shape);
    const uint32_t n = g->doc->cShapes(shape);
    for (uint32_t i = 0; n != 0xFFFFFFFF && i < n && g->doc->fields.shapesDrawn <= kMaxShapesPerPage; ++i) {
        const CVisObj* child = g->doc->GetShape(page, g->doc->GetShapeID(shape, int(i)));
        if (!child) continue;
        // A member that cannot be converted (one without a position, say) is
        // left out; its siblings are drawn all the same.
        if (vsdGetShapeGroupR(g, page, child, &box, chain)) ErrorLog("vsdGetShapeGroupR(): member failed");
    }
    chain->pop_back();
    return SplicePending(g, &held.list);
}

int vsdGetPageShapes(VsdContext* g, uint32_t pageId, bool background) {
    VsdDocument* doc = g->doc;
    CVisObj* page = doc->GetPage(pageId, nullptr);
    if (!page) return kVsdInternal;
    if (!g->pending) {
        if (int r = vsdPageBGRectObj(g)) return r;
    }
    const uint32_t flags = g->zapi->nPGFlags;
    VSDPage* entry = CurrentPage(g);
    if ((flags & kFlagCommentsPages) && g->currentPage % 2 == 0) {
        const VSDPage saved = *entry;
        const int32_t* rc = g->header.pProfile->rcPage;
        entry->frame.x = entry->frame.y = 0.5;
        entry->frame.width = 8.5;
        entry->frame.height = 11.0;
        entry->dpi = std::min(double(rc[2] - rc[0]) / 9.5, double(rc[3] - rc[1]) / 12.0);
        if (vsdCommentsPage(g, page) == kVsdOk) {
            const int r = SplicePending(g, &g->comments);
            *entry = saved;
            return r;
        }
        FreeList(g, &g->comments);
        *entry = saved;
        return kVsdOk;
    }
    if (!(flags & kFlagNoLayerFilter)) {
        if (int r = vsdGetPageLayers(g, page)) return r;
    }
    // A page of 2,000 shapes or more counts -1 and is drawn all the same.
    (void)doc->CountPageShapes(page);
    g->doc->fields.shapesDrawn = 0;
    const uint32_t n = doc->cShapes(page);
    std::vector<const CVisObj*> chain;
    for (uint32_t i = 0; n != 0xFFFFFFFF && i < n && g->doc->fields.shapesDrawn <= kMaxShapesPerPage; ++i) {
        const CVisObj* shape = doc->GetShape(page, doc->GetShapeID(page, int(i)));
        if (!shape) {
            ErrorLog("vsdGetPageShapes(): GetShape() failed");
            continue;
        }
        if (!(flags & kFlagNoLayerFilter) && !vsdShapeOnVisibleLayer(g, shape)) continue;
        if (vsdGetShapeGroupR(g, page, shape, &entry->frame, &chain)) ErrorLog("vsdGetPageShapes(): shape failed");
    }
    if (!background) vsdPageHeaderFooter(g, page);
    if ((flags & kFlagCommentsPages) && (flags & kFlagNoLayerFilter)) {
        if (vsdCommentCallouts(g, page) == kVsdOk) {
            if (int r = SplicePending(g, &g->comments)) return r;
        } else {
            FreeList(g, &g->comments);
        }
    }
    return kVsdOk;
}

int vsdGotoPage(VsdContext* g) {
    ReaderFields& f = g->doc->fields;
    int32_t index = g->currentPage - 1;
    if (g->zapi->nPGFlags & kFlagCommentsPages) index >>= 1;
    f.pageIndex = index;
    VSDPage* entry = CurrentPage(g);
    if (!entry) return kVsdInternal;
    if (entry->dpi == 0.0) vsdGetPageDPI(g, entry);
    if (entry->backgroundId != 0xFFFFFFFF) {
        if (int r = vsdGetPageShapes(g, entry->backgroundId, true)) return r;
    }
    return vsdGetPageShapes(g, entry->pageId, false);
}

}  // namespace plancraft
