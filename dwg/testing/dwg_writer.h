// A small R2000 drawing writer for tests and benchmarks: bit-coded values,
// sections with their sentinels and CRCs, the object map and object records.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dwgtest {

// The format's sentinels around the header and classes sections, and after
// the section locators.
extern const uint8_t kHeaderStartSentinel[16];
extern const uint8_t kHeaderEndSentinel[16];
extern const uint8_t kClassesStartSentinel[16];
extern const uint8_t kClassesEndSentinel[16];
extern const uint8_t kFileStartSentinel[16];

// Bits written most significant first, as the format reads them.
class BitWriter {
public:
    void bits(uint64_t value, unsigned n);  // n <= 64, most significant first
    void B(bool v) { bits(v ? 1 : 0, 1); }
    void BB(unsigned v) { bits(v, 2); }
    void RC(uint8_t v) { bits(v, 8); }
    void RS(uint16_t v);
    void RL(uint32_t v);
    void RD(double v);
    void BS(uint16_t v);
    void BL(uint32_t v);
    void BD(double v);
    void BD3(double x, double y, double z) { BD(x); BD(y); BD(z); }
    void TV(const std::string& s);  // 8-bit text with its BS count
    void H(unsigned code, uint64_t value);
    void CMC(uint16_t index) { BS(index); }
    void bytes(const std::vector<uint8_t>& b);
    void align();                   // pad to the next byte
    uint64_t bitCount() const { return nbits_; }
    void patchRL(uint64_t bitPos, uint32_t v);  // overwrite 32 bits written earlier
    const std::vector<uint8_t>& data() const { return buf_; }

private:
    std::vector<uint8_t> buf_;
    uint64_t nbits_ = 0;
};

uint16_t Crc16(const uint8_t* data, size_t n, uint16_t seed);
// An object record: the MS size, the data, the CRC over both (changed when
// asked to be wrong).
std::vector<uint8_t> FrameRecord(const std::vector<uint8_t>& data, bool breakCrc = false);
void AppendMC(std::vector<uint8_t>& out, int64_t v, bool isSigned);
void AppendMS(std::vector<uint8_t>& out, uint32_t v);

struct XrecordItem {
    uint16_t code;
    std::string text;  // code 1
};

class R2000Writer {
public:
    // Object records; each returns the record's handle.
    uint64_t addText(uint16_t type, const std::string& value, const std::string& tag = "",
                     const std::string& prompt = "", double x = 1, double y = 1, double height = 2.5);
    uint64_t addMtext(const std::string& value, double x = 1, double y = 1, double width = 50, double height = 2.5);
    uint64_t addXrecord(const std::vector<XrecordItem>& items);
    uint64_t addLine(double x0, double y0, double x1, double y1);
    // A record of any type: fields after the common data, then further handles.
    uint64_t addObject(uint16_t type, bool entity, const std::function<void(BitWriter&)>& fields,
                       const std::vector<uint64_t>& handles = {});
    // A record with a given handle, in paper space when asked (entities);
    // an entity with an owner is owned by that block record (entity mode 0).
    uint64_t addObjectAt(uint64_t handle, uint16_t type, bool entity, const std::function<void(BitWriter&)>& fields,
                         const std::vector<uint64_t>& handles = {}, bool paperSpace = false, uint64_t owner = 0);
    // The drawing's bytes: R13 to R2000 with their locators, AC1018 in the
    // R2004 container (each page one literal run).
    std::vector<uint8_t> build() const;
    uint32_t versionCode() const;
    // The sections as the file keeps them.
    std::vector<uint8_t> headerSection() const;
    std::vector<uint8_t> classesSection() const;
    std::vector<uint8_t> mapSection(const std::vector<std::pair<uint64_t, int64_t>>& entries) const;

    // Settings.
    std::string versionTag = "AC1015";
    uint16_t codePage = 30;
    uint8_t byte12 = 1;
    uint32_t locatorCount = 3;
    uint32_t createDay = 2451545, createMs = 43200000;
    uint32_t updateDay = 2451546, updateMs = 0;
    uint32_t editDays = 1, editMs = 30000;
    std::vector<std::string> classNames;  // DXF names of classes 500, 501, ...
    std::vector<bool> classIsEntity;      // and which of them are entities (the rest, and any past it, objects)
    std::string longAppName;              // application name of every class
    // Damage hooks.
    bool breakLocatorCrc = false;
    bool breakHeaderEndSentinel = false;
    bool breakClassesCrc = false;
    bool breakMapCrc = false;
    bool breakFirstObjectCrc = false;
    uint32_t mapBlockLimit = 2036;  // largest object-map block
    // The object map in handle order (as AutoCAD writes it) rather than in
    // the records' file order.
    bool mapInHandleOrder = false;
    std::vector<uint8_t> entityGraphics;  // a graphics block for every entity that follows
    uint16_t entityColor = 256;           // colour of every entity that follows (R2004: flags too)
    // Header values the graphics pages use.
    double extMinX = 0, extMinY = 0, extMaxX = 100, extMaxY = 100;
    uint64_t blockControl = 0, namedObjectsDict = 0, layoutDict = 0, paperSpaceBlock = 0, modelSpaceBlock = 0;
    // R2004 container: decompressed bytes per objects page; damage hooks.
    uint32_t objectsPageSize = 0x7400;
    bool compressPages = false;  // data pages and the section map with copies, as AutoCAD packs them
    bool breakFileId = false;
    bool breakPageMapPlace = false;  // the page map's gap entry without its bytes
    bool pageMapGap = false;         // a gap entry and its 32 bytes before the pages

    struct Record {
        uint64_t handle;
        std::vector<uint8_t> bytes;  // the whole record: MS size, data, CRC
    };
    std::vector<Record> records;
    std::vector<uint8_t> buildR2004() const;
    // The map entries (handle, location) in the order the map keeps them.
    std::vector<std::pair<uint64_t, int64_t>> mapOrder(std::vector<std::pair<uint64_t, int64_t>> entries) const;
    uint64_t nextHandle = 0x20;
};

}  // namespace dwgtest
