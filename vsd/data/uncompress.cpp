#include "vsd/data/uncompress.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace plancraft {

namespace {

// Appends to a plain buffer.
struct PlainSink {
    uint8_t* out;
    size_t count = 0;
    bool full() const { return false; }
    void put(uint8_t b) { out[count++] = b; }
};

// Appends to a CAutoMem up to its cap, counting every byte produced.
struct AutoSink {
    CAutoMem& mem;
    size_t count = 0;
    bool full() const { return count >= mem.cap; }
    void put(uint8_t b) {
        mem.mputc(b);
        ++count;
    }
};

// One copy item: count bytes from ring position source on, each written to
// the ring at write (both modulo the ring) and handed to put.
template <typename Put>
void CopyRun(uint8_t* ring, uint32_t source, uint32_t& write, uint32_t count, Put put) {
    for (uint32_t j = 0; j < count; ++j) {
        const uint8_t b = ring[(source + j) % kRingSize];
        ring[write % kRingSize] = b;
        ++write;
        put(b);
    }
}

void CopySequence(char* ring, int source, int& write, int count, auto put) {
    if (!ring || count <= 0) return;
    uint32_t w = uint32_t(write);
    // The positions wrap in 32 bits, which the ring's size divides, so a
    // negative position is the ring position it stands for.
    CopyRun(reinterpret_cast<uint8_t*>(ring), uint32_t(source), w, uint32_t(count), put);
    write = int(w);
}

// The LZ77 decoder. wanted = 0 decodes to the end of the input; otherwise it
// stops after the first group of eight items at whose end the count reached
// wanted. A sink that is full ends decoding early (its owner wants no more).
template <typename Sink>
size_t Decode(CMemPos& in, Sink& sink, size_t wanted) {
    uint8_t ring[kRingSize];
    std::memset(ring, 0, sizeof ring);
    const uint8_t* d = in.data;
    const uint32_t size = in.size;
    uint32_t i = in.position;
    size_t c = 0;
    while (uint64_t(i) + 1 < size && !sink.full()) {
        uint8_t flags = d[i++];
        for (int k = 0; k < 8; ++k) {
            if (flags & (1u << k)) {
                uint8_t b = d[i++];
                ring[c % kRingSize] = b;
                sink.put(b);
                ++c;
            } else {
                if (uint64_t(i) + 1 >= size) {
                    i = size;
                    break;
                }
                uint32_t b1 = d[i], b2 = d[i + 1];
                i += 2;
                uint32_t pos = ((((b2 & 0xF0) << 4) | b1) + 18) % kRingSize;
                uint32_t len = (b2 & 0x0F) + 3;
                uint32_t w = uint32_t(c % kRingSize);
                CopyRun(ring, pos, w, len, [&](uint8_t b) { sink.put(b); });
                c += len;
            }
            if (i >= size) break;
        }
        if (wanted && c >= wanted) break;
    }
    in.position = i;
    return c;
}

}  // namespace

size_t UncompressDataTo(CMemPos& in, CAutoMem& out) {
    AutoSink sink{out};
    return Decode(in, sink, 0);
}

size_t UncompressData(CMemPos& in, uint8_t* out, size_t wanted) {
    PlainSink sink{out};
    return Decode(in, sink, wanted ? wanted : 1);
}

uint32_t UncompressObjSize(CMemPos& in) {
    uint8_t scratch[4 + 144];
    CMemPos copy = in;
    if (UncompressData(copy, scratch, 4) < 4) return 0;
    return uint32_t(scratch[0]) | uint32_t(scratch[1]) << 8 | uint32_t(scratch[2]) << 16 | uint32_t(scratch[3]) << 24;
}

std::vector<uint8_t> CopyUncompressed(const uint8_t* bytes, size_t size) {
    if (uint64_t(size) >= kWorkLimit - kWorkSpare) throw 0;
    try {
        return std::vector<uint8_t>(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        throw 0;
    }
}

uint32_t CAutoMem::mputc(uint8_t byte) {
    if (uint64_t(bytes.size()) + 1 >= kWorkLimit - kWorkSpare) throw uint32_t(bytes.size());
    try {
        bytes.push_back(byte);
    } catch (const std::bad_alloc&) {
        throw uint32_t(bytes.size());
    }
    return uint32_t(bytes.size());
}

void* ResizeMemory(void* block, unsigned long size) {
    if (uint64_t(size) >= kWorkLimit - kWorkSpare) return nullptr;
    return std::realloc(block, size_t(size) + kWorkSpare);
}

void copySequence(char* ring, int source, int& write, uint8_t* out, int count) {
    if (!out) return;
    CopySequence(ring, source, write, count, [&out](uint8_t b) { *out++ = b; });
}

void copySequenceTo(char* ring, int source, int& write, CAutoMem& out, int count) {
    CopySequence(ring, source, write, count, [&out](uint8_t b) { out.mputc(b); });
}

int UncompressObject(const uint8_t* stored, unsigned int length, unsigned short format, std::vector<uint8_t>* out,
                     const UncompressLimits& limits) {
    out->clear();
    if (length == 0 || !stored) return 0;
    auto spend = [&](uint64_t n) {
        if (!limits.budget) return true;
        if (n > *limits.budget) return false;
        *limits.budget -= n;
        return true;
    };
    try {
        if (!(format & 0x02)) {
            if (!spend(length)) return 0;
            *out = CopyUncompressed(stored, length);
            return 1;
        }
        if (format < 0x70) {
            // The first four output bytes are the length L of the data that follow.
            CMemPos in{stored, length, 0};
            uint8_t scratch[256];
            if (UncompressData(in, scratch, 4) < 4) return 0;
            uint64_t L = uint64_t(scratch[0]) | uint64_t(scratch[1]) << 8 | uint64_t(scratch[2]) << 16 |
                         uint64_t(scratch[3]) << 24;
            if (L < 4 || L + 4 + kWorkSpare >= kWorkLimit) return 0;
            if (limits.maxLength && L > limits.maxLength) return 0;
            if (!spend(L)) return 0;
            // Bytes past L + 4 are not part of the data: decoding stops there,
            // and missing bytes stay zero.
            CAutoMem work;
            work.cap = size_t(L + 4);
            work.bytes.reserve(size_t(L + 4));
            CMemPos again{stored, length, 0};
            UncompressDataTo(again, work);
            std::vector<uint8_t> data(size_t(L), 0);
            size_t produced = work.bytes.size() > 4 ? work.bytes.size() - 4 : 0;
            if (produced > L) produced = size_t(L);
            if (produced) std::memcpy(data.data(), work.bytes.data() + 4, produced);
            *out = std::move(data);
            return 1;
        }
        uint64_t initial = uint64_t(length) * 4;
        if (initial + kWorkSpare >= kWorkLimit) return 0;
        CAutoMem work;
        work.bytes.reserve(size_t(initial));
        CMemPos in{stored, length, 0};
        UncompressDataTo(in, work);
        if (!spend(work.bytes.size())) return 0;
        work.bytes.shrink_to_fit();
        *out = std::move(work.bytes);
        return 1;
    } catch (...) {
        out->clear();
        return 0;
    }
}

}  // namespace plancraft
