// Object records of the random drawings.
#include "dwg/testing/random_records.h"

#include <cstring>

namespace dwgtest {

void WriteDD(BitWriter& b, double value, double def) {
    uint64_t v, d;
    memcpy(&v, &value, 8);
    memcpy(&d, &def, 8);
    if (v == d) {
        b.BB(0);
    } else if ((v >> 32) == (d >> 32)) {
        b.BB(1);  // the low four bytes replace the default's
        for (int i = 0; i < 4; ++i) b.RC(uint8_t(v >> (8 * i)));
    } else if ((v >> 48) == (d >> 48)) {
        b.BB(2);  // bytes 4 and 5, then bytes 0 to 3
        b.RC(uint8_t(v >> 32));
        b.RC(uint8_t(v >> 40));
        for (int i = 0; i < 4; ++i) b.RC(uint8_t(v >> (8 * i)));
    } else {
        b.BB(3);
        b.RD(value);
    }
}

void WriteBT(BitWriter& b, double thickness) {
    b.B(thickness == 0.0);
    if (thickness != 0.0) b.BD(thickness);
}

void WriteBE(BitWriter& b, double x, double y, double z) {
    const bool standard = x == 0.0 && y == 0.0 && z == 1.0;
    b.B(standard);
    if (!standard) b.BD3(x, y, z);
}

void RecordWriter::text(BitWriter& b, std::vector<std::string>& strings, const std::string& bytes) const {
    if (v_ >= 8) {
        strings.push_back(bytes);
    } else {
        b.TV(bytes);
    }
}

// A handle reference: absolute with its code, or, now and then, relative to
// the object's own handle as the format allows.
void RecordWriter::reference(BitWriter& b, unsigned code, uint64_t target, uint64_t self) {
    if (target != 0 && rng_.chance(35)) {
        if (target == self + 1 && rng_.chance(50)) return b.H(6, 0);
        if (target + 1 == self && rng_.chance(50)) return b.H(8, 0);
        if (target > self) return b.H(10, target - self);
        if (target < self) return b.H(12, self - target);
    }
    b.H(code, target);
}

void RecordWriter::commonEntity(BitWriter& b, const RecordSpec& r, bool* colorBook, StyleFlags* flags) {
    // A graphics block now and then, skipped by its size.
    const bool graphics = rng_.chance(8);
    b.B(graphics);
    if (graphics) {
        const int n = 1 + rng_.below(40);
        b.RL(uint32_t(n));
        for (int i = 0; i < n; ++i) b.RC(uint8_t(rng_.next()));
    }
    b.BB(unsigned(r.entMode));
    if (v_ == 7) {
        b.BS(uint16_t(r.reactors.size()));
    } else {
        b.BL(uint32_t(r.reactors.size()));
    }
    if (v_ < 8) b.B(r.noLinks);
    *colorBook = false;
    if (v_ < 7) {
        b.CMC(uint16_t(rng_.below(257)));
    } else {
        // The colour's flags: a true colour, a transparency, a colour book.
        uint16_t c = uint16_t(rng_.below(257));
        if (rng_.chance(15)) c |= 0x8000;
        if (rng_.chance(10)) c |= 0x2000;
        if (rng_.chance(5)) c |= 0x4000;
        b.BS(c);
        if (c & 0x8000) b.BL(uint32_t(0xC2000000 | (rng_.next() & 0xFFFFFF)));
        if (c & 0x2000) b.BL(0x02000000 | uint32_t(rng_.below(256)));
        *colorBook = (c & 0x4000) != 0;
    }
    b.BD(rng_.chance(80) ? 1.0 : rng_.uniform(0.1, 10));
    // Line type, plot style (and material): by layer, by block, continuous,
    // or (3) named by a handle after the layer's.
    flags->lineType = unsigned(rng_.below(4));
    flags->plotStyle = unsigned(rng_.below(4));
    b.BB(flags->lineType);
    b.BB(flags->plotStyle);
    if (v_ >= 8) {
        flags->material = unsigned(rng_.below(4));
        b.BB(flags->material);
        b.RC(0);  // shadow flags
    }
    b.BS(0);  // visible
    b.RC(uint8_t(rng_.chance(50) ? 29 : rng_.below(24)));
}

std::vector<uint8_t> RecordWriter::record(const RecordSpec& r) {
    BitWriter b;
    b.BS(r.type);
    const uint64_t sizeAt = b.bitCount();
    b.RL(0);  // the data size in bits, patched below
    b.H(0, r.handle);
    // Extended data now and then: application handle and bytes.
    const int eed = rng_.chance(15) ? 1 + rng_.below(2) : 0;
    for (int i = 0; i < eed; ++i) {
        const int n = 1 + rng_.below(24);
        b.BS(uint16_t(n));
        b.H(5, 0x12);
        for (int k = 0; k < n; ++k) b.RC(uint8_t(rng_.next()));
    }
    b.BS(0);
    bool colorBook = false;
    StyleFlags flags;
    if (r.entity) {
        commonEntity(b, r, &colorBook, &flags);
    } else {
        if (v_ == 7) {
            b.BS(uint16_t(r.reactors.size()));
        } else {
            b.BL(uint32_t(r.reactors.size()));
        }
        if (v_ >= 7) b.B(!r.xdict);  // before R2004 every object has the handle
    }
    std::vector<std::string> strings;
    if (r.fields) r.fields(b, strings);
    if (v_ >= 8) {
        // The string stream: the strings, their size in bits (a second word
        // for the high part past 15 bits), the flag just before the handles.
        const bool stringStream = r.stringStream || !strings.empty();
        if (stringStream) {
            const uint64_t at = b.bitCount();
            for (const std::string& s : strings) {
                b.BS(uint16_t(s.size() / 2));
                for (char c : s) b.RC(uint8_t(c));
            }
            const uint64_t bits = b.bitCount() - at;
            if (bits < 0x8000) {
                b.RS(uint16_t(bits));
            } else {
                b.RS(uint16_t(bits >> 15));
                b.RS(uint16_t(0x8000 | (bits & 0x7FFF)));
            }
        }
        b.B(stringStream);
    }
    b.patchRL(sizeAt, uint32_t(b.bitCount()));
    const uint64_t self = r.handle;
    if (!r.entity || r.entMode == 0) reference(b, 4, r.owner, self);
    for (uint64_t h : r.reactors) reference(b, 4, h, self);
    if (r.entity || r.xdict || v_ < 7) reference(b, 3, 0, self);
    if (r.entity) {
        const bool links = v_ >= 8 || !r.noLinks;
        if (links) {
            reference(b, 4, r.prev, self);
            reference(b, 4, r.next, self);
        }
        if (colorBook) b.H(5, 0x33);
        reference(b, 5, r.layer, self);
        if (flags.lineType == 3) reference(b, 5, 0x16, self);
        if (flags.material == 3) reference(b, 5, 0x40, self);
        if (flags.plotStyle == 3) reference(b, 5, 0x0F, self);
    }
    for (const auto& h : r.handles) reference(b, h.first, h.second, self);
    b.align();
    return FrameRecord(b.data());
}

}  // namespace dwgtest
