/*
 * Checks the RC4 routines against published keystreams and against their own promises. The vectors
 * compare 16-byte windows at several depths of the keystream for a 5-byte and a 16-byte key. The
 * other tests cover state carried between calls and work in place, where encrypting twice must
 * restore the text.
 */
#include "pdf/security/rc4.h"

#include <gtest/gtest.h>

#include <vector>

#include "pdf/security/test_hex.h"

using sectest::FromHex;
using sectest::ToHex;

namespace {

struct Rc4Vector {
  const char* key;
  uint32_t offset;
  const char* keystream;  // 16 bytes at offset
};

// RFC 6229 test vectors.
const Rc4Vector kVectors[] = {
    {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
    {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
    {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
    {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
    {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
    {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
    {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
};

TEST(Rc4, Rfc6229Keystreams) {
  for (const auto& v : kVectors) {
    const auto key = FromHex(v.key);
    RC4State st;
    CPDFprepare_key(key.data(), static_cast<int32_t>(key.size()), &st);
    // XOR with zeros yields the keystream itself. The cipher cannot skip ahead, so offset 240
    // means producing 256 bytes and comparing the last 16.
    std::vector<uint8_t> zeros(v.offset + 16, 0), out(v.offset + 16);
    CPDFarc4(out.data(), static_cast<uint32_t>(out.size()), &st, zeros.data());
    EXPECT_EQ(ToHex(out.data() + v.offset, 16), v.keystream) << v.key << " @" << v.offset;
  }
}

TEST(Rc4, SplitCallsContinueOneKeystream) {
  const auto key = FromHex("0102030405060708090a0b0c0d0e0f10");
  std::vector<uint8_t> src(32);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7);
  RC4State a, b;
  CPDFprepare_key(key.data(), 16, &a);
  CPDFprepare_key(key.data(), 16, &b);
  std::vector<uint8_t> whole(32), split(32);
  CPDFarc4(whole.data(), 32, &a, src.data());
  CPDFarc4(split.data(), 10, &b, src.data());
  // This call must resume at keystream byte 10, which works because the first call stored its
  // indices and swapped table in b.
  CPDFarc4(split.data() + 10, 22, &b, src.data() + 10);
  EXPECT_EQ(whole, split);
}

TEST(Rc4, InPlaceRoundTrip) {
  const auto key = FromHex("0102030405");
  auto data = sectest::Bytes("attack at dawn, twice");
  const auto original = data;
  RC4State st;
  CPDFprepare_key(key.data(), 5, &st);
  CPDFarc4(data.data(), static_cast<uint32_t>(data.size()), &st, data.data());
  EXPECT_NE(data, original);
  // The first pass advanced the state, so the key schedule runs again to restart the keystream.
  CPDFprepare_key(key.data(), 5, &st);
  CPDFarc4(data.data(), static_cast<uint32_t>(data.size()), &st, data.data());
  EXPECT_EQ(data, original);
}

}  // namespace
