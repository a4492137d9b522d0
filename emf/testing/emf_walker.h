// A small reader of EMF files for tests: walks the records and checks what a
// consumer relies on (header fields agree with the records, record sizes,
// GDI object indexes, the end record).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace emfwalk {

struct Record {
    uint32_t type = 0;
    uint32_t size = 0;
    size_t offset = 0;        // in the file
    const uint8_t* data = 0;  // the whole record, header included
    uint32_t u32(size_t off) const;  // little-endian field at off (0 when outside the record)
    int32_t i32(size_t off) const { return int32_t(u32(off)); }
};

struct Header {
    int32_t bounds[4] = {};
    int32_t frame[4] = {};
    uint32_t signature = 0;
    uint32_t version = 0;
    uint32_t bytes = 0;
    uint32_t records = 0;
    uint16_t handles = 0;
    uint32_t nDescription = 0;
    uint32_t offDescription = 0;
    uint32_t nPalEntries = 0;
    int32_t device[2] = {};
    int32_t millimeters[2] = {};
    std::u16string description;
};

struct Walk {
    std::vector<std::string> errors;  // empty when the file passes every check
    Header header;
    std::vector<Record> records;
    bool ok() const { return errors.empty(); }
    std::string errorText() const;
    std::vector<uint32_t> types() const;
    size_t count(uint32_t type) const;
    // Records of a type, in file order.
    std::vector<const Record*> all(uint32_t type) const;
};

// Walks and checks; the bytes must outlive the result (records point into them).
Walk walk(const std::vector<uint8_t>& bytes);
// The characters of an EMR_EXTTEXTOUTW or EMR_SMALLTEXTOUT record.
std::u16string textOf(const Record& r);

// Record type numbers the tests name.
enum : uint32_t {
    EMR_HEADER = 1, EMR_POLYBEZIER = 2, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_EOF = 14, EMR_SETBKMODE = 18,
    EMR_SETROP2 = 20, EMR_SETSTRETCHBLTMODE = 21, EMR_SETTEXTALIGN = 22, EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25,
    EMR_MOVETOEX = 27, EMR_INTERSECTCLIPRECT = 30, EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40, EMR_ELLIPSE = 42, EMR_RECTANGLE = 43, EMR_ROUNDRECT = 44,
    EMR_ARC = 45, EMR_CHORD = 46, EMR_PIE = 47, EMR_CREATEPALETTE = 49, EMR_FILLRGN = 71, EMR_FRAMERGN = 72,
    EMR_INVERTRGN = 73, EMR_PAINTRGN = 74, EMR_EXTSELECTCLIPRGN = 75, EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82, EMR_EXTTEXTOUTW = 84, EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94, EMR_EXTCREATEPEN = 95, EMR_BEGINPATH = 59, EMR_ENDPATH = 60, EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63, EMR_STROKEPATH = 64, EMR_SMALLTEXTOUT = 108, EMR_NAMEDESCAPE = 110,
    EMR_SETTEXTJUSTIFICATION = 120,
};

}  // namespace emfwalk
