// Fixture encoders for the R2004-family and R2007 pages, from the format.
#include "dwg/testing/container_codecs.h"

#include <cstring>

namespace dwgtest {

namespace {

// How a literal run's last r (1..31) bytes are read back: entry i is where,
// from the remainder's start, the i-th byte of the data is stored.
const uint8_t kRemainderOrder[31][31] = {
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

// Within a literal run of n bytes, where the run stores the data's byte i:
// the reader takes each block of 32 as stored bytes 24-31, 16-23, 8-15, 0-7,
// and the rest as above.
size_t storedAt(size_t n, size_t i) {
    const size_t whole = n / 32 * 32;
    if (i < whole) {
        const size_t block = i / 32 * 32, in = i % 32;
        return block + (3 - in / 8) * 8 + in % 8;
    }
    return whole + kRemainderOrder[n - whole - 1][i - whole];
}

// GF(2^8) with the given field polynomial (x^8 included), alpha = x.
struct Field {
    uint8_t exp[512];
    int log[256];
    explicit Field(unsigned poly) {
        unsigned v = 1;
        for (int i = 0; i < 255; ++i) {
            exp[i] = uint8_t(v);
            log[v] = i;
            v <<= 1;
            if (v & 0x100) v ^= poly;
        }
        for (int i = 255; i < 512; ++i) exp[i] = exp[i - 255];
        log[0] = -1;
    }
    uint8_t mul(uint8_t a, uint8_t b) const { return (a == 0 || b == 0) ? 0 : exp[log[a] + log[b]]; }
};

struct Code {
    Field field;
    int nroots;                 // 2t
    std::vector<uint8_t> gen;   // monic, coefficient of x^j at j
    Code(unsigned poly, int t) : field(poly), nroots(2 * t), gen{1} {
        // The product of (x + alpha^i) for i = 1 .. 2t.
        for (int i = 1; i <= nroots; ++i) {
            std::vector<uint8_t> next(gen.size() + 1, 0);
            for (size_t j = 0; j < gen.size(); ++j) {
                next[j + 1] ^= gen[j];
                next[j] ^= field.mul(gen[j], field.exp[i]);
            }
            gen = next;
        }
    }
};

const Code& code(RsCode c) {
    static const Code data(0x11D, 2), system(0x169, 8);
    return c == RsCode::kData ? data : system;
}

// CRC-64 bit by bit: ECMA-182 most significant bit first, and the reflected
// polynomial least significant bit first.
uint64_t normalByte(uint64_t crc, uint8_t b) {
    crc ^= uint64_t(b) << 56;
    for (int i = 0; i < 8; ++i) crc = (crc & (1ull << 63)) ? (crc << 1) ^ 0x42F0E1EBA9EA3693ull : crc << 1;
    return crc;
}
uint64_t reflectedByte(uint64_t crc, uint8_t b) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0x95AC9329AC4BC9B5ull : crc >> 1;
    return crc;
}

// Feeds the bytes as the format orders them: each whole group of 8 as 6, 7,
// 4, 5, 2, 3, 0, 1; a shorter last group in its own order.
template <class Step>
uint64_t feed(const uint8_t* data, size_t n, uint64_t crc, Step step) {
    static const uint8_t whole[8] = {6, 7, 4, 5, 2, 3, 0, 1};
    static const uint8_t tail[8][7] = {{},
                                       {0},
                                       {0, 1},
                                       {0, 1, 2},
                                       {2, 3, 0, 1},
                                       {2, 3, 0, 1, 4},
                                       {2, 3, 0, 1, 4, 5},
                                       {2, 3, 0, 1, 4, 5, 6}};
    size_t at = 0;
    for (; at + 8 <= n; at += 8)
        for (uint8_t k : whole) crc = step(crc, data[at + k]);
    const size_t r = n - at;
    for (size_t k = 0; k < r; ++k) crc = step(crc, data[at + tail[r][k]]);
    return crc;
}

}  // namespace

std::vector<uint8_t> R18CompressLiteral(const std::vector<uint8_t>& data) {
    // A run of 1 to 3 bytes or of 0x8000 and more has no literal length of
    // its own at the stream's start: fixtures keep their pages in between.
    const size_t n = data.size();
    std::vector<uint8_t> out;
    if ((n >= 1 && n <= 3) || n >= 0x8000) return out;
    if (n >= 4 && n <= 0x12) {
        out.push_back(uint8_t(n - 3));
    } else if (n > 0x12) {
        out.push_back(0);
        size_t rest = n - 0x12;
        for (; rest > 255; rest -= 255) out.push_back(0);
        out.push_back(uint8_t(rest));
    }
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(0x11);
    out.push_back(0);
    out.push_back(0);
    return out;
}

namespace {

// A count over zero bytes: each 0 adds 255, the last byte (1..255) ends it.
void longCount(std::vector<uint8_t>& out, size_t count) {
    for (; count > 255; count -= 255) out.push_back(0);
    out.push_back(uint8_t(count));
}

// A literal length read on its own (the stream's first run, or after a copy
// whose opcode left 0): 4..18 in one byte, longer over zero bytes.
void literalLength(std::vector<uint8_t>& out, size_t n) {
    if (n <= 0x12) {
        out.push_back(uint8_t(n - 3));
    } else {
        out.push_back(0);
        longCount(out, n - 0x12);
    }
}

// A copy of `count` bytes from `distance` back; the run after it (`next`
// bytes) is told by the opcode when it has 1 to 3 bytes.
void copy(std::vector<uint8_t>& out, size_t count, size_t distance, size_t next) {
    const uint8_t small = next <= 3 ? uint8_t(next) : 0;
    if (distance <= 1024 && count <= 14) {
        out.push_back(uint8_t(((count + 1) << 4) | (((distance - 1) & 3) << 2) | small));
        out.push_back(uint8_t((distance - 1) >> 2));
    } else {
        size_t offset;
        if (distance <= 0x4000) {
            offset = distance - 1;
            if (count <= 33) {
                out.push_back(uint8_t(0x1E + count));
            } else {
                out.push_back(0x20);
                longCount(out, count - 0x21);
            }
        } else {
            offset = distance - 0x4000;
            if (count <= 17) {
                out.push_back(uint8_t(0x10 + count - 2));
            } else {
                out.push_back(0x10);
                longCount(out, count - 9);
            }
        }
        out.push_back(uint8_t(((offset & 0x3F) << 2) | small));
        out.push_back(uint8_t(offset >> 6));
    }
    if (next >= 4) literalLength(out, next);
}

}  // namespace

std::vector<uint8_t> R18Compress(const std::vector<uint8_t>& data) {
    const size_t n = data.size();
    constexpr size_t kWindow = 0x7FFF, kMaxCopy = 0xFFFF, kMaxLiteral = 0x7FFF, kChain = 24;
    if (n < 4) return {};
    // Candidates by a hash of their first three bytes: the newest in head,
    // each one's predecessor in prev.
    size_t slots = 256;
    while (slots < n && slots < (size_t(1) << 16)) slots <<= 1;
    std::vector<int64_t> head(slots, -1), prev(n, -1);
    auto key = [&](size_t i) {
        return ((size_t(data[i]) * 2654435761u) ^ (size_t(data[i + 1]) << 8) ^ (size_t(data[i + 2]) << 3)) & (slots - 1);
    };
    struct Copy {
        size_t at, count, distance;
    };
    std::vector<Copy> copies;
    size_t i = 0;
    auto remember = [&](size_t p) {
        if (p + 3 > n) return;
        const size_t k = key(p);
        prev[p] = head[k];
        head[k] = int64_t(p);
    };
    size_t literalFrom = 0;
    while (i + 3 <= n) {
        size_t best = 0, bestDistance = 0;
        // The first run has a length of its own: at least 4 bytes.
        if (i >= 4) {
            size_t tries = 0;
            for (int64_t q = head[key(i)]; q >= 0 && tries < kChain; q = prev[size_t(q)], ++tries) {
                const size_t p = size_t(q);
                const size_t d = i - p;
                if (d > kWindow) break;
                size_t k = 0;
                while (i + k < n && k < kMaxCopy && data[p + k] == data[i + k]) ++k;
                // A copy is taken when it saves bytes: 4 at the least within
                // 1024 bytes, 5 beyond (its opcode and offset, and the length
                // of the run after it).
                if (k >= (d <= 1024 ? 4u : 5u) && k > best) {
                    best = k;
                    bestDistance = d;
                }
            }
        }
        if (best == 0) {
            if (i - literalFrom >= kMaxLiteral) return {};
            remember(i++);
            continue;
        }
        copies.push_back({i, best, bestDistance});
        for (size_t k = 0; k < best; ++k) remember(i + k);
        i += best;
        literalFrom = i;
    }
    if (n - literalFrom > kMaxLiteral) return {};
    // The stream: the first run, then each copy with the run after it.
    std::vector<uint8_t> out;
    const size_t first = copies.empty() ? n : copies[0].at;
    literalLength(out, first);
    out.insert(out.end(), data.begin(), data.begin() + long(first));
    for (size_t c = 0; c < copies.size(); ++c) {
        const size_t end = copies[c].at + copies[c].count;
        const size_t next = (c + 1 < copies.size() ? copies[c + 1].at : n) - end;
        copy(out, copies[c].count, copies[c].distance, next);
        out.insert(out.end(), data.begin() + long(end), data.begin() + long(end + next));
    }
    out.push_back(0x11);
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::vector<uint8_t> R21CompressLiteral(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    const size_t n = data.size();
    if (n < 8) return out;
    if (n < 0x17) {
        out.push_back(uint8_t(n - 8));
    } else {
        out.push_back(0x0F);
        size_t rest = n - 0x17;
        if (rest < 0xFF) {
            out.push_back(uint8_t(rest));
        } else {
            out.push_back(0xFF);
            rest -= 0xFF;
            while (rest >= 0xFFFF) {
                out.push_back(0xFF);
                out.push_back(0xFF);
                rest -= 0xFFFF;
            }
            out.push_back(uint8_t(rest));
            out.push_back(uint8_t(rest >> 8));
        }
    }
    std::vector<uint8_t> run(n);
    for (size_t i = 0; i < n; ++i) run[storedAt(n, i)] = data[i];
    out.insert(out.end(), run.begin(), run.end());
    return out;
}

int RsDataBytes(RsCode c) { return 255 - code(c).nroots; }

void RsEncode(RsCode c, const uint8_t* data, uint8_t cw[255]) {
    const Code& g = code(c);
    const int k = 255 - g.nroots;
    // The parity p = d(x) x^2t mod g: then d(x) + x^k p(x) is a multiple of
    // g, as x^255 = 1 at every root of g. Horner from the highest degree.
    std::vector<uint8_t> r(size_t(g.nroots), 0);
    for (int deg = k - 1 + g.nroots; deg >= 0; --deg) {
        const uint8_t top = r[size_t(g.nroots - 1)];
        for (int j = g.nroots - 1; j > 0; --j) r[size_t(j)] = r[size_t(j - 1)];
        r[0] = deg >= g.nroots ? data[deg - g.nroots] : 0;
        if (top != 0)
            for (int j = 0; j < g.nroots; ++j) r[size_t(j)] ^= g.field.mul(top, g.gen[size_t(j)]);
    }
    std::memcpy(cw, data, size_t(k));
    std::memcpy(cw + k, r.data(), r.size());
}

std::vector<uint8_t> RsEncodeInterleaved(RsCode c, const std::vector<uint8_t>& data, size_t* codewords) {
    const size_t k = size_t(RsDataBytes(c));
    const size_t n = data.empty() ? 1 : (data.size() + k - 1) / k;
    std::vector<uint8_t> out(n * 255);
    std::vector<uint8_t> chunk(k);
    uint8_t cw[255];
    for (size_t i = 0; i < n; ++i) {
        std::fill(chunk.begin(), chunk.end(), 0);
        for (size_t j = 0; j < k && i * k + j < data.size(); ++j) chunk[j] = data[i * k + j];
        RsEncode(c, chunk.data(), cw);
        for (size_t j = 0; j < 255; ++j) out[j * n + i] = cw[j];
    }
    if (codewords) *codewords = n;
    return out;
}

uint64_t Crc64FileHeader(const uint8_t* data, size_t n) {
    const uint64_t x = n;  // the seed is 0
    const uint64_t start = 0xFFD960BEE1D87185ull + x * 0xFFFCBBF8560397F7ull - uint64_t(n);
    return ~feed(data, n, start, normalByte);
}

uint64_t Crc64Page(const uint8_t* data, size_t n) {
    const uint64_t x = n;
    const uint64_t a = x * 0x343FDull + 0x269EC3ull;
    const uint64_t start = ~(((a * 0x343FDull + 0x269EC3ull) << 32) | a);
    return feed(data, n, start, reflectedByte);
}

}  // namespace dwgtest
