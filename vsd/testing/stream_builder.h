// Synthetic document streams for tests, fuzz seeds and benchmarks: the
// header, pointers and pointer lists, plain and compressed objects, chunk
// streams with their headers, child lists, separators and trailers, property
// tables and cell formulas, and an LZ77 encoder with real (also overlapping)
// matches. DocumentSpec builds whole version 11 documents from pages and shapes.
// StreamOptions::version picks the layout of pointers, pointer lists and
// chunk streams: version 11, version 6 (the next chunk right after the data,
// past an 8-byte trailer) or versions 3 to 5 (16-byte pointer records,
// pointer lists at the object type's count offset, 12-byte chunk headers).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plancraft::testing {

using Bytes = std::vector<uint8_t>;

// Little-endian appenders.
void Put8(Bytes& b, uint8_t v);
void Put16(Bytes& b, uint16_t v);
void Put32(Bytes& b, uint32_t v);
void PutF64(Bytes& b, double v);
void PutUnit(Bytes& b, uint8_t unit, double v);  // a 9-byte stored value
void PutUtf16(Bytes& b, const std::u16string& s, bool terminate = true);
void Patch32(Bytes& b, size_t at, uint32_t v);

// The compressed form: flag bytes for eight items, literals and copy items
// of 3 to 18 bytes from the 4096-byte ring.
Bytes Lz77Encode(const Bytes& plain);

// A property table appended to data: each property's bytes at offsets
// rounded up to 4, then the entries, N and X.
Bytes WithPropertyTable(Bytes data, const std::vector<std::pair<uint16_t, Bytes>>& props);
// A cell formula record {u32 size; u8 kind; u8 cell; u8 value type; value}.
Bytes CellFormula(uint8_t kind, uint8_t cell, uint8_t valueType, const Bytes& value);
// A 'i' cell text of UTF-16 units (count u32, then the units).
Bytes CellTextValue(const std::u16string& text);

inline constexpr uint32_t kBuildVersion11 = 0x000B0000;
inline constexpr uint32_t kBuildVersion6 = 0x00060000;
inline constexpr uint32_t kBuildVersion5 = 0x00050000;

struct ChunkSpec {
    uint32_t type = 0;
    uint32_t id = 0;
    uint16_t level = 1;
    uint8_t flags = 0;
    Bytes data;          // for a chunk with a child list, its first 8 bytes are overwritten (A, B);
                         // versions 3 to 5 keep the data as given
    uint32_t list = 0;   // 0: no child list; else the child count (versions 3 to 5: the header's child count)
    uint32_t after = 0;  // bytes after a chunk without list: 0, 4 (separator) or 12 (separator and
                         // trailer); version 6: 0 or 8 (a trailer); versions 3 to 5: none
    std::optional<uint32_t> lengthField;  // overrides the header's length
    std::optional<uint32_t> listOffset;   // A for a chunk with a list (default: L - 4, B = 0)
    std::optional<uint32_t> listBytes;    // B for a chunk with a list (default: L - A - 4); the
                                          // chunk then ends A + B + 12 bytes after its header
};

struct ChunkStream {
    Bytes headerData = Bytes(12, 0);  // after the stream header: A, B and the rest (at least 12 bytes)
    uint32_t headerList = 0xFFFF;     // the most top-level chunks counted
    uint16_t level = 0;
    uint32_t headerId = 0xFFFFFFFF;
    uint32_t headerType = 0;  // drawings give the stream header the stream's own type
    // Version 11: the stream header as a record of its own (its type, id and
    // level those of the header), as drawings store a master's sheet and
    // each master shape: the record's data and child list in the header.
    std::optional<ChunkSpec> head;
    std::vector<ChunkSpec> chunks;
    // Versions 3 to 5: the stream's own 12-byte header (id 0xFFFF unless
    // headerId says otherwise), then each chunk's 12-byte header and data.
    Bytes bytes(uint32_t version = kBuildVersion11) const;
};

// A stored object reached by a pointer. Version 11 formats carry the
// object's kind in their upper bits as drawings store them: 0xD0 a chunk
// stream, 0x50 a pointer list, 0x40 plain data.
struct Node {
    uint32_t type = 0;
    uint16_t format = 0;        // extra format bits (0x01 a foreground page)
    bool compress = false;
    Bytes data;                 // a plain object's data
    bool pointerList = false;   // data = [u32 O][prefix][N][0][records of children];
                                // versions 3 to 5: [prefix][u16 N][16-byte records], the prefix
                                // as long as the type's count offset
    Bytes prefix = Bytes(16, 0);
    Bytes tail;                 // version 11: bytes after a pointer list's records (the order
                                // of its main children, as the Masters Collection keeps it)
    std::vector<Node> children;
    std::optional<ChunkStream> chunks;
    uint32_t pointerId = 0;
    bool emptyPointer = false;  // a pointer of length 0
    bool repeatPrevious = false;  // this pointer repeats the previous sibling's
    int cycleTo = -1;           // >= 0: this pointer repeats the k-th ancestor's (0 the parent); versions 6 and 11
};

