/*
 * Splits the bytes of an EMF file into records and checks their structure, collecting messages
 * instead of stopping at the first problem. The walk first cuts the file by record sizes, then
 * reads the header, then goes through the remaining records once, carrying the set of live object
 * indexes and the path state along. The check helpers append to one shared error list, with the
 * record's index in the message. Records hold pointers into the caller's bytes, so those must
 * outlive the result; the lookup functions work on that result.
 */
#include "emf/testing/emf_walker.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace emfwalk {
namespace {

// Assembles the value byte by byte, lowest first, so neither alignment nor the machine's byte
// order matters: 78 56 34 12 gives 0x12345678.
uint32_t rd32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The format must use %zu for the first number and %llu for the next two, in that order, because
// the arguments are passed with exactly these types. Numbers the format does not use are ignored,
// and text past 199 characters is cut.
std::string fmt(const char* f, size_t a, uint64_t b = 0, uint64_t c = 0) {
    char buf[200];
    snprintf(buf, sizeof(buf), f, a, (unsigned long long)b, (unsigned long long)c);
    return buf;
}

// These types carry the new object's index at offset 8, where the walk reads it to track live
// objects.
bool createsObject(uint32_t type) {
    return type == EMR_EXTCREATEPEN || type == EMR_CREATEPEN || type == EMR_CREATEBRUSHINDIRECT ||
           type == EMR_CREATEDIBPATTERNBRUSHPT || type == EMR_CREATEMONOBRUSH || type == EMR_EXTCREATEFONTINDIRECTW ||
           type == EMR_CREATEPALETTE;
}

// Records with bounds, a count and that many points: the size must match.
bool pointRecord(uint32_t type) { return type == EMR_POLYBEZIER || type == EMR_POLYGON || type == EMR_POLYLINE; }

// The offset at is where the region data starts in the record and cb is its declared length. The
// length checks come first and return, because the header fields mean nothing if the data is cut
// short.
void checkRegion(const Record& r, size_t at, uint32_t cb, std::vector<std::string>& errors, size_t i) {
    if (at + cb > r.size) {
        errors.push_back(fmt("record %zu: region data of %llu bytes beyond the record of %llu", i, cb, r.size));
        return;
    }
    if (cb < 32) {
        errors.push_back(fmt("record %zu: region data of %llu bytes has no header", i, cb));
        return;
    }
    uint32_t hdr = r.u32(at), count = r.u32(at + 8), rgn = r.u32(at + 12);
    // Count, rectangle bytes and total must agree: 3 rectangles need 48 bytes and a cb of 80. The
    // product is taken in 64 bits, since a count of 0x10000000 would wrap to 0 in 32.
    if (hdr != 32 || uint64_t(count) * 16 != rgn || 32 + uint64_t(rgn) != cb)
        errors.push_back(fmt("record %zu: region header (count %llu, size %llu) disagrees with its data", i, count, rgn));
}

// A BITMAPINFO and its bits inside a record: the header's colour table and
// lines must fit what the record declares.
void checkBitmap(const Record& r, uint64_t offBmi, uint64_t cbBmi, uint64_t offBits, uint64_t cbBits, uint64_t minOff,
                 std::vector<std::string>& errors, size_t i) {
    // minOff is the end of the record's fixed part, 32 for a pattern brush and 80 for a stretched
    // bitmap. The bits must follow the header block without overlapping it. Callers have already
    // checked that both blocks end inside the record.
    if (offBmi < minOff || cbBmi < 40 || offBits < offBmi + cbBmi) {
        errors.push_back(fmt("record %zu: bitmap header at %llu of %llu bytes misplaced", i, offBmi, cbBmi));
        return;
    }
    // The field at offset 12 packs two 16-bit values: planes in the low half, bits per pixel in
    // the high half.
    uint32_t biSize = r.u32(offBmi), bits = r.u32(offBmi + 12) >> 16, used = r.u32(offBmi + 32);
    int32_t w = r.i32(offBmi + 4), h = r.i32(offBmi + 8);
    // A negative height is accepted, as it marks a top-down bitmap; zero is not.
    if (biSize != 40 || w <= 0 || h == 0 || (r.u32(offBmi + 12) & 0xFFFF) != 1) {
        errors.push_back(fmt("record %zu: bitmap header %llu x %llu is malformed", i, uint64_t(w), uint64_t(h)));
        return;
    }
    // A colour count of 0 means the full table for up to 8 bits per pixel and none above. At 8
    // bits that is 256 entries, so the header block needs 40 + 1024 bytes.
    uint64_t colours = used ? used : (bits <= 8 ? (1ull << bits) : 0);
    if (40 + 4 * colours > cbBmi)
        errors.push_back(fmt("record %zu: %llu colours do not fit a header of %llu bytes", i, colours, cbBmi));
    // Lines are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, which round up to 12 bytes.
    uint64_t stride = (uint64_t(w) * bits + 31) / 32 * 4;
    // The height is widened before it is negated, because -INT32_MIN does not fit 32 bits.
    uint64_t need = stride * uint64_t(h < 0 ? -int64_t(h) : h);
    if (cbBits < need) errors.push_back(fmt("record %zu: %llu bytes of bits, the header needs %llu", i, cbBits, need));
}

void checkRecordBody(const Record& r, size_t i, std::vector<std::string>& errors) {
    if (pointRecord(r.type)) {
        uint64_t want = 28 + 8 * uint64_t(r.u32(24));
        if (r.size != want) errors.push_back(fmt("record %zu: %llu points need %llu bytes", i, r.u32(24), want));
        // A Bezier chain has one start point and three more per curve, so 4 and 7 points pass
        // while 6 fails.
        if (r.type == EMR_POLYBEZIER && r.u32(24) % 3 != 1)
            errors.push_back(fmt("record %zu: %llu Bezier points are not 1 + 3k", i, r.u32(24)));
    } else if (r.type == EMR_EXTSELECTCLIPRGN) {
        uint32_t cb = r.u32(8);
        // A length of 0 is valid and means that no region data follows.
        if (cb) checkRegion(r, 16, cb, errors, i);
    } else if (r.type == EMR_PAINTRGN || r.type == EMR_INVERTRGN) {
        // The region data starts after type and size (8 bytes), bounds (16) and its own length
        // (4).
        checkRegion(r, 28, r.u32(24), errors, i);
    } else if (r.type == EMR_CREATEDIBPATTERNBRUSHPT) {
        uint64_t offBmi = r.u32(16), cbBmi = r.u32(20), offBits = r.u32(24), cbBits = r.u32(28);
        // Offsets and lengths were widened to 64 bits on reading, so a huge pair cannot wrap
        // around and appear to fit.
        if (offBmi + cbBmi > r.size || offBits + cbBits > r.size)
            errors.push_back(fmt("record %zu: pattern bitmap outside the record of %llu bytes", i, r.size));
        else
            checkBitmap(r, offBmi, cbBmi, offBits, cbBits, 32, errors, i);
    } else if (r.type == EMR_STRETCHDIBITS) {
        uint64_t offBmi = r.u32(48), cbBmi = r.u32(52), offBits = r.u32(56), cbBits = r.u32(60);
        if (offBmi + cbBmi > r.size || offBits + cbBits > r.size)
            errors.push_back(fmt("record %zu: bitmap outside the record of %llu bytes", i, r.size));
        else
            checkBitmap(r, offBmi, cbBmi, offBits, cbBits, 80, errors, i);
    } else if (r.type == EMR_EXTTEXTOUTW) {
        uint64_t chars = r.u32(44), offString = r.u32(48), offDx = r.u32(72);
        if (offString < 76 || offString + 2 * chars > r.size)
            errors.push_back(fmt("record %zu: %llu characters at %llu outside the record", i, chars, offString));
        // An offset of 0 means there is no spacing array; otherwise it needs 4 bytes per
        // character.
        if (offDx && offDx + 4 * chars > r.size) errors.push_back(fmt("record %zu: spacing array outside the record", i));
    } else if (r.type == EMR_SMALLTEXTOUT) {
        uint64_t chars = r.u32(16), options = r.u32(20);
        // Option bit 0x100 drops the 16-byte rectangle before the text, which then starts at 36
        // instead of 52. Bit 0x200 stores one byte per character instead of two.
        uint64_t at = 36 + ((options & 0x100) ? 0 : 16);
        uint64_t bytes = (options & 0x200) ? chars : 2 * chars;
        if (at + bytes > r.size) errors.push_back(fmt("record %zu: %llu characters outside the record of %llu", i, chars, r.size));
    } else if (r.type == EMR_EXTCREATEFONTINDIRECTW) {
        // The name starts 28 bytes into the font data and has 32 two-byte units, so it ends at 92.
        // This length check therefore covers the whole scan below.
        if (r.size < 12 + 92) {
            errors.push_back(fmt("record %zu: font record of %llu bytes is too short", i, r.size));
        } else {
            bool terminated = false;
            for (size_t k = 0; k < 32 && !terminated; ++k) terminated = (r.data[12 + 28 + 2 * k] | r.data[12 + 28 + 2 * k + 1]) == 0;
            if (!terminated) errors.push_back(fmt("record %zu: face name without a zero unit", i));
        }
    } else if (r.type == EMR_NAMEDESCAPE) {
        // Two separate data lengths, at offsets 12 and 16, follow each other after the 20 fixed
        // bytes.
        if (20 + uint64_t(r.u32(12)) + r.u32(16) > r.size) errors.push_back(fmt("record %zu: escape data outside the record", i));
    }
}

// Path records: a path is begun, ended, then used up by one fill or stroke.
void checkPath(const Record& r, size_t i, int& state, std::vector<std::string>& errors) {
    enum { kNone, kOpen, kClosed };
    if (r.type == EMR_BEGINPATH) {
        if (state == kOpen) errors.push_back(fmt("record %zu: BEGINPATH inside an open path", i));
        state = kOpen;
    } else if (r.type == EMR_ENDPATH) {
        if (state != kOpen) errors.push_back(fmt("record %zu: ENDPATH without an open path", i));
        state = kClosed;
    } else if (r.type == EMR_FILLPATH || r.type == EMR_STROKEPATH || r.type == EMR_STROKEANDFILLPATH) {
        if (state != kClosed) errors.push_back(fmt("record %zu: path drawn without a closed path", i));
        // Drawing uses the path up, so a second fill or stroke needs a new path first.
        state = kNone;
    }
}

}  // namespace

