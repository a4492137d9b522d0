/*
 * Answers queries on a loaded document by passing its object table, list_, to free query
 * functions, and adds the type mapping, the position arithmetic and the clearing of buffers around
 * them. SetDocVersion hands the table over; from then on this object owns it and releases it in
 * Close or in the destructor. Most string queries first write an empty string to the caller's
 * buffer, so a query that writes nothing does not leave old text there. GetShapeText is an
 * exception and leaves the buffer to the function it calls.
 */
#include "vsd/doc/vis_doc.h"

#include "vsd/tree/loader.h"
#include "vsd/tree/type_table.h"

namespace plancraft {

// Releases the table if the caller has not; after an earlier Close this does nothing more.
CVisDoc::~CVisDoc() { Close(); }

// Takes ownership of list, which must really point to a CVisList because the cast from void*
// checks nothing. A table already held is replaced without being released, so call Close before
// setting another.
void CVisDoc::SetDocVersion(int version, void* list) {
    version_ = version;
    list_ = static_cast<CVisList*>(list);
}

// Setting list_ to null after the release makes a second call harmless, which the destructor
// relies on. The result is 1 even when no table was held.
int CVisDoc::Close() {
    if (list_) ReleaseAPI(list_);
    list_ = nullptr;
    version_ = 0;
    return 1;
}

// Maps the stored type number to the public enum. info starts zeroed, so a lookup that writes
// nothing leaves type at 0 and not at a random value.
eVisObjType CVisDoc::GetType(const CVisObj* obj) const {
    VISOBJ_INFO info{};
    _GetObjInfo(list_, obj, nullptr, &info);
    switch (info.type) {
        case kTypePageSheet: return kVisPageSheet;
        case kTypeGroup: return kVisGroup;
        case kTypeShape: return kVisShape;
        case kTypeGuide: return kVisGuide;
        case kTypeForeign: return kVisForeign;
        // Everything else in the table ends here, including the page objects themselves.
        default: return kVisOther;
    }
}

namespace {

// Cells of 9 bytes, a unit byte and an f64, cell k's value at 1 + 9k.
bool ReadPosSize(DataView d, bool flips, tagPOSSIZE* out) {
    // Seven cells of 9 bytes make 63, and the two flip bytes at 63 and 64 bring the need to 65. A
    // shorter record is refused before out is touched.
    if (!d.has(0, 63) || (flips && !d.has(0, 65))) return false;
    // Cell 4, for example, has its value at byte 37. The last one used, cell 6, ends at byte 62,
    // inside the range just checked.
    auto cell = [&](int k) { return d.f64(1 + 9 * size_t(k)).value_or(0); };
    // Cells 0 and 1 are the pin on the page, 4 and 5 the pin within the box. Their difference is
    // the lower left corner of the box before rotation: 3 - 1 = 2.
    out->x = cell(0) - cell(4);
    out->y = cell(1) - cell(5);
    out->width = cell(2);
    out->height = cell(3);
    out->angle = cell(6);
    // Text transforms are read without flip bytes, so both flips are set to 0 for them.
    out->flipX = flips ? d.u8(63).value_or(0) : 0;
    out->flipY = flips ? d.u8(64).value_or(0) : 0;
    return true;
}

}  // namespace

// The unnamed int has no effect. The result is 0, with out untouched, when there is no record, the
// record is too short or out is null.
int CVisDoc::GetShapePosSize(const CVisObj* shape, int, tagPOSSIZE* out) const {
    uint32_t n = 0;
    const uint8_t* r = _GetShapeTransform(list_, shape, &n);
    return r && out && ReadPosSize(DataView(r, n), true, out) ? 1 : 0;
}

int CVisDoc::GetShapeLocPin(const CVisObj* shape, double* x, double* y) const {
    uint32_t n = 0;
    const uint8_t* r = _GetShapeTransform(list_, shape, &n);
    DataView d(r, n);
    // The same cells 4 and 5 that ReadPosSize subtracts, at bytes 37 and 46, so a record of 54
    // bytes is enough here.
    auto px = d.f64(1 + 9 * 4), py = d.f64(1 + 9 * 5);
    // Everything is tested before the first write, so the caller gets both values or neither.
    if (!r || !px || !py || !x || !y) return 0;
    *x = *px;
    *y = *py;
    return 1;
}

// Same layout as the shape transform, but 63 bytes are enough because no flips are read.
int CVisDoc::GetShapeTextPosSize(const CVisObj* shape, int, tagPOSSIZE* out) const {
    uint32_t n = 0;
    const uint8_t* r = _GetShapeTextTransform(list_, shape, &n);
    return r && out && ReadPosSize(DataView(r, n), false, out) ? 1 : 0;
}

// Two zero bytes end a string of 8-bit or of 16-bit characters. A null buffer or one under 2 bytes
// is left alone.
void CVisDoc::ClearBuffer(uint8_t* buffer, uint64_t size) {
    if (buffer && size >= 2) buffer[0] = buffer[1] = 0;
}

uint64_t CVisDoc::GetName(const CVisObj* obj, uint8_t* buffer, uint64_t size) const {
    ClearBuffer(buffer, size);
    return _GetObjectName(list_, obj, buffer, size);
}

uint64_t CVisDoc::GetHeader(ePosType pos, uint8_t* buffer, uint64_t size) const {
    ClearBuffer(buffer, size);
    // The second argument selects the kind: 0 for the header here, 1 for the footer below.
    return _GetHeaderFooter(list_, 0, pos, buffer, size);
}

uint64_t CVisDoc::GetFooter(ePosType pos, uint8_t* buffer, uint64_t size) const {
    ClearBuffer(buffer, size);
    return _GetHeaderFooter(list_, 1, pos, buffer, size);
}

uint64_t CVisDoc::GetShapeText(const CVisObj* shape, unsigned long* flags, int useMaster, uint8_t* buffer,
                               uint64_t size) const {
    // The query writes a 32-bit value, while unsigned long is 64 bits wide on some platforms, so
    // the flags go through a local. flags may be null.
    uint32_t f = 0;
    uint64_t r = _GetShapeText2(list_, shape, &f, useMaster, buffer, size);
    if (flags) *flags = f;
    return r;
}

uint64_t CVisDoc::GetShapeData(const CVisObj* shape, eShapeDataType which, uint8_t* buffer, uint64_t size) const {
    ClearBuffer(buffer, size);
    // The enum counts from 1 and the query from 0, so kShapeData1 asks for item 0.
    return _GetShapeData(list_, shape, int(which) - 1, buffer, size);
}

uint64_t CVisDoc::GetScreenTip(const CVisObj* shape, uint8_t* buffer, uint64_t size) const {
    ClearBuffer(buffer, size);
    // The screen tip is read from the object's comment.
    return _GetObjectComment(list_, shape, buffer, size);
}

uint64_t CVisDoc::GetUserInfoName(uint32_t user, uint8_t* buffer, uint64_t size) const {
    ClearBuffer(buffer, size);
    return _GetUserInfoName(list_, user, buffer, size);
}

uint64_t CVisDoc::GetUserInfoInitials(uint32_t user, uint8_t* buffer, uint64_t size) const {
    ClearBuffer(buffer, size);
    return _GetUserInfoInitials(list_, user, buffer, size);
}

uint64_t CVisDoc::GetHyperlinkData(const CVisObj* link, int which, uint8_t* buffer, uint64_t size) const {
    // Cleared before the switch, so an unknown selector also leaves an empty string along with its
    // 0.
    ClearBuffer(buffer, size);
    switch (which) {
        case 0: return _GetHyperlinkAddress(list_, link, buffer, size);
        case 1: return _GetHyperlinkSubAddress(list_, link, buffer, size);
        case 2: return _GetHyperlinkDescription(list_, link, buffer, size);
        case 3: return _GetHyperlinkExtraInfo(list_, link, buffer, size);
        case 4: return _GetHyperlinkFrame(list_, link, buffer, size);
        default: return 0;
    }
}

// Uses the same selectors 0 to 4 as GetHyperlinkData, but finds the link by its owner and row
// number instead of by a link object.
uint64_t CVisDoc::GetHyperlink5Data(const CVisObj* obj, int row, int which, uint8_t* buffer, uint64_t size) const {
    ClearBuffer(buffer, size);
    switch (which) {
        case 0: return _GetHyperlink5Address(list_, obj, row, buffer, size);
        case 1: return _GetHyperlink5SubAddress(list_, obj, row, buffer, size);
        case 2: return _GetHyperlink5Description(list_, obj, row, buffer, size);
        case 3: return _GetHyperlink5ExtraInfo(list_, obj, row, buffer, size);
        case 4: return _GetHyperlink5Frame(list_, obj, row, buffer, size);
        default: return 0;
    }
}

uint64_t CVisDoc::GetMasterPrompt(const CVisObj* m, uint8_t* buffer, uint64_t size) const {
    ClearBuffer(buffer, size);
    return _GetMasterPrompt(list_, m, buffer, size);
}

uint64_t CVisDoc::GetMasterKeywords(const CVisObj* m, uint8_t* buffer, uint64_t size) const {
    ClearBuffer(buffer, size);
    return _GetMasterKeywords(list_, m, buffer, size);
}

uint64_t CVisDoc::GetCustPropLabel(const CVisObj* row, uint8_t* buffer, uint64_t size) const {
    ClearBuffer(buffer, size);
    return _GetCustPropLabel(list_, row, buffer, size);
}

uint64_t CVisDoc::GetCustPropPrompt(const CVisObj* row, uint8_t* buffer, uint64_t size) const {
    ClearBuffer(buffer, size);
    return _GetCustPropPrompt(list_, row, buffer, size);
}

uint64_t CVisDoc::GetCustPropSortKey(const CVisObj* row, uint8_t* buffer, uint64_t size) const {
    ClearBuffer(buffer, size);
    return _GetCustPropSortKey(list_, row, buffer, size);
}

uint64_t CVisDoc::GetCustPropValue(const CVisObj* row, uint8_t* buffer, uint64_t size) const {
    ClearBuffer(buffer, size);
    return _GetCustPropValue(list_, row, buffer, size);
}

uint64_t CVisDoc::GetCustPropDefaultValue(const CVisObj* row, uint8_t* buffer, uint64_t size) const {
    ClearBuffer(buffer, size);
    return _GetCustPropDefaultValue(list_, row, buffer, size);
}

uint64_t CVisDoc::GetAnnotation(const CVisObj* a, uint8_t* buffer, uint64_t size) const {
    ClearBuffer(buffer, size);
    return _GetAnnotation(list_, a, buffer, size);
}

uint64_t CVisDoc::GetAnnotationDate(const CVisObj* a, int i, uint16_t* buffer, uint64_t size) const {
    // Clears one 16-bit unit, the same two bytes that ClearBuffer would, since this buffer is not
    // a byte pointer.
    if (buffer && size >= 2) buffer[0] = 0;
    return _GetAnnotationDate(list_, a, i, buffer, size);
}

// The layer is named by its page and index; no layer object is needed first.
uint64_t CVisDoc::GetLayerNameByIndex(const CVisObj* page, int i, uint8_t* buffer, uint64_t size) const {
    ClearBuffer(buffer, size);
    return _GetLayerName(list_, page, i, buffer, size);
}

}  // namespace plancraft
