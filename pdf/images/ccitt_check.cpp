/*
 * Walks fax-coded data to tell valid code words from broken ones, without producing pixels.
 * PDFCheckCcitt puts a bit reader over the caller's bytes and passes it to Row1D or Row2D for each
 * row; both take run lengths through ReadRun from tables built at compile time. A row is kept as
 * the list of columns where its colour changes, and a finished row becomes the reference for the
 * next, so rows must be read in order from the first. Bad codes end the walk with PDF_MALFORMED,
 * while data that run out count as success.
 */
#include "pdf/images/ccitt_check.h"
#include "pdf/result_codes.h"

#include <array>
#include <cstddef>
#include <vector>

namespace {

// The code word is kept as text because its leading zeros matter: 011 and 0011 have the same value
// but are different words.
struct Code {
    const char* bits;
    int16_t run;
};

// Run-length code words (ITU-T T.4): terminating codes 0 to 63, make-up codes
// 64 to 1728, and the extended make-up codes shared by both colours.
constexpr Code kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},         {"1011", 4},
    {"1100", 5},         {"1110", 6},         {"1111", 7},         {"10011", 8},        {"10100", 9},
    {"00111", 10},       {"01000", 11},       {"001000", 12},      {"000011", 13},      {"110100", 14},
    {"110101", 15},      {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},     {"0101000", 24},
    {"0101011", 25},     {"0010011", 26},     {"0100100", 27},     {"0011000", 28},     {"00000010", 29},
    {"00000011", 30},    {"00011010", 31},    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},
    {"00010100", 35},    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},    {"00101101", 44},
    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},    {"00001011", 48},    {"01010010", 49},
    {"01010011", 50},    {"01010100", 51},    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},
    {"01011000", 55},    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},    {"11011", 64},
    {"10010", 128},      {"010111", 192},     {"0110111", 256},    {"00110110", 320},   {"00110111", 384},
    {"01100100", 448},   {"01100101", 512},   {"01101000", 576},   {"01100111", 640},   {"011001100", 704},
    {"011001101", 768},  {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

constexpr Code kBlackCodes[] = {
    {"0000110111", 0},     {"010", 1},            {"11", 2},             {"10", 3},             {"011", 4},
    {"0011", 5},           {"0010", 6},           {"00011", 7},          {"000101", 8},         {"000100", 9},
    {"0000100", 10},       {"0000101", 11},       {"0000111", 12},       {"00000100", 13},      {"00000111", 14},
    {"000011000", 15},     {"0000010111", 16},    {"0000011000", 17},    {"0000001000", 18},    {"00001100111", 19},
    {"00001101000", 20},   {"00001101100", 21},   {"00000110111", 22},   {"00000101000", 23},   {"00000010111", 24},
    {"00000011000", 25},   {"000011001010", 26},  {"000011001011", 27},  {"000011001100", 28},  {"000011001101", 29},
    {"000001101000", 30},  {"000001101001", 31},  {"000001101010", 32},  {"000001101011", 33},  {"000011010010", 34},
    {"000011010011", 35},  {"000011010100", 36},  {"000011010101", 37},  {"000011010110", 38},  {"000011010111", 39},
    {"000001101100", 40},  {"000001101101", 41},  {"000011011010", 42},  {"000011011011", 43},  {"000001010100", 44},
    {"000001010101", 45},  {"000001010110", 46},  {"000001010111", 47},  {"000001100100", 48},  {"000001100101", 49},
    {"000001010010", 50},  {"000001010011", 51},  {"000000100100", 52},  {"000000110111", 53},  {"000000111000", 54},
    {"000000100111", 55},  {"000000101000", 56},  {"000001011000", 57},  {"000001011001", 58},  {"000000101011", 59},
    {"000000101100", 60},  {"000001011010", 61},  {"000001100110", 62},  {"000001100111", 63},  {"0000001111", 64},
    {"000011001000", 128}, {"000011001001", 192}, {"000001011011", 256}, {"000000110011", 320}, {"000000110100", 384},
    {"000000110101", 448}, {"0000001101100", 512}, {"0000001101101", 576}, {"0000001001010", 640},
    {"0000001001011", 704}, {"0000001001100", 768}, {"0000001001101", 832}, {"0000001110010", 896},
    {"0000001110011", 960}, {"0000001110100", 1024}, {"0000001110101", 1088}, {"0000001110110", 1152},
    {"0000001110111", 1216}, {"0000001010010", 1280}, {"0000001010011", 1344}, {"0000001010100", 1408},
    {"0000001010101", 1472}, {"0000001011010", 1536}, {"0000001011011", 1600}, {"0000001100100", 1664},
    {"0000001100101", 1728},
};

// These words go into both colour tables, so they must not coincide with a white or black word;
// AddCodes would overwrite the earlier run without notice.
constexpr Code kExtendedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// The longest words are the black make-up codes of 13 bits. A longer word added to the lists would
// index past the end of RunTable, which is sized from this number.
constexpr int kMaxCodeBits = 13;

// Run lengths by code word: index (1 << length) | code; -1 for no code.
using RunTable = std::array<int16_t, 1 << (kMaxCodeBits + 1)>;

// The one bit set above the code keeps words of different lengths apart. The white word 1100 has
// length 4 and value 12, so its run of 5 goes to index 16 + 12 = 28.
template <size_t N>
constexpr void AddCodes(RunTable& t, const Code (&codes)[N]) {
    for (const Code& c : codes) {
        int len = 0, value = 0;
        for (const char* p = c.bits; *p; ++p, ++len) value = value * 2 + (*p == '1');
        t[size_t((1 << len) | value)] = c.run;
    }
}

template <size_t N>
constexpr RunTable BuildTable(const Code (&codes)[N]) {
    RunTable t{};
    // Zero is a valid run length, so unused entries need -1 to be told apart from it.
    for (auto& v : t) v = -1;
    AddCodes(t, codes);
    AddCodes(t, kExtendedCodes);
    return t;
}

constexpr RunTable kWhite = BuildTable(kWhiteCodes);
constexpr RunTable kBlack = BuildTable(kBlackCodes);

// Reads bits from the highest of each byte down, over bytes it does not own. The position may move
// past the end, since skip and align do not clamp it; atEnd then holds, peek gives zeros and left
// can be negative.
class Bits {
public:
    Bits(const uint8_t* d, int64_t n) : d_(d), total_(n * 8) {}
    bool atEnd() const { return pos_ >= total_; }
    // The next k bits (k <= 24); zeros past the end.
    uint32_t peek(int k) const {
        uint32_t v = 0;
        for (int i = 0; i < k; ++i) {
            int64_t p = pos_ + i;
            // Bit 10, for example, lies in byte 1 and is brought down by a shift of 7 - 2 = 5.
            v = (v << 1) | (p < total_ ? (d_[p >> 3] >> (7 - (p & 7))) & 1 : 0);
        }
        return v;
    }
    void skip(int k) { pos_ += k; }
    // Rounds up to a multiple of eight: position 13 becomes 16, and 16 stays.
    void align() { pos_ = (pos_ + 7) & ~int64_t(7); }
    int64_t left() const { return total_ - pos_; }
    // Whether only zero bits remain (fill at the end of the data).
    bool restZero() const {
        for (int64_t p = pos_; p < total_; ++p) {
            if ((p & 7) == 0 && p + 8 <= total_) {
                if (d_[p >> 3] != 0) return false;
                // Together with the loop's own increment this moves on by eight bits, so whole
                // zero bytes are passed in one step.
                p += 7;
                continue;
            }
            if ((d_[p >> 3] >> (7 - (p & 7))) & 1) return false;
        }
        return true;
    }

private:
    const uint8_t* d_;
    int64_t total_;
    int64_t pos_ = 0;
};

// Callers of ReadRun take a negative value for a status and the rest for a length, so kBad and
// kEnd must both stay negative and differ from each other.
enum : int { kBad = PDF_MALFORMED, kEnd = PDF_FINISHED, kOk = 1 };

// One run of a colour: make-up codes, then a terminating code. The run
// length, kEnd when the data end, kBad for a code word of no run.
int32_t ReadRun(Bits& b, const RunTable& t) {
    int64_t total = 0;
    for (;;) {
        if (b.atEnd()) return kEnd;
        int found = -1, len = 0;
        // No run has a one-bit word, so the search starts at two bits. Since no word is the
        // beginning of another, the first length that matches is the right one.
        for (len = 2; len <= kMaxCodeBits; ++len) {
            found = t[size_t((1u << len) | b.peek(len))];
            if (found >= 0) break;
        }
        // With fewer than 13 bits left the word may just be cut off, and a tail of zeros is fill;
        // both count as the end of the data, not as an error.
        if (found < 0) return b.left() < kMaxCodeBits || b.restZero() ? kEnd : kBad;
        b.skip(len);
        total += found;
        // Make-up codes may repeat without limit, so the sum is capped at 16777216, which keeps
        // the returned length within 32 bits.
        if (total > (int64_t(1) << 24)) return kBad;
        // Lengths below 64 belong to terminating codes, which close the run. White 10010 and then
        // 0111 give 128 + 2 = 130.
        if (found < 64) return int32_t(total);
    }
}

// End-of-line codes (eleven or more zero bits and a one) ahead of a row.
// Returns the number of EOLs skipped.
int SkipEols(Bits& b) {
    int eols = 0;
    for (;;) {
        if (b.left() < 12 || b.peek(11) != 0) return eols;
        int zeros = 11;
        while (zeros < b.left() && b.peek(zeros + 1) == 0) ++zeros;  // fill bits
        // The zeros reach the end of the data with no closing one bit. They are consumed as fill,
        // so that the caller finds the reader at its end.
        if (zeros >= b.left()) {
            b.skip(int(b.left()));
            return eols;
        }
        b.skip(zeros + 1);
        ++eols;
    }
}

// A one-dimensional row. kOk, kEnd, kBad.
int Row1D(Bits& b, int32_t columns, std::vector<int32_t>& changes) {
    changes.clear();
    int32_t a0 = 0;
    // 0 is white and 1 is black; a row starts with a white run, which may have length 0.
    int colour = 0;
    while (a0 < columns) {
        int32_t run = ReadRun(b, colour ? kBlack : kWhite);
        if (run < 0) return run;
        a0 += run;
        if (a0 > columns) a0 = columns;  // a row that runs long: its end is the row's
        // A run of 0 is recorded too, so that even entries are changes to black and odd ones
        // changes to white. Row2D relies on this parity. White 3 and black 5 give the list 3, 8.
        changes.push_back(a0);
        colour ^= 1;
    }
    return kOk;
}

// A two-dimensional row against the reference row's changing elements.
int Row2D(Bits& b, int32_t columns, const std::vector<int32_t>& ref, std::vector<int32_t>& changes) {
    changes.clear();
    // The row starts at an imaginary white pixel left of column 0, so that a change at column 0 of
    // the reference row still counts as lying to the right.
    int32_t a0 = -1;
    int colour = 0;
    // This index is kept between steps to avoid searching the reference row from its start each
    // time. It can also move back, because a vertical step to the left may end before changes
    // already passed.
    size_t bi = 0;
    // Past its last change the reference row counts as changing at the row's end. The empty list
    // before the first row thus acts as a white row.
    auto refAt = [&](size_t i) { return i < ref.size() ? ref[i] : columns; };
    while (a0 < columns) {
        if (b.atEnd()) return kEnd;
        // b1: the first change on the reference row right of a0 to the other colour.
        while (bi > 0 && refAt(bi - 1) > a0) --bi;
        while (bi < ref.size() && (refAt(bi) <= a0 || int(bi & 1) != colour)) ++bi;
        const int32_t b1 = refAt(bi), b2 = refAt(bi + 1);
        // Runs in horizontal mode are counted from column 0, not from the imaginary pixel at -1.
        const int32_t start = a0 < 0 ? 0 : a0;
        if (b.peek(1) == 1) {  // V0
            b.skip(1);
            a0 = b1;
        } else if (b.peek(3) == 0b011 || b.peek(3) == 0b010) {  // VR1, VL1
            bool right = b.peek(3) == 0b011;
            b.skip(3);
            a0 = b1 + (right ? 1 : -1);
        } else if (b.peek(3) == 0b001) {  // horizontal
            b.skip(3);
            int32_t r1 = ReadRun(b, colour ? kBlack : kWhite);
            if (r1 < 0) return r1;
            int32_t r2 = ReadRun(b, colour ? kWhite : kBlack);
            if (r2 < 0) return r2;
            int32_t a1 = start + r1 > columns ? columns : start + r1;
            int32_t a2 = a1 + r2 > columns ? columns : a1 + r2;
            // Two runs bring the colour back to where it was, so it is not flipped. From column 0,
            // white 3 and black 2 record 3 and 5, and the walk goes on from 5.
            changes.push_back(a1);
            changes.push_back(a2);
            a0 = a2;
            continue;
        } else if (b.peek(4) == 0b0001) {  // pass
            b.skip(4);
            // The present run continues below the reference run that is passed over, so no change
            // is recorded and the colour stays.
            a0 = b2;
            continue;
        } else if (b.peek(6) == 0b000011 || b.peek(6) == 0b000010) {  // VR2, VL2
            bool right = b.peek(6) == 0b000011;
            b.skip(6);
            a0 = b1 + (right ? 2 : -2);
        } else if (b.peek(7) == 0b0000011 || b.peek(7) == 0b0000010) {  // VR3, VL3
            bool right = b.peek(7) == 0b0000011;
            b.skip(7);
            a0 = b1 + (right ? 3 : -3);
        } else if (b.peek(7) == 0 || b.left() < 7) {
            // Seven zero bits begin an EOL (in Group 4 the end-of-block):
            // fax decoders end the data there, and so does this walk.
            return kEnd;
        } else {
            return kBad;  // extensions and code words of no mode
        }
        // A vertical step may not go left of a0.
        if (a0 < start) return kBad;
        // A step right of the row's end is clipped: in a row of 8 columns, VR3 from 8 gives 11 and
        // is stored as 8. Recorded changes thus stay within the row.
        if (a0 > columns) a0 = columns;
        changes.push_back(a0);
        colour ^= 1;
    }
    return kOk;
}

}  // namespace

