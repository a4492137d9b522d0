/*
 * Checks the byte layout that CPDFJBIG2Decode builds around its input, and that the pass-through
 * filters return their data unchanged. The wrapping adds 35 bytes: a 13-byte file header in front
 * and two 11-byte segment headers behind. Globals reach the decoder through f.fc and not through
 * the buffer, so they are assigned before the call.
 */
#include <gtest/gtest.h>

#include "decoders.h"
#include "filter_test_support.h"

using filtertest::Fixture;

TEST(JBIG2Decode, WrapsGlobalsAndPageIntoAFile) {
    Fixture f;
    std::vector<uint8_t> globals(20, 0xAA), page(100, 0x55);
    PDFFilterBufferAssign(&f.fc, &f.fc.strJbig2Globals, globals.data(), 20);
    f.set(page);
    // 20 bytes of globals + 100 of page + 35 of wrapping.
    ASSERT_EQ(CPDFJBIG2Decode(&f.fc, &f.buf), 155);
    std::vector<uint8_t> out = f.out();
    const std::vector<uint8_t> head = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, 0x01, 0, 0, 0, 1};
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 13), head);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 13, out.begin() + 33), globals);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 33, out.begin() + 133), page);
    const std::vector<uint8_t> tail = {0, 0, 0, 3, 0x31, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0x33, 0x01, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 133, out.end()), tail);
    // The globals are used once.
    EXPECT_EQ(f.fc.strJbig2Globals.nLength, 0);
}

TEST(JBIG2Decode, WithoutGlobals) {
    Fixture f;
    f.set(std::vector<uint8_t>(7, 1));
    // No globals were assigned, so g is 0 and the total is 7 + 35.
    EXPECT_EQ(CPDFJBIG2Decode(&f.fc, &f.buf), 42);
}

TEST(PassThroughDecoders, KeepTheDataAndMarkJpx) {
    Fixture f;
    const std::vector<uint8_t> data = {1, 2, 3};
    for (auto fn : {CPDFDCTDecoding, CPDFCCITTFaxDecoding, CPDFCryptDecoding, CPDFJPXDecoding}) {
        f.set(data);
        EXPECT_EQ(fn(&f.fc, &f.buf), 3);
        EXPECT_EQ(f.out(), data);
    }
    // Set by the JPX call; the other three ignore their context.
    EXPECT_EQ(f.fc.bPictureDone, 1);
}
