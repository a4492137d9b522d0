// Reed-Solomon codes over GF(2^8) as the R2007 container uses them: a
// codeword is 255 bytes, byte j the coefficient of x^j, vanishing at
// alpha^1 .. alpha^2t (alpha = x); its first k = 255 - 2t bytes are the data.
#pragma once
#include <cstddef>
#include <cstdint>

namespace draftmoor {

constexpr int kRsCodewordBytes = 255;
constexpr int kRsMaxT = 8;

struct DwgRsCodec {
    int k;
    int nroots;  // 2t
    int t;
    uint8_t gen[2 * kRsMaxT + 1];  // generator polynomial, coefficient form, x^0 first
    uint8_t exp[512];              // antilogarithms, doubled so sums of logs need no reduction
    uint8_t log[256];              // log[0] unused
};

// Builds the field from the coefficients of x^0 .. x^7 of its polynomial
// (x^8 implied) and the generator for t; 0, or -1 for t outside 1..8 or a
// polynomial whose x does not generate the field.
int rs_generate(DwgRsCodec* codec, const uint8_t poly[8], int t);

// Corrects one codeword in place. Returns the number of bytes corrected, or
// -1 when the errors cannot be placed (the codeword is left as it was).
int dwgRsDecode(const DwgRsCodec* codec, uint8_t codeword[kRsCodewordBytes]);

// Field arithmetic.
uint8_t dwgGfMul(const DwgRsCodec* c, uint8_t a, uint8_t b);
uint8_t dwgGfDiv(const DwgRsCodec* c, uint8_t a, uint8_t b);  // b non-zero

// De-interleaves n codewords stored with byte j of codeword i at j * n + i,
// corrects each and appends the first k bytes of each to out, stopping at
// outLen bytes (the rest of out is zero). in holds at least 255 * n bytes.
void dwgRsDecodeInterleaved(const DwgRsCodec* codec, const uint8_t* in, size_t n, uint8_t* out, size_t outLen);

}  // namespace draftmoor
