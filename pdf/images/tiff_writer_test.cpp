/*
 * Checks the TIFF writer by building files in memory, reading their fields back with the small
 * parser of the test helpers and letting tiffinfo go over them as a second opinion. A table of
 * images drives one parameterised test that compares fields, strips and data with expected values.
 * Separate tests work on the plan and the two mapping functions directly, for strip sizes, short
 * palettes, short data, refused parameters, photometric values and orientations. Small builders
 * supply parameters, sample bytes and palettes, so that a case states only what is special about
 * it.
 */
#include "pdf/images/tiff_writer.h"

#include <gtest/gtest.h>

#include "pdf/images/tiff_check.h"

namespace {

// Runs plan and write as a caller would, with a buffer of exactly nFileBytes. A refused plan gives
// an empty vector and leaves layoutOut unset.
std::vector<uint8_t> build(const PDFTiffParams& p, const std::vector<uint8_t>& data, PDFTiffLayout* layoutOut = nullptr) {
    PDFTiffLayout l{};
    if (PDFTiffPlan(p, int64_t(data.size()), &l) != 1) return {};
    std::vector<uint8_t> out(size_t(l.nFileBytes));
    PDFTiffWrite(p, l, data.data(), out.data());
    if (layoutOut) *layoutOut = l;
    return out;
}

// Everything not set here is zero: no palette, no subsampling, no byte alignment. Palette cases
// must add pointer, entry count and byte count themselves.
PDFTiffParams params(int32_t w, int32_t h, int32_t bits, int32_t photometric, int32_t compression = kTiffNone) {
    PDFTiffParams p{};
    p.nWidth = w;
    p.nHeight = h;
    p.nBits = bits;
    p.nPhotometric = photometric;
    p.nCompression = compression;
    p.nOrientation = 1;
    return p;
}

// The i >> 8 term changes each block of 256 bytes (byte 0 is 0, byte 256 is 1), so that strips
// joined in the wrong order or at a wrong offset do not compare equal.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + (i >> 8));
    return v;
}

// A palette of n entries in TIFF order: red i*40, green 255-i, blue 3*i.
std::vector<uint8_t> palette(int n) {
    std::vector<uint8_t> v;
    // Writes the byte twice to make a 16-bit value over the full range: 40 becomes 0x2828 and 255
    // becomes 0xFFFF.
    auto put = [&](int x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x)); };
    for (int i = 0; i < n; ++i) put((i * 40) & 255);
    for (int i = 0; i < n; ++i) put(255 - i);
    for (int i = 0; i < n; ++i) put((3 * i) & 255);
    return v;
}

// Group 4 data of an all-white image: one V0 code per row, then EOFB.
std::vector<uint8_t> whiteG4(int rows) {
    // V0 is the single bit 1, so one 0xFF byte covers eight rows and rows must be a multiple of 8.
    // The three bytes after it are EOFB, twice the 12-bit code 000000000001.
    std::vector<uint8_t> v(size_t(rows / 8), 0xFF);
    v.push_back(0x00);
    v.push_back(0x10);
    v.push_back(0x01);
    return v;
}

// One image with the values expected in its file; entries is the number of IFD entries, which
// shows whether an optional tag was added.
struct Case {
    const char* name;
    PDFTiffParams p;
    std::vector<uint8_t> data;
    int32_t photometric, samples, strips, entries;
};

// The parameter is an index into cases(), not the case itself.
class TiffCases : public ::testing::TestWithParam<int> {};

