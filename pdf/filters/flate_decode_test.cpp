/*
 * Drives CPDFFlateDecoding through a Fixture whose services table counts library loads, frees and
 * live blocks and can be told to fail. The tests put packed or broken bytes in f.buf with f.set
 * and check the result: the decoded length, -4 for malformed data or an unavailable library, 0 for
 * a fatal failure. The binding is kept in f.fc, so several calls on one Fixture show what lasts
 * from one stream to the next.
 */
#include <gtest/gtest.h>

#include "decoders.h"
#include "filter_test_support.h"

using filtertest::bytes;
using filtertest::deflate;
using filtertest::Fixture;

namespace {

// Opens and closes the library at once, so that a test which needs real inflating stops at its own
// assertion and not at a -4 that looks like bad data.
bool haveRastermill() {
    void* h = dlopen(filtertest::rastermillPath().c_str(), RTLD_NOW);
    if (h) dlclose(h);
    return h != nullptr;
}

}  // namespace

TEST(FlateDecode, RoundTripsAndLoadsTheLibraryOnce) {
    ASSERT_TRUE(haveRastermill()) << filtertest::rastermillPath();
    Fixture f;
    for (size_t n : {1u, 100u, 5000u, 70000u}) {
        std::vector<uint8_t> data(n);
        for (size_t i = 0; i < n; ++i) data[i] = uint8_t(i * 7 + i / 13);
        f.set(deflate(data));
        ASSERT_EQ(CPDFFlateDecoding(&f.fc, &f.buf), int32_t(n));
        EXPECT_EQ(f.out(), data);
        EXPECT_EQ(f.buf.pData[n], 0);  // terminated
    }
    // All four decodes share f.fc: the first binds fnInflate, and PDFInflateBind returns at once
    // for the others.
    EXPECT_EQ(f.services.loads, 1);
    EXPECT_EQ(f.services.lastLibrary, "rastermill.dll");
    PDFFilterFree(&f.fc);
    EXPECT_EQ(f.services.frees, 1);
}

TEST(FlateDecode, OutputFarBeyondEightTimesTheInput) {
    ASSERT_TRUE(haveRastermill());
    // 12 MB of one byte: compresses about 1000:1, past the old 10,240,000 cap.
    std::vector<uint8_t> data(12 * 1024 * 1024, 'x');
    std::vector<uint8_t> packed = deflate(data);
    Fixture f(int64_t(packed.size()) * 2);  // the file: this stream and a little more
    f.set(packed);
    // The first block, eight times the packed size, is far too small, so InflateOnce runs again
    // with doubled blocks until one is not filled.
    ASSERT_EQ(CPDFFlateDecoding(&f.fc, &f.buf), int32_t(data.size()));
    EXPECT_EQ(f.out(), data);
}

TEST(FlateDecode, DecompressionBombRefused) {
    ASSERT_TRUE(haveRastermill());
    std::vector<uint8_t> data(8 * 1024 * 1024, 0);
    std::vector<uint8_t> packed = deflate(data);
    Fixture f(int64_t(packed.size()));  // limit: 1024 x the file, below the 8 MB
    f.set(packed);
    // The capacity stops growing at the limit, and a block filled there gives size == limit, which
    // is refused.
    EXPECT_EQ(CPDFFlateDecoding(&f.fc, &f.buf), -4);
}

TEST(FlateDecode, BadAndTruncatedData) {
    ASSERT_TRUE(haveRastermill());
    Fixture f;
    f.set(bytes("this is not zlib data"));
    EXPECT_EQ(CPDFFlateDecoding(&f.fc, &f.buf), -4);
    f.set({});
    // Empty input is turned away before the library is bound.
    EXPECT_EQ(CPDFFlateDecoding(&f.fc, &f.buf), -4);
    // Cut-off data yields what was decoded up to the cut.
    std::vector<uint8_t> data(20000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31 + i / 7);
    std::vector<uint8_t> packed = deflate(data, 1);
    packed.resize(packed.size() / 2);
    f.set(packed);
    int32_t r = CPDFFlateDecoding(&f.fc, &f.buf);
    ASSERT_GT(r, 0);
    EXPECT_LT(r, int32_t(data.size()));
    std::vector<uint8_t> got = f.out();
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
}

TEST(FlateDecode, LibraryThatDoesNotLoadIsTriedAgain) {
    Fixture f;
    f.services.loaderFails = true;
    f.set(deflate(bytes("abc")));
    EXPECT_EQ(CPDFFlateDecoding(&f.fc, &f.buf), -4);
    f.set(deflate(bytes("abc")));
    EXPECT_EQ(CPDFFlateDecoding(&f.fc, &f.buf), -4);
    // A failed load leaves pInflateLib null and bInflateMissing unset, so the second call asks the
    // loader again.
    EXPECT_EQ(f.services.loads, 2);
    if (haveRastermill()) {
        f.services.loaderFails = false;
        f.set(deflate(bytes("abc")));
        EXPECT_EQ(CPDFFlateDecoding(&f.fc, &f.buf), 3);
    }
}

TEST(FlateDecode, LibraryWithoutTheRoutine) {
    Fixture f;
    f.services.gen.fpGetSymbol = [](tag_TPZAPIServices*, void*, const char*) -> void* { return nullptr; };
    // dlopen(nullptr) gives a handle to the running program, so binding gets past the load and
    // fails at the symbol lookup.
    f.services.gen.fpLoadLibrary = [](tag_TPZAPIServices*, const char*, void** handle) {
        *handle = dlopen(nullptr, RTLD_NOW);
        return 1;
    };
    f.services.gen.fpFreeLibrary = [](tag_TPZAPIServices*, void* h) { dlclose(h); };
    f.set(deflate(bytes("abc")));
    EXPECT_EQ(CPDFFlateDecoding(&f.fc, &f.buf), 0);  // fatal once
    f.set(deflate(bytes("abc")));
    EXPECT_EQ(CPDFFlateDecoding(&f.fc, &f.buf), -4);  // then unavailable
}

TEST(FlateDecode, HeapFailureIsFatal) {
    ASSERT_TRUE(haveRastermill());
    Fixture f;
    // The cell fails, or the output block after it.
    for (int failAfter : {0, 1}) {
        f.set(deflate(bytes("abcabcabc")));
        // The number of allocations let through: 0 stops the cell, 1 lets the cell pass and stops
        // the output block.
        f.services.failAfter = failAfter;
        EXPECT_EQ(CPDFFlateDecoding(&f.fc, &f.buf), 0) << failAfter;
        f.services.failAfter = -1;
    }
}

TEST(FlateDecode, OutputBlockBecomesTheBufferCutToItsSize) {
    ASSERT_TRUE(haveRastermill());
    // The routine's block is handed over, not copied: the buffer ends up
    // holding exactly the data and its NUL, and no block is left behind.
    Fixture f;
    std::vector<uint8_t> data(300000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i % 251);
    f.set(deflate(data));
    // Taken while the buffer holds its compressed block. The decoded block replaces that one and
    // the cell is freed, so the count must end where it began.
    const long live = f.services.live;
    ASSERT_EQ(CPDFFlateDecoding(&f.fc, &f.buf), int32_t(data.size()));
    EXPECT_EQ(f.out(), data);
    EXPECT_EQ(f.buf.nCapacity, int32_t(data.size()) + 1);
    EXPECT_EQ(f.buf.pData, f.buf.pBase);
    EXPECT_EQ(f.services.live, live);
}
