#include "vsd/tree/vis_obj.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstring>

#include "vsd/data/uncompress.h"
#include "vsd/tree/chunk_index.h"
#include "vsd/tree/type_table.h"

namespace plancraft {

namespace {

inline constexpr uint32_t kPointerSize6 = 18;
inline constexpr uint32_t kPointerSize5 = 16;
inline constexpr uint32_t kChunk3HeaderSize = 12;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

CVisObj::CVisObj(int v) : version(uint32_t(v)) {}

void CVisObj::SetObjectTypeName(uint32_t t) {
    const ObjectTypeRow* row = FindObjectType(t);
    if (row && row->name) {
        std::snprintf(typeName, sizeof typeName, "%s", row->name);
    } else {
        std::snprintf(typeName, sizeof typeName, "System (0x%08x)", t);
    }
}

void CVisObj::SetObjectTypeName(const char* text, uint32_t n) {
    if (n > sizeof typeName) n = sizeof typeName;
    for (uint32_t i = 0; i < n && text[i]; ++i) typeName[i] = text[i];
}

void CVisObj::GetObjectTypeName(char* out, uint32_t n) const {
    if (n > sizeof typeName) n = sizeof typeName;
    for (uint32_t i = 0; i < n && typeName[i]; ++i) out[i] = typeName[i];
}

DataView CVisObj::ListData() const {
    if (kind == kKind6ObjEx && data && dataSize >= kChunkHeaderSize)
        return DataView(data + kChunkHeaderSize, dataSize - kChunkHeaderSize);
    return ObjData();
}

const uint8_t* CVisObj::GetDumpPtr(uint32_t* size) const {
    if (size) *size = dataSize;
    return data;
}

bool CVisObj::IsAddressValid(const uint8_t* p) const {
    if (!data || !p) return false;
    return std::less<const uint8_t*>()(data, p) && std::less<const uint8_t*>()(p, data + dataSize);
}

int CVisObj::GetVisObjStruct(VISOBJ* out) const {
    out->type = uint16_t(type);
    out->format = format;
    out->pointerId = pointerId;
    out->offset = offset;
    out->length = length;
    return 1;
}

int CVisObj::LoadObject(const uint8_t* stream, const uint32_t*, uint32_t docSize, LoadBudget* budget) {
    if (docSize != 0) {
        if (uint64_t(offset) + length > docSize) return 0;
        limit = uint32_t(std::min<uint64_t>(kLengthLimitFactor * docSize, UINT32_MAX));
    }
    UncompressLimits limits;
    limits.maxLength = limit;
    limits.budget = budget ? &budget->remaining : nullptr;
    if (!UncompressObject(stream + offset, length, format, &owned_, limits)) return 0;
    data = owned_.data();
    dataSize = uint32_t(owned_.size());
    return 1;
}

// Version 3-5 pointer object. A chunk stream's data skip its 12-byte own
// header when that header's id is 0xFFFF.
const uint8_t* CVisObj::GetObjData(uint32_t* size) const {
    DataView d(data, dataSize);
    if (HasVis3Obj() && d.u16(2).value_or(0) == 0xFFFF && dataSize >= kChunk3HeaderSize) {
        if (size) *size = dataSize - kChunk3HeaderSize;
        return data + kChunk3HeaderSize;
    }
    if (size) *size = dataSize;
    return data;
}

bool CVisObj::HasVis3Obj() const { return (format & 0x80) != 0; }

uint32_t CVisObj::cChildren() const {
    if (HasVis3Obj()) return 0;
    const ObjectTypeRow* row = FindObjectType(type);
    if (!row || row->countOffset5 == 0) return 0;
    DataView d(data, dataSize);
    auto n = d.u16(row->countOffset5);
    if (!n) return 0;
    uint64_t room = dataSize > row->countOffset5 + 2u ? (dataSize - row->countOffset5 - 2u) / kPointerSize5 : 0;
    return uint32_t(std::min<uint64_t>(*n, room));
}

// Version 3-5 chunks: 12-byte headers {u16 type; u16 id; u8 level; u8 format;
// u16 child count; u32 length}, each 12 + length after the one before.
uint32_t CVisObj::cChildren(uint16_t lvl, const uint8_t* end) const {
    if (kind == kKindObj && DataView(data, dataSize).u16(2).value_or(0) != 0xFFFF) return 0;
    uint32_t size = 0;
    const uint8_t* p = GetObjData(&size);
    if (!p) return 0;
    const uint8_t* stop = end ? end : p + size;
    if (stop < p || stop > p + size) stop = p + size;
    uint32_t count = 0;
    uint64_t pos = 0, avail = uint64_t(stop - p);
    while (pos + kChunk3HeaderSize <= avail) {
        uint8_t l = p[pos + 4];
        uint32_t len = Le32(p + pos + 8);
        if (len >> 24 >= 0x80) break;
        if (l <= lvl) break;
        if (l == lvl + 1) ++count;
        pos += kChunk3HeaderSize + uint64_t(len);
    }
    return count;
}

const uint8_t* CVisObj::GetChildStruct(int index, uint32_t* size) {
    if (index < 0 || uint32_t(index) >= cChildren()) return nullptr;
    const ObjectTypeRow* row = FindObjectType(type);
    uint64_t at = uint64_t(row->countOffset5) + 2 + uint64_t(index) * kPointerSize5;
    if (size) *size = kPointerSize5;
    return DataView(data, dataSize).at(at, kPointerSize5);
}

// Version 3-5 cell formula records: 5-byte heads {u16 size; u8 kind; u8 cell; u8 value type}.
uint32_t CVisObj::GetCellFormula(uint32_t off, uint8_t cell, uint8_t kindWanted, uint8_t* valueType,
                                 const uint8_t** value) const {
    DataView d = ObjData();
    uint64_t p = off;
    while (d.has(p, 5)) {
        uint16_t sz = d.u16(p).value_or(0);
        if (d.u8(p + 3).value_or(0) == cell && d.u8(p + 2).value_or(0) == kindWanted) {
            if (valueType) *valueType = d.u8(p + 4).value_or(0);
            if (value) *value = d.at(p + 5);
            uint64_t v = sz > 5 ? sz - 5u : 0;
            return uint32_t(std::min<uint64_t>(v, d.size() - p - 5));
        }
        if (sz == 0) break;
        p += sz;
    }
    return 0;
}

CVisRoot::CVisRoot(const uint8_t* header, int v) : CVisObj(v) {
    kind = kKindRoot;
    owned_.assign(header, header + 52);
    data = owned_.data();
    dataSize = 52;
    format = Le16(header + 32);
    length = Le32(header + 28);
    std::memcpy(typeName, header, 19);
    typeName[19] = 0;
}

const uint8_t* CVisRoot::GetObjData(uint32_t* size) const {
    if (size) *size = dataSize;
    return data;
}

uint32_t CVisRoot::cChildren() const { return Le16(data + 34); }

const uint8_t* CVisRoot::GetChildStruct(int index, uint32_t* size) {
    if (index < 0 || uint32_t(index) >= cChildren()) return nullptr;
    if (size) *size = kPointerSize5;
    return data + 36;
}

CVis6Root::CVis6Root(const uint8_t* header, int v) : CVisObj(v) {
    kind = kKind6Root;
    owned_.assign(header, header + 54);
    data = owned_.data();
    dataSize = 54;
    format = Le16(header + 32);
    length = Le32(header + 28);
    std::memcpy(typeName, header, 19);
    typeName[19] = 0;
}

const uint8_t* CVis6Root::GetObjData(uint32_t* size) const {
    if (size) *size = dataSize;
    return data;
}

uint32_t CVis6Root::cChildren() const { return std::min<uint32_t>(Le16(data + 34), 1); }

const uint8_t* CVis6Root::GetChildStruct(int index, uint32_t* size) {
    if (index < 0 || uint32_t(index) >= cChildren()) return nullptr;
    if (size) *size = kPointerSize6;
    return data + 36 + kPointerSize6 * uint32_t(index);
}

CVis6Obj::CVis6Obj(const uint8_t* record, int index, int v) : CVisObj(v) {
    kind = kKind6Obj;
    type = Le32(record);
    pointerId = Le32(record + 4);
    offset = Le32(record + 8);
    length = Le32(record + 12);
    format = Le16(record + 16);
    id = uint32_t(index);
    SetObjectTypeName(type);
}

CVis6Obj::~CVis6Obj() = default;

const uint8_t* CVis6Obj::GetObjData(uint32_t* size) const {
    DataView d(data, dataSize);
    if (HasVis3Obj() && d.u32(4).value_or(0) == 0xFFFFFFFF && d.has(0, kChunkHeaderSize)) {
        if (size) *size = dataSize - kChunkHeaderSize;
        return data + kChunkHeaderSize;
    }
    if (size) *size = dataSize;
    return data;
}

// The pointer list: u32 O at 0; at O a u32 count N, 4 bytes not read, then
// 18-byte records; only records wholly inside the data count.
uint32_t CVis6Obj::cChildren() const {
    if (HasVis3Obj() || !(format & 0x10)) return 0;
    if (length < 26 || dataSize < 26) return 0;
    DataView d(data, dataSize);
    uint32_t O = d.u32(0).value_or(0);
    if (O == 0 || O > dataSize - 26) return 0;
    uint32_t N = d.u32(O).value_or(0);
    uint64_t room = (uint64_t(dataSize) - O - 8) / kPointerSize6;
    return uint32_t(std::min<uint64_t>(N, room));
}

const ChunkIndex& CVis6Obj::Chunks() const {
    if (!chunks_) chunks_ = std::make_unique<ChunkIndex>(DataView(data, dataSize), limit, version == kVersion11);
    return *chunks_;
}

bool CVis6Obj::ChunksCut() const {
    if (!HasVis3Obj() || DataView(data, dataSize).u32(4).value_or(0) != 0xFFFFFFFF) return false;
    return Chunks().cut();
}

uint32_t CVis6Obj::cChildren(uint16_t lvl, const uint8_t* end) const {
    if (!HasVis3Obj()) return 0;
    DataView d(data, dataSize);
    if (!end && d.u32(4).value_or(0) != 0xFFFFFFFF) return 0;
    const ChunkIndex& c = Chunks();
    if (c.size() == 0) return 0;
    uint64_t stop = dataSize;
    if (end && end >= data && end < data + dataSize) stop = uint64_t(end - data);
    uint32_t most = d.u32(8).value_or(0);
    uint32_t count = 0;
    for (size_t k = 1; k < c.size() && c.position(k) < stop; ++k) {
        if (c.level(k) <= lvl || count >= most) break;
        if (c.level(k) == lvl + 1) ++count;
    }
    return count;
}

const uint8_t* CVis6Obj::GetChildStructEx(int index, const uint8_t* start) const {
    if (index < 0 || !HasVis3Obj()) return nullptr;
    const ChunkIndex& c = Chunks();
    long k = 0;
    if (start) {
        if (start < data || start >= data + dataSize) return nullptr;
        k = c.find(uint64_t(start - data));
        if (k < 0) return nullptr;
    } else if (c.size() == 0) {
        return nullptr;
    }
    long e = c.child(size_t(k), uint32_t(index));
    return e < 0 ? nullptr : data + c.position(size_t(e));
}

const uint8_t* CVis6Obj::NextEx6Struct(const uint8_t* chunk, const uint8_t* end) const {
    if (version == kVersion11) return NextEx11Struct(chunk, end);
    if (!chunk || chunk < data || chunk >= data + dataSize) return nullptr;
    DataView d(data, end && end > data && end <= data + dataSize ? size_t(end - data) : dataSize);
    uint64_t next = ChunkIndex::Next(d, uint64_t(chunk - data), limit, false);
    return next ? data + next : nullptr;
}

const uint8_t* CVis6Obj::NextEx11Struct(const uint8_t* chunk, const uint8_t* end) const {
    if (!chunk || chunk < data || chunk >= data + dataSize) return nullptr;
    DataView d(data, end && end > data && end <= data + dataSize ? size_t(end - data) : dataSize);
    uint64_t next = ChunkIndex::Next(d, uint64_t(chunk - data), limit, true);
    return next ? data + next : nullptr;
}

const uint8_t* CVis6Obj::GetChildStruct(int index, uint32_t* size) {
    if (index < 0) return nullptr;
    if (HasVis3Obj()) {
        const uint8_t* h = GetChildStructEx(index, nullptr);
        if (h && size) *size = kChunkHeaderSize;
        return h;
    }
    if (uint32_t(index) >= cChildren()) return nullptr;
    auto O = DataView(data, dataSize).u32(0);
    if (!O) return nullptr;
    uint64_t at = uint64_t(*O) + 8 + uint64_t(index) * kPointerSize6;
    if (size) *size = kPointerSize6;
    return DataView(data, dataSize).at(at, kPointerSize6);
}

namespace {

// Version 6 and 11 cell formula records: 7-byte heads {u32 size; u8 kind; u8
// cell; u8 value type}. The value's size is cut at the end of the data.
uint32_t FindCellFormula7(DataView d, uint32_t off, uint8_t cell, uint8_t kindWanted, uint8_t* valueType,
                          const uint8_t** value) {
    uint64_t p = off;
    while (d.has(p, 7)) {
        uint32_t sz = d.u32(p).value_or(0);
        if (d.u8(p + 5).value_or(0) == cell && d.u8(p + 4).value_or(0) == kindWanted) {
            if (valueType) *valueType = d.u8(p + 6).value_or(0);
            if (value) *value = d.at(p + 7);
            uint64_t v = sz > 7 ? sz - 7u : 0;
            return uint32_t(std::min<uint64_t>(v, d.size() - p - 7));
        }
        if (sz == 0) break;
        p += sz;
    }
    return 0;
}

}  // namespace

uint32_t CVis6Obj::GetCellFormula(uint32_t off, uint8_t cell, uint8_t kindWanted, uint8_t* valueType,
                                  const uint8_t** value) const {
    return FindCellFormula7(ObjData(), off, cell, kindWanted, valueType, value);
}

CVis6ObjEx::CVis6ObjEx(CVis6Obj* s, const uint8_t* header, uint32_t docSize, int v) : CVisObj(v), stream(s) {
    kind = kKind6ObjEx;
    type = Le32(header);
    id = Le32(header + 4);
    list = Le32(header + 8);
    length = Le32(header + 12);
    level = Le16(header + 16);
    format = header[18];
    data = const_cast<uint8_t*>(header);
    limit = uint32_t(std::min<uint64_t>(kLengthLimitFactor * docSize, UINT32_MAX));
    uint64_t size = kChunkHeaderSize + uint64_t(length) + (list ? 8 : 0);
    if (uint64_t(length) > kLengthLimitFactor * docSize) {
        length = 0;
        size = kChunkHeaderSize;
    }
    // The last chunk's length may reach past its stream's data: cut it there.
    if (s && s->data) {
        uint64_t avail = uint64_t(s->data + s->dataSize - header);
        if (size > avail) size = avail;
    }
    dataSize = uint32_t(size);
    SetObjectTypeName(type);
}

const uint8_t* CVis6ObjEx::GetObjData(uint32_t* size) const {
    uint64_t avail = dataSize > kChunkHeaderSize ? dataSize - kChunkHeaderSize : 0;
    if (size) *size = uint32_t(std::min<uint64_t>(length, avail));
    return data + kChunkHeaderSize;
}

uint32_t CVis6ObjEx::cChildren() const { return list <= 65535 ? list : 0; }

const uint8_t* CVis6ObjEx::GetChildStruct(int index, uint32_t* size) {
    if (!stream) return nullptr;
    const uint8_t* h = stream->GetChildStructEx(index, data);
    if (h && size) *size = dataSize;
    return h;
}

uint32_t CVis6ObjEx::GetCellFormula(uint32_t off, uint8_t cell, uint8_t kindWanted, uint8_t* valueType,
                                    const uint8_t** value) const {
    return FindCellFormula7(ObjData(), off, cell, kindWanted, valueType, value);
}

CVis3ObjEx::CVis3ObjEx(const uint8_t* header, const uint8_t* end, uint32_t docSize, int v) : CVisObj(v) {
    kind = kKind3ObjEx;
    type = Le16(header);
    id = Le16(header + 2);
    level = header[4];
    format = header[5];
    childCount = Le16(header + 6);
    length = Le32(header + 8);
    if (length > docSize) length = 0;
    data = const_cast<uint8_t*>(header);
    uint64_t size = kChunk3HeaderSize + uint64_t(length);
    uint64_t avail = uint64_t(end - header);
    if (size > avail) size = avail;
    dataSize = uint32_t(size);
    SetObjectTypeName(type);
}

const uint8_t* CVis3ObjEx::GetObjData(uint32_t* size) const {
    if (size) *size = dataSize > kChunk3HeaderSize ? dataSize - kChunk3HeaderSize : 0;
    return data + kChunk3HeaderSize;
}

}  // namespace plancraft