// Record types other than the two text ones give an empty string, because chars stays 0. A count
// that runs past the record yields shortened text instead of a read beyond its end.
std::u16string textOf(const Record& r) {
    uint64_t chars = 0, at = 0;
    if (r.type == EMR_EXTTEXTOUTW) {
        chars = r.u32(44);
        at = r.u32(48);
    } else if (r.type == EMR_SMALLTEXTOUT) {
        chars = r.u32(16);
        at = 36 + ((r.u32(20) & 0x100) ? 0 : 16);
    }
    std::u16string s;
    for (uint64_t k = 0; k < chars && at + 2 * k + 2 <= r.size; ++k)
        s.push_back(char16_t(r.data[at + 2 * k] | r.data[at + 2 * k + 1] << 8));
    return s;
}

// A field beyond the record reads as 0, so checks can look at short records without testing the
// length first. An 8-byte polygon record, for instance, reports 0 points and then fails the size
// check against 28.
uint32_t Record::u32(size_t off) const { return off + 4 <= size ? rd32(data + off) : 0; }

std::string Walk::errorText() const {
    std::string s;
    for (const auto& e : errors) s += e + "\n";
    return s;
}
std::vector<uint32_t> Walk::types() const {
    std::vector<uint32_t> v;
    for (const auto& r : records) v.push_back(r.type);
    return v;
}
size_t Walk::count(uint32_t type) const {
    return size_t(std::count_if(records.begin(), records.end(), [&](const Record& r) { return r.type == type; }));
}
// The pointers refer to elements of this Walk's record list and become invalid when it is
// destroyed.
std::vector<const Record*> Walk::all(uint32_t type) const {
    std::vector<const Record*> v;
    for (const auto& r : records)
        if (r.type == type) v.push_back(&r);
    return v;
}

