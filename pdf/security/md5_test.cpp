/*
 * Checks the MD5 functions against published digests and checks that finishing a digest wipes its
 * context. Messages go through a helper that feeds them in pieces of a chosen size and returns the
 * digest as hex text, so one expected value serves for several ways of splitting the input.
 */
#include "pdf/security/md5.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/security/test_hex.h"

namespace {

std::string Md5Hex(const std::string& message, size_t chunk) {
  MD5Context ctx;
  CPDFMD5Init(&ctx);
  const auto* p = reinterpret_cast<const uint8_t*>(message.data());
  // The chunk must not be 0, or pos would never advance. An empty message skips the loop, which
  // tests Final directly after Init.
  for (size_t pos = 0; pos < message.size(); pos += chunk) {
    const size_t n = std::min(chunk, message.size() - pos);
    CPDFMD5Update(&ctx, p + pos, static_cast<uint32_t>(n));
  }
  uint8_t digest[16];
  CPDFMD5Final(digest, &ctx);
  return sectest::ToHex(digest, 16);
}

struct Md5Vector {
  std::string message;
  const char* digest;
};

// RFC 1321 appendix A.5 test suite.
const Md5Vector kVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, Rfc1321Suite) {
  for (const auto& v : kVectors) {
    EXPECT_EQ(Md5Hex(v.message, 1 << 20), v.digest) << '"' << v.message << '"';
    // The same digest whatever the split of the input into updates.
    EXPECT_EQ(Md5Hex(v.message, 1), v.digest);
    // Pieces of 63 bytes fall one short of the 64-byte block, so the 80-byte message arrives as 63
    // and 17 and its second update crosses the block boundary.
    EXPECT_EQ(Md5Hex(v.message, 63), v.digest);
  }
}

TEST(Md5, FinalClearsContext) {
  MD5Context ctx;
  CPDFMD5Init(&ctx);
  CPDFMD5Update(&ctx, reinterpret_cast<const uint8_t*>("secret"), 6);
  uint8_t digest[16];
  CPDFMD5Final(digest, &ctx);
  // The fields take 88 bytes without gaps, so comparing raw bytes covers state, count and buffer
  // alike.
  const auto* raw = reinterpret_cast<const uint8_t*>(&ctx);
  for (size_t i = 0; i < sizeof ctx; ++i) ASSERT_EQ(raw[i], 0) << i;
}

}  // namespace
