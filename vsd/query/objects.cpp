// Single objects: list entries and object information, names of pages,
// masters, shapes and rows, screen tips, the document's language and dates,
// comment authors and user-defined rows.
#include <cstring>

#include "vsd/data/strings.h"
#include "vsd/query/query.h"
#include "vsd/tree/type_table.h"

namespace plancraft {

namespace {

// A null object gives an empty view, whose reads the callers below pass through value_or, has or a
// test for a missing value. A failed lookup thus ends as a missing field and not as a null access.
DataView ViewOf(const CVisObj* obj) { return obj ? obj->ObjData() : DataView(); }

CVisObj* ParentOf(const CVisList* doc, const CVisObj* obj) { return doc->getParent(obj->tableIndex); }

}  // namespace

uint32_t _cEntriesInList(const CVisList* doc) { return doc->count(); }

// The parent index is written only when the entry exists; on a null result the caller's variable
// keeps its old value.
CVisObj* _GetObject(const CVisList* doc, uint32_t index, uint32_t* parentIndex) {
    tagVisObjList e;
    if (!doc->getListEntry(index, &e)) return nullptr;
    if (parentIndex) *parentIndex = e.parent;
    return e.object;
}

// Each output is optional, but obj is read without a handle check, so callers must pass a live
// object whenever they ask for one.
int _GetObjInfo(const CVisList* doc, const CVisObj* obj, VISOBJ* info, VISOBJ_INFO* extra) {
    if (info) obj->GetVisObjStruct(info);
    if (extra) {
        extra->type = obj->type;
        extra->ID = obj->id;
        extra->reserved = 0;
        extra->format = obj->format;
        extra->id = obj->pointerId;
        extra->tableIndex = obj->tableIndex;
        // An object outside the list has no parent to look up, so the field then keeps what the
        // caller put there.
        if (obj->tableIndex != kNoIndex) extra->parent = doc->getParent(obj->tableIndex);
        std::memcpy(extra->typeName, obj->typeName, sizeof extra->typeName);
        // Ends the name whatever bytes were copied, which limits it to 31 characters.
        extra->typeName[31] = 0;
    }
    return 1;
}

const uint8_t* _GetObjDump(const CVisList*, const CVisObj* obj, uint32_t* size) {
    if (!CheckObjHandle(obj)) return nullptr;
    return obj->GetDumpPtr(size);
}

int _SetObjParam(CVisObj* obj, int64_t value) {
    if (!CheckObjHandle(obj)) return 0;
    obj->parameter = value;
    return 1;
}

// An invalid handle also gives 0, so the result alone does not tell it from a stored 0.
int64_t _GetObjParam(const CVisObj* obj) { return CheckObjHandle(obj) ? obj->parameter : 0; }

uint64_t _GetObjectName(const CVisList* doc, const CVisObj* obj, uint8_t* buffer, uint64_t size) {
    if (!doc->names || !CheckObjHandle(obj)) return 0;
    return IsStreamLayout(doc) ? GetObject6Name(doc, obj, buffer, size) : GetObjectName(doc, obj, buffer, size);
}

// Searches a u32 count followed by 13-byte entries, with the name index at 0 and the object id at
// 8. With two entries the data needs 4 + 26 = 30 bytes, and the second entry starts at 17 with its
// id at 25. A count larger than the data rejects the whole table. The first match wins.
uint32_t GetNameID2(const CVisList* doc, uint32_t objectId, const CVisObj* owner) {
    DataView d = ViewOf(Child(doc, owner, kTypeNameUid));
    uint64_t N = d.u32(0).value_or(0);
    if (N < 1 || 4 + 13 * N > d.size()) return kNotFound;
    for (uint64_t i = 0; i < N; ++i) {
        const uint64_t at = 4 + 13 * i;
        if (d.u32(at + 8).value_or(0) == objectId) return d.u32(at).value_or(0);
    }
    return kNotFound;
}

// Works in two steps: the type decides which object owns the name table, then GetNameID2 turns the
// object's id into the id of a kTypeName child of the names collection.
uint64_t GetObject6Name(const CVisList* doc, const CVisObj* obj, uint8_t* buffer, uint64_t size) {
    const CVisObj* owner = nullptr;
    switch (obj->type) {
        case kTypeGroup:
        case kTypeShape:
        case kTypeGuide:
        case kTypeForeign: {
            auto ref = ViewOf(obj).u32(10);
            if (!ref || *ref == 0xFFFFFFFF) return 0;
            // Only the low 16 bits of the reference select the owner, which is looked up beside
            // the object, under the same parent.
            owner = Child(doc, ParentOf(doc, obj), 0xFFFF, *ref & 0xFFFF);
            break;
        }
        case 180:
        case 182:
        case 196: owner = ParentOf(doc, obj); break;
        case kTypePage: owner = doc->pages; break;
        case kTypeMasterShape: owner = doc->masters; break;
        default: return 0;
    }
    if (!owner) return 0;
    uint32_t nameIndex = GetNameID2(doc, obj->id, owner);
    if (nameIndex == kNotFound) return 0;
    DataView d = ViewOf(Child(doc, doc->names, kTypeName, nameIndex));
    if (!d.has(4, 0)) return 0;
    const bool wide = uint32_t(doc->version()) >= kVersion11;
    // The length is in bytes: five 16-bit units count as 10. Without a buffer the caller gets this
    // length back and can allocate before a second call.
    uint64_t len = wide ? 2 * uint64_t(d.unitStringLength(4)) : d.byteStringLength(4);
    if (len == 0 || !buffer) return len;
    FillStringBuffer(doc->version(), buffer, size, d.at(4), len);
    return len;
}

// The 16-bit counterpart of GetNameID2, over pairs of name index and object id. Up to version 3
// the pairs fill the data from offset 0 and its size gives their number; up to version 5 a u16
// count comes first, so pair 1 is at 6 with its id at 8. Later versions give 0xFFFF, the same as
// no match.
uint16_t GetNameID(const CVisList* doc, uint16_t objectId, const CVisObj* owner) {
    const uint32_t v = uint32_t(doc->version());
    DataView d;
    uint64_t first = 0, count = 0;
    if (v <= kVersion3) {
        d = ViewOf(Child(doc, owner, kTypeNameUid3));
        count = d.size() / 4;
    } else if (v <= kVersion5) {
        d = ViewOf(Child(doc, owner, kTypeNameUid));
        first = 2;
        count = d.u16(0).value_or(0);
    } else {
        return 0xFFFF;
    }
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = first + 4 * i;
        // The stored count may exceed the data, so the search stops at the first pair that does
        // not fit.
        if (!d.has(at, 4)) break;
        if (d.u16(at + 2).value_or(0) == objectId) return d.u16(at).value_or(0);
    }
    return 0xFFFF;
}

