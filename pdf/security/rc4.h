// RC4 (ARCFOUR) stream cipher used by the standard security handler for
// strings and streams of the RC4 methods and for the password checks.
#pragma once

#include <cstdint>

struct RC4State {
  uint8_t abState[256];
  uint8_t x;
  uint8_t y;
};

// Runs the RC4 key schedule. keyLength must be 1..256; a length outside that
// range leaves the state as the unkeyed identity permutation.
void CPDFprepare_key(const uint8_t* key, int32_t keyLength, RC4State* state);

// destination[i] = source[i] XOR next keystream byte. destination may equal
// source. Consecutive calls continue the same keystream.
void CPDFarc4(uint8_t* destination, uint32_t length, RC4State* state, const uint8_t* source);
