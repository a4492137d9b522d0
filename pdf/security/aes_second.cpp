/*
 * Computes AES over four little-endian 32-bit words, using lookup tables that merge the byte
 * substitution and the column mixing of a round. The tables are shared by the whole process and
 * filled once; key set-up makes sure they exist, so a context has to go through it before any
 * block is processed. Decryption keeps the round structure of encryption, which works because its
 * key set-up reverses and transforms the round keys. The CBC loop hands each block to the
 * single-block routine and carries the chaining value in the caller's iv.
 */
#include "pdf/security/aes_second.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "pdf/security/secure_zero.h"

namespace {

// In ft and rt the first index is the byte position within the state word; each table is the one
// before it rotated left by a byte.
struct SecondTables {
  uint8_t fsb[256];
  uint8_t rsb[256];
  uint32_t ft[4][256];
  uint32_t rt[4][256];
  uint32_t rcon[10];
};

SecondTables g_tables;
std::once_flag g_tablesOnce;
// Set after the last table write, so a thread that reads true can use the tables without going
// through the once flag.
std::atomic<bool> g_tablesReady{false};

inline uint32_t Rotl8(uint32_t x) { return (x << 8) | (x >> 24); }
// Doubles a field element: 0x57 gives 0xAE, while 0x80 overflows the byte and folds back to 0x1B.
inline uint8_t XTime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

void BuildTables() {
  int pow[256], log[256];
  int x = 1;
  // Goes one step past the cycle of 255 powers, so pow[255] is 1 and log[1] ends as 255. log[0] is
  // never set, so zero must be kept out of every lookup below.
  for (int i = 0; i < 256; ++i) {
    pow[i] = x;
    log[x] = i;
    x = (x ^ XTime(static_cast<uint8_t>(x))) & 0xFF;
  }
  x = 1;
  for (int i = 0; i < 10; ++i) {
    g_tables.rcon[i] = static_cast<uint32_t>(x);
    x = XTime(static_cast<uint8_t>(x));
  }
  // Zero has no inverse, so its pair of entries is written by hand and the loop starts at 1.
  g_tables.fsb[0x00] = 0x63;
  g_tables.rsb[0x63] = 0x00;
  for (int i = 1; i < 256; ++i) {
    // Takes the inverse, then XORs in its four left rotations and 0x63. For i = 1 the inverse is
    // 1, the rotations bring it to 0x1F, and the entry becomes 0x7C.
    x = pow[255 - log[i]];
    int y = x;
    y = ((y << 1) | (y >> 7)) & 0xFF;
    x ^= y;
    y = ((y << 1) | (y >> 7)) & 0xFF;
    x ^= y;
    y = ((y << 1) | (y >> 7)) & 0xFF;
    x ^= y;
    y = ((y << 1) | (y >> 7)) & 0xFF;
    x ^= y ^ 0x63;
    g_tables.fsb[i] = static_cast<uint8_t>(x);
    g_tables.rsb[x] = static_cast<uint8_t>(i);
  }
  auto mul = [&](int a, int b) { return (a && b) ? pow[(log[a] + log[b]) % 255] : 0; };
  for (int i = 0; i < 256; ++i) {
    const int s = g_tables.fsb[i];
    // Column factors 2, 1, 1 and 3 from the low byte up. Entry 0 has s = 0x63 and becomes
    // 0xA56363C6.
    const uint32_t f = static_cast<uint32_t>(XTime(static_cast<uint8_t>(s))) ^ (static_cast<uint32_t>(s) << 8) ^
                       (static_cast<uint32_t>(s) << 16) ^
                       (static_cast<uint32_t>(XTime(static_cast<uint8_t>(s)) ^ s) << 24);
    g_tables.ft[0][i] = f;
    g_tables.ft[1][i] = Rotl8(f);
    g_tables.ft[2][i] = Rotl8(g_tables.ft[1][i]);
    g_tables.ft[3][i] = Rotl8(g_tables.ft[2][i]);
    const int r = g_tables.rsb[i];
    // The inverse factors 14, 9, 13 and 11, again from the low byte up, applied to the
    // inverse-substituted byte.
    const uint32_t v = static_cast<uint32_t>(mul(0x0E, r)) ^ (static_cast<uint32_t>(mul(0x09, r)) << 8) ^
                       (static_cast<uint32_t>(mul(0x0D, r)) << 16) ^ (static_cast<uint32_t>(mul(0x0B, r)) << 24);
    g_tables.rt[0][i] = v;
    g_tables.rt[1][i] = Rotl8(v);
    g_tables.rt[2][i] = Rotl8(g_tables.rt[1][i]);
    g_tables.rt[3][i] = Rotl8(g_tables.rt[2][i]);
  }
  // Must stay last: the release store publishes the finished tables to threads that load the flag
  // with acquire.
  g_tablesReady.store(true, std::memory_order_release);
}

inline uint32_t LoadLe(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline void StoreLe(uint8_t* p, uint32_t w) {
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
  p[2] = static_cast<uint8_t>(w >> 16);
  p[3] = static_cast<uint8_t>(w >> 24);
}

inline uint32_t B(uint32_t w, int n) { return (w >> (8 * n)) & 0xFF; }

inline uint32_t SubWordLe(uint32_t w) {
  const uint8_t* s = g_tables.fsb;
  return static_cast<uint32_t>(s[B(w, 0)]) | (static_cast<uint32_t>(s[B(w, 1)]) << 8) |
         (static_cast<uint32_t>(s[B(w, 2)]) << 16) | (static_cast<uint32_t>(s[B(w, 3)]) << 24);
}

}  // namespace

// Callers that arrive during the build wait in call_once until it has finished.
void CPDFAesGenTables() { std::call_once(g_tablesOnce, BuildTables); }

bool PDFAesTablesReady() { return g_tablesReady.load(std::memory_order_acquire); }

// Expands the key into 44, 52 or 60 words. Another length returns before the context or the key is
// touched.
int32_t CPDFAesSetkeyEnc(AESSecondContext* context, const uint8_t* key, uint32_t keyBits) {
  int32_t nr;
  switch (keyBits) {
    case 128: nr = 10; break;
    case 192: nr = 12; break;
    case 256: nr = 14; break;
    default: return 1;
  }
  if (!PDFAesTablesReady()) CPDFAesGenTables();
  const uint32_t nk = keyBits / 32;
  const uint32_t total = 4 * static_cast<uint32_t>(nr + 1);
  context->nr = nr;
  uint32_t* rk = context->rk;
  for (uint32_t i = 0; i < nk; ++i) rk[i] = LoadLe(key + 4 * i);
  for (uint32_t i = nk; i < total; ++i) {
    uint32_t t = rk[i - 1];
    if (i % nk == 0) {
      // The right shift moves the first key byte to the end, because that byte is the lowest of
      // the word. The highest rcon index, 9, is reached with a 128-bit key at i = 40.
      t = SubWordLe((t >> 8) | (t << 24)) ^ g_tables.rcon[i / nk - 1];
    } else if (nk > 6 && i % nk == 4) {
      // Reached with 256-bit keys alone, halfway through each group of eight words.
      t = SubWordLe(t);
    }
    rk[i] = rk[i - nk] ^ t;
  }
  return 0;
}

// Builds the encryption schedule in a local context, then writes it out backwards, four words at a
// time, for the equivalent inverse cipher.
int32_t CPDFAesSetkeyDec(AESSecondContext* context, const uint8_t* key, uint32_t keyBits) {
  AESSecondContext enc;
  const int32_t rc = CPDFAesSetkeyEnc(&enc, key, keyBits);
  if (rc != 0) return rc;
  const int32_t nr = enc.nr;
  context->nr = nr;
  uint32_t* rk = context->rk;
  const uint32_t* sk = enc.rk + 4 * nr;
  for (int k = 0; k < 4; ++k) *rk++ = sk[k];
  for (int i = nr - 1; i > 0; --i) {
    sk -= 4;
    for (int k = 0; k < 4; ++k) {
      // rt already contains the inverse substitution, so looking up fsb first cancels it and
      // leaves just the inverse column mixing. The first and last round keys are copied without
      // it.
      const uint32_t w = sk[k];
      *rk++ = g_tables.rt[0][g_tables.fsb[B(w, 0)]] ^ g_tables.rt[1][g_tables.fsb[B(w, 1)]] ^
              g_tables.rt[2][g_tables.fsb[B(w, 2)]] ^ g_tables.rt[3][g_tables.fsb[B(w, 3)]];
    }
  }
  sk -= 4;
  for (int k = 0; k < 4; ++k) *rk++ = sk[k];
  // The local schedule begins with the key itself, so it is wiped before the stack is released.
  PDFSecureZero(&enc, sizeof enc);
  return 0;
}

// The context must come from the set-up for the same direction. The whole input is loaded before
// anything is stored, which is what allows working in place.
void CPDFAesCryptEcb(const AESSecondContext* context, int32_t mode, const uint8_t input[16], uint8_t output[16]) {
  const SecondTables& t = g_tables;
  const uint32_t* rk = context->rk;
  uint32_t x0 = LoadLe(input) ^ rk[0], x1 = LoadLe(input + 4) ^ rk[1];
  uint32_t x2 = LoadLe(input + 8) ^ rk[2], x3 = LoadLe(input + 12) ^ rk[3];
  if (mode == 1) {
    for (int r = 1; r < context->nr; ++r) {
      rk += 4;
      // Row n of a column is taken from the column n places further on, which performs the row
      // shift during the lookup.
      const uint32_t y0 = t.ft[0][B(x0, 0)] ^ t.ft[1][B(x1, 1)] ^ t.ft[2][B(x2, 2)] ^ t.ft[3][B(x3, 3)] ^ rk[0];
      const uint32_t y1 = t.ft[0][B(x1, 0)] ^ t.ft[1][B(x2, 1)] ^ t.ft[2][B(x3, 2)] ^ t.ft[3][B(x0, 3)] ^ rk[1];
      const uint32_t y2 = t.ft[0][B(x2, 0)] ^ t.ft[1][B(x3, 1)] ^ t.ft[2][B(x0, 2)] ^ t.ft[3][B(x1, 3)] ^ rk[2];
      const uint32_t y3 = t.ft[0][B(x3, 0)] ^ t.ft[1][B(x0, 1)] ^ t.ft[2][B(x1, 2)] ^ t.ft[3][B(x2, 3)] ^ rk[3];
      x0 = y0; x1 = y1; x2 = y2; x3 = y3;
    }
    rk += 4;
    // The final round has no column mixing, so it uses the plain box instead of ft.
    auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
      return k ^ static_cast<uint32_t>(t.fsb[B(a, 0)]) ^ (static_cast<uint32_t>(t.fsb[B(b, 1)]) << 8) ^
             (static_cast<uint32_t>(t.fsb[B(c, 2)]) << 16) ^ (static_cast<uint32_t>(t.fsb[B(d, 3)]) << 24);
    };
    const uint32_t y0 = last(x0, x1, x2, x3, rk[0]);
    const uint32_t y1 = last(x1, x2, x3, x0, rk[1]);
    const uint32_t y2 = last(x2, x3, x0, x1, rk[2]);
    const uint32_t y3 = last(x3, x0, x1, x2, rk[3]);
    StoreLe(output, y0); StoreLe(output + 4, y1); StoreLe(output + 8, y2); StoreLe(output + 12, y3);
    return;
  }
  for (int r = 1; r < context->nr; ++r) {
    rk += 4;
    // Here the columns step backwards (0, 3, 2, 1), undoing the row shift of encryption.
    const uint32_t y0 = t.rt[0][B(x0, 0)] ^ t.rt[1][B(x3, 1)] ^ t.rt[2][B(x2, 2)] ^ t.rt[3][B(x1, 3)] ^ rk[0];
    const uint32_t y1 = t.rt[0][B(x1, 0)] ^ t.rt[1][B(x0, 1)] ^ t.rt[2][B(x3, 2)] ^ t.rt[3][B(x2, 3)] ^ rk[1];
    const uint32_t y2 = t.rt[0][B(x2, 0)] ^ t.rt[1][B(x1, 1)] ^ t.rt[2][B(x0, 2)] ^ t.rt[3][B(x3, 3)] ^ rk[2];
    const uint32_t y3 = t.rt[0][B(x3, 0)] ^ t.rt[1][B(x2, 1)] ^ t.rt[2][B(x1, 2)] ^ t.rt[3][B(x0, 3)] ^ rk[3];
    x0 = y0; x1 = y1; x2 = y2; x3 = y3;
  }
  rk += 4;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
    return k ^ static_cast<uint32_t>(t.rsb[B(a, 0)]) ^ (static_cast<uint32_t>(t.rsb[B(b, 1)]) << 8) ^
           (static_cast<uint32_t>(t.rsb[B(c, 2)]) << 16) ^ (static_cast<uint32_t>(t.rsb[B(d, 3)]) << 24);
  };
  const uint32_t y0 = last(x0, x3, x2, x1, rk[0]);
  const uint32_t y1 = last(x1, x0, x3, x2, rk[1]);
  const uint32_t y2 = last(x2, x1, x0, x3, rk[2]);
  const uint32_t y3 = last(x3, x2, x1, x0, rk[3]);
  StoreLe(output, y0); StoreLe(output + 4, y1); StoreLe(output + 8, y2); StoreLe(output + 12, y3);
}

int32_t CPDFAesCryptCbc(const AESSecondContext* context, int32_t mode, uint32_t length, uint8_t iv[16],
                        const uint8_t* input, uint8_t* output) {
  if (length == 0 || length % 16 != 0) return 1;
  uint8_t block[16];
  for (uint32_t pos = 0; pos < length; pos += 16) {
    if (mode == 0) {
      // The cipher block is saved first because output may be the input buffer, and it is needed
      // afterwards as the next iv.
      std::memcpy(block, input + pos, 16);
      CPDFAesCryptEcb(context, 0, block, output + pos);
      for (int i = 0; i < 16; ++i) output[pos + i] ^= iv[i];
      std::memcpy(iv, block, 16);
    } else {
      for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(input[pos + i] ^ iv[i]);
      CPDFAesCryptEcb(context, 1, block, output + pos);
      // Leaving the chaining value in iv lets a later call continue the same message.
      std::memcpy(iv, output + pos, 16);
    }
  }
  return 0;
}
