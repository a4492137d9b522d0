// The character-map file "cbmap.map": loading one CJK CMap from it and
// converting codes through the loaded CMap.
#include <cstring>

#include "pdf/context.h"
#include "pdf/file/file_io.h"
#include "pdf/fonts/fonts.h"

namespace {

constexpr char kSignature[] = "Tolvane character map Headers";
constexpr int32_t kSignatureLen = 29;
constexpr int32_t kHeaderSize = 80;
constexpr int32_t kPageSize = 516;
// A CMap has one page per high byte at most (the page of one-byte codes may
// come in addition).
constexpr uint32_t kMaxPages = 257;

struct Stream {
    _GFTPIOobj* s;
    bool read(void* buf, int n) { return n == 0 || (s->qnReadFunc != nullptr && s->qnReadFunc(s, buf, n) == n); }
};

void PDFCopyNameTo(char (&dst)[28], const char* src) {
    size_t n = std::strlen(src);
    if (n > 27) n = 27;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

uint32_t LE32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Seeks the stream to the data of the directory entry cmapName + suffix.
bool FindEntry(Stream in, const char* cmapName, const char* suffix) {
    char sig[kSignatureLen + 1] = {};
    if (!in.read(sig, kSignatureLen) || std::memcmp(sig, kSignature, kSignatureLen + 1) != 0) return false;
    char wanted[PDF_NAME_LEN + 8];
    const size_t nameLen = std::strlen(cmapName), suffixLen = std::strlen(suffix);
    const size_t wantedLen = nameLen + suffixLen;
    if (wantedLen >= sizeof wanted) return false;
    std::memcpy(wanted, cmapName, nameLen);
    std::memcpy(wanted + nameLen, suffix, suffixLen + 1);
    for (;;) {
        uint8_t len2[2];
        if (!in.read(len2, 2)) return false;
        uint32_t len = len2[0] | (len2[1] << 8);
        if (len == 0) return false;  // not in the file
        if (len > 255) return false;
        char name[256];
        uint8_t off[4];
        if (!in.read(name, static_cast<int>(len)) || !in.read(off, 4)) return false;
        if (len == wantedLen && std::memcmp(name, wanted, len) == 0)
            return in.s->qnSeekFunc != nullptr && in.s->qnSeekFunc(in.s, LE32(off), GFSEEK_SET) != 0;
    }
}

// Reads an entry's header and its pages into *pages (grown to *cap pages).
bool ReadPages(PDFContext* ctx, Stream in, const char* cmapName, PDFCMapHeader* h, PDFCMapPage** pages, int32_t* cap) {
    uint8_t head[kHeaderSize];
    if (!in.read(head, kHeaderSize)) return false;
    *h = PDFCMapHeader{};
    PDFCopyNameTo(h->szName, cmapName);
    h->nPageCount = LE32(head + 28);
    for (int i = 0; i < 6; ++i) {
        const uint8_t* r = head + 32 + 8 * i;
        h->aRanges[i] = PDFCMapRange{LE32(r), r[4], r[5]};
    }
    if (h->nPageCount > kMaxPages) return false;
    if (h->nPageCount > 0 && (*pages == nullptr || static_cast<uint32_t>(*cap) < h->nPageCount)) {
        auto* grown = static_cast<PDFCMapPage*>(PDFRealloc(ctx, *pages, sizeof(PDFCMapPage) * h->nPageCount));
        if (grown == nullptr) return false;
        *pages = grown;
        *cap = static_cast<int32_t>(h->nPageCount);
    }
    uint8_t raw[kPageSize];
    for (uint32_t i = 0; i < h->nPageCount; ++i) {
        if (!in.read(raw, kPageSize)) return false;
        PDFCMapPage& p = (*pages)[i];
        p.nHighByte = LE32(raw);
        for (int c = 0; c < 256; ++c) p.aChars[c] = static_cast<uint16_t>((raw[4 + 2 * c] << 8) | raw[5 + 2 * c]);
    }
    return true;
}

int LoadFrom(PDFContext* ctx, Stream in, const char* cmapName) {
    PDFFontState& fs = ctx->fonts;
    if (!FindEntry(in, cmapName, ".map")) return 0;
    // From here a failure leaves no CMap loaded.
    fs.bCMapLoaded = 0;
    fs.nCMapCidPageCount = 0;
    PDFCMapHeader h;
    if (!ReadPages(ctx, in, cmapName, &h, &fs.pCMapPages, &fs.nCMapPagesCap)) return 0;
    fs.cmapHeader = h;
    fs.bCMapLoaded = 1;
    return 1;
}

// The CIDs of the loaded CMap, when the file has them.
void LoadCids(PDFContext* ctx, Stream in, const char* cmapName) {
    PDFFontState& fs = ctx->fonts;
    PDFCMapHeader h;
    if (!FindEntry(in, cmapName, ".cid") || !ReadPages(ctx, in, cmapName, &h, &fs.pCMapCidPages, &fs.nCMapCidPagesCap))
        return;
    fs.nCMapCidPageCount = static_cast<int32_t>(h.nPageCount);
}

// The value of code in pages: a code below 256 is on the first page; the
// others by binary search on their high byte. 0xFFFF none.
uint32_t PageValue(const PDFCMapPage* pages, uint32_t n, uint32_t code) {
    if (pages == nullptr || n == 0) return 0xFFFF;
    if (code < 256) return pages[0].aChars[code];
    uint32_t high = code >> 8;
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        uint32_t h = pages[mid].nHighByte;
        if (h == high) return pages[mid].aChars[code & 0xFF];
        if (h < high) lo = mid + 1;
        else hi = mid;
    }
    return 0xFFFF;
}

}  // namespace

int CPDFLoadMapFile(PDFContext* ctx, const char* cmapName) {
    if (cmapName == nullptr) return 0;
    _GFTPIOobj* s = PDFOpenDataFile(ctx, "cbmap.map");
    if (s == nullptr) return 0;
    int r = LoadFrom(ctx, Stream{s}, cmapName);
    PDFCloseDataFile(s);
    if (r == 1 && (s = PDFOpenDataFile(ctx, "cbmap.map")) != nullptr) {
        LoadCids(ctx, Stream{s}, cmapName);
        PDFCloseDataFile(s);
    }
    return r;
}

int32_t CPDFGetCmapLen(PDFContext* ctx, uint32_t firstByte) {
    const PDFFontState& fs = ctx->fonts;
    if (!fs.bCMapLoaded) return 0;
    for (const PDFCMapRange& r : fs.cmapHeader.aRanges) {
        if (r.nHexDigits != 0 && r.bFirstLow <= firstByte && firstByte <= r.bFirstHigh)
            return static_cast<int32_t>(r.nHexDigits);
    }
    return 0;
}

uint32_t CPDFConvertCmap(PDFContext* ctx, uint32_t code) {
    const PDFFontState& fs = ctx->fonts;
    if (!fs.bCMapLoaded) return 0xFFFF;
    return PageValue(fs.pCMapPages, fs.cmapHeader.nPageCount, code);
}

int32_t PDFCmapCid(PDFContext* ctx, uint32_t code) {
    const PDFFontState& fs = ctx->fonts;
    if (!fs.bCMapLoaded) return -1;
    const uint32_t cid = PageValue(fs.pCMapCidPages, static_cast<uint32_t>(fs.nCMapCidPageCount), code);
    return cid == 0xFFFF ? -1 : static_cast<int32_t>(cid);
}
