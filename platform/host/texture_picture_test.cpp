// The drawing context's pictures of texture objects: TIFF files written here
// with libtiff (and a JPEG 2000 codestream with openjpeg) are handed over as
// texture objects, asked for through slot 106 and read back line by line.
#include <gtest/gtest.h>
#include <unistd.h>
#include <openjpeg.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/draw_context.h"
#include "platform/host/host.h"
#include "platform/host/raster_picture.h"
#include "platform/host/testing/dib_writer.h"
#include "platform/testing/scratch_dir.h"

namespace {

using Pixel = std::function<uint32_t(uint32_t x, uint32_t y)>;  // sample values packed 0xAABBCC or one value

// Builds small pictures in code, hands them to a drawing context as texture objects and compares
// every pixel that comes back with a colour computed from its coordinates. The writers take a
// function that gives the value at (x, y), and the expected colours come from the same or a
// matching function. Context holds the host and the target: give registers bytes under a picture
// number and ask requests that number. Read then pulls the lines in sequence, so a picture must be
// asked for again before it is read again. The JBIG2 test calls its decoder directly, without a
// context.
struct TiffSpec {
    uint32_t w, h;
    uint16_t bits, spp, photometric;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint32_t rowsPerStrip = 0;  // 0: libtiff's default
};

// Writes a TIFF whose stored sample (x, y) is px(x, y); returns its bytes.
std::vector<uint8_t> writeTiff(const TiffSpec& s, const Pixel& px) {
    // Every call uses the same file name and removes the file after reading it back, so two calls
    // must not overlap within a process.
    std::string path = docsuite::testing::ProcessScratch() / "texture.tif";
    TIFF* t = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(t, nullptr);
    // The expectation above does not end the function, and a fatal assertion cannot be used in a
    // function that returns a value, so the null handle is caught here.
    if (!t) return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.spp);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
    TIFFSetField(t, TIFFTAG_ORIENTATION, s.orientation);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (s.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
    // The default strip size is worked out from the length of a line, so the width, depth and
    // sample count have to be set before this.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip ? s.rowsPerStrip : TIFFDefaultStripSize(t, 0));
    // Three tables of 2^bits entries lie one after the other: for 4 bits, red starts at 0, green
    // at 16 and blue at 32.
    std::vector<uint16_t> map(size_t(3) << s.bits);
    if (s.photometric == PHOTOMETRIC_PALETTE) {
        const size_t n = size_t(1) << s.bits;
        for (size_t i = 0; i < n; ++i) {
            // Colour map entries have 16 bits. Multiplying by 257 repeats the byte, 0x78 becoming
            // 0x7878, so the eight-bit colour comes back exactly. Index 3 gives red 120, green 234
            // and blue 9.
            map[i] = uint16_t((i * 40 % 256) * 257);          // red
            map[n + i] = uint16_t((255 - i * 7 % 256) * 257);  // green
            map[2 * n + i] = uint16_t((i * 3 % 256) * 257);    // blue
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    }
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(t)));
    for (uint32_t y = 0; y < s.h; ++y) {
        // Samples under 8 bits are OR-ed into the line, so bits left from the row before would
        // corrupt this one.
        std::fill(line.begin(), line.end(), 0);
        for (uint32_t x = 0; x < s.w; ++x) {
            const uint32_t v = px(x, y);
            for (uint16_t k = 0; k < s.spp; ++k) {
                // Several samples are unpacked from the highest byte down: with three, k = 0 takes
                // bits 16 to 23, which is red, and k = 2 takes the lowest byte.
                const uint32_t sv = s.spp == 1 ? v : (v >> (8 * (s.spp - 1 - k))) & 0xFF;
                const size_t i = size_t(x) * s.spp + k;
                if (s.bits == 16) {
                    // For example 0x12 is stored as 0x12ED, so a decoder that kept the wrong byte
                    // would show 0xED and fail the comparison.
                    const uint16_t w16 = uint16_t(sv << 8 | (~sv & 0xFF));  // the low byte differs from the high one
                    memcpy(&line[2 * i], &w16, 2);
                } else if (s.bits == 8) {
                    line[i] = uint8_t(sv);
                } else {
                    // Samples fill each byte from its high end. With 4 bits, sample 3 goes to byte
                    // 1 with shift 0, the low half; with 1 bit, sample 10 goes to byte 1 with
                    // shift 5.
                    line[i * s.bits / 8] |= uint8_t(sv << (8 - s.bits - i * s.bits % 8));
                }
            }
        }
        EXPECT_EQ(TIFFWriteScanline(t, line.data(), y, 0), 1);
    }
    // Closing writes out what libtiff still holds, including the directory, so the file is
    // complete only after this.
    TIFFClose(t);
    std::vector<uint8_t> bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        fclose(f);
    }
    remove(path.c_str());
    return bytes;
}

