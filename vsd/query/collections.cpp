/*
 * Reads layers, annotations and masters out of a loaded object table by stepping to a child object
 * and taking fields at fixed offsets. Items exist in two layouts: in the stream layout each layer
 * is an object of its own, while in the older one layers are property rows of their collection
 * object. Reads past the end of an object's data yield a default, usually 0, which the functions
 * treat as absent. Callers normally take a count first, fetch an item by index and then ask for
 * its text or date.
 */
#include "vsd/query/collections.h"

#include <algorithm>
#include <cstring>

#include "vsd/data/strings.h"
#include "vsd/query/value_format.h"
#include "vsd/tree/type_table.h"

namespace plancraft {

namespace {

// A null object gives an empty view, whose reads all fall back to their defaults. That lets the
// functions below read from a failed lookup without testing it first.
DataView ViewOf(const CVisObj* obj) { return obj ? obj->ObjData() : DataView(); }
inline constexpr uint32_t kStringMarker = 0xFFFFFFFD;

bool IsPage(const CVisObj* obj) { return obj && obj->type == kTypePage; }

}  // namespace

CVisObj* GetLayerCollCommon(const CVisList* doc, const CVisObj* page) {
    if (!IsPage(page)) return nullptr;
    return Child(doc, Child(doc, page, kTypePageSheet), 111);
}

uint32_t _cLayers(const CVisList* doc, const CVisObj* page) {
    CVisObj* coll = GetLayerCollCommon(doc, page);
    if (!coll) return 0;
    // In the older layout each property row counts, whatever its id; _GetLayerName checks that a
    // row really is a layer.
    if (!IsStreamLayout(doc)) return coll->cProp();
    return ViewOf(coll).u32(20).value_or(0);
}

// Gives null for the older layout, where a layer has no object; _GetLayerByIndex therefore returns
// 0 there. The sign is tested before the cast, which would turn -1 into a large index.
CVisObj* _GetLayer(const CVisList* doc, const CVisObj* page, int32_t index) {
    if (!IsStreamLayout(doc) || index < 0 || uint32_t(index) >= _cLayers(doc, page)) return nullptr;
    return Child(doc, GetLayerCollCommon(doc, page), 168, uint32_t(index));
}

int _GetLayerByIndex(const CVisList* doc, const CVisObj* page, int32_t index, VISLAYER* out) {
    auto flag = ViewOf(_GetLayer(doc, page, index)).u8(15);
    if (!flag || !out) return 0;
    out->flag = *flag;
    return 1;
}

uint64_t _GetLayerName(const CVisList* doc, const CVisObj* page, int32_t index, uint8_t* buffer, uint64_t size) {
    if (IsStreamLayout(doc)) {
        CVisObj* layer = _GetLayer(doc, page, index);
        // The marker in the first field says that the name is stored as formula data; without it
        // there is no name to read.
        if (ViewOf(layer).u32(0).value_or(0) != kStringMarker) return 0;
        return GetCellFormulaData(layer, doc->version(), 33, 0, buffer, size);
    }
    CVisObj* coll = GetLayerCollCommon(doc, page);
    if (!coll || index < 0 || index > 0xFFFF) return 0;
    tagPROPTAB_ENTRY_EXT e{};
    if (!coll->GetObjProp(uint16_t(index), nullptr, &e) || e.id != 168) return 0;
    DataView p = coll->PropView(uint16_t(index));
    // The defaults are chosen so that a row too short for either field is refused: a missing
    // marker reads as 0 and a missing type byte as 2.
    if (p.u16(0).value_or(0) != 0xFFFD || p.u8(5).value_or(2) == 2) return 0;
    FORMULA_ENTRY rec;
    if (!coll->GetRowFormula(uint16_t(index), 0, 19, &rec)) return 0;
    DataView f = rec.formula();
    if (f.u8(0).value_or(0) != 0x60) return 0;
    // A length byte follows the 0x60, then the characters. For "Walls" it is 5 and the result is
    // 6, terminator included. The full length is returned even when the buffer is null or too
    // short.
    const uint64_t n = f.u8(1).value_or(0);
    if (buffer) CopyFormulaDataAsString(f.at(2), size_t(std::min<uint64_t>(n + 1, f.size() - 2)), buffer, size_t(size));
    return n + 1;
}

int _GetLayerMembership(const CVisList* doc, const CVisObj* shape, char* buffer, int32_t size) {
    // Emptied before the first test, so each return of 0 leaves an empty string behind.
    if (buffer && size > 0) buffer[0] = 0;
    if (!CheckObjHandle(shape)) return 0;
    CVisObj* sheet = Child(doc, shape, kTypeTransform);
    if (!sheet) return 0;
    const uint32_t v = uint32_t(doc->version());
    if (v == kVersion6) return 0;
    if (v == kVersion11) {
        DataView d = ViewOf(Child(doc, sheet, 167));
        const uint64_t n = d.u8(13).value_or(0);
        if (d.u8(12).value_or(0) != 0x60 || n == 0) return 0;
        // 2n + 2 bytes after the length byte, as far as the data hold them.
        if (buffer && size > 0) {
            const size_t want = size_t(std::min<uint64_t>(2 * n + 2, uint64_t(size)));
            DataView text = d.sub(14, want);
            // The view can be shorter than asked for when the data end early; clearing first makes
            // the rest zero.
            std::memset(buffer, 0, want);
            if (text.size()) std::memcpy(buffer, text.data(), text.size());
        }
        return 1;
    }
    uint16_t index = 0;
    if (!sheet->FindFirstProp(167, nullptr, &index)) return 0;
    if (sheet->PropView(index).u16(0).value_or(0) != 0xFFFD) return 0;
    FORMULA_ENTRY rec;
    if (!sheet->GetRowFormula(index, 0, 4, &rec)) return 0;
    DataView f = rec.formula();
    const uint64_t n = f.u8(1).value_or(0);
    if (f.u8(0).value_or(0) != 0x60 || n == 0) return 0;
    if (buffer && size > 0) {
        // With 3 characters and a large buffer, 4 bytes are written: the text and a zero. With a
        // buffer of 3, all 3 characters are copied and the last is then overwritten by the
        // terminator, leaving 2.
        const size_t want = size_t(std::min<uint64_t>(n + 1, uint64_t(size)));
        std::memset(buffer, 0, want);
        DataView text = f.sub(2, std::min<uint64_t>(n, want));
        if (text.size()) std::memcpy(buffer, text.data(), text.size());
        buffer[want - 1] = 0;
    }
    return 1;
}

CVisObj* GetAnnotCollObjCommon(const CVisList* doc, const CVisObj* page) {
    return Child(doc, Child(doc, page, kTypePageSheet), 117);
}

namespace {

// Adds the tests GetAnnotCollObjCommon lacks: annotations are looked up only in version 11 and
// only on a page. In other cases the count is 0 and no index finds anything.
CVisObj* AnnotationsOf(const CVisList* doc, const CVisObj* page) {
    if (uint32_t(doc->version()) != kVersion11 || !IsPage(page)) return nullptr;
    return GetAnnotCollObjCommon(doc, page);
}

}  // namespace

uint32_t _cAnnotations(const CVisList* doc, const CVisObj* page) {
    return ViewOf(AnnotationsOf(doc, page)).u32(20).value_or(0);
}

CVisObj* _GetAnnotationObjectByIndex(const CVisList* doc, const CVisObj* page, int32_t index) {
    CVisObj* coll = AnnotationsOf(doc, page);
    if (!coll || index < 0 || uint32_t(index) >= ViewOf(coll).u32(20).value_or(0)) return nullptr;
    return Child(doc, coll, 198, uint32_t(index));
}

int _GetAnnotationByIndex(const CVisList* doc, const CVisObj* page, int32_t index, VISANNOTATION* out) {
    CVisObj* a = _GetAnnotationObjectByIndex(doc, page, index);
    if (!a || !out) return 0;
    DataView d = ViewOf(a);
    out->x = d.f64(1).value_or(0);
    out->y = d.f64(10).value_or(0);
    out->user = d.u32(18).value_or(0);
    out->number = d.u16(22).value_or(0);
    out->flags = d.u16(37).value_or(0);
    // Broken down as it stands, with no shift to the local time zone. The byte before the date is
    // not checked here as it is in _GetAnnotationDate; a missing date reads as day value 0.
    time_t t = time_t(visDateToTime(d.f64(25).value_or(0)));
    std::memset(&out->date, 0, sizeof out->date);
    gmtime_r(&t, &out->date);
    return 1;
}

uint64_t _GetAnnotation(const CVisList* doc, const CVisObj* annotation, uint8_t* buffer, uint64_t size) {
    // Needs the annotation object itself, as returned by _GetAnnotationObjectByIndex, and accepts
    // null.
    if (!annotation || annotation->type != 198 || ViewOf(annotation).u32(33).value_or(0) != kStringMarker) return 0;
    return GetCellFormulaData(annotation, doc->version(), 61, 5, buffer, size);
}

int _GetAnnotationUserID(const CVisList*, const CVisObj* annotation, uint32_t* user) {
    if (!annotation || annotation->type != 198) return 0;
    if (user) *user = ViewOf(annotation).u32(18).value_or(0);
    return 1;
}

// The size is in bytes, as is the result, which counts the whole text with its terminator even if
// it was cut. For 10 units and a buffer of 12 bytes, 5 units and a terminator are written and 22
// is returned.
uint64_t _GetAnnotationDate(const CVisList*, const CVisObj* annotation, int32_t, uint16_t* buffer, uint64_t size) {
    if (!annotation || annotation->type != 198) return 0;
    DataView d = ViewOf(annotation);
    if (d.u8(24).value_or(0) != 0x28) return 0;
    uint16_t scratch[64] = {};
    visDate2Unicode(d.f64(25).value_or(0), scratch, 64);
    const size_t L = _vsdWcsLen(scratch);
    if (buffer && size >= 2) {
        const size_t room = size_t(size / 2);
        size_t k = 0;
        for (; k + 1 < room && k < L; ++k) buffer[k] = scratch[k];
        buffer[k] = 0;
    }
    return uint64_t(L) * 2 + 2;
}

uint32_t _cMasters(const CVisList* doc) {
    // A document without a masters object gives kNotFound, not 0, so callers must rule that value
    // out before using the count as a loop bound.
    if (!doc->masters) return kNotFound;
    DataView d = ViewOf(doc->masters);
    return IsStreamLayout(doc) ? d.u32(36).value_or(0) : d.u16(28).value_or(0);
}

// Turns the index of a master into its position in the pointer list, which is the id _GetMaster
// takes. If only entries 1 and 3 are masters, index 1 gives 3.
uint32_t _GetMasterID(const CVisList* doc, int32_t index) {
    if (!doc->masters || index < 0) return kNotFound;
    DataView d = ViewOf(doc->masters);
    const bool stream = IsStreamLayout(doc);
    const uint64_t masters = stream ? d.u32(36).value_or(0) : d.u16(28).value_or(0);
    const uint64_t pointers = stream ? d.u32(40).value_or(0) : d.u16(30).value_or(0);
    if (uint64_t(index) >= masters || pointers == 0) return kNotFound;
    const uint64_t first = stream ? 48 : 32, step = stream ? 18 : 16;
    int32_t seen = 0;
    for (uint64_t i = 0; i < pointers; ++i) {
        const uint64_t at = first + i * step;
        // The pointer count is read from the data and may promise more entries than there are; the
        // search ends at the first one not held whole.
        if (!d.has(at, step)) break;
        const uint32_t type = stream ? d.u32(at).value_or(0) : d.u16(at).value_or(0);
        // Only entries of the master type raise the counter, since the type is tested first.
        if (type == kTypeMasterShape && seen++ == index) return uint32_t(i);
    }
    return kNotFound;
}

CVisObj* _GetMaster(const CVisList* doc, uint32_t id) {
    return doc->masters ? Child(doc, doc->masters, kTypeMasterShape, id) : nullptr;
}

// Returns the prompt's length in bytes without a terminator: 8 for four characters in version 11,
// 4 in 8-bit text. The length is returned with a null buffer too, and an empty prompt leaves the
// buffer untouched.
uint64_t _GetMasterPrompt(const CVisList* doc, const CVisObj* master, uint8_t* buffer, uint64_t size) {
    if (!master || master->type != kTypeMasterShape) return 0;
    DataView d = ViewOf(Child(doc, master, kTypeText));
    if (!d.data()) return 0;
    const bool wide = uint32_t(doc->version()) >= kVersion11;
    const uint64_t len = wide ? 2 * uint64_t(d.unitStringLength(0)) : d.byteStringLength(0);
    if (len && buffer) FillStringBuffer(doc->version(), buffer, size, d.data(), len);
    return len;
}

}  // namespace plancraft
