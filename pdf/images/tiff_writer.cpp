/*
 * Turns image parameters and samples into a TIFF file in two passes that share no state but the
 * layout. The plan maps the colour code to the value to be written, derives samples, rows and
 * strips from it, and adds up the file size from the list of IFD entries. The write pass builds
 * the same list again from the same parameters and layout, then puts out header, IFD, out-of-line
 * values and image data in that order. The plan must therefore succeed first, and its inputs must
 * not change before the write.
 */
#include "pdf/images/tiff_writer.h"
#include "pdf/result_codes.h"

#include <cmath>
#include <cstring>

namespace {

// TIFF field types and their sizes (TIFF 6.0 numbering; index 0 unused).
enum TiffType : uint16_t { kShort = 3, kLong = 4, kRational = 5 };
constexpr int32_t kTypeSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

constexpr uint16_t kTagWidth = 256, kTagLength = 257, kTagBits = 258, kTagCompression = 259,
                   kTagPhotometric = 262, kTagStripOffsets = 273, kTagOrientation = 274, kTagSamples = 277,
                   kTagRowsPerStrip = 278, kTagStripByteCounts = 279, kTagXRes = 282, kTagYRes = 283,
                   kTagResUnit = 296, kTagColorMap = 320, kTagYCbCrSubsampling = 530, kTagByteAlign = 0xFEFE;

bool IsCcitt(int32_t k) { return k == kTiffCcittHuffman || k == kTiffCcittG3 || k == kTiffCcittG4; }
// Data in these codings is passed on as it is, in one strip, because its rows cannot be counted or
// cut without decoding.
bool isCompressed(int32_t k) { return IsCcitt(k) || k == kTiffLzw || k == kTiffJpeg || k == kTiffJbig2; }

// Expects the photometric value that is written, not the image's code: mask codes must have been
// mapped first. Grey, bilevel and palette images have one sample.
int32_t SamplesFor(int32_t photometric) {
    switch (photometric) {
        case 2: return 3;  // RGB
        case 5: return 4;  // CMYK
        case 6: return 3;  // YCbCr
        case 8: return 3;  // CIELab carries three components
        default: return 1;
    }
}

// Strip offsets, resolutions and the colour map carry 0 here, as their values or places are worked
// out only while writing.
struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;  // the inline value; unused for values out of line
};

// An IFD entry has four bytes for its value: two SHORTs stay inline, three (6 bytes) go after the
// IFD. The product is 64-bit so that a large count cannot wrap.
bool OutOfLine(const Entry& e) { return int64_t(kTypeSize[e.type]) * e.count > 4; }

// The entries of the planned file, in tag order.
int32_t BuildEntries(const PDFTiffParams& p, const PDFTiffLayout& l, Entry* e) {
    // The callers' arrays of 16 are large enough: 13 entries are fixed, the byte-align tag may
    // follow, and colour map and subsampling exclude each other, which makes 15 at most. New
    // entries must keep the tags ascending, as TIFF requires.
    int32_t n = 0;
    auto add = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) { e[n++] = {tag, type, count, value}; };
    add(kTagWidth, kShort, 1, uint32_t(p.nWidth));
    add(kTagLength, kShort, 1, uint32_t(l.nHeight));
    add(kTagBits, kShort, uint32_t(l.nSamples), uint32_t(p.nBits));
    add(kTagCompression, kShort, 1, uint32_t(p.nCompression));
    add(kTagPhotometric, kShort, 1, uint32_t(l.nPhotometric));
    add(kTagStripOffsets, kLong, uint32_t(l.nStrips), 0);
    add(kTagOrientation, kShort, 1, uint32_t(p.nOrientation));
    add(kTagSamples, kShort, 1, uint32_t(l.nSamples));
    add(kTagRowsPerStrip, kShort, 1, uint32_t(l.nRowsPerStrip));
    add(kTagStripByteCounts, kLong, uint32_t(l.nStrips), uint32_t(l.nDataBytes));
    add(kTagXRes, kRational, 1, 0);
    add(kTagYRes, kRational, 1, 0);
    add(kTagResUnit, kShort, 1, 2);
    if (l.nColorMapValues > 0) add(kTagColorMap, kShort, uint32_t(l.nColorMapValues), 0);
    if (l.nPhotometric == 6) {
        add(kTagYCbCrSubsampling, kShort, 2,
            uint32_t(p.nYCbCrSubsampling[0]) << 16 | uint32_t(p.nYCbCrSubsampling[1]));
    }
    if (p.bEncodedByteAlign) add(kTagByteAlign, kShort, 1, 1);
    return n;
}