// A target handle with room for the drawing-context pointer after its header.
struct FakeTarget {
    TargetHandle hdr{};
    void* dc = nullptr;
};
// The context pointer is found by its offset from the start of the target, so padding or a new
// member before dc must stop the build.
static_assert(offsetof(FakeTarget, dc) == GF_TARGET_DRAW_CONTEXT_OFFSET);

// The members depend on their order: profile and t are initialised from host, so host has to be
// declared before them.
struct Context {
    gfhost::Host host{gfhost::HostOptions{}};
    _GFTPprofile profile = host.makeProfile(36);
    FakeTarget target;
    _GFTPgfifServices* t = host.objServices();
    Context() { EXPECT_EQ(t->GFcreateDrawContext(&profile, &target), 1); }
    // The destructor body runs before the members are destroyed, so the host still exists while
    // the drawing context is taken down.
    ~Context() { t->GFdestroyDrawContext(&target); }

    // Hands a texture object over as the host does, then destroys it as the writer does.
    int give(uint64_t number, uint32_t format, const std::vector<uint8_t>& bytes) {
        _GFTPobject* o = t->GFcreateObject(t, textureObjID);
        o->u.texture.nKind = 2;
        o->u.texture.nPicture = number;
        o->u.texture.nFormat = format;
        o->u.texture.pStream = host.memoryStream(bytes.data(), bytes.size());
        // The object is destroyed before a test asks for the picture, so a later ask succeeds only
        // if the context has kept what it needs from the stream.
        int r = gfhostDrawContextObject(&target, o);
        t->GFdestroyObject(t, o);
        return r;
    }
    GFdcPicture* ask(int64_t number) { return static_cast<GFdcPicture*>(t->GFdcTexturePicture(target.dc, number, &target, nullptr)); }
};

// The colour of pixel (x, y) of a picture as the target reads it (top line first).
struct Read {
    // Kept because rgb still needs the depth and the palette after the lines are copied; the
    // picture must therefore outlive this reader.
    _GFTPrasterImage* img;
    std::vector<std::vector<uint8_t>> lines;
    explicit Read(GFdcPicture* p) : img(&p->image) {
        for (int32_t y = 0; y < img->nHeight; ++y) {
            std::vector<uint8_t> l(size_t(img->nBytesPerLine));
            EXPECT_EQ(img->fpGetScanLine(img, l.data()), 1u);
            lines.push_back(l);
        }
        std::vector<uint8_t> extra(size_t(img->nBytesPerLine) + 1);
        // The end has to be reported by this return value; a decoder that repeated its last line
        // would be caught here.
        EXPECT_EQ(img->fpGetScanLine(img, extra.data()), 0xFFFFFFFFu) << "a line past the last one";
    }
    uint32_t rgb(uint32_t x, uint32_t y) const {
        const uint8_t* l = lines[y].data();
        if (img->nBitsPerPixel == 24) return uint32_t(l[3 * x]) << 16 | uint32_t(l[3 * x + 1]) << 8 | l[3 * x + 2];
        const uint32_t bits = img->nBitsPerPixel;
        // Undoes the packing of writeTiff: with 4 bits, pixel 3 is byte 1 shifted by 0 and masked
        // with 15.
        const uint32_t i = (l[x * bits / 8] >> (8 - bits - x * bits % 8)) & ((1u << bits) - 1);
        // The palette starts with a 32-bit count, followed by three bytes for each colour, so the
        // entry for index 2 starts at byte 10.
        uint32_t count;
        memcpy(&count, img->pPalette, 4);
        EXPECT_LT(i, count);
        const uint8_t* e = static_cast<const uint8_t*>(img->pPalette) + 4 + 3 * i;
        return uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
    }
};