// The list is built anew on each call, while the parameters hold bare palette pointers. The
// palettes are static so that these pointers stay valid after the call returns.
std::vector<Case> cases() {
    std::vector<Case> c;
    static const std::vector<uint8_t> pal256 = palette(256), pal3 = palette(3), pal2bw = [] {
        std::vector<uint8_t> v = {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF};
        return v;
    }();
    // 13 entries is the count without any optional tag.
    c.push_back({"rgb8", params(100, 100, 8, 2), pattern(30000), 2, 3, 1, 13});
    c.push_back({"rgb8_strips", params(1000, 1000, 8, 2), pattern(3000000), 2, 3, 24, 13});
    c.push_back({"gray8", params(33, 17, 8, 1), pattern(33 * 17), 1, 1, 1, 13});
    c.push_back({"gray16", params(9, 5, 16, 1), pattern(9 * 5 * 2), 1, 1, 1, 13});
    // 9 pixels of 4 bits fill 4.5 bytes, so each of the 5 rows takes 5 bytes.
    c.push_back({"gray4", params(9, 5, 4, 1), pattern(5 * 5), 1, 1, 1, 13});
    c.push_back({"gray2", params(9, 5, 2, 1), pattern(3 * 5), 1, 1, 1, 13});
    c.push_back({"bilevel", params(17, 3, 1, 1), pattern(3 * 3), 1, 1, 1, 13});
    c.push_back({"cmyk8", params(20, 10, 8, 5), pattern(800), 5, 4, 1, 13});
    c.push_back({"lab8", params(20, 10, 8, 8), pattern(600), 8, 3, 1, 13});
    c.push_back({"rgb16", params(20, 10, 16, 2), pattern(1200), 2, 3, 1, 13});
    c.push_back({"mask_zero_dark", params(16, 4, 1, kMaskZeroDark), pattern(8), 1, 1, 1, 13});
    // Uncompressed masks get the opposite value of the same masks in Group 4 below: 0 here, 1
    // there.
    c.push_back({"mask_one_dark", params(16, 4, 1, kMaskOneDark), pattern(8), 0, 1, 1, 13});
    Case idx{"indexed256", params(16, 16, 8, 3), pattern(256), 3, 1, 1, 14};
    idx.p.pPalette = pal256.data();
    idx.p.nPaletteEntries = 256;
    idx.p.nPaletteBytes = int64_t(pal256.size());
    c.push_back(idx);
    // 4 bits can hold 16 indexes but the palette has 3 entries, so the colour map must be filled
    // up for the file to be readable.
    Case shortPal{"indexed4_short_palette", params(8, 4, 4, 3), pattern(16), 3, 1, 1, 14};
    shortPal.p.pPalette = pal3.data();
    shortPal.p.nPaletteEntries = 3;
    shortPal.p.nPaletteBytes = int64_t(pal3.size());
    c.push_back(shortPal);
    c.push_back({"g4_mask_one_dark", params(64, 16, 1, kMaskOneDark, kTiffCcittG4), whiteG4(16), 1, 1, 1, 13});
    c.push_back({"g4_mask_zero_dark", params(64, 16, 1, kMaskZeroDark, kTiffCcittG4), whiteG4(16), 0, 1, 1, 13});
    c.push_back({"g4_gray", params(64, 8, 1, 1, kTiffCcittG4), whiteG4(8), 0, 1, 1, 13});
    // Black then white maps to photometric 0 in fax data, so no colour map is written and the
    // count stays at 13.
    Case bw{"g4_black_white_palette", params(64, 8, 1, 3, kTiffCcittG4), whiteG4(8), 0, 1, 1, 13};
    bw.p.pPalette = pal2bw.data();
    bw.p.nPaletteEntries = 2;
    bw.p.nPaletteBytes = int64_t(pal2bw.size());
    c.push_back(bw);
    Case aligned{"g4_byte_aligned", params(64, 8, 1, 1, kTiffCcittG4), whiteG4(8), 0, 1, 1, 14};
    // The extra entry is the private tag 0xFEFE.
    aligned.p.bEncodedByteAlign = 1;
    c.push_back(aligned);
    // Modified Huffman, rows byte-aligned: a white run of 8 ("10011") per row.
    c.push_back({"mh_white", params(8, 4, 1, 1, kTiffCcittHuffman), {0x98, 0x98, 0x98, 0x98}, 0, 1, 1, 13});
    for (int o = 1; o <= 8; ++o) {
        Case oc{"orientation", params(6, 4, 8, 1), pattern(24), 1, 1, 1, 13};
        oc.p.nOrientation = o;
        c.push_back(oc);
    }
    return c;
}