// Stores values high byte first and moves p past them; the room comes from the planned nFileBytes.
struct Writer {
    uint8_t* p;
    void u16(uint16_t v) {
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
        p += 2;
    }
    void u32(uint32_t v) {
        p[0] = uint8_t(v >> 24);
        p[1] = uint8_t(v >> 16);
        p[2] = uint8_t(v >> 8);
        p[3] = uint8_t(v);
        p += 4;
    }
};

// Byte count of strip i.
uint32_t StripBytes(const PDFTiffLayout& l, int32_t i) {
    if (i + 1 < l.nStrips) return uint32_t(l.nStripBytes);
    // The last strip takes what is left: 3000000 bytes in 24 strips of 129000 leave 3000000 - 23 *
    // 129000 = 33000.
    return uint32_t(l.nDataBytes - l.nStripBytes * (l.nStrips - 1));
}

}  // namespace

int32_t PDFTiffPhotometric(int32_t m, int32_t compression, const uint8_t* palette, int32_t paletteEntries,
                           int64_t paletteBytes) {
    if (IsCcitt(compression)) {
        // Fax data codes white as 0 unless told otherwise; a two-entry map
        // that starts black is read the same way.
        if (m == kMaskOneDark) return 1;
        if (m == kMaskZeroDark || m == 1) return 0;
        // The map holds all reds first, 16 bits each, so bytes 0 and 1 are the first entry's red
        // and byte 2 is the high byte of the second's. Greens and blues are not looked at.
        if (m == 3 && paletteEntries == 2 && palette && paletteBytes >= 3 && palette[0] == 0 && palette[1] == 0 &&
            palette[2] == 0xFF) {
            return 0;
        }
        return 1;
    }
    if (m == kMaskOneDark) return 0;
    if (m == kMaskZeroDark) return 1;
    return m;
}

// Angles are brought into 0 to 360 and matched within one degree, so -90 is handled as 270. Any
// angle not near 90, 180 or 270 falls through to the page rotation alone; a rotation that is no
// quarter turn then gives 0.
int32_t PDFTiffOrientation(double alphaDegrees, uint32_t mirror, int32_t rho) {
    double a = std::fmod(alphaDegrees, 360.0);
    if (a < 0) a += 360.0;
    auto near = [a](double v) { return std::fabs(a - v) <= 1.0; };
    if (near(90)) return mirror == 2 ? 5 : mirror == 1 ? 7 : 8;
    if (near(180)) return mirror == 2 ? 2 : mirror == 1 ? 4 : rho == 180 ? 1 : 3;
    if (near(270)) return mirror == 2 ? 7 : mirror == 1 ? 5 : 6;
    switch (rho) {
        case 0: return mirror == 2 ? 4 : mirror == 1 ? 2 : 1;
        case 180: return 3;
        case 90: return 8;
        case 270: return 6;
        default: return 0;
    }
}