Walk walk(const std::vector<uint8_t>& bytes) {
    Walk w;
    auto& errors = w.errors;
    const size_t n = bytes.size();
    size_t off = 0;
    while (off < n) {
        if (n - off < 8) {
            errors.push_back(fmt("%zu trailing bytes after the last record", n - off));
            break;
        }
        Record r;
        r.offset = off;
        r.data = bytes.data() + off;
        r.type = rd32(r.data);
        r.size = rd32(r.data + 4);
        size_t i = w.records.size();
        // Besides being malformed, a size of 0 would keep off in place and loop forever.
        if (r.size < 8 || r.size % 4 != 0) {
            errors.push_back(fmt("record %zu: size %llu is not a multiple of 4 of at least 8", i, r.size));
            break;
        }
        // After a bad size the start of the next record is unknown, so the split ends here. The
        // records found so far are kept and still checked.
        if (r.size > n - off) {
            errors.push_back(fmt("record %zu: size %llu runs past the end of the file (%llu bytes)", i, r.size, n));
            break;
        }
        w.records.push_back(r);
        off += r.size;
    }
    // The header fields below are read from this record, and the object checks need its handle
    // count, so without a proper header the walk returns early.
    if (w.records.empty() || w.records[0].type != EMR_HEADER || w.records[0].size < 88) {
        errors.push_back("the file does not begin with an EMR_HEADER of at least 88 bytes");
        return w;
    }
    const Record& h = w.records[0];
    Header& hd = w.header;
    for (int k = 0; k < 4; ++k) hd.bounds[k] = h.i32(8 + 4 * k);
    for (int k = 0; k < 4; ++k) hd.frame[k] = h.i32(24 + 4 * k);
    hd.signature = h.u32(40);
    hd.version = h.u32(44);
    hd.bytes = h.u32(48);
    hd.records = h.u32(52);
    hd.handles = uint16_t(h.u32(56) & 0xFFFF);
    hd.nDescription = h.u32(60);
    hd.offDescription = h.u32(64);
    hd.nPalEntries = h.u32(68);
    hd.device[0] = h.i32(72);
    hd.device[1] = h.i32(76);
    hd.millimeters[0] = h.i32(80);
    hd.millimeters[1] = h.i32(84);
    if (hd.signature != 0x464D4520u) errors.push_back("header signature is not \" EMF\"");
    if (hd.bytes != n) errors.push_back(fmt("header Bytes %zu, file has %llu", hd.bytes, n));
    // The count includes the header itself and the closing EMR_EOF.
    if (hd.records != w.records.size()) errors.push_back(fmt("header Records %zu, file has %llu", hd.records, w.records.size()));
    if (hd.bounds[0] > hd.bounds[2] || hd.bounds[1] > hd.bounds[3]) errors.push_back("header Bounds are not ordered");
    if (hd.frame[0] > hd.frame[2] || hd.frame[1] > hd.frame[3]) errors.push_back("header Frame is not ordered");
    if (hd.nDescription) {
        // The description length counts two-byte units, hence the factor 2. The end is checked
        // before the loop below, which reads the bytes directly.
        uint64_t end = uint64_t(hd.offDescription) + 2 * uint64_t(hd.nDescription);
        if (hd.offDescription < 88 || end > h.size) {
            errors.push_back("description lies outside the header record");
        } else {
            for (uint32_t k = 0; k < hd.nDescription; ++k)
                hd.description.push_back(char16_t(h.data[hd.offDescription + 2 * k] | h.data[hd.offDescription + 2 * k + 1] << 8));
        }
    }

    // Holds the indexes that were created and not yet deleted.
    std::set<uint32_t> live;
    int pathState = 0;
    for (size_t i = 1; i < w.records.size(); ++i) {
        const Record& r = w.records[i];
        if (r.type == EMR_HEADER) errors.push_back(fmt("record %zu: a second EMR_HEADER", i));
        if (r.type == EMR_EOF && i + 1 != w.records.size()) errors.push_back(fmt("record %zu: EMR_EOF before the end", i));
        checkRecordBody(r, i, errors);
        checkPath(r, i, pathState, errors);
        if (createsObject(r.type)) {
            uint32_t ih = r.u32(8);
            // Index 0 is not available to created objects: with Handles at 3, just 1 and 2 are
            // valid.
            if (ih == 0 || ih >= hd.handles) errors.push_back(fmt("record %zu: object index %llu outside 1 to Handles %llu", i, ih, hd.handles));
            // An index that failed the range check is inserted as well, so that later selects and
            // deletes of it do not add further errors.
            if (!live.insert(ih).second) errors.push_back(fmt("record %zu: object index %llu created while in use", i, ih));
        } else if (r.type == EMR_SELECTOBJECT) {
            uint32_t ih = r.u32(8);
            // The high bit marks a stock object, which is selected without having been created.
            if (!(ih & 0x80000000u) && !live.count(ih)) errors.push_back(fmt("record %zu: selects index %llu, never created", i, ih));
        } else if (r.type == EMR_DELETEOBJECT) {
            uint32_t ih = r.u32(8);
            // Erasing frees the index, so a later record may create it again. Objects still live
            // at the end of the file are not reported.
            if (!live.erase(ih)) errors.push_back(fmt("record %zu: deletes index %llu, not in use", i, ih));
        }
    }
    if (w.records.back().type != EMR_EOF) {
        errors.push_back("the file does not end with EMR_EOF");
    } else {
        const Record& e = w.records.back();
        // The last four bytes of EMR_EOF repeat the record's size: a 20-byte record must hold 20
        // at offset 16.
        if (e.size < 20 || e.u32(e.size - 4) != e.size) errors.push_back("EMR_EOF's nSizeLast disagrees with its size");
    }
    return w;
}

}  // namespace emfwalk
