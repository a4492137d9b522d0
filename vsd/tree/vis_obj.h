// Objects of a loaded document: the root (the document header), the stream
// objects that pointers lead to, and the chunk objects cut out of chunk
// streams. The class decides how an object's data are reached, how its
// children are counted and located, and how its cell formulas are found.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "vsd/data/data_view.h"

namespace plancraft {

inline constexpr uint32_t kObjSignature = 0x766F626A;  // "jbov" in memory
inline constexpr uint32_t kNoIndex = 0xFFFFFFFF;
inline constexpr uint32_t kVersion3 = 0x00030003;
inline constexpr uint32_t kVersion4 = 0x00040000;
inline constexpr uint32_t kVersion5 = 0x00050000;
inline constexpr uint32_t kVersion6 = 0x00060000;
inline constexpr uint32_t kVersion11 = 0x000B0000;
// Chunk lengths and length prefixes are bounded by this multiple of the
// document size.
inline constexpr uint64_t kLengthLimitFactor = 5;

enum ObjKind : uint32_t {
    kKindRoot = 1,       // CVisRoot, versions 3 to 5
    kKind6Root = 2,      // CVis6Root
    kKindObj = 3,        // CVisObj, version 3-5 pointer object
    kKind3ObjEx = 4,     // CVis3ObjEx, version 3-5 chunk
    kKind6Obj = 5,       // CVis6Obj
    kKind6ObjEx = 6,     // CVis6ObjEx and CVis6CollObj
};

#pragma pack(push, 1)
struct VISOBJ {
    uint16_t type;
    uint16_t format;
    uint32_t pointerId;
    uint32_t offset;
    uint32_t length;
};
#pragma pack(pop)

struct tagPROPTAB_ENTRY_EXT {
    uint16_t id;
    uint16_t offset;
};

// A row formula record found in a property: the whole record (head
// included), cut at the end of the property's range.
struct FORMULA_ENTRY {
    DataView record;
    uint16_t size() const { return record.u16(0).value_or(0); }
    uint8_t column() const { return record.u8(2).value_or(0); }
    uint8_t row() const { return record.u8(3).value_or(0); }
    DataView formula() const { return record.from(4); }
};

// Bytes loaded so far by one document, against its budget.
struct LoadBudget {
    uint64_t remaining = UINT64_MAX;
};

class CVisObj {
public:
    explicit CVisObj(int version);
    virtual ~CVisObj() = default;
    CVisObj(const CVisObj&) = delete;
    CVisObj& operator=(const CVisObj&) = delete;

    virtual const uint8_t* GetObjData(uint32_t* size) const;
    virtual bool HasVis3Obj() const;
    virtual uint32_t cChildren() const;
    virtual uint32_t cChildren(uint16_t level, const uint8_t* end) const;
    // The child's record (pointer record or chunk header), or null.
    virtual const uint8_t* GetChildStruct(int index, uint32_t* size);
    virtual uint32_t GetCellFormula(uint32_t offset, uint8_t cell, uint8_t kind, uint8_t* valueType,
                                    const uint8_t** value) const;

    // The data that GetObjData returns, as a view.
    DataView ObjData() const {
        uint32_t n = 0;
        const uint8_t* p = GetObjData(&n);
        return DataView(p, n);
    }

    // The data with what a chunk carries after them: a chunk with a child
    // list keeps the end of its id list in the 8 bytes after its length.
    // Other objects: the data.
    DataView ListData() const;

    int LoadObject(const uint8_t* stream, const uint32_t* ignored, uint32_t docSize, LoadBudget* budget = nullptr);
    void SetObjectTypeName(uint32_t type);
    void SetObjectTypeName(const char* text, uint32_t n);
    void GetObjectTypeName(char* out, uint32_t n) const;
    const uint8_t* GetDumpPtr(uint32_t* size) const;
    bool IsAddressValid(const uint8_t* p) const;
    int GetVisObjStruct(VISOBJ* out) const;
    uint32_t GetObjAttrib(uint32_t mask) const { return attributes & mask; }
    void SetObjAttrib(uint32_t bits) { attributes |= bits; }

    // Property tables and formulas.
    const uint8_t* GetPropTabBase() const;
    uint16_t cProp() const;
    int GetPropTabEntry(uint16_t i, uint16_t* id, uint16_t* offset) const;
    const uint8_t* GetObjProp(uint16_t i, uint16_t* size, tagPROPTAB_ENTRY_EXT* entry) const;
    const uint8_t* FindFirstProp(uint16_t id, uint16_t* size, uint16_t* index) const;
    const uint8_t* GetRowFormula(uint16_t prop, uint8_t row, uint16_t skip, FORMULA_ENTRY* record) const;
    const uint8_t* FindRowFormula(uint16_t prop, uint8_t row, uint8_t column, uint16_t skip,
                                  FORMULA_ENTRY* record) const;
    // The data of property i as a view (empty when missing).
    DataView PropView(uint16_t i) const;

