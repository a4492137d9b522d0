// Shape lists of pages, masters and groups, the shapes' masters and
// transforms, and shape text.
#include <algorithm>

#include "vsd/query/query.h"
#include "vsd/tree/type_table.h"

namespace plancraft {

namespace {

DataView ViewOf(const CVisObj* obj) { return obj ? obj->ObjData() : DataView(); }

// The shape order list of a PageSheet or Group (a Page or Master Shape
// stands for its PageSheet); *ok false when the object is of another type.
CVisObj* OrderList(const CVisList* doc, const CVisObj* obj, bool* ok) {
    *ok = true;
    if (obj->type == kTypePage || obj->type == kTypeMasterShape) {
        obj = Child(doc, obj, kTypePageSheet);
        if (!obj) return nullptr;
    }
    if (obj->type != kTypePageSheet && obj->type != kTypeGroup) {
        *ok = false;
        return nullptr;
    }
    return Child(doc, obj, kTypeShapeOrder);
}

}  // namespace

uint32_t _cShapes(const CVisList* doc, const CVisObj* obj) {
    if (!CheckObjHandle(obj)) return kNotFound;
    bool ok = true;
    CVisObj* order = OrderList(doc, obj, &ok);
    if (!order) return 0;
    if (!IsStreamLayout(doc)) return order->cProp();
    DataView d = ViewOf(order);
    uint64_t N = d.u32(20).value_or(0);
    if (N >= 1 && (N - 1) * 4 + 36 > 2 * uint64_t(d.size())) N = 0;
    return uint32_t(N);
}

uint32_t _GetShapeID(const CVisList* doc, const CVisObj* obj, int32_t position) {
    if (!CheckObjHandle(obj) || position < 0) return kNotFound;
    bool ok = true;
    CVisObj* order = OrderList(doc, obj, &ok);
    if (!order) return kNotFound;
    if (!IsStreamLayout(doc)) {
        tagPROPTAB_ENTRY_EXT e{};
        uint16_t sz = 0;
        if (position > 0xFFFF) return kNotFound;
        const uint8_t* p = order->GetObjProp(uint16_t(position), &sz, &e);
        if (!p || e.id != kTypeShapeOrderEntry) return kNotFound;
        auto v = DataView(p, sz).u16(0);
        return v ? *v : kNotFound;
    }
    // The count, the bounds and the entries are read from the list data: a
    // one-entry list's object data end before its lower bound.
    DataView d = order->ListData();
    auto N = d.u32(20), upper = d.u32(24), lower = d.u32(28);
    if (!N || !upper || !lower || uint32_t(position) >= *N) return kNotFound;
    auto entry = d.u32(32 + 4 * uint64_t(position));
    if (!entry || *entry < *lower || *entry >= *upper) return kNotFound;
    CVisObj* e = Child(doc, order, kTypeShapeOrderEntry, *entry & 0xFFFF);
    return ViewOf(e).u32(0).value_or(kNotFound);
}

CVisObj* _GetShape(const CVisList* doc, const CVisObj* parent, uint32_t shapeId) {
    // The child search takes 0xFFFF as any child, and 0xFFFFFFFF is the
    // not-found result: neither names a shape.
    if (shapeId == 0xFFFF || shapeId == 0xFFFFFFFF) return nullptr;
    return Child(doc, parent, kTypeShape, shapeId);
}

CVisObj* GetShapeOrderObject(const CVisList* doc, const CVisObj* obj) {
    if (!obj) return nullptr;
    bool ok = true;
    return OrderList(doc, obj, &ok);
}

CVisObj* GetShapeMasterCommon(const CVisList* doc, const CVisObj* shape, uint16_t* masterShapeId) {
    if (!shape) return nullptr;
    const bool stream = IsStreamLayout(doc);
    DataView d = ViewOf(shape);
    auto m = d.u16(stream ? 18 : 6), ms = d.u16(stream ? 26 : 8);
    if (!m || !ms || *m == 0xFFFF || *ms == 0xFFFF) return nullptr;
    if (masterShapeId) *masterShapeId = *ms;
    if (!doc->masters) return nullptr;
    return Child(doc, doc->masters, kTypeMasterShape, *m);
}

CVisObj* GetShapeFromMaster(const CVisList* doc, const CVisObj* shape) {
    uint16_t ms = 0;
    CVisObj* master = GetShapeMasterCommon(doc, shape, &ms);
    return master ? Child(doc, master, kTypeShape, ms) : nullptr;
}

CVisObj* _GetShapeMaster(const CVisList* doc, const CVisObj* shape) {
    if (!doc->masters) return nullptr;
    return GetShapeMasterCommon(doc, shape, nullptr);
}

const uint8_t* _GetShapeTransform(const CVisList* doc, const CVisObj* shape, uint32_t* size) {
    if (!CheckObjHandle(shape) || shape->type == kTypeGuide) return nullptr;
    return ShapeSheetRecord(doc, GetShapeSheet(doc, shape), 155, size);
}

const uint8_t* GetShape6SheetHeader(const CVisObj* obj, uint32_t* size) {
    return obj ? obj->GetObjData(size) : nullptr;
}

uint32_t cStylesCommon(const CVisList* doc, const CVisObj* obj, uint16_t type) {
    CVisObj* c = Child(doc, obj, type);
    if (!c) return 0;
    const size_t kids = doc->childrenOf(c->tableIndex).size();
    if (kids == 0) return 0;
    uint32_t k = 1;
    while (k <= kids && Child(doc, c, 0xFFFF, k)) ++k;
    return k;
}

const uint8_t* _GetShapeText(const CVisList* doc, const CVisObj* shape, int32_t useMaster, uint32_t* size) {
    if (!CheckObjHandle(shape) || shape->type != kTypeShape) return nullptr;
    CVisObj* text = Child(doc, shape, kTypeShapeText);
    if (!text) {
        if (!useMaster) return nullptr;
        CVisObj* ms = GetShapeFromMaster(doc, shape);
        return ms ? _GetShapeText(doc, ms, 0, size) : nullptr;
    }
    uint32_t n = 0;
    uint8_t* p = const_cast<uint8_t*>(text->GetObjData(&n));
    uint32_t limit = shape->limit ? shape->limit : (doc->document ? doc->document->limit : 0);
    if (!p || n > limit || n >= 36865 || n < 9 || p[8] == 0) return nullptr;
    // The stored text is terminated in place.
    p[n - 1] = 0;
    if (uint32_t(doc->version()) == kVersion11) p[n - 2] = 0;
    if (size) *size = n - 8;
    return p + 8;
}

uint32_t GetShapeTextLength(const CVisList* doc, const CVisObj* shape) {
    uint32_t n = 0;
    const uint8_t* t = _GetShapeText(doc, shape, 0, &n);
    if (!t) return 0;
    DataView d(t, n);
    return uint32_t(uint32_t(doc->version()) == kVersion11 ? d.unitStringLength(0) : d.byteStringLength(0));
}

uint64_t _GetShapeText2(const CVisList* doc, const CVisObj* shape, uint32_t* flags, int32_t useMaster,
                        uint8_t* buffer, uint64_t size) {
    if (!shape || (shape->type != kTypeGroup && shape->type != kTypeShape)) return 0;
    uint32_t local = 0;
    uint32_t& f = flags ? *flags : local;
    CVisObj* text = Child(doc, shape, kTypeShapeText);
    if (text) {
        const bool flagsOnly = (f & kTextFlagsOnly) != 0;
        f |= kTextOwn;
        if (cStylesCommon(doc, shape, kTypeFontFormat) >= 2) f |= kTextRuns;
        DataView d = ViewOf(text);
        if (d.size() < 9 || flagsOnly) return 0;
        const bool wide = uint32_t(doc->version()) >= kVersion11;
        uint64_t len = wide ? 2 * uint64_t(d.unitStringLength(8)) : d.byteStringLength(8);
        if (len && buffer) FillStringBuffer(doc->version(), buffer, size, d.at(8), len);
        return len;
    }
    if (!useMaster) return 0;
    CVisObj* ms = GetShapeFromMaster(doc, shape);
    if (!ms) return 0;
    uint64_t r = _GetShapeText2(doc, ms, &f, 0, buffer, size);
    if (r) f |= kTextFromMaster;
    return r;
}

int _GetShapeLangID(const CVisList* doc, const CVisObj* shape, uint16_t* language) {
    if (uint32_t(doc->version()) != kVersion11 || !shape || shape->type != kTypeShape) return 0;
    auto v = ViewOf(Child(doc, Child(doc, shape, kTypeTransform), 164)).u16(18);
    if (!v) return 0;
    if (language) *language = *v;
    return 1;
}

uint64_t _GetShapeData(const CVisList* doc, const CVisObj* shape, int32_t selector, uint8_t* buffer, uint64_t size) {
    if (selector < 0 || selector > 2) return 0;
    DataView d = ViewOf(Child(doc, shape, kTypeData1 + uint32_t(selector)));
    if (!d.has(2, 0)) return 0;
    const bool wide = uint32_t(doc->version()) >= kVersion11;
    uint64_t len = wide ? 2 * uint64_t(d.unitStringLength(2)) : d.byteStringLength(2);
    if (len && buffer) FillStringBuffer(doc->version(), buffer, size, d.at(2), len);
    return len;
}

}  // namespace plancraft