TEST_P(TiffCases, FieldsAndLibtiff) {
    const Case c = cases()[size_t(GetParam())];
    SCOPED_TRACE(c.name);
    PDFTiffLayout l{};
    std::vector<uint8_t> file = build(c.p, c.data, &l);
    ASSERT_FALSE(file.empty());
    tiffcheck::File f = tiffcheck::parse(file);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.tagOrder.size(), size_t(c.entries));
    // TIFF wants the tags of an IFD in ascending order; a strict comparison also catches a tag
    // written twice.
    for (size_t i = 1; i < f.tagOrder.size(); ++i) EXPECT_LT(f.tagOrder[i - 1], f.tagOrder[i]);
    EXPECT_EQ(f.nextIfd, 0u);
    EXPECT_EQ(f.first(256), uint32_t(c.p.nWidth));
    EXPECT_EQ(f.first(257), uint32_t(c.p.nHeight));
    EXPECT_EQ(f.first(259), uint32_t(c.p.nCompression));
    EXPECT_EQ(f.first(262), uint32_t(c.photometric));
    EXPECT_EQ(f.first(274), uint32_t(c.p.nOrientation));
    EXPECT_EQ(f.first(277), uint32_t(c.samples));
    EXPECT_EQ(f.first(296), 2u);
    EXPECT_EQ(f.fields[282].values, (std::vector<uint32_t>{72, 1}));
    EXPECT_EQ(f.fields[283].values, (std::vector<uint32_t>{72, 1}));
    // BitsPerSample has one value per sample, stored inline for one sample and after the IFD for
    // three or four, so both paths are covered.
    EXPECT_EQ(f.fields[258].values, std::vector<uint32_t>(size_t(c.samples), uint32_t(c.p.nBits)));

    // The strips follow the out-of-line values directly and hold the data unchanged.
    const tiffcheck::Field& offsets = f.fields[273];
    const tiffcheck::Field& counts = f.fields[279];
    ASSERT_EQ(offsets.count, uint32_t(c.strips));
    ASSERT_EQ(counts.count, uint32_t(c.strips));
    // valuesEnd is where the parser saw the last out-of-line value end, so a gap or an overlap
    // before the data fails here.
    EXPECT_EQ(offsets.values[0], f.valuesEnd);
    std::vector<uint8_t> joined;
    for (int s = 0; s < c.strips; ++s) {
        ASSERT_LE(size_t(offsets.values[s]) + counts.values[s], file.size());
        joined.insert(joined.end(), file.begin() + offsets.values[s], file.begin() + offsets.values[s] + counts.values[s]);
        // Only the last strip may differ in size from the others.
        if (s + 1 < c.strips) {
            EXPECT_EQ(counts.values[s], counts.values[0]);
        }
    }
    // Holds because each case supplies exactly the bytes its size calls for; cut or padded data
    // has a test of its own.
    EXPECT_EQ(joined, c.data);
    EXPECT_EQ(size_t(offsets.values.back()) + counts.values.back(), file.size());
    if (c.strips == 1) {
        EXPECT_EQ(f.first(278), uint32_t(c.p.nHeight));
    }
    if (c.p.bEncodedByteAlign) {
        EXPECT_EQ(f.first(0xFEFE), 1u);
    }
    if (c.photometric == 3) {
        // Counts the full index range, not the palette given: 48 values for the 4-bit case with 3
        // entries.
        EXPECT_EQ(f.fields[320].count, 3u << c.p.nBits);
    }

    // Without the tool the test fails rather than passing with half its checks.
    ASSERT_TRUE(tiffcheck::haveTiffinfo()) << "tiffinfo (libtiff-tools) is installed by scripts/setup.sh";
    EXPECT_EQ(tiffcheck::libtiffErrors(file), "");
}

// The range follows the size of the list, so a new case is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Writer, TiffCases, ::testing::Range(0, int(cases().size())));

TEST(TiffWriter, LargeRgbStripLayout) {
    PDFTiffLayout l{};
    ASSERT_EQ(PDFTiffPlan(params(1000, 1000, 8, 2), 3000000, &l), 1);
    EXPECT_EQ(l.nRowBytes, 3000);
    EXPECT_EQ(l.nRowsPerStrip, 43);
    EXPECT_EQ(l.nStrips, 24);
    EXPECT_EQ(l.nStripBytes, 129000);
    // 23 strips of 43 rows hold 989 rows; the 11 left over make 33000 bytes.
    EXPECT_EQ(l.nDataBytes - 23 * l.nStripBytes, 33000);
}

