// Byte readers, stored strings, character sets, text conversion and GUID text.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/gf_services.h"
#include "one/util/host_heap.h"
#include "one/util/status.h"
#include "one/util/stored_string.h"
#include "one/util/util.h"
#include "platform/host/host.h"

namespace {

using namespace jotbinder;

TEST(OneUtil, LittleAndBigEndianReaders) {
    const uint8_t b[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    EXPECT_EQ(Util::readLongLE(b), 0x0807060504030201ull);
    // The offset moves the start, so this reads bytes 1 to 4; the read at offset 7 below ends on
    // the last byte of the array.
    EXPECT_EQ(Util::readIntLE(b, 1), 0x05040302u);
    EXPECT_EQ(Util::readShortLE(b, 7), 0x0908);
    EXPECT_EQ(Util::readByteLE(b, 8), 0x09);
    EXPECT_EQ(Util::readIntBE(b), 0x01020304u);
    // The unit at offset 2 is 03 04, and its low byte is the second one.
    EXPECT_EQ(Util::readCharBE(b, 2), 0x04);
    // As a little-endian word this is 0x41700000: exponent 130 - 127 = 3 and fraction 1.875, so
    // 1.875 x 8 = 15.
    const uint8_t f[] = {0x00, 0x00, 0x70, 0x41};
    EXPECT_FLOAT_EQ(Util::readFloatLE(f), 15.0f);
}

TEST(OneUtil, LanguageCharsets) {
    // 0x0813 is 2067 and 0x0407 is 1031, the two languages with a case of their own; the other two
    // values take the default.
    EXPECT_EQ(Util::getCharset(0x0813), 12u);
    EXPECT_EQ(Util::getCharset(0x0407), 5u);
    EXPECT_EQ(Util::getCharset(0x0409), 7u);
    EXPECT_EQ(Util::getCharset(0), 7u);
}

TEST(OneUtil, GuidText) {
    uint8_t g[16] = {};
    ASSERT_EQ(Util::convertStringToGuid("{7B5C52E4-D88C-4DA7-AEB1-5378D02996D3}", g), kOk);
    const uint8_t want[16] = {0xE4, 0x52, 0x5C, 0x7B, 0x8C, 0xD8, 0xA7, 0x4D,
                              0xAE, 0xB1, 0x53, 0x78, 0xD0, 0x29, 0x96, 0xD3};
    EXPECT_EQ(std::memcmp(g, want, 16), 0);
    EXPECT_EQ(Util::convertGuidToString(g), "{7B5C52E4-D88C-4DA7-AEB1-5378D02996D3}");
    // The text below lacks its closing brace and has 37 characters. The 9 shows that it is refused
    // before any byte is written.
    uint8_t untouched[16] = {9};
    EXPECT_EQ(Util::convertStringToGuid("{7B5C52E4-D88C-4DA7-AEB1-5378D02996D3", untouched), kMalformed);
    EXPECT_EQ(untouched[0], 9);
    // Groups without digits give 0; the separators are not tested.
    ASSERT_EQ(Util::convertStringToGuid("(zz5C52E4xD88CxxDA7-AEB1-5378D02996D3)", g), kOk);
    // The pair "zz" fills byte 3 and gives 0 without stopping the rest: the next pair, 5C, still
    // reaches byte 2.
    EXPECT_EQ(g[3], 0);
    EXPECT_EQ(g[2], 0x5C);
}

// The size also selects the checks in the loop: 4 marks the empty string, 10 the one with three
// units, and 0 a failure, for which GetSize is not compared.
struct StoredCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t status;
    uint64_t size;
};

TEST(OneUtil, StoredStrings) {
    gfhost::Host host(gfhost::HostOptions{});
    const std::vector<StoredCase> cases = {
        {"count 3 in 10 bytes", {3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0}, kOk, 10},
        {"count 4 in 10 bytes", {4, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0}, kMalformed, 0},
        {"shorter than the count", {1, 0, 0}, kMalformed, 0},
        // 2^31 x 2 + 4 wraps to 4 in 32 bits: must not pass.
        {"count 2^31", {0, 0, 0, 0x80, 1, 2}, kMalformed, 0},
        {"count 2^32-1", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2}, kMalformed, 0},
        {"empty", {0, 0, 0, 0}, kOk, 4},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t before = host.liveBlocks();
        {
            // The inner scope destroys the string before the last block count, so a block its
            // destructor failed to free would show.
            CStringInStorageBuffer s;
            s.SetZAPI(host.genServices());
            EXPECT_EQ(s.Init(c.bytes.data(), c.bytes.size()), c.status);
            if (c.status == kOk) {
                EXPECT_EQ(s.GetSize(), c.size);
            }
            const uint8_t* text = nullptr;
            uint32_t count = 0;
            // Also called after a failed Init, where the object is still empty; the text is
            // compared only in the case of size 10.
            s.GetString(&text, &count);
            if (c.size == 4) {
                EXPECT_EQ(text, nullptr);  // an empty string takes no host block
                EXPECT_EQ(host.liveBlocks(), before);
            }
            if (c.size == 10) {
                // Three units of two bytes each, taken from behind the 4-byte count.
                EXPECT_EQ(std::memcmp(text, c.bytes.data() + 4, 6), 0);
            }
        }
        EXPECT_EQ(host.liveBlocks(), before);
    }
}

TEST(OneUtil, ConvertsUtf16ToUtf8ThroughTheHost) {
    gfhost::Host host(gfhost::HostOptions{});
    tag_TPZAPIServices* g = host.genServices();
    // convertString changes this field of the shared table during the call, so the test checks
    // that the old value is back afterwards.
    uint32_t before = g->nOutCharSet;
    const uint8_t abc[] = {'a', 0, 'b', 0, 'c', 0};
    char* out = nullptr;
    ASSERT_EQ(Util::convertString(g, &out, nullptr, kCharsetUtf8, abc, 3, kCharsetUtf16), kOk);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(g->nOutCharSet, before);
    HostFree(g, out);
    // Two units, U+4E2D and U+6587, low byte first. Each becomes three bytes of UTF-8, so the
    // result takes 6 of the 8 bytes allowed for two units.
    const uint8_t han[] = {0x2D, 0x4E, 0x87, 0x65};  // 中文
    ASSERT_EQ(Util::convertString(g, &out, nullptr, kCharsetUtf8, han, 2, kCharsetUtf16), kOk);
    EXPECT_STREQ(out, "\xE4\xB8\xAD\xE6\x96\x87");
    HostFree(g, out);
    // Here out still holds the address just freed. It must come back null even though the call
    // fails, or a caller could free it twice.
    EXPECT_EQ(Util::convertString(nullptr, &out, nullptr, kCharsetUtf8, abc, 3, kCharsetUtf16), kMalformed);
    EXPECT_EQ(out, nullptr);
    // Both results were freed above, so zero also shows that the temporary input copies were
    // released.
    EXPECT_EQ(host.liveBlocks(), 0);
}

}  // namespace