uint64_t GetObjectName(const CVisList* doc, const CVisObj* obj, uint8_t* buffer, uint64_t size) {
    const CVisObj* owner = nullptr;
    switch (obj->type) {
        case 180:
        case 182: owner = ParentOf(doc, obj); break;
        case kTypeGroup:
        case kTypeShape:
        case kTypeGuide:
        case kTypeForeign: {
            auto ref = ViewOf(obj).u16(2);
            if (!ref) return 0;
            // A reference of 0xFFFF names no sibling; the page sheet under the same parent then
            // owns the names.
            owner = *ref < 0xFFFF ? Child(doc, ParentOf(doc, obj), 0xFFFF, *ref)
                                  : Child(doc, ParentOf(doc, obj), kTypePageSheet);
            break;
        }
        case kTypeStyle: owner = doc->styles; break;
        case kTypePage: owner = doc->pages; break;
        case kTypeMasterShape: owner = doc->masters; break;
        default: return 0;
    }
    if (!owner) return 0;
    uint16_t nameIndex = GetNameID(doc, uint16_t(obj->id), owner);
    // The index comes from the file, so it is checked against the property count before PropView
    // uses it.
    if (nameIndex == 0xFFFF || nameIndex >= doc->names->cProp()) return 0;
    DataView p = doc->names->PropView(nameIndex);
    if (p.u16(0).value_or(0) == 0) return 0;
    uint64_t len = p.byteStringLength(2);
    if (buffer) CopyFormulaDataAsString(p.at(2), size_t(len), buffer, size_t(size));
    return len;
}

// A page keeps its comment on its page sheet, so the page is swapped for that sheet first. The
// stream layout then reads a formula cell of object 164, the older layout a row formula of
// property 164.
uint64_t _GetObjectComment(const CVisList* doc, const CVisObj* obj, uint8_t* buffer, uint64_t size) {
    if (obj && obj->type == kTypePage) obj = Child(doc, obj, kTypePageSheet);
    CVisObj* sheet = Child(doc, obj, kTypeTransform);
    if (!sheet) return 0;
    if (IsStreamLayout(doc)) {
        CVisObj* misc = Child(doc, sheet, 164);
        if (ViewOf(misc).u32(12).value_or(0) != 0xFFFFFFFD) return 0;
        return GetCellFormulaData(misc, doc->version(), 23, 16, buffer, size);
    }
    uint16_t index = 0;
    if (!sheet->FindFirstProp(164, nullptr, &index)) return 0;
    FORMULA_ENTRY rec;
    if (!sheet->FindRowFormula(index, 16, 2, 17, &rec)) return 0;
    DataView f = rec.formula();
    // Only a string token is accepted: 0x60, a length byte, then the characters. A length of 2
    // returns 3, one more for the terminator.
    if (f.u8(0).value_or(0) != 0x60) return 0;
    uint64_t n = f.u8(1).value_or(0);
    // The string's bytes are cut at the record's end.
    uint64_t avail = f.size() > 2 ? f.size() - 2 : 0;
    if (buffer) CopyFormulaDataAsString(f.at(2), size_t(std::min(n + 1, avail)), buffer, size_t(size));
    return n + 1;
}