TEST(TiffWriter, ShortPaletteRepeatsItsLastColour) {
    std::vector<uint8_t> pal = palette(3);
    // 2 bits give four indexes for three colours, so one index has to be filled in, and the map
    // has 3 * 4 = 12 values.
    PDFTiffParams p = params(8, 4, 2, 3);
    p.pPalette = pal.data();
    p.nPaletteEntries = 3;
    p.nPaletteBytes = int64_t(pal.size());
    tiffcheck::File f = tiffcheck::parse(build(p, pattern(8)));
    const std::vector<uint32_t>& map = f.fields[320].values;
    ASSERT_EQ(map.size(), 12u);
    // Reds 0, 40, 80 and the fourth index shown as the third.
    EXPECT_EQ(map[0], 0x0000u);
    EXPECT_EQ(map[1], 0x2828u);
    EXPECT_EQ(map[2], 0x5050u);
    EXPECT_EQ(map[3], 0x5050u);
    EXPECT_EQ(map[4], 0xFFFFu);  // first green
    // Greens start at 4, so value 7 is the green of index 3, taken from entry 2: 255 - 2 = 253, or
    // 0xFD.
    EXPECT_EQ(map[7], 0xFDFDu);  // last green repeated
}

TEST(TiffWriter, DataLengthIsCutToWholeRows) {
    // Extra bytes are dropped; data at least half there are completed with
    // zeros; data further short give fewer rows.
    PDFTiffLayout l{};
    // 61 of 100 bytes is more than half, so all ten rows stay and 39 zero bytes are added.
    ASSERT_EQ(PDFTiffPlan(params(10, 10, 8, 1), 61, &l), 1);
    EXPECT_EQ(l.nHeight, 10);
    EXPECT_EQ(l.nDataBytes, 100);
    EXPECT_EQ(l.nPadBytes, 39);
    std::vector<uint8_t> padded = build(params(10, 10, 8, 1), pattern(61));
    tiffcheck::File pf = tiffcheck::parse(padded);
    EXPECT_EQ(pf.first(257), 10u);
    EXPECT_EQ(pf.first(279), 100u);
    std::vector<uint8_t> expected = pattern(61);
    expected.resize(100, 0);
    // The image data ends the file, so its last 100 bytes are the samples and their padding.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), padded.end() - 100));
    EXPECT_EQ(tiffcheck::libtiffErrors(padded), "");
    ASSERT_EQ(PDFTiffPlan(params(10, 10, 8, 1), 150, &l), 1);
    EXPECT_EQ(l.nDataBytes, 100);
    EXPECT_EQ(l.nHeight, 10);
    // 45 of 100 bytes is less than half: four whole rows remain and the 5 bytes of the broken row
    // are dropped.
    ASSERT_EQ(PDFTiffPlan(params(10, 10, 8, 1), 45, &l), 1);
    EXPECT_EQ(l.nHeight, 4);
    EXPECT_EQ(l.nDataBytes, 40);
    std::vector<uint8_t> file = build(params(10, 10, 8, 1), pattern(45));
    EXPECT_EQ(tiffcheck::parse(file).first(257), 4u);
    EXPECT_EQ(tiffcheck::libtiffErrors(file), "");
}

TEST(TiffWriter, RefusesWhatCannotBeLaidOut) {
    struct Bad {
        const char* name;
        PDFTiffParams p;
        int64_t length;
    };
    PDFTiffParams noPalette = params(4, 4, 8, 3);
    // Has a complete palette, so that the bit depth alone is the reason for refusal.
    PDFTiffParams wide16Palette = params(4, 4, 16, 3);
    std::vector<uint8_t> pal = palette(4);
    wide16Palette.pPalette = pal.data();
    wide16Palette.nPaletteEntries = 4;
    wide16Palette.nPaletteBytes = int64_t(pal.size());
    // Four entries need 24 bytes of palette and 10 are announced; the depth goes back to 8 so that
    // only the length is at fault.
    PDFTiffParams truncatedPalette = wide16Palette;
    truncatedPalette.nBits = 8;
    truncatedPalette.nPaletteBytes = 10;
    PDFTiffParams badOrientation = params(4, 4, 8, 1);
    badOrientation.nOrientation = 9;
    // Each row breaks one rule. 299 bytes are one short of a single row of 100 RGB pixels and too
    // few for padding, and the last row announces all its data, so that only the file size limit
    // stops it.
    const Bad bad[] = {
        {"zero width", params(0, 4, 8, 1), 16},
        {"negative height", params(4, -1, 8, 1), 16},
        {"width beyond a SHORT", params(70000, 1, 8, 1), 70000},
        {"height beyond a SHORT", params(1, 70000, 8, 1), 70000},
        {"bits 3", params(4, 4, 3, 1), 16},
        {"bits 0", params(4, 4, 0, 1), 16},
        {"bits 32", params(4, 4, 32, 1), 64},
        {"no whole row", params(100, 4, 8, 2), 299},
        {"no data", params(4, 4, 8, 1), 0},
        {"no compressed data", params(64, 8, 1, 1, kTiffCcittG4), 0},
        {"unknown compression", params(4, 4, 8, 1, 6), 16},
        {"palette image without palette", noPalette, 16},
        {"16-bit palette image", wide16Palette, 32},
        {"palette shorter than its entries", truncatedPalette, 16},
        {"orientation 9", badOrientation, 16},
        {"file beyond 2 GiB", params(65535, 65535, 8, 5), int64_t(65535) * 65535 * 4},
    };
    for (const Bad& b : bad) {
        PDFTiffLayout l{};
        EXPECT_EQ(PDFTiffPlan(b.p, b.length, &l), -4) << b.name;
    }
}

