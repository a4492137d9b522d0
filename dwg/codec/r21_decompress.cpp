// R2007 decompression: shuffled literal runs and back copies whose last byte
// carries the next literal length.
#include "dwg/codec/r21_decompress.h"

#include "common/gf_services.h"

namespace draftmoor {
namespace {

// Expands a compressed page by alternating literal runs, whose bytes are stored out of order, with
// copies of earlier output. One cursor over the input is shared by the helpers, and each of them
// reports a short input instead of reading on. The main loop places a literal, then follows a
// chain of copies until one announces a new literal or the next byte starts a long one. There is
// no end marker, so decoding stops when the input is used up between steps.
constexpr int kOk = 0;
constexpr int kBad = GFERR_INTERNAL;

// A run's bytes in blocks of 32 (source 24-31, 16-23, 8-15, 0-7), then the
// remaining r bytes in the order of row r.
constexpr uint8_t kTailOrder[32][31] = {
    {},
    {0},
    {1, 0},
    {2, 1, 0},
    {0, 1, 2, 3},
    {4, 0, 1, 2, 3},
    {5, 1, 2, 3, 4, 0},
    {6, 5, 1, 2, 3, 4, 0},
    {0, 1, 2, 3, 4, 5, 6, 7},
    {8, 0, 1, 2, 3, 4, 5, 6, 7},
    {9, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {10, 9, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7},
    {12, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7},
    {13, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {14, 13, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {9, 10, 11, 12, 13, 14, 15, 16, 8, 0, 1, 2, 3, 4, 5, 6, 7},
    {17, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {18, 17, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {21, 20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {22, 21, 20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {25, 17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {26, 25, 17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {28, 24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {29, 28, 24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {30, 26, 27, 28, 29, 18, 19, 20, 21, 22, 23, 24, 25, 10, 11, 12, 13, 14, 15, 16, 17, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0},
};

class Input {
public:
    Input(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool done() const { return at_ >= n_; }
    size_t left() const { return n_ - at_; }
    bool byte(uint8_t* b) {
        if (at_ >= n_) return false;
        *b = p_[at_++];
        return true;
    }
    const uint8_t* take(size_t n) {
        // Comparing with the bytes left, rather than adding n to at_, keeps a huge n from wrapping
        // around.
        if (n > n_ - at_) return nullptr;
        const uint8_t* r = p_ + at_;
        at_ += n;
        return r;
    }

private:
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
};

// A literal length that starts from op: op + 8, extended by a byte and words.
bool literalLength(Input& in, uint8_t op, size_t* length) {
    size_t n = size_t(op) + 8;
    // Only op 0x0F gives 0x17 (23) and asks for more bytes. A following 0x05 makes 28; 0xFF and
    // then the word 0x0001 make 23 + 255 + 1 = 279, and a word of 0xFFFF calls for another word.
    if (n == 0x17) {
        uint8_t b;
        if (!in.byte(&b)) return false;
        n += b;
        if (b == 0xFF) {
            for (;;) {
                uint8_t lo, hi;
                if (!in.byte(&lo) || !in.byte(&hi)) return false;
                const size_t w = size_t(lo) | (size_t(hi) << 8);
                n += w;
                if (w != 0xFFFF) break;
            }
        }
    }
    *length = n;
    return true;
}

bool copyLiteral(Input& in, size_t n, uint8_t* out, size_t expected, size_t* pos) {
    // *pos never exceeds expected, so the subtraction can't wrap. The check comes before any byte
    // is written.
    if (n > expected - *pos) return false;
    const uint8_t* src = in.take(n);
    if (src == nullptr) return false;
    for (size_t i = 0; i < n; ++i) out[*pos + i] = src[dwgR21LiteralSource(n, i)];
    *pos += n;
    return true;
}

struct Instruction {
    size_t offset;
    size_t length;
    uint8_t next;  // the byte that carries the next literal length
};

// The high nibble of op selects the form. In each form the low three bits of the last byte read
// are kept out of offset and length, because they hold the next literal length.
bool readInstruction(Input& in, uint8_t op, Instruction* ins) {
    uint8_t b0, b1, b2, b3;
    if (!in.byte(&b0)) return false;
    switch (op >> 4) {
        case 0:
            if (!in.byte(&b1)) return false;
            // b1 is split three ways: bits 3-6 extend the offset, bit 7 adds 16 to the length,
            // bits 0-2 go to the next literal. For op 0x02, b0 0x05, b1 0x8A the offset is 5 + 256
            // + 1 = 262 and the length 2 + 19 + 16 = 37.
            ins->offset = b0 + (size_t(b1 & 0x78) << 5) + 1;
            ins->length = (op & 0x0Fu) + 0x13u + ((b1 >> 3) & 0x10u);
            ins->next = b1;
            return true;
        case 1:
            if (!in.byte(&b1)) return false;
            ins->offset = b0 + (size_t(b1 & 0xF8) << 5) + 1;
            ins->length = (op & 0x0Fu) + 3;
            ins->next = b1;
            return true;
        case 2:
            if (!in.byte(&b1) || !in.byte(&b2)) return false;
            if ((op & 8) == 0) {
                // Unlike the other forms, this one stores the distance itself, with no one added.
                ins->offset = b0 + (size_t(b1) << 8);
                ins->length = (b2 & 0xF8u) + (op & 7u);
                ins->next = b2;
                return true;
            }
            if (!in.byte(&b3)) return false;
            ins->offset = b0 + (size_t(b1) << 8) + 1;
            // The three parts fill separate bits: op gives 0-2, b2 gives 3-10 and b3 gives 11-15.
            // Adding 0x100 makes 256 the shortest copy of this form.
            ins->length = (size_t(b2) << 3) + (op & 7u) + (size_t(b3 & 0xF8) << 8) + 0x100;
            ins->next = b3;
            return true;
        default:
            // Nibbles 3 to 15 are their own length. Op 0x52 with b0 0x1A copies 5 bytes from 2 +
            // 48 + 1 = 51 back, and a literal of 2 follows.
            ins->offset = (op & 0x0Fu) + (size_t(b0 & 0xF8) << 1) + 1;
            ins->length = op >> 4;
            ins->next = b0;
            return true;
    }
}

}  // namespace

// i must be below n, as the row lookup has no check of its own. For n = 35, output byte 0 comes
// from source 24, and byte 32 from 32 + kTailOrder[3][0] = 34.
size_t dwgR21LiteralSource(size_t n, size_t i) {
    const size_t blocks = n / 32;
    if (i < blocks * 32) {
        const size_t block = i / 32, k = i % 32;
        return block * 32 + (3 - k / 8) * 8 + k % 8;
    }
    return blocks * 32 + kTailOrder[n % 32][i - blocks * 32];
}

// Success doesn't mean that expected bytes were written: a shorter stream also returns kOk, so
// compare *produced. After a failure *produced is 0, though out may already hold part of the data.
int dwgR21Decompress(const uint8_t* src, size_t inLen, uint8_t* out, size_t expected, size_t* produced) {
    Input in(src, inLen);
    size_t pos = 0;
    *produced = 0;
    uint8_t op;
    if (!in.byte(&op)) return kBad;
    size_t literal = 0;
    // A stream can open with a run shorter than the 8 bytes literalLength starts from: two bytes
    // are skipped and the low bits of the fourth give the length.
    if ((op & 0xF0) == 0x20) {
        uint8_t b;
        if (!in.take(2) || !in.byte(&b)) return kBad;
        literal = b & 7;
    }
    while (!in.done()) {
        if (literal == 0 && !literalLength(in, op, &literal)) return kBad;
        if (!copyLiteral(in, literal, out, expected, &pos)) return kBad;
        literal = 0;
        if (in.done()) break;
        if (!in.byte(&op)) return kBad;
        for (;;) {
            Instruction ins;
            if (!readInstruction(in, op, &ins)) return kBad;
            if (ins.offset > pos || ins.length > expected - pos) return kBad;
            // Source and target may overlap, so bytes must be copied one at a time in rising
            // order: offset 1 with length 20 repeats the last byte 20 times.
            for (size_t i = 0; i < ins.length; ++i, ++pos) out[pos] = out[pos - ins.offset];
            literal = ins.next & 7u;
            if (literal != 0 || in.done()) break;
            in.byte(&op);
            // Directly after a copy, a zero high nibble means a literal length, so op is kept for
            // literalLength in the outer loop.
            if ((op >> 4) == 0) break;
            // Form 0 therefore needs another spelling within a chain: 0xF1 here is read as 0x01.
            // An op that follows a literal isn't remapped.
            if ((op >> 4) == 15) op &= 0x0F;
        }
    }
    *produced = pos;
    return kOk;
}

}  // namespace draftmoor
