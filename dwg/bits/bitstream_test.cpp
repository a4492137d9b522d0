// The bit-coded primitives on buffers built in code.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dwg/bits/bitstream.h"
#include "dwg/testing/dwg_writer.h"
#include "platform/host/host.h"

namespace {

using namespace draftmoor;

// A reader context over the given bytes.
struct Bits {
    // Declared before g, so the host is destroyed after the context that holds its service
    // pointers.
    gfhost::Host host{gfhost::HostOptions{}};
    GFTPDWGsGlobal g{};
    std::vector<uint8_t> bytes;
    explicit Bits(std::vector<uint8_t> b, uint32_t version = kVerR2000) : bytes(std::move(b)) {
        g.pObj = host.objServices();
        g.pGen = host.genServices();
        // Points into this object's own vector, so resizing bytes past its capacity would leave
        // pBuf dangling.
        g.pBuf = bytes.data();
        g.nEnd = uint32_t(bytes.size());
        g.nVersion = version;
    }
    uint64_t pos() const { return dwgBitPos(&g); }
};

// Packs the 0 and 1 characters into bits and ignores others, so spaces can mark the fields.
std::vector<uint8_t> FromBits(const char* bits) {
    dwgtest::BitWriter w;
    for (const char* p = bits; *p; ++p)
        if (*p == '0' || *p == '1') w.bits(*p == '1', 1);
    std::vector<uint8_t> b = w.data();
    // Eight zero bytes of padding keep the end of the buffer out of these cases; how much was
    // consumed shows in pos().
    b.resize(b.size() + 8, 0);
    return b;
}

TEST(BitCodes, ShortsLongsAndDoubles) {
    {
        Bits b(FromBits("11 1"));  // BS code 3: 256, nothing more
        uint16_t v;
        ASSERT_EQ(dwgBitShort(&b.g, &v), 0);
        EXPECT_EQ(v, 256);
        // The 1 after the prefix must stay unread.
        EXPECT_EQ(b.pos(), 2u);
    }
    {
        Bits b(FromBits("11"));  // BL code 3 is malformed
        // Status 4 is compared as a plain number, and the null output shows that a discarded value
        // is still validated.
        EXPECT_EQ(dwgBitLong(&b.g, nullptr), 4);
    }
    {
        Bits b(FromBits("11"));
        double d;
        ASSERT_EQ(dwgBitDouble(&b.g, &d), 0);
        EXPECT_EQ(d, -1.0);
    }
    {
        Bits b(FromBits("01 00010000"));  // OT code 1, byte 0x10
        uint16_t t;
        ASSERT_EQ(dwgObjType(&b.g, &t), 0);
        // 0x10 + 0x1F0 = 0x200.
        EXPECT_EQ(t, 0x200);
    }
    {
        Bits b(FromBits("111 0"));
        uint16_t v;
        ASSERT_EQ(dwg3Bit(&b.g, &v), 0);
        EXPECT_EQ(v, 7);
        // Three ones end the code by themselves, so the 0 behind them is not consumed.
        EXPECT_EQ(b.pos(), 3u);
        Bits c(FromBits("10 1"));
        ASSERT_EQ(dwg3Bit(&c.g, &v), 0);
        EXPECT_EQ(v, 1);
        // Here the 0 ends the code and counts as its second bit.
        EXPECT_EQ(c.pos(), 2u);
    }
    {
        // BLL: a count of three plain bits, then that many bytes.
        Bits b(FromBits("011 00000001 00000010 00000011"));
        uint64_t v;
        ASSERT_EQ(dwgBitLongLong(&b.g, &v), 0);
        EXPECT_EQ(v, 0x030201u);
        // 3 count bits + 3 * 8 data bits = 27.
        EXPECT_EQ(b.pos(), 27u);
        Bits z(FromBits("000 1"));  // count 0 takes three bits, not one
        ASSERT_EQ(dwgBitLongLong(&z.g, &v), 0);
        EXPECT_EQ(v, 0u);
        EXPECT_EQ(z.pos(), 3u);
    }
}

// Each row gives the handle's bits, the object's own handle, the expected status and the resolved
// value.
TEST(BitCodes, HandlesRelativeToTheObject) {
    struct Case {
        const char* bits;
        uint64_t base;
        int status;
        uint64_t value;
    } cases[] = {
        {"0110 0001 11111111", 0x20, 0, 0x21},  // code 6: base + 1, counter byte consumed
        {"1100 0001 00000101", 0x20, 0, 0x1B},  // code 12: base - 5
        {"1010 0001 00000101", 0x20, 0, 0x25},  // code 10: base + 5
        {"1000 0000", 0x20, 0, 0x1F},           // code 8: base - 1
        {"0101 0010 00000001 00000000", 0, 0, 0x100},
        {"1001 0000", 0x20, 4, 0},              // code 9 is malformed
    };
    for (const Case& c : cases) {
        Bits b(FromBits(c.bits));
        // The base has to be in place before the read, because relative codes are resolved inside
        // dwgHandle.
        b.g.hObject = c.base;
        uint64_t v = 0;
        EXPECT_EQ(dwgHandle(&b.g, &v), c.status) << c.bits;
        if (c.status == 0) {
            EXPECT_EQ(v, c.value) << c.bits;
        }
    }
    // A counter running past the end fails without reading beyond it.
    std::vector<uint8_t> shortBytes = {0x0F, 1, 2};
    Bits b(shortBytes);
    // Byte 0x0F announces 15 bytes while two remain. The range check comes before the null-output
    // skip, so the skip fails too.
    EXPECT_EQ(dwgHandle(&b.g, nullptr), 4);
    // A counter of 15 bytes keeps the low 64 bits.
    std::vector<uint8_t> wide = {0x0F};
    for (int i = 0; i < 15; ++i) wide.push_back(uint8_t(i + 1));
    Bits w(wide);
    uint64_t v;
    ASSERT_EQ(dwgHandle(&w.g, &v), 0);
    // Each new byte pushes the value up by 8 bits, so the last one, 15, ends lowest.
    EXPECT_EQ(v & 0xFF, 15u);
}

TEST(BitCodes, ModularValues) {
    {
        Bits b({0x41, 0});
        int64_t v;
        ASSERT_EQ(dwgModularChar(&b.g, true, &v), 0);
        // 0x41 has the sign bit 0x40 set and magnitude 1; read as unsigned, the same byte is 65.
        EXPECT_EQ(v, -1);
        Bits c({0x41, 0});
        ASSERT_EQ(dwgModularChar(&c.g, false, &v), 0);
        EXPECT_EQ(v, 65);
    }
    {
        // Twenty continuation bytes: longer than 64 bits, consumed, no overflow.
        std::vector<uint8_t> bytes(20, 0xFF);
        bytes.push_back(0x01);
        Bits b(bytes);
        int64_t v;
        ASSERT_EQ(dwgModularChar(&b.g, false, &v), 0);
        // 20 continuation bytes and the final one are consumed; only the position is checked, not
        // the value.
        EXPECT_EQ(b.g.nPos, 21u);
    }
    {
        // Running past the end before the last byte.
        Bits b({0x80, 0x80});
        b.bytes.resize(2);
        b.g.nEnd = 2;
        EXPECT_EQ(dwgModularChar(&b.g, false, nullptr), 4);
        // 14 bytes make seven two-byte words, each with its continuation bit set, so the data runs
        // out before a last word.
        std::vector<uint8_t> ms(14, 0xFF);
        Bits c(ms);
        EXPECT_EQ(dwgModularShort(&c.g, false, nullptr), 4);
    }
}

TEST(BitCodes, PeekAtTheLastByteReadsZeroBits) {
    Bits b({0xAB});
    b.g.nBit = 3;
    uint8_t out;
    ASSERT_EQ(dwgBufBytes(&b.g, &out, 1), 0);
    // Five bits of the byte are left and three zeros fill the low end: 0xAB << 3 keeps 0x58.
    EXPECT_EQ(out, uint8_t(0xAB << 3));
    // The first peek did not move the cursor, yet two bytes from position 0 exceed the one-byte
    // buffer.
    EXPECT_EQ(dwgBufBytes(&b.g, &out, 2), 4);
}

TEST(BitCodes, TextIntoNewBlocksAndCallerBuffers) {
    {
        // Prefix 01 and byte 4 give a count of four: A, B and two zero bytes. The text starts at
        // bit 2 of a byte, so the unaligned copy is covered too.
        Bits b(FromBits("01 00000100 01000001 01000010 00000000 00000000"));
        uint8_t* text = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(dwgVariableText(&b.g, nullptr, nullptr, &text, &size), 0);
        // Trailing zero bytes are trimmed from the reported size.
        EXPECT_EQ(size, 2u);
        EXPECT_STREQ(reinterpret_cast<char*>(text), "AB");
        dwgFree(&b.g, text);
    }
    {
        std::vector<uint8_t> bytes(70, 'x');
        Bits b(bytes);
        uint8_t buf[64];
        uint32_t cap = 64;
        // A text of exactly the capacity is accepted; one byte more gives status 6.
        EXPECT_EQ(dwgTextInto(&b.g, false, 64, buf, &cap), 0);
        Bits c(bytes);
        cap = 64;
        EXPECT_EQ(dwgTextInto(&c.g, false, 65, buf, &cap), 6);
        Bits d(bytes);
        EXPECT_EQ(dwgTextInto(&d.g, false, 4, buf, nullptr), 6);
        Bits e(bytes);
        // 100 characters from 70 bytes fail on the range check, even for a skip.
        EXPECT_EQ(dwgText(&e.g, false, 100, nullptr, nullptr), 4);
    }
}

TEST(BitCodes, ColourNamesOfAnyLengthAreSkipped) {
    dwgtest::BitWriter w;
    w.BS(5);
    w.BL(0xC2123456u);
    // Both name flags are set, so two strings follow.
    w.RC(0x03);
    w.TV(std::string(200, 'n'));
    w.TV("book");
    // A marker behind the colour: reading 77 back shows that both names were skipped to the exact
    // bit.
    w.BS(77);
    std::vector<uint8_t> bytes = w.data();
    bytes.resize(bytes.size() + 4);
    Bits b(bytes, kVerR2004);
    uint16_t index;
    uint64_t rgb;
    uint8_t flags;
    ASSERT_EQ(dwgCmColor(&b.g, &index, &rgb, &flags), 0);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(rgb, 0xC2123456u);
    uint16_t after;
    ASSERT_EQ(dwgBitShort(&b.g, &after), 0);
    EXPECT_EQ(after, 77);
}

TEST(BitCodes, RawDoublesAreAssembledArithmetically) {
    const double values[] = {1.5, -2.25, 1e300, 0.0};
    for (double d : values) {
        dwgtest::BitWriter w;
        w.RD(d);
        Bits b(w.data());
        double v;
        ASSERT_EQ(dwgRawDouble(&b.g, &v), 0);
        // Exact equality is right here, since the decoder must rebuild these values without
        // rounding.
        EXPECT_EQ(v, d);
    }
    uint8_t inf[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x7F};
    EXPECT_TRUE(std::isinf(dwgDoubleFromBytes(inf)));
    // The smallest subnormal has exponent 0 and decodes to zero.
    uint8_t tiny[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(dwgDoubleFromBytes(tiny), 0.0);
}

TEST(ReadBuffer, GrowsWithSlackAndChecksCrc) {
    gfhost::Host host{gfhost::HostOptions{}};
    std::vector<uint8_t> data(5000, 7);
    _GFTPIOobj* io = host.memoryStream(data.data(), data.size());
    io->qnOpenFunc(io);
    GFTPDWGsGlobal g{};
    g.pObj = host.objServices();
    g.pGen = host.genServices();
    g.header.pIOobj = io;
    g.pBuf = static_cast<uint8_t*>(g.pObj->GFmalloc(g.pObj, 4096));
    g.nBufSize = 4096;
    ASSERT_EQ(dwgReadBuf(&g, 0, 5000), 0);
    // 5000 bytes do not fit in 4096, so the buffer grows to 5000 + 1024.
    EXPECT_EQ(g.nBufSize, 6024u);
    // Only 10 bytes remain after offset 4990.
    EXPECT_EQ(dwgReadBuf(&g, 4990, 20), 4);  // short read
    const uint8_t sample[] = {1, 2, 3, 4};
    uint16_t crc = dwgtest::Crc16(sample, 4, 0xC0C1);
    // Loads six bytes to set nEnd to 6: four of data and two for the stored CRC, which are then
    // overwritten.
    ASSERT_EQ(dwgReadBuf(&g, 0, 6), 0);
    memcpy(g.pBuf, sample, 4);
    g.pBuf[4] = uint8_t(crc);
    g.pBuf[5] = uint8_t(crc >> 8);
    EXPECT_EQ(dwgBufCRC(&g, 0, 4, 0xC0C1, 0, false), 0);
    EXPECT_EQ(dwgBufCRC(&g, 0, 4, 0xC0C1, 0, true), 4);
    // 5 data bytes + 2 CRC bytes need 7, but nEnd is 6.
    EXPECT_EQ(dwgBufCRC(&g, 0, 5, 0xC0C1, 0, false), 4);  // range past the end
    dwgFree(&g, g.pBuf);
    gfhost::Host::releaseStream(io);
}

}  // namespace