uint32_t grey(uint32_t v) { return v << 16 | v << 8 | v; }

struct Case {
    const char* name;
    TiffSpec spec;
    Pixel stored;               // stored samples
    uint32_t bitsOut;           // depth handed out
    std::function<uint32_t(uint32_t, uint32_t)> shown;  // colour shown at upright (x, y)
    // The size after the orientation is applied. A 6 x 4 file stored with ORIENTATION_RIGHTTOP is
    // shown as 4 x 6, and its upright pixel (0, 0) is the stored pixel (0, 3).
    uint32_t shownW, shownH;
};

// The colour the test's colour map gives index i.
uint32_t paletteColour(uint32_t i) {
    // Must stay equal to the colour map formulas in writeTiff, since the palette cases compare
    // against it; index 3 is 0x78EA09.
    return uint32_t(i * 40 % 256) << 16 | uint32_t(255 - i * 7 % 256) << 8 | uint32_t(i * 3 % 256);
}

// The halved x makes cells two pixels wide: row 0 starts 0, 0, 1, 1 and row 1 starts 1, 1, 0, 0.
const auto kChecker = [](uint32_t x, uint32_t y) { return (x / 2 + y) & 1; };
// Steps of 9 across and 31 down make a swap of the axes visible: pixel (1, 0) is 9 and pixel (0,
// 1) is 31.
const auto kRamp = [](uint32_t x, uint32_t y) { return (x * 9 + y * 31) & 0xFF; };
// Each channel follows its own rule, so exchanged channels do not go unnoticed: pixel (1, 2) is
// red 20, green 60 and blue 3.
const auto kColour = [](uint32_t x, uint32_t y) { return ((x * 20) & 0xFF) << 16 | ((y * 30) & 0xFF) << 8 | ((x + y) & 0xFF); };

