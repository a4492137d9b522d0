// TIFF pictures of texture objects, read from memory with libtiff. Grey,
// palette and RGB strip pictures keep their depth (1, 4 or 8 bits of index, or
// 24-bit colour); every other kind (CMYK, CIELab, YCbCr, JPEG, tiles, separate
// planes, extra samples) goes through libtiff's RGBA reader.
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/host/raster_picture.h"

namespace gfhost {

namespace {

// The caller's bytes, not owned, and the position of libtiff's reads. Unlike size, pos is not
// bounded: seekProc may set it beyond the end.
struct Memory {
    const uint8_t* data;
    toff_t size;
    toff_t pos;
};

tmsize_t readProc(thandle_t h, void* buf, tmsize_t n) {
    auto* m = static_cast<Memory*>(h);
    // A position past the end must be caught here, before size - pos can wrap; libtiff sees it as
    // a read of 0 bytes.
    if (n <= 0 || m->pos >= m->size) return 0;
    const toff_t k = std::min<toff_t>(toff_t(n), m->size - m->pos);
    memcpy(buf, m->data + m->pos, size_t(k));
    m->pos += k;
    return tmsize_t(k);
}
tmsize_t writeProc(thandle_t, void*, tmsize_t) { return 0; }
toff_t seekProc(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<Memory*>(h);
    const uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
    // The sum works modulo 2^64, so seeking back works as well: with size 100, SEEK_END and -8
    // give 92.
    const uint64_t to = base + off;  // offsets arrive unsigned; a negative one wraps past the end
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return toff_t(-1);
    m->pos = to;
    return to;
}
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<Memory*>(h)->size; }
// Returning 1 tells libtiff that the whole file is in memory, so it can use the caller's buffer
// directly. There is nothing to release in unmapProc or closeProc.
int mapProc(thandle_t h, void** base, toff_t* size) {
    auto* m = static_cast<Memory*>(h);
    *base = const_cast<uint8_t*>(m->data);
    *size = m->size;
    return 1;
}
void unmapProc(thandle_t, void*, toff_t) {}

// libtiff's messages go into the reason instead of stderr.
int onError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* why = static_cast<std::string*>(user);
    // Only the first message is kept, and vsnprintf cuts it to 255 characters.
    if (why && why->empty()) {
        char buf[256];
        vsnprintf(buf, sizeof buf, fmt, ap);
        *why = std::string(module ? module : "libtiff") + ": " + buf;
    }
    // A result other than 0 marks the message as handled, which keeps libtiff from calling its
    // global handler too.
    return 1;
}
int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Closes the file on each return path. It has to be destroyed before the Memory that libtiff's
// callbacks use.
struct Closer {
    TIFF* t;
    ~Closer() {
        if (t) TIFFClose(t);
    }
};

// Needs width, height and channels set beforehand. The zero fill matters: rows that readLines
// cannot read stay at index 0, or black in RGB.
bool allocate(DecodedPixels* out, std::string* why) {
    try {
        out->data.assign(size_t(out->width) * out->height * size_t(out->channels), 0);
    } catch (const std::bad_alloc&) {
        *why = "picture too large for memory";
        return false;
    }
    return true;
}

// The ramp of a grey picture: 0 black upwards, or 0 white for WhiteIsZero.
void greyPalette(DecodedPixels* out, uint32_t levels, bool whiteIsZero) {
    out->palette.resize(size_t(levels) * 3);
    for (uint32_t i = 0; i < levels; ++i) {
        // Spreads the levels evenly over 0 to 255: 4 levels give 0, 85, 170, 255, and 16 levels go
        // up in steps of 17.
        uint8_t v = uint8_t(levels > 1 ? i * 255 / (levels - 1) : 0);
        if (whiteIsZero) v = uint8_t(255 - v);
        memset(&out->palette[size_t(i) * 3], v, 3);
    }
}

