/*
 * Key setup shuffles a table of the 256 byte values, and the cipher loop keeps swapping its
 * entries to draw one keystream byte per data byte, storing both indices for the next call.
 */
#include "pdf/security/rc4.h"

void CPDFprepare_key(const uint8_t* key, int32_t keyLength, RC4State* state) {
  for (int i = 0; i < 256; ++i) state->abState[i] = static_cast<uint8_t>(i);
  state->x = 0;
  state->y = 0;
  if (key == nullptr || keyLength < 1 || keyLength > 256) return;
  uint8_t j = 0;
  int k = 0;
  for (int i = 0; i < 256; ++i) {
    const uint8_t t = state->abState[i];
    j = static_cast<uint8_t>(j + t + key[k]);
    state->abState[i] = state->abState[j];
    state->abState[j] = t;
    if (++k == keyLength) k = 0;
  }
}

void CPDFarc4(uint8_t* destination, uint32_t length, RC4State* state, const uint8_t* source) {
  uint8_t x = state->x;
  uint8_t y = state->y;
  uint8_t* s = state->abState;
  for (uint32_t i = 0; i < length; ++i) {
    x = static_cast<uint8_t>(x + 1);
    const uint8_t sx = s[x];
    y = static_cast<uint8_t>(y + sx);
    const uint8_t sy = s[y];
    s[x] = sy;
    s[y] = sx;
    // The table index wraps modulo 256: sx 200 and sy 100 select s[44].
    destination[i] = static_cast<uint8_t>(source[i] ^ s[static_cast<uint8_t>(sx + sy)]);
  }
  state->x = x;
  state->y = y;
}
