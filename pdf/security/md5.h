// MD5 message digest (RFC 1321), used for the key derivation of revisions 2
// to 4 and for the per-object keys of the RC4 and AES-128 methods.
#pragma once

#include <cstdint>

struct MD5Context {
  uint32_t state[4];
  uint32_t count[2];  // message length in bits: low word, high word
  uint8_t buffer[64];
};

void CPDFMD5Init(MD5Context* context);
void CPDFMD5Update(MD5Context* context, const uint8_t* data, uint32_t length);
// Writes the 16-byte digest and clears the context to zero.
void CPDFMD5Final(uint8_t digest[16], MD5Context* context);
