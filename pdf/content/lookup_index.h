// A hash index over an append-only array of entries (resource names, cached
// forms by object number), so that a lookup does not compare every entry:
// pages that name thousands of resources or draw thousands of different
// forms stay linear in their content. Small arrays are scanned instead.
#pragma once
#include <cstdint>
#include <cstring>

#include "pdf/heap.h"
#include "pdf/result_codes.h"

struct PDFLookupIndex {
    int32_t* pSlots;   // entry index + 1; 0 empty
    int32_t nCap;      // slots, a power of two
    int32_t nIndexed;  // entries [0, nIndexed) are in the slots
};

// Arrays up to this size are scanned.
constexpr int32_t PDF_INDEX_MIN_ENTRIES = 16;

inline uint32_t PDFHashName(const char* s) {
    uint32_t h = 2166136261u;
    for (; *s; ++s) h = (h ^ static_cast<uint8_t>(*s)) * 16777619u;
    return h;
}

inline uint32_t PDFHashNumber(int32_t n) {
    uint32_t h = static_cast<uint32_t>(n) * 2654435761u;
    return h ^ (h >> 16);
}

inline void PDFIndexFree(PDFContext* ctx, PDFLookupIndex& idx) {
    if (idx.pSlots != nullptr) PDFFree(ctx, idx.pSlots);
    idx = PDFLookupIndex{};
}

// The entries were emptied or rewritten: the index starts again.
inline void PDFIndexReset(PDFContext* ctx, PDFLookupIndex& idx) { PDFIndexFree(ctx, idx); }

namespace pdfindex {

inline void Place(PDFLookupIndex& idx, int32_t entry, uint32_t hash) {
    uint32_t mask = static_cast<uint32_t>(idx.nCap) - 1;
    uint32_t at = hash & mask;
    while (idx.pSlots[at] != 0) at = (at + 1) & mask;
    idx.pSlots[at] = entry + 1;
}

}  // namespace pdfindex

// The first entry among [0, count) for which matches(i) holds, or -1.
// hashAt(i) gives entry i's hash and hash the key's. Entries are indexed in
// order, so of equal keys the first is found, as a scan finds it; when the
// index cannot be allocated the entries are scanned.
template <class HashAt, class Matches>
int32_t PDFIndexFind(PDFContext* ctx, PDFLookupIndex& idx, int32_t count, uint32_t hash, HashAt hashAt,
                     Matches matches) {
    auto scan = [&]() -> int32_t {
        for (int32_t i = 0; i < count; ++i)
            if (matches(i)) return i;
        return PDF_NONE;
    };
    if (count <= PDF_INDEX_MIN_ENTRIES) return scan();
    if (idx.nIndexed > count) PDFIndexReset(ctx, idx);
    if (int64_t(count) * 2 > idx.nCap) {
        // Grown to keep at most half the slots in use, all entries placed anew.
        int64_t cap = 64;
        while (cap < int64_t(count) * 4) cap *= 2;
        if (cap > INT32_MAX / 2) return scan();
        auto* slots = static_cast<int32_t*>(PDFCalloc(ctx, cap, sizeof(int32_t)));
        if (slots == nullptr) return scan();
        PDFIndexFree(ctx, idx);
        idx.pSlots = slots;
        idx.nCap = static_cast<int32_t>(cap);
        idx.nIndexed = 0;
    }
    for (; idx.nIndexed < count; ++idx.nIndexed) pdfindex::Place(idx, idx.nIndexed, hashAt(idx.nIndexed));
    uint32_t mask = static_cast<uint32_t>(idx.nCap) - 1;
    for (uint32_t at = hash & mask; idx.pSlots[at] != 0; at = (at + 1) & mask) {
        int32_t i = idx.pSlots[at] - 1;
        if (i < count && matches(i)) return i;
    }
    return PDF_NONE;
}
