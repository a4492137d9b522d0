// Object records of the random drawings, for R2000, R2004 and R2007: the
// record frame with its CRC, extended data, an entity's graphics block, the
// common data and the handle stream with its references written in the
// absolute or relative forms, and from R2007 on the string stream.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dwg/testing/dwg_writer.h"
#include "dwg/testing/random_drawing.h"

namespace dwgtest {

struct RecordSpec {
    uint64_t handle = 0;
    uint16_t type = 0;
    bool entity = false;
    int entMode = 2;     // entities: 0 owned (owner handle follows), 1 paper space, 2 model space
    uint64_t owner = 0;  // non-entities and entity mode 0
    // Entities before R2007: links implied (the next entity is handle + 1)
    // or the previous and next entity handles written.
    bool noLinks = true;
    uint64_t prev = 0, next = 0;
    uint64_t layer = 0;
    std::vector<uint64_t> reactors;
    bool xdict = true;  // an extension-dictionary handle (may be 0); non-entities from R2004 may have none
    std::function<void(BitWriter&, std::vector<std::string>&)> fields;  // and the string stream's strings
    bool stringStream = false;  // R2007: the record carries a string stream (even an empty one)
    std::vector<std::pair<unsigned, uint64_t>> handles;  // own handles: reference code, handle
};

class RecordWriter {
public:
    RecordWriter(DrawingRng& rng, uint32_t versionCode) : rng_(rng), v_(versionCode) {}
    std::vector<uint8_t> record(const RecordSpec& r);
    // A text field: 8-bit TV in the data before R2007, else a string of the
    // string stream (UTF-16 bytes, as given).
    void text(BitWriter& b, std::vector<std::string>& strings, const std::string& bytes) const;
    uint32_t version() const { return v_; }

private:
    struct StyleFlags {
        unsigned lineType = 0, plotStyle = 0, material = 0;
    };
    void reference(BitWriter& b, unsigned code, uint64_t target, uint64_t self);
    void commonEntity(BitWriter& b, const RecordSpec& r, bool* colorBook, StyleFlags* flags);

    DrawingRng& rng_;
    uint32_t v_;
};

// Field writers shared by the drawing's objects.
void WriteDD(BitWriter& b, double value, double def);
void WriteBT(BitWriter& b, double thickness);
void WriteBE(BitWriter& b, double x, double y, double z);

}  // namespace dwgtest
