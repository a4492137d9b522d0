// Property tables at the end of an object's data, row formula records inside
// a property, cell texts, and a collection chunk's id list.
#include <algorithm>

#include "vsd/data/strings.h"
#include "vsd/tree/vis_obj.h"

namespace plancraft {

namespace {

uint64_t RoundUp4(uint64_t v) { return (v + 3) & ~uint64_t(3); }

// The table at the end of the data: u16 X (end of the property area) at
// S - 2, u16 N at S - 4, entries {u16 id; u16 offset} below it. Valid when X
// rounded up plus 4 N fits below S - 4 and the offsets ascend within X.
struct PropTable {
    DataView d;
    uint32_t S = 0, X = 0, N = 0;
    bool valid = false;

    explicit PropTable(DataView view) : d(view) {
        S = uint32_t(d.size());
        if (S < 4) return;
        X = d.u16(S - 2).value_or(0);
        N = d.u16(S - 4).value_or(0);
        if (RoundUp4(X) + 4ull * N > S - 4ull) return;
        uint32_t prev = 0;
        for (uint32_t i = 0; i < N; ++i) {
            uint32_t off = offsetOf(i);
            if (off < prev || off > X) return;
            prev = off;
        }
        valid = true;
    }
    uint64_t entryPos(uint32_t i) const { return uint64_t(S) - 4 - 4ull * (i + 1); }
    uint16_t idOf(uint32_t i) const { return d.u16(entryPos(i)).value_or(0); }
    uint16_t offsetOf(uint32_t i) const { return d.u16(entryPos(i) + 2).value_or(0); }
    uint32_t endOf(uint32_t i) const { return i + 1 < N ? offsetOf(i + 1) : X; }
};

}  // namespace

const uint8_t* CVisObj::GetPropTabBase() const {
    PropTable t(ObjData());
    return t.valid ? t.d.at(t.S - 4, 4) : nullptr;
}

uint16_t CVisObj::cProp() const {
    PropTable t(ObjData());
    return t.valid ? uint16_t(t.N) : 0;
}

int CVisObj::GetPropTabEntry(uint16_t i, uint16_t* idOut, uint16_t* offsetOut) const {
    PropTable t(ObjData());
    if (!t.valid || i >= t.N) return 0;
    if (idOut) *idOut = t.idOf(i);
    if (offsetOut) *offsetOut = t.offsetOf(i);
    return 1;
}

DataView CVisObj::PropView(uint16_t i) const {
    PropTable t(ObjData());
    if (!t.valid || i >= t.N) return {};
    uint32_t off = t.offsetOf(i);
    return t.d.sub(RoundUp4(off), t.endOf(i) - off);
}

const uint8_t* CVisObj::GetObjProp(uint16_t i, uint16_t* size, tagPROPTAB_ENTRY_EXT* entry) const {
    PropTable t(ObjData());
    if (!t.valid || i >= t.N) return nullptr;
    uint32_t off = t.offsetOf(i);
    if (size) *size = uint16_t(t.endOf(i) - off);
    if (entry) *entry = {t.idOf(i), uint16_t(off)};
    return t.d.at(RoundUp4(off));
}

const uint8_t* CVisObj::FindFirstProp(uint16_t wanted, uint16_t* size, uint16_t* index) const {
    PropTable t(ObjData());
    if (!t.valid) return nullptr;
    for (uint32_t i = 0; i < t.N; ++i) {
        if (t.idOf(i) != wanted) continue;
        uint32_t off = t.offsetOf(i);
        if (size) *size = uint16_t(t.endOf(i) - off);
        if (index) *index = uint16_t(i);
        return t.d.at(RoundUp4(off));
    }
    return nullptr;
}

// Records {u16 size; u8 column; u8 row; formula} from the property's start
// plus skip to its end plus skip, bounded by the data (no 16-bit wrap).
const uint8_t* CVisObj::FindRow(uint16_t prop, uint8_t row, int column, uint16_t skip, FORMULA_ENTRY* record) const {
    if (record) *record = {};
    PropTable t(ObjData());
    if (!t.valid || prop >= t.N) return nullptr;
    uint64_t p = RoundUp4(t.offsetOf(prop)) + skip;
    uint64_t end = std::min<uint64_t>(uint64_t(t.endOf(prop)) + skip, t.S);
    while (p + 4 <= end) {
        uint16_t sz = *t.d.u16(p);
        if (sz == 0) return nullptr;
        if (*t.d.u8(p + 3) == row && (column < 0 || *t.d.u8(p + 2) == column)) {
            DataView rec = t.d.sub(p, std::min<uint64_t>(sz, end - p));
            if (record) record->record = rec;
            return rec.at(4);
        }
        p += sz;
    }
    return nullptr;
}

const uint8_t* CVisObj::GetRowFormula(uint16_t prop, uint8_t row, uint16_t skip, FORMULA_ENTRY* record) const {
    return FindRow(prop, row, -1, skip, record);
}

const uint8_t* CVisObj::FindRowFormula(uint16_t prop, uint8_t row, uint8_t column, uint16_t skip,
                                       FORMULA_ENTRY* record) const {
    return FindRow(prop, row, column, skip, record);
}

uint64_t GetCellFormulaData(const CVisObj* obj, int version, uint32_t offset, uint8_t cell, uint8_t* buffer,
                            uint64_t size) {
    if (!obj) return 0;
    uint8_t vtype = 0;
    const uint8_t* value = nullptr;
    uint32_t vsize = obj->GetCellFormula(offset, cell, 2, &vtype, &value);
    if (!value) return 0;
    DataView v(value, vsize);
    const bool wide = uint32_t(version) >= kVersion11;
    uint64_t c = 0, head = 0;
    if (vtype == 0x60) {
        auto n = v.u8(0);
        if (!n) return 0;
        c = *n;
        head = 1;
    } else if (vtype == 0x69) {
        if (uint32_t(version) <= kVersion5) {
            auto n = v.u16(0);
            if (!n) return 0;
            c = *n;
            head = 2;
        } else {
            auto n = v.u32(0);
            if (!n) return 0;
            c = *n;
            head = 4;
        }
    } else {
        return 0;
    }
    // The count is bounded by the characters the record's value holds.
    const uint64_t unit = wide ? 2 : 1;
    c = std::min<uint64_t>(c, (vsize - head) / unit);
    const uint8_t* chars = value + head;
    uint64_t needed = (c + 1) * unit;
    if (!buffer) return needed;
    if (uint32_t(version) < kVersion11) return CopyFormulaDataAsString(chars, size_t(c), buffer, size_t(size));
    if (uint32_t(version) == kVersion11) return 2 * uint64_t(CopyFormulaDataAsUnicode(chars, size_t(c), buffer, size_t(size / 2)));
    return needed;
}

// The id list: u32 offset O at 0 and u32 size S at 4; at O a u32 count C, 4
// bytes not read, then C u32 ids. The count is used only when it is not
// negative, 4 C fits in S, and is cut to the ids that lie inside the data.
uint32_t GetListIDsCount(const CVisObj* obj) {
    DataView d = obj->ListData();
    auto O = d.u32(0), S = d.u32(4);
    if (!O || !S || !d.has(*O, 4)) return 0;
    int32_t C = int32_t(d.u32(*O).value_or(0));
    if (C < 0 || 4ull * uint32_t(C) > *S) return 0;
    uint64_t room = d.size() >= uint64_t(*O) + 8 ? (d.size() - uint64_t(*O) - 8) / 4 : 0;
    return uint32_t(std::min<uint64_t>(uint32_t(C), room));
}

uint32_t GetObjIDFromOrderList(const CVisObj* obj, int index) {
    if (index < 0) return 0xFFFFFFFF;
    DataView d = obj->ListData();
    auto O = d.u32(0), S = d.u32(4);
    if (!O || !S || !d.has(*O, 4)) return 0xFFFFFFFF;
    int32_t C = int32_t(d.u32(*O).value_or(0));
    if (C < 0 || index >= C || 4ull * uint32_t(C) > *S) return 0xFFFFFFFF;
    return d.u32(uint64_t(*O) + 8 + 4ull * uint32_t(index)).value_or(0xFFFFFFFF);
}

}  // namespace plancraft