int PDFCheckCcitt(const uint8_t* data, int64_t length, const PDFCcittLayout& l) {
    if (data == nullptr || length < 1 || l.nColumns < 1 || l.nRows < 1) return PDF_MALFORMED;
    Bits b(data, length);
    std::vector<int32_t> ref, cur;
    ref.reserve(64);
    for (int32_t row = 0; row < l.nRows; ++row) {
        // Alignment comes first, as the padding bits belong to the row before; the end-of-line
        // codes and the tag bit are looked for after it.
        if (l.bByteAlign) b.align();
        // Group 4 rows have no end-of-line codes between them, so there the zeros are left for
        // Row2D, which takes them as the end of the data.
        if (l.nK >= 0) SkipEols(b);
        if (b.atEnd()) return 1;
        bool twoD = l.nK < 0;
        if (l.nK > 0) {
            // In mixed data a 0 here announces a two-dimensional row and a 1 a one-dimensional
            // row. The bit has to be consumed before the row's first code word.
            twoD = b.peek(1) == 0;
            b.skip(1);
        }
        int r = twoD ? Row2D(b, l.nColumns, ref, cur) : Row1D(b, l.nColumns, cur);
        if (r == kBad) return PDF_MALFORMED;
        if (r == kEnd) return 1;
        // The finished row becomes the reference, and the old list is cleared by the next row
        // function, so both buffers are reused. One-dimensional rows are kept as well, since a
        // two-dimensional row may follow.
        ref.swap(cur);
    }
    return 1;
}
