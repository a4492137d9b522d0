// R2004-family decompression: literal runs and back copies, each copy's
// opcode giving its length, its distance and the next literal length.
#include "dwg/codec/r18_decompress.h"

#include <cstring>

#include "common/gf_services.h"

namespace draftmoor {
namespace {

constexpr int kOk = 0;
constexpr int kBad = GFERR_MALFORMED;
constexpr uint32_t kLiteralLimit = 0x8000;
constexpr uint8_t kEndOpcode = 0x11;

class Input {
public:
    Input(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool byte(uint8_t* b) {
        if (at_ >= n_) return false;
        *b = p_[at_++];
        return true;
    }
    bool peek(uint8_t* b) const {
        if (at_ >= n_) return false;
        *b = p_[at_];
        return true;
    }
    bool take(size_t n, const uint8_t** run) {
        if (n > n_ - at_) return false;
        *run = p_ + at_;
        at_ += n;
        return true;
    }

private:
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
};

// A count that continues over zero bytes, each adding 255.
bool longCount(Input& in, uint32_t* count) {
    uint32_t total = 0;
    for (;;) {
        uint8_t b;
        if (!in.byte(&b)) return false;
        if (b != 0) {
            *count = total + b;
            return true;
        }
        total += 255;
        if (total >= kLiteralLimit * 8) return false;  // longer than any page
    }
}

// The literal length at the input: 0 when the next byte is an opcode.
bool literalLength(Input& in, uint32_t* length) {
    uint8_t b;
    if (!in.peek(&b)) return false;
    if (b >= 0x10) {
        *length = 0;
        return true;
    }
    in.byte(&b);
    if (b != 0) {
        *length = b + 3u;
        return true;
    }
    uint32_t n;
    if (!longCount(in, &n)) return false;
    *length = 15 + n + 3;
    return true;
}

// Offset in two bytes; the low bits of the first give the next literal length.
bool twoByteOffset(Input& in, uint32_t* offset, uint32_t* next) {
    uint8_t b1, b2;
    if (!in.byte(&b1) || !in.byte(&b2)) return false;
    *offset = (b1 >> 2) + 64u * b2;
    *next = b1 & 3;
    return true;
}

}  // namespace

int dwgR18Decompress(const uint8_t* src, size_t inLen, uint8_t* out, size_t expected, size_t* produced) {
    Input in(src, inLen);
    size_t pos = 0;
    *produced = 0;
    uint32_t literal;
    if (!literalLength(in, &literal)) return kBad;
    for (;;) {
        if (literal >= kLiteralLimit) return kBad;
        if (literal > 0) {
            const uint8_t* run;
            if (literal > expected - pos || !in.take(literal, &run)) return kBad;
            memcpy(out + pos, run, literal);
            pos += literal;
        }
        uint8_t op;
        if (!in.byte(&op)) return kBad;
        if (op < 0x10) return kBad;
        if (op == kEndOpcode) break;
        uint32_t count, distance, next = 0;
        if (op >= 0x40) {
            uint8_t b;
            if (!in.byte(&b)) return kBad;
            count = (op >> 4) - 1u;
            distance = ((op >> 2) & 3u) + 4u * b + 1;
            next = op & 3u;
        } else {
            if (op == 0x10 || op == 0x20) {
                if (!longCount(in, &count)) return kBad;
                count += op == 0x10 ? 9 : 0x21;
            } else {
                count = op < 0x20 ? (op & 0x0Fu) + 2 : op - 0x1Eu;
            }
            if (!twoByteOffset(in, &distance, &next)) return kBad;
            distance += op < 0x20 ? 0x4000 : 1;
        }
        if (distance > pos || count > expected - pos) return kBad;
        // Forward byte by byte: a copy longer than its distance repeats.
        for (uint32_t i = 0; i < count; ++i, ++pos) out[pos] = out[pos - distance];
        if (next != 0) {
            literal = next;
        } else if (!literalLength(in, &literal)) {
            return kBad;
        }
    }
    *produced = pos;
    return kOk;
}

}  // namespace draftmoor
