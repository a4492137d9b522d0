// Reed-Solomon decoding: syndromes, Berlekamp-Massey for the error locator,
// Chien search for its roots and Forney's formula for the error values.
#include "dwg/codec/reed_solomon.h"

#include <cstring>

namespace draftmoor {

// Corrects byte errors in Reed-Solomon codewords, using arithmetic over a 256-element field done
// through log and power tables. The codec has to be filled by a successful generate call first;
// decoding then only reads it. A codeword passes through syndromes, error locator, root search and
// error values, and is changed only once all of these have succeeded. The interleaved entry point
// gathers each codeword from its scattered bytes, decodes it and appends its data bytes to the
// output.
uint8_t dwgGfMul(const DwgRsCodec* c, uint8_t a, uint8_t b) {
    if (a == 0 || b == 0) return 0;
    return c->exp[c->log[a] + c->log[b]];
}

// b must not be 0: its log entry is no real logarithm. The added 255 keeps the exponent from going
// negative.
uint8_t dwgGfDiv(const DwgRsCodec* c, uint8_t a, uint8_t b) {
    if (a == 0) return 0;
    return c->exp[(c->log[a] + 255 - c->log[b]) % 255];
}

int rs_generate(DwgRsCodec* c, const uint8_t poly[8], int t) {
    if (t < 1 || t > kRsMaxT) return -1;
    memset(c, 0, sizeof *c);
    unsigned field = 0x100;
    // poly[i] is the coefficient of x^i; the x^8 term is implied.
    for (int i = 0; i < 8; ++i)
        if (poly[i]) field |= 1u << i;
    unsigned x = 1;
    for (int i = 0; i < 255; ++i) {
        // The powers of x must run through all 255 nonzero values before returning to 1, or the
        // log table would have gaps.
        if (i > 0 && x == 1) return -1;  // x is not primitive
        c->exp[i] = uint8_t(x);
        c->log[x] = uint8_t(i);
        x <<= 1;
        if (x & 0x100) x ^= field;
    }
    if (x != 1) return -1;
    // A sum of two logs reaches 508, so the repeated cycle lets dwgGfMul skip the modulo.
    for (int i = 255; i < 512; ++i) c->exp[i] = c->exp[i - 255];
    c->t = t;
    c->nroots = 2 * t;
    c->k = kRsCodewordBytes - 2 * t;
    // Product of (x + alpha^i), i = 1 .. 2t.
    c->gen[0] = 1;
    for (int i = 1; i <= c->nroots; ++i) {
        const uint8_t root = c->exp[i];
        // Going down from j = i leaves gen[j - 1] at its old value until it has been used.
        for (int j = i; j > 0; --j) c->gen[j] = uint8_t(c->gen[j - 1] ^ dwgGfMul(c, c->gen[j], root));
        c->gen[0] = dwgGfMul(c, c->gen[0], root);
    }
    return 0;
}

namespace {

// Value of a polynomial (coefficients x^0 first) at x.
uint8_t evaluate(const DwgRsCodec* c, const uint8_t* p, int degree, uint8_t x) {
    uint8_t v = 0;
    for (int i = degree; i >= 0; --i) v = uint8_t(dwgGfMul(c, v, x) ^ p[i]);
    return v;
}

}  // namespace

// Returns the number of bytes corrected, 0 for an intact codeword, or -1 with cw unchanged when no
// correction is found.
int dwgRsDecode(const DwgRsCodec* c, uint8_t cw[kRsCodewordBytes]) {
    const int n2 = c->nroots;
    uint8_t syn[2 * kRsMaxT];
    bool clean = true;
    for (int j = 0; j < n2; ++j) {
        // cw[i] is the coefficient of x^i, and a valid codeword is zero at alpha^1 to alpha^2t,
        // the roots of gen.
        syn[j] = evaluate(c, cw, kRsCodewordBytes - 1, c->exp[j + 1]);
        if (syn[j]) clean = false;
    }
    if (clean) return 0;
    // Berlekamp-Massey.
    uint8_t lambda[2 * kRsMaxT + 1] = {1}, prev[2 * kRsMaxT + 1] = {1}, tmp[2 * kRsMaxT + 1];
    int degree = 0, shift = 1;
    uint8_t lastD = 1;
    for (int n = 0; n < n2; ++n) {
        uint8_t d = syn[n];
        for (int i = 1; i <= degree; ++i) d ^= dwgGfMul(c, lambda[i], syn[n - i]);
        if (d == 0) {
            ++shift;
            continue;
        }
        const uint8_t f = dwgGfDiv(c, d, lastD);
        // The update below overwrites lambda, but prev may need the polynomial as it was before.
        memcpy(tmp, lambda, sizeof tmp);
        for (int i = 0; i + shift <= n2; ++i) lambda[i + shift] ^= dwgGfMul(c, f, prev[i]);
        if (2 * degree <= n) {
            degree = n + 1 - degree;
            memcpy(prev, tmp, sizeof prev);
            lastD = d;
            shift = 1;
        } else {
            ++shift;
        }
    }
    // More errors than t can't be located; this also bounds the writes to positions.
    if (degree > c->t) return -1;
    // Chien search: a root alpha^r marks position 255 - r.
    int positions[kRsMaxT];
    int found = 0;
    for (int r = 0; r < 255; ++r) {
        if (evaluate(c, lambda, degree, c->exp[r]) != 0) continue;
        if (found == degree) return -1;
        positions[found++] = (255 - r) % 255;
    }
    if (found != degree) return -1;
    // Forney: omega = S(x) lambda(x) mod x^2t; e = omega(X^-1) / lambda'(X^-1).
    uint8_t omega[2 * kRsMaxT] = {};
    for (int i = 0; i < n2; ++i)
        for (int j = 0; j <= degree && i + j < n2; ++j) omega[i + j] ^= dwgGfMul(c, syn[i], lambda[j]);
    uint8_t values[kRsMaxT];
    for (int e = 0; e < found; ++e) {
        const uint8_t xinv = c->exp[(255 - positions[e]) % 255];
        const uint8_t num = evaluate(c, omega, n2 - 1, xinv);
        uint8_t den = 0;
        // In a field of characteristic 2 the derivative keeps only the odd terms, each lowered by
        // one power. No extra factor is needed in the quotient because the roots start at alpha^1.
        for (int i = 1; i <= degree; i += 2) den ^= dwgGfMul(c, lambda[i], c->exp[(c->log[xinv] * (i - 1)) % 255]);
        if (den == 0) return -1;
        values[e] = dwgGfDiv(c, num, den);
    }
    for (int e = 0; e < found; ++e) cw[positions[e]] ^= values[e];
    return found;
}

void dwgRsDecodeInterleaved(const DwgRsCodec* c, const uint8_t* in, size_t n, uint8_t* out, size_t outLen) {
    memset(out, 0, outLen);
    size_t written = 0;
    uint8_t cw[kRsCodewordBytes];
    for (size_t i = 0; i < n && written < outLen; ++i) {
        // Byte j of all n codewords is stored together: with n = 2, codeword 1 is in[1], in[3],
        // in[5] and so on. in must hold n * kRsCodewordBytes bytes.
        for (size_t j = 0; j < size_t(kRsCodewordBytes); ++j) cw[j] = in[j * n + i];
        dwgRsDecode(c, cw);
        size_t take = size_t(c->k);
        // The last codeword may be needed only in part; if the codewords run out first, the rest
        // of out stays zero.
        if (take > outLen - written) take = outLen - written;
        memcpy(out + written, cw, take);
        written += take;
    }
}

}  // namespace draftmoor
