// Decrypting a 50 MB buffer with the security handler's ciphers, called
// directly from the reader's core library: RC4 (key schedule and keystream),
// the table-driven AES-CBC decryption that streams and strings go through
// (128- and 256-bit keys), and the second AES in CBC mode (the one the
// revision-6 key checks use). Every run reports bytes per second; a run
// whose plaintext does not come back as encrypted is reported as an error.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pdf/security/aes_second.h"
#include "pdf/security/aes_table.h"
#include "pdf/security/rc4.h"

namespace {

constexpr uint32_t kPlainSize = 50u * 1000u * 1000u;  // a whole number of AES blocks

std::vector<uint8_t> Plaintext() {
  std::vector<uint8_t> plain(kPlainSize);
  uint32_t seed = 2463534242u;
  for (uint8_t& b : plain) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    b = static_cast<uint8_t>(seed);
  }
  return plain;
}

const std::vector<uint8_t>& SharedPlaintext() {
  static const std::vector<uint8_t> plain = Plaintext();
  return plain;
}

const uint8_t kKey[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae,
                          0xf0, 0x85, 0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61,
                          0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};
const uint8_t kIV[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

void BM_RC4Decrypt(benchmark::State& state) {
  const std::vector<uint8_t>& plain = SharedPlaintext();
  // RC4 is its own inverse: encrypt once, then decrypt in every iteration.
  std::vector<uint8_t> cipher(plain.size());
  RC4State rc4;
  CPDFprepare_key(kKey, 16, &rc4);
  CPDFarc4(cipher.data(), kPlainSize, &rc4, plain.data());
  std::vector<uint8_t> out(plain.size());
  for (auto _ : state) {
    CPDFprepare_key(kKey, 16, &rc4);
    CPDFarc4(out.data(), kPlainSize, &rc4, cipher.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (out != plain) state.SkipWithError("RC4 did not give the plaintext back");
  state.SetBytesProcessed(int64_t(state.iterations()) * kPlainSize);
}

// The plaintext with its padding block, CBC-encrypted with the table-driven AES.
std::vector<uint8_t> EncryptTable(const std::vector<uint8_t>& plain, uint32_t keyLength) {
  std::vector<uint8_t> cipher(plain);
  cipher.insert(cipher.end(), 16, 16);  // a whole block of padding
  AESTableContext context;
  aes_enc_key(kKey, keyLength, &context);
  uint8_t chain[16];
  std::memcpy(chain, kIV, 16);
  for (size_t pos = 0; pos < cipher.size(); pos += 16) {
    for (int i = 0; i < 16; ++i) cipher[pos + i] ^= chain[i];
    aes_enc_blk(&cipher[pos], &cipher[pos], &context);
    std::memcpy(chain, &cipher[pos], 16);
  }
  return cipher;
}

void BM_AESTableDecrypt(benchmark::State& state) {
  const uint32_t keyLength = static_cast<uint32_t>(state.range(0));
  const std::vector<uint8_t>& plain = SharedPlaintext();
  const std::vector<uint8_t> cipher = EncryptTable(plain, keyLength);
  std::vector<uint8_t> out(cipher.size());
  uint32_t length = 0;
  for (auto _ : state) {
    uint8_t* target = out.data();
    length = static_cast<uint32_t>(out.size());
    if (CPDFAESCBCDecrypt(kIV, 16, kKey, keyLength, cipher.data(), static_cast<uint32_t>(cipher.size()), &target,
                          &length) != 1) {
      state.SkipWithError("the decryption refused its input");
      return;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (length != kPlainSize || std::memcmp(out.data(), plain.data(), kPlainSize) != 0)
    state.SkipWithError("AES did not give the plaintext back");
  state.SetBytesProcessed(int64_t(state.iterations()) * kPlainSize);
}

void BM_AESSecondDecrypt(benchmark::State& state) {
  const uint32_t keyBits = static_cast<uint32_t>(state.range(0));
  const std::vector<uint8_t>& plain = SharedPlaintext();
  AESSecondContext enc, dec;
  if (CPDFAesSetkeyEnc(&enc, kKey, keyBits) != 0 || CPDFAesSetkeyDec(&dec, kKey, keyBits) != 0) {
    state.SkipWithError("the key was refused");
    return;
  }
  std::vector<uint8_t> cipher(plain.size());
  uint8_t iv[16];
  std::memcpy(iv, kIV, 16);
  CPDFAesCryptCbc(&enc, 1, kPlainSize, iv, plain.data(), cipher.data());
  std::vector<uint8_t> out(plain.size());
  for (auto _ : state) {
    std::memcpy(iv, kIV, 16);
    CPDFAesCryptCbc(&dec, 0, kPlainSize, iv, cipher.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (out != plain) state.SkipWithError("AES did not give the plaintext back");
  state.SetBytesProcessed(int64_t(state.iterations()) * kPlainSize);
}

BENCHMARK(BM_RC4Decrypt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AESTableDecrypt)->ArgName("keyBytes")->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AESSecondDecrypt)->ArgName("keyBits")->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