int _GetDocLangID(const CVisList* doc, uint16_t* language) {
    CVisObj* o = Child(doc, doc->document, 49);
    o = Child(doc, o, kTypeDocumentSheet);
    o = Child(doc, o, kTypeTransform);
    o = Child(doc, o, 188);
    auto v = ViewOf(o).u16(5);
    if (!v) return 0;
    if (language) *language = *v;
    return 1;
}

// Each date takes 9 bytes, a unit byte and an f64: in the stream layout, which = 2 starts at 180 +
// 18 = 198 with its value at 199. The fifth date, which = 4, exists in that layout only.
int _GetVisDocDateTime(const CVisList* doc, int which, VISUNIT* out) {
    if (which < 0 || which > 4) return 0;
    uint64_t at;
    if (IsStreamLayout(doc)) {
        at = 180 + 9 * uint64_t(which);
    } else {
        if (which == 4) return 0;
        at = 65 + 9 * uint64_t(which);
    }
    // Without an output this only tells whether the layout has such a date; the document's data is
    // not looked at.
    if (!out) return 1;
    DataView d = ViewOf(doc->document);
    if (!d.has(at, 9)) return 0;
    out->unit = d.u8(at).value_or(0);
    out->value = d.f64(at + 1).value_or(0);
    return 1;
}

// Users are matched by the u32 at 12 of their record, not by the record's object id, so the order
// list has to be walked. Empty slots (0xFFFFFFFF) are skipped.
CVisObj* GetUserInfoCommon(const CVisList* doc, uint32_t userId) {
    CVisObj* o = Child(doc, doc->document, 49);
    o = Child(doc, o, kTypeDocumentSheet);
    CVisObj* users = Child(doc, o, 116);
    if (!users) return nullptr;
    const uint32_t n = GetListIDsCount(users);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t id = GetObjIDFromOrderList(users, int(i));
        if (id == 0xFFFFFFFF) continue;
        CVisObj* rec = Child(doc, users, 197, id);
        if (rec && ViewOf(rec).u32(12) == userId) return rec;
    }
    return nullptr;
}

uint64_t _GetUserInfoName(const CVisList* doc, uint32_t userId, uint8_t* buffer, uint64_t size) {
    CVisObj* rec = GetUserInfoCommon(doc, userId);
    // 0xFFFFFFFD marks a field whose text is held in a formula cell. The name's marker is at 0 and
    // its cell is 0; the initials use offset 4 and cell 1.
    if (!rec || ViewOf(rec).u32(0).value_or(0) != 0xFFFFFFFD) return 0;
    return GetCellFormulaData(rec, doc->version(), 38, 0, buffer, size);
}

uint64_t _GetUserInfoInitials(const CVisList* doc, uint32_t userId, uint8_t* buffer, uint64_t size) {
    CVisObj* rec = GetUserInfoCommon(doc, userId);
    if (!rec || ViewOf(rec).u32(4).value_or(0) != 0xFFFFFFFD) return 0;
    return GetCellFormulaData(rec, doc->version(), 38, 1, buffer, size);
}

CVisObj* GetUserDefinedRowObj(const CVisList* doc, const CVisObj* obj, uint16_t row) {
    if (!obj || (obj->type != kTypePageSheet && obj->type != kTypeShape)) return nullptr;
    // Rows count from 0 but their objects' ids from 1, so row 0 is the object with id 1.
    return Child(doc, Child(doc, obj, kTypeUserCells), 180, uint32_t(row) + 1);
}

const uint8_t* _GetUserDefinedRow(const CVisList* doc, const CVisObj* obj, uint16_t row) {
    if (!CheckObjHandle(obj)) return nullptr;
    CVisObj* r = GetUserDefinedRowObj(doc, obj, row);
    return r ? r->GetObjData(nullptr) : nullptr;
}

}  // namespace plancraft
