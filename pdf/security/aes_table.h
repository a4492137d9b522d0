// Table-driven AES (FIPS-197) with constant round tables, and the CBC
// decryption with padding removal that decrypts AES strings and streams.
#pragma once

#include <cstdint>

struct AESTableContext {
  uint32_t ks[64];  // round keys, 4 words per round
  uint32_t rounds;  // 10, 12 or 14
  uint32_t flags;   // 16 + 1 for an encryption schedule, 16 + 2 for decryption
};

// Key set-up for 16-, 24- or 32-byte keys. 1 on success, 0 for another length
// (the context is then marked as holding no schedule).
int32_t aes_enc_key(const uint8_t* key, uint32_t keyLength, AESTableContext* context);
int32_t aes_dec_key(const uint8_t* key, uint32_t keyLength, AESTableContext* context);

// One 16-byte block; input and output may be the same. 1, or 0 when the
// context does not hold a schedule of that direction.
int32_t aes_enc_blk(const uint8_t input[16], uint8_t output[16], const AESTableContext* context);
int32_t aes_dec_blk(const uint8_t input[16], uint8_t output[16], const AESTableContext* context);

// AES-CBC decryption of input (a whole number of 16-byte blocks) into *output,
// then removal of the padding given by the last plaintext byte c (1 to 16;
// the other padding bytes are not checked; removed bytes are set to 0).
// *outputLength holds the capacity of *output on entry and the plaintext
// length on return. *output may be input itself or start up to 16 bytes
// before it.
// Result: 1; -4 with nothing changed when an argument is refused (missing
// pointers, key length not 16/24/32, IV shorter than 16, input length 0 or
// not a multiple of 16, capacity below the input length); -4 with
// *outputLength set to 0 when the last byte is not a valid padding length.
int32_t CPDFAESCBCDecrypt(const uint8_t* iv, uint32_t ivLength, const uint8_t* key, uint32_t keyLength,
                          const uint8_t* input, uint32_t inputLength, uint8_t** output,
                          uint32_t* outputLength);
