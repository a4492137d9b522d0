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

int LoadFrom(PDFContext* ctx, Stream in, const char* cmapName) {
    PDFFontState& fs = ctx->fonts;
    char sig[kSignatureLen + 1] = {};
    if (!in.read(sig, kSignatureLen) || std::memcmp(sig, kSignature, kSignatureLen + 1) != 0) return 0;
    char wanted[PDF_NAME_LEN + 8];
    size_t wantedLen = std::strlen(cmapName) + 4;
    if (wantedLen >= sizeof wanted) return 0;
    std::memcpy(wanted, cmapName, wantedLen - 4);
    std::memcpy(wanted + wantedLen - 4, ".map", 5);
    for (;;) {
        uint8_t len2[2];
        if (!in.read(len2, 2)) return 0;
        uint32_t len = len2[0] | (len2[1] << 8);
        if (len == 0) return 0;  // not in the file
        if (len > 255) return 0;
        char name[256];
        uint8_t off[4];
        if (!in.read(name, static_cast<int>(len)) || !in.read(off, 4)) return 0;
        if (len == wantedLen && std::memcmp(name, wanted, len) == 0) {
            if (in.s->qnSeekFunc == nullptr || in.s->qnSeekFunc(in.s, LE32(off), GFSEEK_SET) == 0) return 0;
            break;
        }
    }
    // From here a failure leaves no CMap loaded.
    fs.bCMapLoaded = 0;
    uint8_t head[kHeaderSize];
    if (!in.read(head, kHeaderSize)) return 0;
    PDFCMapHeader h{};
    PDFCopyNameTo(h.szName, cmapName);
    h.nPageCount = LE32(head + 28);
    for (int i = 0; i < 6; ++i) {
        const uint8_t* r = head + 32 + 8 * i;
        h.aRanges[i] = PDFCMapRange{LE32(r), r[4], r[5]};
    }
    if (h.nPageCount > kMaxPages) return 0;
    if (h.nPageCount > 0 && (fs.pCMapPages == nullptr || static_cast<uint32_t>(fs.nCMapPagesCap) < h.nPageCount)) {
        auto* pages = static_cast<PDFCMapPage*>(PDFRealloc(ctx, fs.pCMapPages, sizeof(PDFCMapPage) * h.nPageCount));
        if (pages == nullptr) return 0;
        fs.pCMapPages = pages;
        fs.nCMapPagesCap = static_cast<int32_t>(h.nPageCount);
    }
    uint8_t raw[kPageSize];
    for (uint32_t i = 0; i < h.nPageCount; ++i) {
        if (!in.read(raw, kPageSize)) return 0;
        PDFCMapPage& p = fs.pCMapPages[i];
        p.nHighByte = LE32(raw);
        for (int c = 0; c < 256; ++c) p.aChars[c] = static_cast<uint16_t>((raw[4 + 2 * c] << 8) | raw[5 + 2 * c]);
    }
    fs.cmapHeader = h;
    fs.bCMapLoaded = 1;
    return 1;
}

}  // namespace

int CPDFLoadMapFile(PDFContext* ctx, const char* cmapName) {
    if (cmapName == nullptr) return 0;
    _GFTPIOobj* s = PDFOpenDataFile(ctx, "cbmap.map");
    if (s == nullptr) return 0;
    int r = LoadFrom(ctx, Stream{s}, cmapName);
    PDFCloseDataFile(s);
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
    uint32_t n = fs.cmapHeader.nPageCount;
    if (!fs.bCMapLoaded || n == 0) return 0xFFFF;
    if (code < 256) return fs.pCMapPages[0].aChars[code];
    uint32_t high = code >> 8;
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        uint32_t h = fs.pCMapPages[mid].nHighByte;
        if (h == high) return fs.pCMapPages[mid].aChars[code & 0xFF];
        if (h < high) lo = mid + 1;
        else hi = mid;
    }
    return 0xFFFF;
}