TEST(TexturePicture, TiffKindsDecodeAtTheirDepth) {
    // A 4-bit grey sample is shown multiplied by 17, so 5 becomes 85 and 15 becomes 255. The CMYK
    // samples are packed with cyan in the highest byte and black in the lowest: 0xFF000000 is full
    // cyan, shown as 0x00FFFF, 0x000000FF is black, 0x00FF0000 is magenta, and no ink is white.
    const Case cases[] = {
        {"bilevel WhiteIsZero", {13, 5, 1, 1, PHOTOMETRIC_MINISWHITE}, kChecker, 1,
         [](uint32_t x, uint32_t y) { return kChecker(x, y) ? 0u : 0xFFFFFFu; }, 13, 5},
        {"bilevel BlackIsZero", {9, 4, 1, 1, PHOTOMETRIC_MINISBLACK}, kChecker, 1,
         [](uint32_t x, uint32_t y) { return kChecker(x, y) ? 0xFFFFFFu : 0u; }, 9, 4},
        {"bilevel CCITT G4", {40, 12, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4}, kChecker, 1,
         [](uint32_t x, uint32_t y) { return kChecker(x, y) ? 0u : 0xFFFFFFu; }, 40, 12},
        {"4-bit grey", {7, 3, 4, 1, PHOTOMETRIC_MINISBLACK}, [](uint32_t x, uint32_t y) { return (x + y) & 15; }, 4,
         [](uint32_t x, uint32_t y) { return grey(((x + y) & 15) * 17); }, 7, 3},
        {"8-bit grey LZW", {11, 6, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW}, kRamp, 8,
         [](uint32_t x, uint32_t y) { return grey(kRamp(x, y)); }, 11, 6},
        {"16-bit grey", {5, 5, 16, 1, PHOTOMETRIC_MINISBLACK}, kRamp, 8,
         [](uint32_t x, uint32_t y) { return grey(kRamp(x, y)); }, 5, 5},
        {"4-bit palette", {6, 4, 4, 1, PHOTOMETRIC_PALETTE}, [](uint32_t x, uint32_t y) { return (x * 3 + y) & 15; }, 4,
         [](uint32_t x, uint32_t y) { return paletteColour((x * 3 + y) & 15); }, 6, 4},
        {"8-bit palette", {6, 4, 8, 1, PHOTOMETRIC_PALETTE}, kRamp, 8,
         [](uint32_t x, uint32_t y) { return paletteColour(kRamp(x, y)); }, 6, 4},
        {"RGB, several strips", {10, 9, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, ORIENTATION_TOPLEFT, 2}, kColour, 24,
         kColour, 10, 9},
        {"RGB 16-bit", {4, 3, 16, 3, PHOTOMETRIC_RGB}, kColour, 24, kColour, 4, 3},
        {"RGB turned 180", {5, 3, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, ORIENTATION_BOTRIGHT}, kColour, 24,
         [](uint32_t x, uint32_t y) { return kColour(4 - x, 2 - y); }, 5, 3},
        {"RGB mirrored", {5, 3, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, ORIENTATION_TOPRIGHT}, kColour, 24,
         [](uint32_t x, uint32_t y) { return kColour(4 - x, y); }, 5, 3},
        {"grey rows as right-hand columns", {6, 4, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, ORIENTATION_RIGHTTOP},
         kRamp, 8, [](uint32_t x, uint32_t y) { return grey(kRamp(y, 3 - x)); }, 4, 6},
        {"bilevel rows as left-hand columns, from the bottom",
         {6, 4, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, ORIENTATION_LEFTBOT}, kChecker, 1,
         [](uint32_t x, uint32_t y) { return kChecker(5 - y, x) ? 0xFFFFFFu : 0u; }, 4, 6},
        {"CMYK through the RGBA reader", {4, 2, 8, 4, PHOTOMETRIC_SEPARATED},
         [](uint32_t x, uint32_t) { return x == 0 ? 0xFF000000u : x == 1 ? 0x000000FFu : x == 2 ? 0x00FF0000u : 0u; }, 24,
         [](uint32_t x, uint32_t) { return x == 0 ? 0x00FFFFu : x == 1 ? 0u : x == 2 ? 0xFF00FFu : 0xFFFFFFu; }, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Context ctx;
        const std::vector<uint8_t> file = writeTiff(c.spec, c.stored);
        ASSERT_FALSE(file.empty());
        ASSERT_EQ(ctx.give(3, 19, file), 1);
        GFdcPicture* p = ctx.ask(3);
        ASSERT_NE(p, nullptr) << gfhostDrawContextDecodeError(&ctx.target);
        EXPECT_NE(p->nKind, 3u);
        const _GFTPrasterImage& img = p->image;
        EXPECT_EQ(img.nWidth, c.shownW);
        EXPECT_EQ(img.nHeight, int32_t(c.shownH));
        EXPECT_EQ(img.nBitsPerPixel, c.bitsOut);
        // Lines are rounded up to whole bytes with no further padding: 13 pixels of 1 bit take 2
        // bytes, and 7 pixels of 4 bits take 4.
        EXPECT_EQ(img.nBytesPerLine, int32_t((c.shownW * c.bitsOut + 7) / 8));
        EXPECT_EQ(img.nLineOrder, 2u);
        EXPECT_EQ(img.nMaskKind, 0u);
        // Grey and bilevel pictures carry a colour table too; only the 24-bit ones go without.
        EXPECT_EQ(img.pPalette == nullptr, c.bitsOut == 24);
        Read r(p);
        for (uint32_t y = 0; y < c.shownH; ++y)
            for (uint32_t x = 0; x < c.shownW; ++x) ASSERT_EQ(r.rgb(x, y), c.shown(x, y)) << "at " << x << "," << y;
        // A second request hands out the same picture from its first line.
        ASSERT_EQ(ctx.ask(3), p);
        // The first reader used up all the lines, so this one gets data only because the request
        // set the picture back to its start.
        Read again(p);
        EXPECT_EQ(again.lines, r.lines);
    }
}

// A device-independent bitmap of w x h pixels whose shown pixel (x, y) has
// the value px(x, y) (an index, or 0xRRGGBB), stored bottom row first unless
// topDown; with a colour table of `colours` entries for the indexed depths,
// colour i being paletteColour(i); behind a "BM" file header when asked.
std::vector<uint8_t> writeDib(uint32_t w, uint32_t h, uint16_t bits, uint32_t colours, bool topDown, bool file,
                              const Pixel& px) {
    dibtest::DibSpec s;
    s.width = w, s.height = h, s.bits = bits, s.coloursUsed = colours, s.topDown = topDown, s.fileHeader = file;
    // The depth test comes first so that the shift is not evaluated for deeper pictures, where 1u
    // << 32 would be undefined. A colour count of 0 means a full table, 16 entries for 4 bits.
    for (uint32_t i = 0; bits <= 8 && i < (colours ? colours : 1u << bits); ++i) s.palette.push_back(paletteColour(i));
    // The pixels are listed from the shown top row in either case; the topDown flag is passed on
    // separately for the stored order.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) s.pixels.push_back(px(x, y));
    return dibtest::writeDib(s);
}

// Pictures of texture format 0 that are device-independent bitmaps, as
// diagrams store them: every depth shown upright, in its table's colours.
TEST(TexturePicture, DeviceIndependentBitmapsDecode) {
    // In a 5 x 3 picture red reaches 200 and green 140, so neither spills into the next channel;
    // pixel (4, 2) is 0xC88C30.
    const auto rgbShown = [](uint32_t x, uint32_t y) { return (x * 50u) << 16 | (y * 70u) << 8 | 0x30u; };
    const struct {
        const char* name;
        uint16_t bits;
        uint32_t colours;
        bool topDown, file;
        Pixel stored, shown;
    } cases[] = {
        {"1-bit, rows from the bottom", 1, 0, false, false, kChecker,
         [](uint32_t x, uint32_t y) { return paletteColour(kChecker(x, y)); }},
        {"4-bit", 4, 0, false, false, [](uint32_t x, uint32_t y) { return (x + 3 * y) & 15; },
         [](uint32_t x, uint32_t y) { return paletteColour((x + 3 * y) & 15); }},
        {"8-bit, a short colour table", 8, 40, false, false, [](uint32_t x, uint32_t y) { return (x * 7 + y) % 40; },
         [](uint32_t x, uint32_t y) { return paletteColour((x * 7 + y) % 40); }},
        {"24-bit behind a file header", 24, 0, false, true, rgbShown, rgbShown},
        {"32-bit, rows from the top", 32, 0, true, false, rgbShown, rgbShown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Context ctx;
        ASSERT_EQ(ctx.give(4, 0, writeDib(5, 3, c.bits, c.colours, c.topDown, c.file, c.stored)), 1);
        GFdcPicture* p = ctx.ask(4);
        ASSERT_NE(p, nullptr) << gfhostDrawContextDecodeError(&ctx.target);
        EXPECT_EQ(p->image.nWidth, 5u);
        // The size is given as shown, so the height is positive for the bitmap stored from the top
        // as well.
        EXPECT_EQ(p->image.nHeight, 3);
        Read r(p);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 5; ++x) ASSERT_EQ(r.rgb(x, y), c.shown(x, y)) << "at " << x << "," << y;
    }
    // Rows cut short, and bytes that are no bitmap: no picture, and the reason.
    std::vector<uint8_t> cut = writeDib(5, 3, 24, 0, false, false, rgbShown);
    cut.resize(cut.size() - 1);
    Context ctx;
    // Handing over succeeds even with damaged bytes; the failure shows only when the picture is
    // asked for.
    ASSERT_EQ(ctx.give(5, 0, cut), 1);
    EXPECT_EQ(ctx.ask(5), nullptr);
    EXPECT_NE(gfhostDrawContextDecodeError(&ctx.target), "");
    ASSERT_EQ(ctx.give(6, 0, std::vector<uint8_t>(64, 7)), 1);
    EXPECT_EQ(ctx.ask(6), nullptr);
}

std::vector<uint8_t> smallRgbTiff() { return writeTiff({3, 2, 8, 3, PHOTOMETRIC_RGB}, kColour); }

TEST(TexturePicture, BadBytesGiveNoPictureAndAReason) {
    std::vector<uint8_t> good = smallRgbTiff();
    // Twelve bytes keep the 8-byte file header and four more, so no complete directory is left to
    // read.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 12);
    // A header that claims 100,000 x 100,000 pixels.
    const uint8_t bigHeader[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 4, 0,
                                 0, 1, 4, 0, 1, 0, 0, 0, 0xA0, 0x86, 0x01, 0,   // width 100000
                                 1, 1, 4, 0, 1, 0, 0, 0, 0xA0, 0x86, 0x01, 0,   // height 100000
                                 2, 1, 3, 0, 1, 0, 0, 0, 8, 0, 0, 0,            // 8 bits
                                 6, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,            // BlackIsZero
                                 0, 0, 0, 0};
    // The oversized case is a file of 62 bytes claiming 10,000,000,000 pixels, a number that does
    // not fit in 32 bits, so it also covers a pixel count that would wrap.
    const struct {
        const char* name;
        uint32_t format;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"not a TIFF", 19, std::vector<uint8_t>(64, 'x')},
        {"cut after the header", 19, truncated},
        {"empty stream", 19, {}},
        {"too many pixels", 19, std::vector<uint8_t>(bigHeader, bigHeader + sizeof bigHeader)},
        {"not JPEG 2000", 60, std::vector<uint8_t>(64, 0)},
        {"a format that is no picture", 7, good},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Context ctx;
        EXPECT_EQ(ctx.give(1, c.format, c.bytes), 1);
        EXPECT_EQ(ctx.ask(1), nullptr);
        // For an empty stream only the missing picture is required, not a reason.
        if (!c.bytes.empty()) {
            EXPECT_FALSE(gfhostDrawContextDecodeError(&ctx.target).empty());
        }
    }
}

