#include <gtest/gtest.h>

#include <climits>
#include <iterator>

#include "emf/testing/family_objects.h"
#include "emf/testing/session.h"

using namespace emftest;
using namespace emfwalk;

namespace {
int g_progressCalls = 0;
int g_stopAt = -1;  // the call that returns 0
int progress(void*) { return ++g_progressCalls == g_stopAt ? 0 : 1; }

std::vector<uint8_t> bitsOf(const Record& r) {
    uint32_t off = r.u32(56), n = r.u32(60);
    return std::vector<uint8_t>(r.data + off, r.data + off + n);
}
// An 8-bit picture with its full colour table, as consumers expect.
_GFTPobject* grey(TestHost& h, Picture& pic, uint32_t w, uint32_t order = 2) {
    _GFTPobject* o = raster(h, pic, w, 8, order);
    o->u.raster.pPalette = palette(h, 256);
    return o;
}
Picture lines(int count, size_t bytes, uint8_t base = 0) {
    Picture p;
    for (int i = 0; i < count; ++i) p.lines.push_back(std::vector<uint8_t>(bytes, uint8_t(base + i)));
    return p;
}
}  // namespace

TEST(Raster, Opaque24BitPicture) {
    Session s;
    Picture pic;
    pic.lines = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {11, 12, 13, 14, 15, 16, 17, 18, 19}};  // top line first
    EXPECT_EQ(s.put(raster(s.host, pic, 3, 24)), 1);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    auto r = w.all(EMR_STRETCHDIBITS);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]->size, 144u);
    EXPECT_EQ(r[0]->u32(52), 40u);
    EXPECT_EQ(r[0]->u32(60), 24u);
    EXPECT_EQ(r[0]->u32(68), 0x00CC0020u);
    std::vector<uint8_t> want = {13, 12, 11, 16, 15, 14, 19, 18, 17, 0, 0, 0, 3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0};
    EXPECT_EQ(bitsOf(*r[0]), want);  // bottom line first, blue green red
    EXPECT_EQ(w.count(EMR_SETSTRETCHBLTMODE), 1u);
}

TEST(Raster, PaletteSizesAndColoursUsed) {
    struct Case {
        uint32_t bpp, entries, cbBmi, clrUsed;
    } cases[] = {{8, 256, 1064, 0}, {8, 16, 104, 16}, {1, 2, 48, 0}, {4, 3, 52, 3}};
    for (const Case& c : cases) {
        Session s;
        Picture pic = lines(2, 4);
        _GFTPobject* o = raster(s.host, pic, 4 * 8 / c.bpp, c.bpp);
        o->u.raster.pPalette = palette(s.host, c.entries);
        EXPECT_EQ(s.put(o), 1);
        Walk w = s.finish();
        ASSERT_TRUE(w.ok()) << w.errorText();
        const Record& r = *w.all(EMR_STRETCHDIBITS)[0];
        EXPECT_EQ(r.u32(52), c.cbBmi) << c.entries;
        EXPECT_EQ(r.u32(56), 80 + c.cbBmi);
        EXPECT_EQ(r.u32(80 + 32), c.clrUsed) << c.entries;
    }
}

TEST(Raster, BlocksOfTenAndProgressCalls) {
    Session s(8.5, 11, progress);
    g_progressCalls = 0;
    g_stopAt = -1;
    int writesBefore = s.host.writes(s.out);
    Picture pic = lines(25, 4);
    EXPECT_EQ(s.put(grey(s.host, pic, 4)), 1);
    EXPECT_EQ(g_progressCalls, 28);               // 25 lines produced, 3 blocks written
    EXPECT_EQ(s.host.writes(s.out) - writesBefore, 4);  // the header part, then three blocks
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
}

TEST(Raster, InterlacedLinesArriveInPassOrder) {
    Session s;
    Picture pic = lines(10, 4);  // line i carries the byte i: the order they are asked for
    EXPECT_EQ(s.put(grey(s.host, pic, 4, 4)), 1);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    std::vector<uint8_t> bits = bitsOf(*w.all(EMR_STRETCHDIBITS)[0]);
    // Source rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9 got the arrivals 0..9; bottom row first.
    const int arrival[10] = {0, 5, 3, 6, 2, 7, 4, 8, 1, 9};
    for (int row = 0; row < 10; ++row) EXPECT_EQ(bits[4 * (9 - row)], arrival[row]) << row;
}

TEST(Raster, DepthsAndMaskKinds) {
    struct Case {
        uint32_t bpp, maskKind;
        int result;
        size_t records;
    } cases[] = {{32, 0, 0, 0}, {16, 0, 0, 0}, {8, 5, 1, 0}, {8, 1, 0, 0}, {8, 2, 0, 0}};
    for (const Case& c : cases) {
        Session s;
        Picture pic = lines(2, 8);
        _GFTPobject* o = raster(s.host, pic, 2, c.bpp);
        o->u.raster.nMaskKind = c.maskKind;  // mask kinds 1 and 2 without a mask
        EXPECT_EQ(s.put(o), c.result) << c.bpp << " " << c.maskKind;
        Walk w = s.finish();
        ASSERT_TRUE(w.ok()) << w.errorText();
        EXPECT_EQ(w.count(EMR_STRETCHDIBITS), c.records);
    }
}