TEST(TiffWriter, PhotometricTable) {
    // Only the two red values are given, as the mapping reads no further than the third byte.
    const uint8_t blackFirst[] = {0, 0, 0xFF, 0xFF};
    const uint8_t whiteFirst[] = {0xFF, 0xFF, 0, 0};
    struct Row {
        int32_t m, compression;
        const uint8_t* pal;
        int32_t entries;
        int32_t expected;
    } rows[] = {
        {kMaskOneDark, kTiffCcittG4, nullptr, 0, 1}, {kMaskZeroDark, kTiffCcittG3, nullptr, 0, 0},
        {1, kTiffCcittHuffman, nullptr, 0, 0},       {3, kTiffCcittG4, blackFirst, 2, 0},
        {3, kTiffCcittG4, whiteFirst, 2, 1},         {3, kTiffCcittG4, blackFirst, 3, 1},
        {0, kTiffCcittG4, nullptr, 0, 1},            {2, kTiffCcittG4, nullptr, 0, 1},
        {kMaskOneDark, kTiffNone, nullptr, 0, 0},    {kMaskZeroDark, kTiffLzw, nullptr, 0, 1},
        {2, kTiffJpeg, nullptr, 0, 2},               {5, kTiffNone, nullptr, 0, 5},
        {3, kTiffNone, blackFirst, 2, 3},            {8, kTiffNone, nullptr, 0, 8},
    };
    for (const Row& r : rows) {
        // The byte count is 4 whenever a palette is given, also in the row with three entries,
        // where the entry count decides the result.
        EXPECT_EQ(PDFTiffPhotometric(r.m, r.compression, r.pal, r.entries, r.pal ? 4 : 0), r.expected)
            << "m " << r.m << " compression " << r.compression;
    }
}

// The angles 90.8, 89.2 and 180.5 lie within the one-degree tolerance, while 91.5 does not and is
// judged by the page rotation. A rotation of 45 shows the result 0 for what has no TIFF value.
TEST(TiffWriter, OrientationTable) {
    struct Row {
        double alpha;
        uint32_t mirror;
        int32_t rho;
        int32_t expected;
    } rows[] = {
        {90, 2, 0, 5},    {90.8, 1, 90, 7},  {89.2, 0, 180, 8}, {180, 2, 0, 2},   {180, 1, 0, 4},
        {180, 0, 180, 1}, {180, 0, 0, 3},    {180.5, 0, 90, 3}, {270, 2, 0, 7},   {270, 1, 0, 5},
        {270, 0, 270, 6}, {-90, 0, 0, 6},    {0, 2, 0, 4},      {0, 1, 0, 2},     {0, 0, 0, 1},
        {45, 0, 0, 1},    {0, 2, 180, 3},    {0, 1, 90, 8},     {0, 0, 270, 6},   {0, 0, 45, 0},
        {91.5, 0, 0, 1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(PDFTiffOrientation(r.alpha, r.mirror, r.rho), r.expected)
            << "alpha " << r.alpha << " mirror " << r.mirror << " rho " << r.rho;
    }
}

}  // namespace