TEST(TexturePicture, NumbersPicturesGivenAndPageEnds) {
    Context ctx;
    std::vector<uint8_t> a = smallRgbTiff();
    // A different depth from the first texture, so the 1 and 24 bits checked below tell which of
    // the two was handed out.
    std::vector<uint8_t> b = writeTiff({2, 2, 1, 1, PHOTOMETRIC_MINISBLACK}, kChecker);
    ASSERT_EQ(ctx.give(1, 19, a), 1);
    ASSERT_EQ(ctx.give(2, 19, b), 1);
    EXPECT_EQ(ctx.ask(5), nullptr) << "no texture of that number";
    // Asked for in the reverse of the order given, which shows that the number decides and not the
    // order of arrival.
    GFdcPicture* p2 = ctx.ask(2);
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p2->image.nBitsPerPixel, 1u);
    GFdcPicture* p1 = ctx.ask(1);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->image.nBitsPerPixel, 24u);
    // A picture given by number is handed out before a texture of that number.
    GFdcPicture given{};
    ASSERT_EQ(gfhostDrawContextSetPicture(&ctx.target, 1, &given), 1);
    EXPECT_EQ(ctx.ask(1), &given);
    // A null pointer takes the given picture back. It also matters for lifetime: given is declared
    // after ctx and so is destroyed first, and the context must not be left pointing at it.
    ASSERT_EQ(gfhostDrawContextSetPicture(&ctx.target, 1, nullptr), 1);
    GFhostDrawContextInfo info{};
    ASSERT_EQ(gfhostDrawContextInfo(&ctx.target, &info), 1);
    // Neither the request for the unknown number 5 nor the picture given by number counts as a
    // texture.
    EXPECT_EQ(info.nTexturesSeen, 2);
    EXPECT_EQ(info.nTexturesDecoded, 2);
    // The end of the page lets its pictures go.
    _GFTPobject* end = ctx.t->GFcreateObject(ctx.t, nxtPageObjID);
    // The page end returns 0 where a texture returns 1. From here on p1 and p2 must not be used.
    EXPECT_EQ(gfhostDrawContextObject(&ctx.target, end), 0);
    ctx.t->GFdestroyObject(ctx.t, end);
    EXPECT_EQ(ctx.ask(1), nullptr);
    EXPECT_EQ(ctx.ask(2), nullptr);
}

