// R2007 drawings for the container's tests: TEXT and ATTRIB entities whose
// strings are in their records' string streams, the header section (up to
// the dates), an empty classes section and the object map, in Reed-Solomon
// coded pages with their CRC-64s, the page map, the sections map and the
// coded file header.
#pragma once
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

namespace dwgtest {

struct R2007Drawing {
    std::vector<std::string> texts;
    struct Attribute {
        std::string value, tag;
    };
    std::vector<Attribute> attributes;  // ATTRIB entities, after the texts
    // Whole records (MS size, data, CRC) of any type, after the attributes,
    // with their handles.
    struct Record {
        uint64_t handle;
        std::vector<uint8_t> bytes;
    };
    std::vector<Record> records;
    bool mapInHandleOrder = false;  // else the records' order in the section
    uint32_t createDay = 2451545, createMs = 43200000;
    uint32_t objectsPageSize = 0x7400;  // decompressed bytes per objects page
    // Damage: bytes of every codeword of the first objects page changed (up
    // to 2 are corrected), the header record's CRC, a page's CRC.
    int wrongBytesPerCodeword = 0;
    bool breakHeaderRecordCrc = false;
    bool breakPageCrc = false;
    std::vector<uint8_t> build() const;
};

}  // namespace dwgtest