// Sample i of a line of samples of `bits` bits each (libtiff hands 16-bit
// samples in host order); 16-bit samples keep their high byte.
uint32_t sampleAt(const uint8_t* line, size_t i, uint16_t bits) {
    switch (bits) {
    case 16: {
        uint16_t v;
        // Copied rather than read through a cast pointer, as the line is only a byte buffer.
        memcpy(&v, line + 2 * i, 2);
        return v >> 8;
    }
    case 8: return line[i];
    default: {
        const size_t bit = i * bits;
        // Samples of 1, 2 or 4 bits are packed from the high bit down and do not cross a byte. For
        // bits = 2 and i = 5, bit is 10: byte 1, shifted right by 8 - 2 - 2 = 4, masked with 3.
        return (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    }
    }
}

// Grey, palette and RGB pictures in strips, read line by line. A picture
// whose data end early keeps the lines read; one without a line fails.
bool readLines(TIFF* tif, uint16_t photometric, uint16_t spp, uint16_t bits, DecodedPixels* out, std::string* why) {
    // decodeTiff lets only 1 or 3 samples per pixel through to here, the latter interleaved.
    out->channels = spp == 3 ? 3 : 1;
    if (out->channels == 1) {
        // 2-bit pictures are declared as 4-bit ones, though their palette has just 4 entries;
        // 16-bit grey becomes 8-bit. In data each index takes a whole byte whatever the depth.
        out->indexBits = bits == 1 ? 1 : bits <= 4 ? 4 : 8;
        if (photometric == PHOTOMETRIC_PALETTE) {
            uint16_t *r, *g, *b;
            // The three arrays belong to libtiff and hold 1 << bits entries of 16 bits each, of
            // which the high byte is kept.
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
                *why = "palette picture without a colour map";
                return false;
            }
            const uint32_t n = 1u << bits;
            out->palette.resize(size_t(n) * 3);
            for (uint32_t i = 0; i < n; ++i) {
                out->palette[3 * i] = uint8_t(r[i] >> 8);
                out->palette[3 * i + 1] = uint8_t(g[i] >> 8);
                out->palette[3 * i + 2] = uint8_t(b[i] >> 8);
            }
        } else {
            // 16-bit grey gets 256 levels because sampleAt returns only the high byte.
            greyPalette(out, bits == 16 ? 256 : 1u << bits, photometric == PHOTOMETRIC_MINISWHITE);
        }
    }
    if (!allocate(out, why)) return false;
    const tmsize_t lineSize = TIFFScanlineSize(tif);
    const size_t need = (size_t(out->width) * spp * bits + 7) / 8;
    // Guards the loop below, where sampleAt reads need bytes of the line unchecked. A 1-bit
    // picture 10 pixels wide needs (10 + 7) / 8 = 2 bytes.
    if (lineSize <= 0 || size_t(lineSize) < need) {
        *why = "scan-line size does not match the picture";
        return false;
    }
    std::vector<uint8_t> line;
    try {
        line.resize(size_t(lineSize));
    } catch (const std::bad_alloc&) {
        *why = "picture too large for memory";
        return false;
    }
    const size_t n = size_t(out->width) * spp;
    uint32_t row = 0;
    for (; row < out->height; ++row) {
        // Rows are asked for in rising order, as compressed strips can only be decoded from their
        // start onwards.
        if (TIFFReadScanline(tif, line.data(), row, 0) < 0) break;
        uint8_t* dst = &out->data[size_t(row) * n];
        for (size_t i = 0; i < n; ++i) dst[i] = uint8_t(sampleAt(line.data(), i, bits));
    }
    // After at least one row the result is true, even if why holds libtiff's message about the row
    // that failed.
    if (row == 0) {
        if (why->empty()) *why = "no line of the picture can be read";
        return false;
    }
    return true;
}

// Any picture libtiff can turn into RGBA, in stored row order; alpha, when
// the picture has it, is laid over white.
bool readRgba(TIFF* tif, DecodedPixels* out, std::string* why) {
    char msg[1024] = {};
    if (!TIFFRGBAImageOK(tif, msg)) {
        *why = msg;
        return false;
    }
    TIFFRGBAImage img;
    // The 0 asks libtiff to carry on after a decoding error instead of stopping at it.
    if (!TIFFRGBAImageBegin(&img, tif, 0, msg)) {
        *why = msg;
        return false;
    }
    img.req_orientation = img.orientation;  // stored order; the picture is turned upright afterwards
    std::vector<uint32_t> raster;
    bool ok = false;
    try {
        raster.resize(size_t(out->width) * out->height);
        // raster holds one packed 32-bit pixel per entry, to be taken apart with the TIFFGet
        // macros.
        ok = TIFFRGBAImageGet(&img, raster.data(), out->width, out->height) != 0;
    } catch (const std::bad_alloc&) {
        *why = "picture too large for memory";
    }
    // Read before TIFFRGBAImageEnd, which is reached after a failed allocation too, so that img is
    // released either way.
    const bool alpha = img.alpha != 0;
    TIFFRGBAImageEnd(&img);
    if (!ok) {
        if (why->empty()) *why = "picture data cannot be decoded";
        return false;
    }
    // Set before allocate, which sizes the data by it.
    out->channels = 3;
    if (!allocate(out, why)) return false;
    for (size_t i = 0; i < raster.size(); ++i) {
        const uint32_t p = raster[i];
        // White shows through by 255 - alpha: a half-transparent red with R = 128 and A = 128
        // becomes 255, 127, 127. The min below catches colours larger than their alpha.
        const uint32_t back = alpha ? 255 - TIFFGetA(p) : 0;  // the colours come premultiplied
        out->data[3 * i] = uint8_t(std::min<uint32_t>(255, TIFFGetR(p) + back));
        out->data[3 * i + 1] = uint8_t(std::min<uint32_t>(255, TIFFGetG(p) + back));
        out->data[3 * i + 2] = uint8_t(std::min<uint32_t>(255, TIFFGetB(p) + back));
    }
    return true;
}