TEST(TexturePicture, StreamThatCannotBeOpenedGivesNoPicture) {
    Context ctx;
    _GFTPobject* o = ctx.t->GFcreateObject(ctx.t, textureObjID);
    o->u.texture.nKind = 2;
    o->u.texture.nPicture = 4;
    o->u.texture.nFormat = 19;
    o->u.texture.pStream = ctx.host.fileStream(docsuite::testing::ProcessScratch() / "no/such/picture.tif", "rb");
    // The texture is accepted although its stream has no file behind it; only the request below
    // comes back empty.
    EXPECT_EQ(gfhostDrawContextObject(&ctx.target, o), 1);
    ctx.t->GFdestroyObject(ctx.t, o);
    EXPECT_EQ(ctx.ask(4), nullptr);
}

// A lossless JPEG 2000 codestream of w x h pixels with `comps` components.
struct J2kOut {
    std::vector<uint8_t> bytes;
};
OPJ_SIZE_T j2kWrite(void* buf, OPJ_SIZE_T n, void* user) {
    auto* o = static_cast<J2kOut*>(user);
    o->bytes.insert(o->bytes.end(), static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + n);
    // Returning the full count tells openjpeg that everything was written.
    return n;
}
OPJ_OFF_T j2kSkip(OPJ_OFF_T n, void* user) {
    auto* o = static_cast<J2kOut*>(user);
    o->bytes.resize(o->bytes.size() + size_t(n));
    return n;
}
OPJ_BOOL j2kSeek(OPJ_OFF_T to, void* user) {
    auto* o = static_cast<J2kOut*>(user);
    if (size_t(to) > o->bytes.size()) o->bytes.resize(size_t(to));
    return OPJ_TRUE;
}

