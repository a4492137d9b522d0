// Second AES (FIPS-197) with ECB and CBC modes in both directions, used for
// the revision-6 key decryption and hardened hash. Its tables are built once
// per process, under a one-time initialisation, at the first key set-up.
#pragma once

#include <cstdint>

struct AESSecondContext {
  int32_t nr;        // 10, 12 or 14 rounds
  uint32_t rk[60];   // round keys of the longest key
};

// Builds the shared tables; safe to call from any thread, any number of times.
void CPDFAesGenTables();
// True once the shared tables are in place.
bool PDFAesTablesReady();

// Key set-up for 128, 192 or 256 bits: 0, or 1 for another length.
int32_t CPDFAesSetkeyEnc(AESSecondContext* context, const uint8_t* key, uint32_t keyBits);
int32_t CPDFAesSetkeyDec(AESSecondContext* context, const uint8_t* key, uint32_t keyBits);

// One block; mode 1 encrypts, 0 decrypts. input and output may be the same.
void CPDFAesCryptEcb(const AESSecondContext* context, int32_t mode, const uint8_t input[16], uint8_t output[16]);

// CBC without padding over length bytes; mode 0 decrypts, any other value
// encrypts. iv is updated to the last cipher block. 0, or 1 when length is
// not a positive multiple of 16 (nothing is done).
int32_t CPDFAesCryptCbc(const AESSecondContext* context, int32_t mode, uint32_t length, uint8_t iv[16],
                        const uint8_t* input, uint8_t* output);
