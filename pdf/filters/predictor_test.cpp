/*
 * Checks that CPDFPredictor undoes PNG and TIFF prediction. Helpers build a sample image and
 * filter it forwards, and the decoder must give the image back from the fixture's buffer, which it
 * rewrites in place. Parameters and data must both be in the fixture before the call. Other tests
 * feed short rows, unusable parameters and predictor 1.
 */
#include <gtest/gtest.h>

#include "decoders.h"
#include "filter_test_support.h"

using filtertest::Fixture;

namespace {

// Takes whichever of a, b, c lies nearest to a + b - c, with ties going to a, then b. For 10, 20,
// 15 the estimate is 15, so c wins.
uint8_t paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Encodes rows with the given PNG filter tags (cycled).
std::vector<uint8_t> pngEncode(const std::vector<uint8_t>& img, int rowLength, int bpp, const std::vector<int>& tags) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> prev(rowLength, 0);
    // The image must hold whole rows, since each pass reads rowLength bytes.
    for (size_t r = 0; r * rowLength < img.size(); ++r) {
        const uint8_t* row = &img[r * rowLength];
        int tag = tags[r % tags.size()];
        out.push_back(uint8_t(tag));
        for (int i = 0; i < rowLength; ++i) {
            // Neighbours outside the image count as 0: the first bpp bytes have no left, and prev
            // starts zeroed.
            int left = i >= bpp ? row[i - bpp] : 0, up = prev[i], ul = i >= bpp ? prev[i - bpp] : 0;
            int pred = tag == 1 ? left : tag == 2 ? up : tag == 3 ? (left + up) / 2 : tag == 4 ? paeth(left, up, ul) : 0;
            // The difference wraps modulo 256: 3 - 5 is stored as 254.
            out.push_back(uint8_t(row[i] - pred));
        }
        // Prediction uses the raw row above, not its coded form, because the decoder has only
        // restored bytes to add to.
        prev.assign(row, row + rowLength);
    }
    return out;
}

std::vector<uint8_t> image(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i * 13) ^ (i / 5 * 3));
    return v;
}

void setParms(PDFFilterContext& fc, int predictor, int colors, int bpc, int columns) {
    fc.parms.nDPPredictor = predictor;
    fc.parms.nDPColors = colors;
    fc.parms.nDPBitsPerComponent = bpc;
    fc.parms.nDPColumns = columns;
}

}  // namespace

TEST(Predictor, PngRowsOfEveryTag) {
    struct Case {
        int colors, columns;
        std::vector<int> tags;
    } const cases[] = {
        {4, 5, {4}}, {3, 7, {0, 1, 2, 3, 4}}, {1, 9, {1, 2}}, {4, 3, {3, 4, 2}}, {1, 1, {4}},
    };
    for (const auto& c : cases) {
        int rowLength = c.colors * c.columns;
        std::vector<uint8_t> img = image(size_t(rowLength) * 6);
        Fixture f;
        // The parameter stays 15 while the tag byte of each row varies.
        setParms(f.fc, 15, c.colors, 8, c.columns);
        f.set(pngEncode(img, rowLength, c.colors, c.tags));
        ASSERT_EQ(CPDFPredictor(&f.fc, &f.buf), 1);
        EXPECT_EQ(f.out(), img) << c.colors << "x" << c.columns;
    }
}

TEST(Predictor, ShortLastPngRowKeepsItsBytes) {
    std::vector<uint8_t> img = image(12);
    Fixture f;
    setParms(f.fc, 12, 1, 8, 4);
    // Three rows of 1 + 4 bytes make 15; cutting two leaves 8 + 2 = 10 image bytes.
    std::vector<uint8_t> coded = pngEncode(img, 4, 1, {2});
    coded.resize(coded.size() - 2);  // the last row loses two bytes
    f.set(coded);
    ASSERT_EQ(CPDFPredictor(&f.fc, &f.buf), 1);
    EXPECT_EQ(f.out(), std::vector<uint8_t>(img.begin(), img.begin() + 10));
}

TEST(Predictor, TiffRgbRows) {
    const int columns = 5, rows = 4;
    std::vector<uint8_t> img = image(columns * 3 * rows), coded = img;
    for (int r = 0; r < rows; ++r) {
        // Subtracts from the untouched img; the first pixel of each row stays as it is.
        for (int i = columns * 3 - 1; i >= 3; --i) coded[r * columns * 3 + i] -= img[r * columns * 3 + i - 3];
    }
    Fixture f;
    setParms(f.fc, 2, 3, 8, columns);
    f.set(coded);
    ASSERT_EQ(CPDFPredictor(&f.fc, &f.buf), 1);
    EXPECT_EQ(f.out(), img);
}

TEST(Predictor, TiffFourBitSamples) {
    // One row of 4 grey samples of 4 bits: differences 1, 2, 3, 15 give 1, 3, 6, 5.
    Fixture f;
    setParms(f.fc, 2, 1, 4, 4);
    f.set({0x12, 0x3F});
    ASSERT_EQ(CPDFPredictor(&f.fc, &f.buf), 1);
    // The last sum, 6 + 15 = 21, keeps its low four bits: 5.
    EXPECT_EQ(f.out(), (std::vector<uint8_t>{0x13, 0x65}));
}

TEST(Predictor, BadParametersRefused) {
    // The last case comes to about 2^51 bits per row, beyond 32-bit arithmetic.
    struct Case {
        int colors, bpc, columns;
    } const cases[] = {
        {1, 8, 0}, {1, 8, -5}, {0, 8, 4}, {1, 0, 4}, {1, 33, 4}, {-1, 8, 4}, {65536, 16, 2147483647},
    };
    for (const auto& c : cases) {
        Fixture f;
        setParms(f.fc, 12, c.colors, c.bpc, c.columns);
        f.set({0, 1, 2, 3});
        EXPECT_EQ(CPDFPredictor(&f.fc, &f.buf), -4) << c.colors << " " << c.bpc << " " << c.columns;
    }
}

TEST(Predictor, HugeRowOverSmallDataAllocatesLittle) {
    Fixture f;
    setParms(f.fc, 12, 1, 8, 1 << 30);
    // Tag 2 with no row above adds 0, so the three bytes come out unchanged.
    f.set({2, 5, 6, 7});
    ASSERT_EQ(CPDFPredictor(&f.fc, &f.buf), 1);
    EXPECT_EQ(f.out(), (std::vector<uint8_t>{5, 6, 7}));
}

TEST(Predictor, NoneBelowTwo) {
    Fixture f;
    setParms(f.fc, 1, 1, 8, 1);
    f.set({2, 5});
    EXPECT_EQ(CPDFPredictor(&f.fc, &f.buf), 1);
    EXPECT_EQ(f.out(), (std::vector<uint8_t>{2, 5}));
}