    uint32_t signature = kObjSignature;
    uint32_t kind = kKindObj;
    uint32_t type = 0;
    uint16_t format = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t pointerId = 0;
    uint32_t id = 0;
    uint32_t limit = 0;
    uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    char typeName[32] = {};
    uint32_t tableIndex = kNoIndex;
    uint32_t attributes = 0;
    int64_t parameter = 0;
    uint32_t version = 0;

protected:
    const uint8_t* FindRow(uint16_t prop, uint8_t row, int column, uint16_t skip, FORMULA_ENTRY* record) const;
    // Data the object owns (loaded objects and root copies).
    std::vector<uint8_t> owned_;
    friend class ObjectLoader;
};

// Version 3-5 root: a 52-byte copy of the header.
class CVisRoot : public CVisObj {
public:
    CVisRoot(const uint8_t* header, int version);
    const uint8_t* GetObjData(uint32_t* size) const override;
    uint32_t cChildren() const override;
    const uint8_t* GetChildStruct(int index, uint32_t* size) override;
};

// Version 6 and 11 root: a 54-byte copy of the header.
class CVis6Root : public CVisObj {
public:
    CVis6Root(const uint8_t* header, int version);
    const uint8_t* GetObjData(uint32_t* size) const override;
    uint32_t cChildren() const override;
    const uint8_t* GetChildStruct(int index, uint32_t* size) override;
};

class ChunkIndex;

// Version 6 and 11 stream object, made from an 18-byte pointer record.
class CVis6Obj : public CVisObj {
public:
    CVis6Obj(const uint8_t* record, int index, int version);
    ~CVis6Obj() override;
    const uint8_t* GetObjData(uint32_t* size) const override;
    bool HasVis3Obj() const override { return (format & 0x80) != 0; }
    uint32_t cChildren() const override;
    uint32_t cChildren(uint16_t level, const uint8_t* end) const override;
    const uint8_t* GetChildStruct(int index, uint32_t* size) override;
    uint32_t GetCellFormula(uint32_t offset, uint8_t cell, uint8_t kind, uint8_t* valueType,
                            const uint8_t** value) const override;

    // Chunk i below the start chunk (the stream header when start is null).
    const uint8_t* GetChildStructEx(int index, const uint8_t* start) const;
    // The chunk after the one at p, by the version's rule (the length
    // pre-check included), or null.
    const uint8_t* NextEx6Struct(const uint8_t* chunk, const uint8_t* end) const;
    const uint8_t* NextEx11Struct(const uint8_t* chunk, const uint8_t* end) const;
    // The chunk array of this stream, made on first use.
    const ChunkIndex& Chunks() const;
    // True when the chunks stepped from the stream header end at one that
    // reaches past the stream's data (a damaged stream, version 11).
    bool ChunksCut() const;

private:
    mutable std::unique_ptr<ChunkIndex> chunks_;
};

// Version 6 and 11 chunk: points into its stream's data.
class CVis6ObjEx : public CVisObj {
public:
    CVis6ObjEx(CVis6Obj* stream, const uint8_t* header, uint32_t docSize, int version);
    const uint8_t* GetObjData(uint32_t* size) const override;
    bool HasVis3Obj() const override { return (format & 0x80) != 0; }
    uint32_t cChildren() const override;
    const uint8_t* GetChildStruct(int index, uint32_t* size) override;
    uint32_t GetCellFormula(uint32_t offset, uint8_t cell, uint8_t kind, uint8_t* valueType,
                            const uint8_t** value) const override;

    uint16_t level = 0;
    uint32_t list = 0;
    CVis6Obj* stream = nullptr;
};

// A chunk seen as a collection: its id list.
class CVis6CollObj : public CVis6ObjEx {
public:
    using CVis6ObjEx::CVis6ObjEx;
};
uint32_t GetListIDsCount(const CVisObj* obj);
uint32_t GetObjIDFromOrderList(const CVisObj* obj, int index);

// Version 3-5 chunk: data 12 bytes past its header.
class CVis3ObjEx : public CVisObj {
public:
    CVis3ObjEx(const uint8_t* header, const uint8_t* end, uint32_t docSize, int version);
    const uint8_t* GetObjData(uint32_t* size) const override;
    bool HasVis3Obj() const override { return (format & 0x80) != 0; }
    uint32_t cChildren() const override { return childCount; }

    uint16_t level = 0;
    uint16_t childCount = 0;
};

// Text of the cell formula record with the cell and kind 2 from offset on.
uint64_t GetCellFormulaData(const CVisObj* obj, int version, uint32_t offset, uint8_t cell, uint8_t* buffer,
                            uint64_t size);

}  // namespace plancraft