std::vector<uint8_t> writeJ2k(uint32_t w, uint32_t h, int comps, const Pixel& px) {
    // Room for three components, so comps must not be larger. The zero fill leaves the samples
    // unsigned and the offsets at 0.
    opj_image_cmptparm_t parms[3];
    memset(parms, 0, sizeof parms);
    for (int c = 0; c < comps; ++c) {
        parms[c].dx = parms[c].dy = 1;
        parms[c].w = w;
        parms[c].h = h;
        parms[c].prec = 8;
    }
    opj_image_t* img = opj_image_create(OPJ_UINT32(comps), parms, comps == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
    // Creating the image does not set its extent; without x1 and y1 the encoder would see an empty
    // area.
    img->x1 = w;
    img->y1 = h;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t v = px(x, y);
            // Component 0 takes the byte at bit 16, which is red, and component 2 the lowest; a
            // single component takes the value whole.
            for (int c = 0; c < comps; ++c)
                img->comps[c].data[y * w + x] = comps == 1 ? OPJ_INT32(v) : OPJ_INT32((v >> (8 * (2 - c))) & 0xFF);
        }
    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.numresolution = 2;  // lossless by default (reversible 5/3)
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    J2kOut out;
    opj_stream_t* s = opj_stream_default_create(OPJ_FALSE);
    opj_stream_set_user_data(s, &out, nullptr);
    opj_stream_set_write_function(s, j2kWrite);
    opj_stream_set_skip_function(s, j2kSkip);
    opj_stream_set_seek_function(s, j2kSeek);
    // Each stage runs only if the one before succeeded, and the handles below are released either
    // way before the result is checked.
    bool ok = opj_setup_encoder(codec, &cp, img) && opj_start_compress(codec, img, s) && opj_encode(codec, s) &&
              opj_end_compress(codec, s);
    opj_stream_destroy(s);
    opj_destroy_codec(codec);
    opj_image_destroy(img);
    EXPECT_TRUE(ok);
    return out.bytes;
}