// A JBIG2 file in the picture's strips (compression 32324), joined and
// decoded; the picture keeps the file's own page size and the TIFF's order.
constexpr uint16_t kCompressionJbig2 = 32324;

bool readJbig2(TIFF* tif, bool whiteIsZero, DecodedPixels* out, std::string* why) {
    std::vector<uint8_t> file;
    // Saved because decodeJbig2 sets the orientation to 1, along with its own width and height.
    const uint16_t orientation = out->orientation;
    try {
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            const uint64_t* counts = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts) break;
            if (counts[s] == 0) continue;
            // Testing the single count first keeps the sum in the second test from wrapping.
            if (counts[s] > kMaxPicturePixels || file.size() + counts[s] > kMaxPicturePixels) {
                *why = "JBIG2 data larger than any picture needs";
                return false;
            }
            const size_t at = file.size();
            file.resize(at + size_t(counts[s]));
            const tmsize_t got = TIFFReadRawStrip(tif, s, file.data() + at, tmsize_t(counts[s]));
            // A strip that cannot be read ends the joining; its space is removed and the strips
            // before it are still decoded. A short read is trimmed below, so no filler bytes get
            // between strips.
            if (got < 0) {
                file.resize(at);
                break;
            }
            file.resize(at + size_t(got));
        }
    } catch (const std::bad_alloc&) {
        *why = "picture too large for memory";
        return false;
    }
    if (file.empty()) {
        if (why->empty()) *why = "JBIG2 picture without data";
        return false;
    }
    why->clear();
    if (!decodeJbig2(file.data(), file.size(), whiteIsZero, out, why)) return false;
    out->orientation = orientation;
    return true;
}

}  // namespace

bool decodeTiff(const uint8_t* data, size_t size, DecodedPixels* out, std::string* why) {
    why->clear();
    if (!data || size < 8) {
        *why = "too short for a TIFF file";
        return false;
    }
    // Must outlive tif, whose callbacks keep its address; the order of declaration sees to that.
    Memory mem{data, toff_t(size), 0};
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) {
        *why = "out of memory";
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(opts, onError, why);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, onWarning, nullptr);
    // Caps any single allocation by libtiff at four bytes per pixel of the largest picture, plus
    // 4096 bytes.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(kMaxPicturePixels) * 4 + 4096);
    Closer tif{TIFFClientOpenExt("picture", "r", &mem, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                 unmapProc, opts)};
    // libtiff has copied the settings by now, so the options can go whether or not the open
    // succeeded.
    TIFFOpenOptionsFree(opts);
    if (!tif.t) {
        if (why->empty()) *why = "not a TIFF file";
        return false;
    }
    // Zero stands for a missing size tag, which the test below then refuses.
    uint32_t w = 0, h = 0;
    uint16_t bits = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG,
             compression = COMPRESSION_NONE, orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tif.t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif.t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif.t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif.t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif.t, TIFFTAG_ORIENTATION, &orientation);
    // libtiff has no default for this tag, so a picture without it is taken as WhiteIsZero.
    if (!TIFFGetField(tif.t, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISWHITE;
    if (w == 0 || h == 0) {
        *why = "picture without pixels";
        return false;
    }
    if (uint64_t(w) * h > kMaxPicturePixels) {
        *why = "picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large";
        return false;
    }
    out->width = w;
    out->height = h;
    out->orientation = orientation;
    // Branches off before the line and RGBA readers, because these strips are fetched raw and
    // decoded by jbig2dec.
    if (compression == kCompressionJbig2) return readJbig2(tif.t, photometric == PHOTOMETRIC_MINISWHITE, out, why);

    const bool strips = !TIFFIsTiled(tif.t) && compression != COMPRESSION_JPEG && compression != COMPRESSION_OJPEG;
    // The planar layout is not asked about here, as it makes no difference with one sample per
    // pixel.
    const bool grey = (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) && spp == 1 &&
                      (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16);
    const bool palette = photometric == PHOTOMETRIC_PALETTE && spp == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
    // Separate planes are left to readRgba: readLines asks for sample plane 0 only and expects R,
    // G and B side by side.
    const bool rgb = photometric == PHOTOMETRIC_RGB && spp == 3 && planar == PLANARCONFIG_CONTIG && (bits == 8 || bits == 16);
    if (strips && (grey || palette || rgb)) return readLines(tif.t, photometric, spp, bits, out, why);
    return readRgba(tif.t, out, why);
}

}  // namespace gfhost