TEST(Raster, AlphaMaskOfEveryPixelForm) {
    // An 8-bit picture whose mask has three bytes a pixel: the mask is a
    // picture of its own size, never written into the picture's smaller lines.
    for (uint32_t pixelKind : {2u, 4u}) {
        Session s;
        Picture pic = lines(2, 4, 7);
        _GFTPobject* o = grey(s.host, pic, 4);
        _GFTPrasterImage& img = o->u.raster;
        img.nMaskKind = 1;
        img.nMaskPixelKind = pixelKind;
        static uint8_t row0[4] = {255, 0, 255, 0}, row1[4] = {255, 255, 255, 255};
        static uint8_t* rows[2] = {row0, row1};
        static _GFTPrasterMask mask = {rows, nullptr, 0};
        img.pMask = &mask;
        EXPECT_EQ(s.put(o), 1);
        Walk w = s.finish();
        ASSERT_TRUE(w.ok()) << w.errorText();
        auto r = w.all(EMR_STRETCHDIBITS);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0]->u32(68), 0x008800C6u);
        EXPECT_EQ(r[1]->u32(68), 0x00EE0086u);
        uint32_t px = pixelKind == 4 ? 3 : 1;
        EXPECT_EQ(r[0]->u32(80 + 12) >> 16, px == 3 ? 24u : 8u);
        std::vector<uint8_t> m = bitsOf(*r[0]), p = bitsOf(*r[1]);
        // Row 0 (the top, last in the file) has pixels 1 and 3 transparent.
        size_t top = m.size() / 2, stride = (4 * px + 3) / 4 * 4;
        ASSERT_EQ(m.size(), 2 * stride);
        EXPECT_EQ(m[top + 1 * px], 0xFF);
        EXPECT_EQ(m[top], 0);
        EXPECT_EQ(p[4 + 1], 0);  // cleared where transparent
        EXPECT_EQ(p[4 + 0], 7);  // kept where opaque
        EXPECT_EQ(p[0], 8);      // the bottom row is opaque throughout
    }
}

TEST(Raster, IndexMaskLeavesThePaletteAsItWas) {
    Session s;
    Picture pic = lines(2, 4);
    _GFTPobject* o = raster(s.host, pic, 4, 8);
    _GFTPrasterImage& img = o->u.raster;
    img.pPalette = palette(s.host, 4);
    std::vector<uint8_t> before(static_cast<uint8_t*>(img.pPalette), static_cast<uint8_t*>(img.pPalette) + 16);
    static uint8_t alpha[4] = {255, 0, 255, 255};
    static _GFTPrasterMask mask = {nullptr, alpha, 4};
    img.pMask = &mask;
    img.nMaskKind = 2;
    s.host.obj()->GFmapPalette = [](_GFTPgfifServices* t, void* p) -> void* {
        uint32_t n;
        memcpy(&n, p, 4);
        void* c = t->GFmalloc(t, 4 + 3 * int64_t(n));
        memcpy(c, p, 4 + 3 * size_t(n));
        return c;
    };
    // The writer destroys the object when it is done: look at the palette
    // just before it goes.
    static std::vector<uint8_t> after;
    static void (*destroy)(_GFTPgfifServices*, _GFTPobject*) = nullptr;
    after.clear();
    destroy = s.host.obj()->GFdestroyObject;
    s.host.obj()->GFdestroyObject = [](_GFTPgfifServices* t, _GFTPobject* obj) {
        if (obj && obj->objectID == rasterObjID && obj->u.raster.pPalette) {
            auto* p = static_cast<uint8_t*>(obj->u.raster.pPalette);
            after.assign(p, p + 16);
        }
        destroy(t, obj);
    };
    EXPECT_EQ(s.put(o), 1);
    s.host.obj()->GFdestroyObject = destroy;
    EXPECT_EQ(before, after);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    auto r = w.all(EMR_STRETCHDIBITS);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]->u32(120 + 4), 0x00FFFFFFu);  // entry 1 transparent: white in the mask
    EXPECT_EQ(r[1]->u32(120 + 4), 0u);           // and black in the paint palette
    EXPECT_EQ(r[1]->u32(120 + 8), uint32_t(2 << 16 | 4 << 8 | 6));  // entry 2 keeps its colour (BGR0)
}