// Fills a local layout and copies it to out only on success, so a refused plan leaves the caller's
// layout untouched.
int PDFTiffPlan(const PDFTiffParams& p, int64_t dataLength, PDFTiffLayout* out) {
    PDFTiffLayout l{};
    // ImageWidth, ImageLength and RowsPerStrip are SHORT fields.
    if (p.nWidth < 1 || p.nWidth > 0xFFFF || p.nHeight < 1 || p.nHeight > 0xFFFF) return PDF_MALFORMED;
    if (p.nBits != 1 && p.nBits != 2 && p.nBits != 4 && p.nBits != 8 && p.nBits != 16) return PDF_MALFORMED;
    if (p.nOrientation < 0 || p.nOrientation > 8) return PDF_MALFORMED;
    if (p.nPhotometric == 6 && (p.nCompression != kTiffJpeg || p.nYCbCrSubsampling[0] < 1 ||
                                p.nYCbCrSubsampling[0] > 4 || p.nYCbCrSubsampling[1] < 1 ||
                                p.nYCbCrSubsampling[1] > 4)) {
        return PDF_MALFORMED;
    }
    if (dataLength < 1) return PDF_MALFORMED;
    l.nPhotometric = PDFTiffPhotometric(p.nPhotometric, p.nCompression, p.pPalette, p.nPaletteEntries, p.nPaletteBytes);
    l.nSamples = SamplesFor(l.nPhotometric);
    l.nHeight = p.nHeight;

    if (isCompressed(p.nCompression)) {
        l.nDataBytes = dataLength;
        l.nRowsPerStrip = p.nHeight;
        l.nStrips = 1;
        l.nStripBytes = dataLength;
    } else if (p.nCompression == kTiffNone) {
        // Uses the samples of the mapped photometric and rounds up to whole bytes: 9 pixels of one
        // 4-bit sample take 5 bytes.
        l.nRowBytes = (int64_t(p.nWidth) * l.nSamples * p.nBits + 7) / 8;
        // Extra bytes are dropped. Data a little short of the announced rows
        // (at least half of them there) are completed with zero bytes, so that
        // the picture keeps its proportions; data further short give a
        // picture of the whole rows that are there, so that a huge announced
        // size never makes a huge picture.
        const int64_t announced = l.nRowBytes * l.nHeight;
        // For 100 announced bytes, 61 are enough (100 <= 122) and 39 are padded; 45 are not (100 >
        // 90), and with rows of 10 bytes the height becomes 4.
        if (dataLength < announced && announced <= 2 * dataLength) {
            l.nPadBytes = announced - dataLength;
        } else if (dataLength < announced) {
            int64_t rows = dataLength / l.nRowBytes;
            if (rows < 1) return PDF_MALFORMED;
            l.nHeight = int32_t(rows);
        }
        // Taken from the height as it now stands, so size and strips agree with a picture that
        // lost rows.
        l.nDataBytes = l.nRowBytes * l.nHeight;
        if (l.nDataBytes <= kTiffStripBytes) {
            l.nRowsPerStrip = l.nHeight;
            l.nStrips = 1;
            l.nStripBytes = l.nDataBytes;
        } else {
            // Strips hold whole rows: with 3000 bytes per row, 131072 / 3000 gives 43 rows, and
            // 1000 rows need 24 strips. A row longer than the limit still gets a strip of its own.
            int64_t perStrip = kTiffStripBytes / l.nRowBytes;
            if (perStrip < 1) perStrip = 1;
            l.nRowsPerStrip = int32_t(perStrip);
            l.nStrips = int32_t((l.nHeight + perStrip - 1) / perStrip);
            l.nStripBytes = perStrip * l.nRowBytes;
        }
    } else {
        return PDF_MALFORMED;
    }

    // Tests the mapped value, so a fax image with a palette, already mapped to 0 or 1, needs no
    // colour map.
    if (l.nPhotometric == 3) {
        // A palette image needs one map entry for every index its bits can
        // hold; a shorter PDF palette is extended with its last colour.
        if (p.nBits > 8 || !p.pPalette || p.nPaletteEntries < 1 || p.nPaletteBytes < 6 * int64_t(p.nPaletteEntries))
            return PDF_MALFORMED;
        // One SHORT per index for red, green and blue: 8 bits give 3 * 256 = 768.
        l.nColorMapValues = 3 << p.nBits;
    }

    Entry entries[16];
    l.nEntries = BuildEntries(p, l, entries);
    for (int32_t i = 0; i < l.nEntries; ++i) {
        if (OutOfLine(entries[i])) l.nOutOfLine += int64_t(kTypeSize[entries[i].type]) * entries[i].count;
    }
    // 14 is the 8-byte header, the 2-byte entry count and the 4-byte next-IFD offset. An RGB image
    // of 30000 bytes in one strip has 13 entries and 22 bytes out of line: 14 + 156 + 22 + 30000 =
    // 30192.
    l.nFileBytes = 14 + 12 * int64_t(l.nEntries) + l.nOutOfLine + l.nDataBytes;
    if (l.nFileBytes > kTiffMaxFile) return PDF_MALFORMED;
    *out = l;
    return 1;
}

