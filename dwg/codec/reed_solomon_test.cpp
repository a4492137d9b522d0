// Reed-Solomon codes of both container codecs: clean codewords pass, up to t
// wrong bytes are corrected, more are passed on unchanged, interleaving.
#include "dwg/codec/reed_solomon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dwg/testing/container_codecs.h"

namespace {

using namespace draftmoor;
using dwgtest::RsCode;

// The reader's codecs for the two codes.
const DwgRsCodec* readerCodec(RsCode code) {
    static DwgRsCodec data, system;
    static const bool ready = [] {
        const uint8_t poly11D[8] = {1, 0, 1, 1, 1, 0, 0, 0};
        const uint8_t poly169[8] = {1, 0, 0, 1, 0, 1, 1, 0};
        return rs_generate(&data, poly11D, 2) == 0 && rs_generate(&system, poly169, 8) == 0;
    }();
    if (!ready) return nullptr;
    return code == RsCode::kData ? &data : &system;
}

TEST(ReedSolomon, GenerateRefusesWhatCannotBeBuilt) {
    DwgRsCodec c;
    const uint8_t data[8] = {1, 0, 1, 1, 1, 0, 0, 0};
    EXPECT_EQ(rs_generate(&c, data, 9), -1);
    EXPECT_EQ(rs_generate(&c, data, 0), -1);
    const uint8_t notPrimitive[8] = {1, 1, 0, 1, 1, 0, 0, 0};  // 0x11B: x has order 51
    EXPECT_EQ(rs_generate(&c, notPrimitive, 2), -1);
    ASSERT_EQ(rs_generate(&c, data, 2), 0);
    EXPECT_EQ(c.k, 251);
    // The generator vanishes at alpha^1 .. alpha^4.
    for (int i = 1; i <= 4; ++i) {
        uint8_t v = 0;
        for (int j = 4; j >= 0; --j) v = uint8_t(dwgGfMul(&c, v, c.exp[i]) ^ c.gen[j]);
        EXPECT_EQ(v, 0) << i;
    }
}

TEST(ReedSolomon, CorrectsUpToTErrors) {
    struct Case {
        const char* codec;
        RsCode code;
        const DwgRsCodec* c;
    } codecs[] = {{"data", RsCode::kData, readerCodec(RsCode::kData)},
                  {"system", RsCode::kSystem, readerCodec(RsCode::kSystem)}};
    for (const Case& k : codecs) {
        SCOPED_TRACE(k.codec);
        ASSERT_NE(k.c, nullptr);
        std::vector<uint8_t> data(size_t(k.c->k));
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31 + 7);
        uint8_t clean[255];
        EXPECT_EQ(dwgtest::RsDataBytes(k.code), k.c->k);
        dwgtest::RsEncode(k.code, data.data(), clean);
        uint8_t cw[255];
        memcpy(cw, clean, 255);
        EXPECT_EQ(dwgRsDecode(k.c, cw), 0);
        // t errors, in data and parity, are corrected.
        for (int e = 1; e <= k.c->t; ++e) {
            memcpy(cw, clean, 255);
            for (int i = 0; i < e; ++i) cw[(i * 37 + 3) % 255] ^= uint8_t(0x5A + i);
            EXPECT_EQ(dwgRsDecode(k.c, cw), e);
            EXPECT_EQ(memcmp(cw, clean, 255), 0) << e;
        }
        // t + 1 errors the decoder cannot place stay as they were. (With t = 2
        // a third error often lands within reach of another codeword, which
        // the page CRC then catches; the system code's t = 8 places none.)
        if (k.c->t < 8) continue;
        memcpy(cw, clean, 255);
        for (int i = 0; i <= k.c->t; ++i) cw[(i * 37 + 3) % 255] ^= uint8_t(0x5A + i);
        uint8_t damaged[255];
        memcpy(damaged, cw, 255);
        EXPECT_EQ(dwgRsDecode(k.c, cw), -1);
        EXPECT_EQ(memcmp(cw, damaged, 255), 0);
    }
}

TEST(ReedSolomon, InterleavedCodewords) {
    const DwgRsCodec* c = readerCodec(RsCode::kData);
    ASSERT_NE(c, nullptr);
    std::vector<uint8_t> data(600);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i ^ (i >> 3));
    size_t n = 0;
    std::vector<uint8_t> stored = dwgtest::RsEncodeInterleaved(RsCode::kData, data, &n);
    ASSERT_EQ(n, 3u);
    stored[10] ^= 0xFF;  // one byte of one codeword
    stored[500] ^= 0x01;
    std::vector<uint8_t> out(data.size());
    dwgRsDecodeInterleaved(c, stored.data(), n, out.data(), out.size());
    EXPECT_EQ(out, data);
}

}  // namespace