TEST(Raster, BadPicturesWriteNothing) {
    struct Case {
        const char* what;
        int32_t height, bytesPerLine;
        uint32_t width;
        int failAt;
        uint32_t error;
        uint32_t paletteEntries = 0;  // 0: no palette
    } cases[] = {
        {"row size x height overflows", 8, 1 << 30, 8, -1, 2},
        {"no lines", 0, 4, 4, -1, 0},
        {"negative height", -3, 4, 4, -1, 0},
        {"lines shorter than the width needs", 2, 2, 4, -1, 4},
        {"more palette entries than a colour table holds", 2, 4, 4, -1, 4, 257},
        {"source fails on the second line", 2, 4, 4, 1, 0},
    };
    for (const Case& c : cases) {
        Session s;
        Picture pic = lines(2, 4);
        pic.failAt = c.failAt;
        _GFTPobject* o = raster(s.host, pic, c.width, 8);
        if (c.paletteEntries) o->u.raster.pPalette = palette(s.host, c.paletteEntries);
        o->u.raster.nHeight = c.height;
        o->u.raster.nBytesPerLine = c.bytesPerLine;
        EXPECT_EQ(s.put(o), 0) << c.what;
        EXPECT_EQ(s.host.gen()->nLastError, c.error) << c.what;
        Walk w = s.finish();
        ASSERT_TRUE(w.ok()) << c.what << w.errorText();
        EXPECT_EQ(w.count(EMR_STRETCHDIBITS), 0u) << c.what;
    }
}

TEST(Raster, ProgressStopsLeaveAReadableFile) {
    struct Case {
        int stopAt;
        size_t records;
    } cases[] = {{1, 0}, {25, 0}, {27, 1}};  // first line, last line, second block
    for (const Case& c : cases) {
        Session s(8.5, 11, progress);
        g_progressCalls = 0;
        g_stopAt = c.stopAt;
        Picture pic = lines(25, 4);
        EXPECT_EQ(s.put(grey(s.host, pic, 4)), 0);
        g_stopAt = -1;
        Walk w = s.finish();
        ASSERT_TRUE(w.ok()) << c.stopAt << w.errorText();
        EXPECT_EQ(w.count(EMR_STRETCHDIBITS), c.records);
    }
}

TEST(Raster, RefusedBlockWritesNothing) {
    Session s;
    Picture pic = lines(25, 4);
    _GFTPobject* o = raster(s.host, pic, 4, 8);
    s.host.refuseAfter(3);  // line array, block list, first block; the second is refused
    EXPECT_EQ(s.put(o), 0);
    s.host.refuseAfter(-1);
    EXPECT_EQ(s.host.gen()->nLastError, 2u);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    EXPECT_EQ(w.count(EMR_STRETCHDIBITS), 0u);
}

TEST(Raster, WindowsMetafileHeaderFieldOrder) {
    // The header alone, written through the writer's buffer: the fields in
    // the StretchDIB order, 16-bit ones saturated, then the BITMAPINFO.
    Session s;
    Picture pic = lines(3, 4, 1);
    _GFTPobject* o = grey(s.host, pic, 4);
    EMFtPlacement at{4, 3, {0, 0}, 70000, -70000, {1200, 0}};
    ASSERT_EQ(EMFtOutputDIBitsHeader(s.t(), &o->u.raster, &at, 0x00CC0020u), 1);
    std::vector<uint8_t> b = s.host.bytes(s.out);
    auto u16 = [&](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
    // The header is the last record so far (the bits are the caller's), the
    // stretch mode just before it, as no picture was written yet.
    const uint32_t bmi = 40 + 4 * 256, bits = 4 * 3;
    ASSERT_GT(b.size(), size_t(12 + 8 + 24 + bmi));
    const size_t r = b.size() - (8 + 24 + bmi);
    EXPECT_EQ(u32(r - 12), 21u);
    EXPECT_EQ(u32(r - 8), 12u);
    EXPECT_EQ(u32(r), 81u);
    EXPECT_EQ(u32(r + 4), 8 + 24 + bmi + bits);
    EXPECT_EQ(u32(r + 8), 0x00CC0020u);
    const uint16_t fields[] = {0, 3, 4, 0, 0, uint16_t(INT16_MIN), uint16_t(INT16_MAX)};
    for (size_t i = 0; i < std::size(fields); ++i) EXPECT_EQ(u16(r + 12 + 2 * i), fields[i]) << "field " << i;
    EXPECT_EQ(u16(r + 28), 1200u);  // destination x
    EXPECT_EQ(u32(r + 32), 40u);    // biSize at a four-byte boundary
    EXPECT_EQ(u32(r + 36), 4u);     // biWidth  // the bits are the caller's
    s.host.destroyObject(o);
}

TEST(Raster, AlphaLineIntoMaskPixels) {
    struct Case {
        std::vector<uint8_t> alpha;
        uint32_t pixelBytes;
        std::vector<uint8_t> want;  // from a line of 0x11
        int32_t transparent;
    } cases[] = {
        {{0, 127, 128, 255}, 1, {0xFF, 0xFF, 0x11, 0x11}, 2},
        {{255, 0}, 3, {0x11, 0x11, 0x11, 0xFF, 0xFF, 0xFF}, 1},
        {{200, 200, 200}, 1, {0x11, 0x11, 0x11}, 0},
        {{}, 1, {}, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> line(c.want.size(), 0x11);
        EXPECT_EQ(EMFtAlphaChannel2PixelBuf(c.alpha.data(), uint32_t(c.alpha.size()), c.pixelBytes, line.data()),
                  c.transparent);
        EXPECT_EQ(line, c.want);
    }
}
