// SHA-256, SHA-384 and SHA-512 (FIPS 180-4) for the AES-256 key derivations
// of revisions 5 and 6. Contexts live in the caller's storage; nothing is
// allocated. The round constants are constant data, shared by every thread.
#pragma once

#include <cstdint>

struct Sha256Context {
  uint32_t state[8];
  uint64_t count;  // message bytes
  uint8_t buffer[64];
};

struct Sha512Context {
  uint64_t state[8];
  uint64_t count[2];  // message bytes: low, high
  uint8_t buffer[128];
};

void Sha256_Init(Sha256Context* context);
void Sha256_Update(Sha256Context* context, const uint8_t* data, uint64_t length);
// Writes the 32-byte digest and resets the context for another message.
void Sha256_Final(Sha256Context* context, uint8_t digest[32]);

void Sha512_Init(Sha512Context* context);
void Sha512_Update(Sha512Context* context, const uint8_t* data, uint64_t length);
// Writes the 64-byte digest and clears the context.
void Sha512_Final(Sha512Context* context, uint8_t digest[64]);

void Sha384_Init(Sha512Context* context);
void Sha384_Update(Sha512Context* context, const uint8_t* data, uint64_t length);
// Writes the 48-byte digest and clears the context.
void Sha384_Final(Sha512Context* context, uint8_t digest[48]);

// The SHA-512 compression of one 128-byte block into the chaining words.
void transform512(uint64_t state[8], const uint8_t block[128]);