struct StreamOptions {
    uint32_t version = kBuildVersion11;
    std::optional<uint32_t> docSize;  // default: the stream's length
    uint16_t pointerCount = 1;
    bool badSignature = false;
};

// Pieces of hand-built trees: a plain object; a pointer list (versions 3 to
// 5: its prefix as long as the type's count offset); a chunk stream; a chunk
// with its child count.
Node PlainObject(uint32_t type, Bytes data);
Node PointerListObject(uint32_t type, std::vector<Node> children, uint32_t version = kBuildVersion11);
Node ChunkStreamObject(uint32_t type, std::vector<ChunkSpec> chunks);
ChunkSpec MakeChunk(uint32_t type, uint32_t id, uint16_t level, Bytes data, uint32_t children = 0);

// The whole stream: header, the objects, the trailer pointer to `trailer`.
Bytes BuildStream(const Node& trailer, const StreamOptions& options = {});

// Whole version 11 documents.
struct RowSpec {
    uint32_t type = 139;  // 138 MoveTo, 139 LineTo, 140, 143, 144 ...
    std::vector<double> values;
    std::optional<Bytes> data;  // the row's data as given instead (a start row's flags)
    RowSpec(uint32_t t = 139, std::vector<double> v = {}, std::optional<Bytes> d = std::nullopt)
        : type(t), values(std::move(v)), data(std::move(d)) {}
};
struct ShapeSpec {
    uint32_t id = 1;
    uint32_t type = 72;  // 71 a group, 78 a foreign object
    double pinX = 1, pinY = 1, width = 1, height = 1, locPinX = 0.5, locPinY = 0.5, angle = 0;
    uint8_t flipX = 0, flipY = 0;
    bool transform = true;
    std::optional<std::u16string> text;
    std::vector<std::vector<RowSpec>> geometry;
    std::vector<ShapeSpec> members;  // a group's shapes
    uint16_t master = 0xFFFF, masterShape = 0xFFFF;
    // The shape's line, fill and text styles (for a style, its parents).
    uint32_t lineStyle = 0xFFFFFFFF, fillStyle = 0xFFFFFFFF, textStyle = 0xFFFFFFFF;
    std::optional<std::u16string> name;
    // Further chunks below the shape; their levels count from the shape's
    // children (1 a child of the shape, 2 a grandchild).
    std::vector<ChunkSpec> extra;
    // Further chunks below the shape's sheet (type 104), levels as above from its children.
    std::vector<ChunkSpec> sheetExtra;
    // The sheet's id list, naming its line, fill, text-block and image records.
    std::vector<uint32_t> sheetIds;
};
// A style of the Styles Collection: stored as a shape record is (its parent
// styles in the style fields, its line, fill and text-block records below
// its sheet, its character and paragraph formats below it), with the flags
// record that says which parts it defines.
struct StyleSpec {
    ShapeSpec style;
    bool line = true, fill = true, text = true;
};
struct PageSpec {
    std::u16string name;
    bool background = false;
    uint32_t backgroundPage = 0xFFFFFFFF;
    double width = 8.5, height = 11;
    std::vector<ShapeSpec> shapes;
    bool noName = false;
    // Its stream compressed or plain; unset: as the document's.
    std::optional<bool> compress;
    // Further chunks below the PageSheet; levels count from its children.
    std::vector<ChunkSpec> sheetExtra;
};
struct MasterSpec {
    std::u16string name;
    std::vector<ShapeSpec> shapes;
};
struct DocumentSpec {
    std::vector<PageSpec> pages;
    std::vector<MasterSpec> masters;
    std::vector<StyleSpec> styles;
    std::optional<std::vector<std::u16string>> headerFooter;  // six strings
    uint32_t firstPageId = 0;  // empty pointers before the pages in their collection
    double created = 0;                                        // a day value
    bool compress = true;
    // A Header/Footer font record (328 bytes) when set.
    bool headerFooterFont = false;
    // The document's users {name, initials}, user i with the identifier i,
    // in the document sheet's user list.
    std::vector<std::pair<std::u16string, std::u16string>> users;
};
Bytes BuildDocument(const DocumentSpec& spec);
// One page ("Big") of `shapes` unit squares with ids from 1, laid out over
// seven columns and nine rows of the page, each holding `text` when given:
// the large page of the benchmarks.
Bytes SquaresDocument(int shapes, const std::optional<std::u16string>& text = std::nullopt);
// A chunk whose data begin with an id list (A = 8, B, count, 0, ids), then `tail`.
ChunkSpec ListChunk(uint32_t type, uint32_t id, uint16_t level, const std::vector<uint32_t>& ids, Bytes tail = {});

}  // namespace plancraft::testing