void PDFTiffWrite(const PDFTiffParams& p, const PDFTiffLayout& l, const uint8_t* data, uint8_t* out) {
    Entry entries[16];
    int32_t n = BuildEntries(p, l, entries);
    const int64_t valuesStart = 14 + 12 * int64_t(n);
    const int64_t dataStart = valuesStart + l.nOutOfLine;

    Writer w{out};
    w.u16(0x4D4D);  // "MM"
    w.u16(42);
    w.u32(8);
    w.u16(uint16_t(n));

    // IFD entries; out-of-line values get their offsets in entry order.
    int64_t next = valuesStart;
    for (int32_t i = 0; i < n; ++i) {
        const Entry& e = entries[i];
        w.u16(e.tag);
        w.u16(e.type);
        w.u32(e.count);
        if (OutOfLine(e)) {
            w.u32(uint32_t(next));
            next += int64_t(kTypeSize[e.type]) * e.count;
        } else if (e.tag == kTagStripOffsets) {
            // Reached only with a single strip, whose one offset fits inline.
            w.u32(uint32_t(dataStart));
        } else if (e.type == kShort && e.count == 2) {
            w.u32(e.value);  // two SHORT values packed high first
        } else if (e.type == kShort) {
            // A lone SHORT sits in the first two bytes of the value field; the rest is filled with
            // zeros.
            w.u16(uint16_t(e.value));
            w.u16(0);
        } else {
            w.u32(e.value);
        }
    }
    w.u32(0);  // no further IFD

    // Must visit the entries in the same order and write the same byte counts as the loop above
    // reserved, or the offsets in the IFD point at the wrong values.
    for (int32_t i = 0; i < n; ++i) {
        const Entry& e = entries[i];
        if (!OutOfLine(e)) continue;
        switch (e.tag) {
            case kTagBits:
                for (uint32_t k = 0; k < e.count; ++k) w.u16(uint16_t(p.nBits));
                break;
            case kTagStripOffsets:
                for (int32_t k = 0; k < l.nStrips; ++k) w.u32(uint32_t(dataStart + l.nStripBytes * k));
                break;
            case kTagStripByteCounts:
                for (int32_t k = 0; k < l.nStrips; ++k) w.u32(StripBytes(l, k));
                break;
            case kTagXRes:
            case kTagYRes:
                w.u32(72);
                w.u32(1);
                break;
            case kTagColorMap: {
                const int32_t size = 1 << p.nBits;
                const int32_t have = p.nPaletteEntries;
                for (int32_t c = 0; c < 3; ++c) {
                    for (int32_t k = 0; k < size; ++k) {
                        int32_t src = k < have ? k : have - 1;
                        // Each colour plane has one value per palette entry, not per index: with 3
                        // entries, green (c = 1) of index 3 uses src 2, so value 5 at byte 10.
                        const uint8_t* v = p.pPalette + 2 * (int64_t(c) * have + src);
                        *w.p++ = v[0];
                        *w.p++ = v[1];
                    }
                }
                break;
            }
            default: break;
        }
    }
    // data holds only this many usable bytes when rows were completed, so the padding must not be
    // read from it.
    const int64_t copied = l.nDataBytes - l.nPadBytes;
    if (copied > 0) std::memcpy(w.p, data, size_t(copied));
    if (l.nPadBytes > 0) std::memset(w.p + copied, 0, size_t(l.nPadBytes));
}
