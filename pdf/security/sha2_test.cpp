/*
 * Checks the three SHA-2 digests against published examples and against themselves. The tests go
 * through one helper that hashes a message in chunks of a chosen size, so the same digest can be
 * demanded for different splits. The exception is the last test, which drives a SHA-256 context
 * directly to reuse it for a second message.
 */
#include "pdf/security/sha2.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/security/test_hex.h"

namespace {

const std::string kAbc = "abc";
const std::string kTwoBlock256 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string kTwoBlock512 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

enum class Alg { k256, k384, k512 };

// chunk must not be 0, or the loops would never advance. A chunk longer than the message passes it
// in one call, and an empty message goes from Init straight to Final.
std::string Digest(Alg alg, const std::string& message, size_t chunk) {
  const auto* p = reinterpret_cast<const uint8_t*>(message.data());
  uint8_t out[64];
  size_t outLen = 0;
  if (alg == Alg::k256) {
    Sha256Context ctx;
    Sha256_Init(&ctx);
    for (size_t pos = 0; pos < message.size(); pos += chunk) Sha256_Update(&ctx, p + pos, std::min(chunk, message.size() - pos));
    Sha256_Final(&ctx, out);
    outLen = 32;
  } else {
    Sha512Context ctx;
    (alg == Alg::k384 ? Sha384_Init : Sha512_Init)(&ctx);
    for (size_t pos = 0; pos < message.size(); pos += chunk) {
      (alg == Alg::k384 ? Sha384_Update : Sha512_Update)(&ctx, p + pos, std::min(chunk, message.size() - pos));
    }
    if (alg == Alg::k384) {
      Sha384_Final(&ctx, out);
      outLen = 48;
    } else {
      Sha512_Final(&ctx, out);
      outLen = 64;
    }
  }
  return sectest::ToHex(out, outLen);
}

struct ShaVector {
  Alg alg;
  std::string message;
  const char* digest;
};

// FIPS 180-4 examples (one block, two blocks, one million 'a').
const ShaVector kVectors[] = {
    {Alg::k256, kAbc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {Alg::k256, kTwoBlock256, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {Alg::k256, std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {Alg::k384, kAbc,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {Alg::k384, kTwoBlock512,
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
    {Alg::k512, kAbc,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {Alg::k512, kTwoBlock512,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
    {Alg::k512, std::string(1000000, 'a'),
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
};

TEST(Sha2, Fips180Examples) {
  for (const auto& v : kVectors) {
    const std::string head = v.message.substr(0, 12);
    EXPECT_EQ(Digest(v.alg, v.message, v.message.size() + 1), v.digest) << head;
    // 7 divides neither 64 nor 128, so blocks fill up in the middle of a chunk and the remainder
    // must carry over.
    EXPECT_EQ(Digest(v.alg, v.message, 7), v.digest) << head;
    // Chunks of 128 reach the path of Sha512_Update that compresses the caller's bytes without
    // buffering them.
    EXPECT_EQ(Digest(v.alg, v.message, 128), v.digest) << head;
  }
}

TEST(Sha2, PaddingBoundaries) {
  // Lengths around the point where the length field no longer fits in the
  // last block; the digest must not depend on how the input is split.
  for (size_t len : {55u, 56u, 63u, 64u, 111u, 112u, 127u, 128u, 129u}) {
    const std::string m(len, 'x');
    for (Alg alg : {Alg::k256, Alg::k384, Alg::k512}) {
      // Single bytes always pass through the buffer, while the other digest comes from one call.
      // For SHA-256 the padding needs an extra block from 56 bytes on, for the other two from 112.
      EXPECT_EQ(Digest(alg, m, 1), Digest(alg, m, len + 1)) << len;
    }
  }
}

TEST(Sha2, Sha256FinalResetsForNextMessage) {
  Sha256Context ctx;
  Sha256_Init(&ctx);
  uint8_t out[32];
  Sha256_Update(&ctx, reinterpret_cast<const uint8_t*>("zzz"), 3);
  Sha256_Final(&ctx, out);
  // There is deliberately no Sha256_Init before this message: Sha256_Final must have restored the
  // starting state, with nothing of "zzz" left.
  Sha256_Update(&ctx, reinterpret_cast<const uint8_t*>("abc"), 3);
  Sha256_Final(&ctx, out);
  // Relies on the first entry of kVectors being the SHA-256 digest of "abc".
  EXPECT_EQ(sectest::ToHex(out, 32), kVectors[0].digest);
}

}  // namespace