TEST(TexturePicture, Jpeg2000GreyAndColour) {
    for (int comps : {1, 3}) {
        SCOPED_TRACE(comps);
        Context ctx;
        // The two lambdas have different types, so each is wrapped in Pixel to give the
        // conditional a common one.
        const Pixel px = comps == 1 ? Pixel(kRamp) : Pixel(kColour);
        std::vector<uint8_t> j2k = writeJ2k(9, 7, comps, px);
        ASSERT_GT(j2k.size(), 20u);
        ASSERT_EQ(ctx.give(1, 60, j2k), 1);
        GFdcPicture* p = ctx.ask(1);
        ASSERT_NE(p, nullptr) << gfhostDrawContextDecodeError(&ctx.target);
        EXPECT_EQ(p->image.nWidth, 9u);
        EXPECT_EQ(p->image.nHeight, 7);
        EXPECT_EQ(p->image.nBitsPerPixel, comps == 1 ? 8u : 24u);
        Read r(p);
        for (uint32_t y = 0; y < 7; ++y)
            for (uint32_t x = 0; x < 9; ++x)
                ASSERT_EQ(r.rgb(x, y), comps == 1 ? grey(kRamp(x, y)) : kColour(x, y)) << x << "," << y;
        // Cut short, the same data decode to nothing.
        Context cut;
        // A codestream opens with a 2-byte marker and a size segment of 43 or 49 bytes, for one or
        // three components, so 40 bytes end inside that segment. The separate context keeps the
        // picture already decoded under number 1 out of the check.
        ASSERT_EQ(cut.give(1, 60, std::vector<uint8_t>(j2k.begin(), j2k.begin() + 40)), 1);
        EXPECT_EQ(cut.ask(1), nullptr);
    }
}

}  // namespace

TEST(TexturePicture, BadJbig2FilesGiveNoPictureAndAReason) {
    const std::vector<uint8_t> header = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, 0x01, 0, 0, 0, 1};
    // A page information segment (type 48) of the given size in pixels.
    auto pageInfo = [&](uint32_t w, uint32_t h, size_t keep) {
        std::vector<uint8_t> s = header;
        // The last byte is the length of the data that follows: four 4-byte numbers and three
        // single bytes make 19.
        const uint8_t seg[] = {0, 0, 0, 0, 0x30, 0, 1, 0, 0, 0, 19};
        s.insert(s.end(), seg, seg + sizeof seg);
        // The numbers are written with the highest byte first: 100000 becomes 00 01 86 A0.
        for (uint32_t v : {w, h, 0u, 0u})
            for (int k = 3; k >= 0; --k) s.push_back(uint8_t(v >> (8 * k)));
        s.push_back(0);
        s.push_back(0);
        s.push_back(0);
        // This cuts but never pads. The whole is 13 + 11 + 19 = 43 bytes, so 100 keeps all of it,
        // while 20 ends inside the segment header.
        s.resize(std::min(s.size(), keep));
        return s;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"no JBIG2 file", std::vector<uint8_t>(64, 'x')},
        {"header only", header},
        {"page information cut short", pageInfo(8, 8, 20)},
        {"page without a region", pageInfo(8, 8, 100)},
        {"page of too many pixels", pageInfo(100000, 100000, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gfhost::DecodedPixels px;
        std::string why;
        const bool ok = gfhost::decodeJbig2(c.bytes.data(), c.bytes.size(), false, &px, &why);
        // A page without a region is a blank page; everything else is refused.
        if (std::string(c.name) == "page without a region" && ok) {
            EXPECT_EQ(px.width, 8u);
            // Each palette entry has three bytes, and at() throws for an index beyond the palette
            // instead of reading past it.
            for (uint8_t v : px.data) EXPECT_EQ(px.palette.at(size_t(v) * 3), 255);
            continue;
        }
        EXPECT_FALSE(ok);
        // Unlike the context test above, this one requires a reason for empty input too.
        EXPECT_FALSE(why.empty());
    }
}
