// Text attributes (colour, alignment, font), runs of text, appended text,
// justification and the text block escape.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "emf/writer.h"

namespace {
constexpr uint32_t EMR_SETTEXTALIGN = 22;
constexpr uint32_t EMR_SETTEXTCOLOR = 24;
constexpr uint32_t EMR_MOVETOEX = 27;
constexpr uint32_t EMR_EXTCREATEFONTINDIRECTW = 82;
constexpr uint32_t EMR_EXTTEXTOUTW = 84;
constexpr uint32_t EMR_SMALLTEXTOUT = 108;
constexpr uint32_t EMR_NAMEDESCAPE = 110;
constexpr uint32_t EMR_SETTEXTJUSTIFICATION = 120;
constexpr uint32_t kCharSetUTF16 = 51;
constexpr uint8_t kReplacementChar = 63;  // '?'
constexpr int32_t kFaceChars = 32;
constexpr int32_t kMaxText = INT32_MAX - 128;  // text bytes one record can carry

uint32_t horizontalAlign(uint32_t h) {
    if (h == 2) return 2;              // TA_RIGHT
    if (h == 3 || h == 4) return 6;    // TA_CENTER
    return 0;
}
uint32_t verticalAlign(uint32_t v) {
    if (v == 1 || v == 2) return 0;    // TA_TOP
    if (v == 5) return 8;              // TA_BOTTOM
    return 24;                         // TA_BASELINE
}

uint8_t logCharSet(uint32_t cs) {
    switch (cs) {
    case 3: return 2;    // SYMBOL_CHARSET
    case 2: return 255;  // OEM_CHARSET
    case 1: return 0;    // ANSI_CHARSET
    default: return 1;   // DEFAULT_CHARSET
    }
}
uint8_t pitchAndFamily(uint32_t family, uint32_t pitch) {
    uint8_t f = family >= 1 && family <= 5 ? uint8_t(family << 4) : 0;
    uint8_t p = pitch == 2 ? 2 : pitch == 1 ? 1 : 0;
    return uint8_t(f + p);
}

// The face name widened to UTF-16, at most 31 characters so that the 32-unit
// field always ends in a zero unit, then padded with zero units.
void faceOut(EMFtTarget* t, const char* face) {
    int32_t n = 0;
    if (face)
        while (n < kFaceChars - 1 && face[n]) {
            EMFtPutU16(t, uint8_t(face[n]));
            ++n;
        }
    EMFtPutZeros(t, 2 * (kFaceChars - n));
}

int32_t fontOut(EMFtTarget* t, const GFtextAttPayload& a, int32_t height) {
    uint32_t index = EMFtGetGDIhandle(t);
    if (index == EMFT_NO_HANDLE) return 0;
    if (!EMFtOutHeader(t, EMR_EXTCREATEFONTINDIRECTW, 324)) return 0;
    EMFtPutU32(t, index);
    const TextFontRecord* f = a.pFont;
    if (f && f->bFullDescription) {
        const GFLogFontA& l = f->lfFull;
        EMFtPutI32(t, l.lfHeight);
        EMFtPutI32(t, l.lfWidth);
        EMFtPutI32(t, a.nEscapement);
        EMFtPutI32(t, a.nEscapement);
        EMFtPutI32(t, l.lfWeight);
        const uint8_t bytes[8] = {l.lfItalic, l.lfUnderline, l.lfStrikeOut, l.lfCharSet,
                                  l.lfOutPrecision, l.lfClipPrecision, l.lfQuality, l.lfPitchAndFamily};
        EMFtPutBytes(t, bytes, 8);
        char face[kFaceChars + 1] = {};
        memcpy(face, l.lfFaceName, kFaceChars);
        faceOut(t, face);
    } else {
        // The height is the em height of the characters: a LOGFONT gives it
        // negated (a positive height would be the cell height, ascent and
        // descent together, and draw the glyphs about a tenth smaller).
        EMFtPutI32(t, int32_t(-std::min<int64_t>(std::llabs(int64_t(height)), INT32_MAX)));
        EMFtPutI32(t, 0);
        EMFtPutI32(t, a.nEscapement);
        EMFtPutI32(t, a.nEscapement);
        EMFtPutI32(t, f && f->bBold ? 700 : 400);
        const uint8_t bytes[8] = {uint8_t(f && f->bItalic ? 1 : 0),
                                  uint8_t(f && f->bUnderline ? 1 : 0),
                                  uint8_t(f && f->bStrikeOut ? 1 : 0),
                                  logCharSet(f ? f->nCharSet : 0),
                                  7,  // OUT_TT_ONLY_PRECIS
                                  0,
                                  2,  // PROOF_QUALITY
                                  f ? pitchAndFamily(f->nFamily, f->nPitch) : uint8_t(0)};
        EMFtPutBytes(t, bytes, 8);
        char face[kFaceChars + 1] = {};
        if (f) memcpy(face, f->szFaceName, kFaceChars);
        faceOut(t, face);
    }
    EMFtPutZeros(t, 228);  // the rest of the panose form
    if (t->bStreamFailed) return 0;
    if (!EMFtSelectObjectOut(t, index)) return 0;
    uint32_t old = t->hFont;
    t->hFont = index;
    if (old != EMFT_NO_HANDLE) {
        EMFtReleaseGDIhandle(t, old);
        if (!EMFtDeleteObjectOut(t, old)) return 0;
    }
    return 1;
}

// The text background, when another set has changed the selected background.
int32_t textBackgroundOut(EMFtTarget* t) {
    if (!t->bTextBkPending) return 1;
    t->bTextBkPending = 0;
    if (EMFtIsDiffBkGrnd(&t->textBkGrnd, &t->fill.fillBkGrnd)) t->fill.bPending = 1;
    if (EMFtIsDiffBkGrnd(&t->textBkGrnd, &t->line.bkGrnd)) t->line.bPending = 1;
    return EMFtBkGrndOut(t, &t->textBkGrnd);
}

// Length of a run: the object's byte count, or up to the first zero byte when
// it gives none (the measured length is stored back).
int64_t measuredLength(uint8_t* text, int64_t* length) {
    if (*length <= 0) *length = int64_t(strlen(reinterpret_cast<const char*>(text)));
    return *length;
}

// Converts code-page text to UTF-16 little-endian through the host. The result
// is as long as the host's zero-terminated output, never longer than the
// block: no unconverted heap bytes reach the file.
int32_t convertText(EMFtTarget* t, GFtextPayload& p) {
    tag_TPZAPIServices* G = t->pGenServices;
    _GFTPgfifServices* T = t->pObjServices;
    if (!G || !G->fpXtoUNICODE) return 0;
    int64_t n = p.llLength;
    if (n > kMaxText / 2) return 0;
    // The service reads zero-terminated text: give it a terminated copy.
    auto* in = static_cast<char*>(T->GFmalloc(T, n + 1));
    auto* out = static_cast<uint16_t*>(T->GFmalloc(T, 2 * n + 2));
    if (!in || !out) {
        if (in) T->GFfree(T, in);
        if (out) T->GFfree(T, out);
        if (G) G->nLastError = GFERR_NO_MEMORY;
        return 0;
    }
    memcpy(in, p.pText, size_t(n));
    in[n] = 0;
    memset(out, 0, size_t(2 * n + 2));
    // The record wants little-endian units whatever the document's byte order.
    uint16_t* r = G->fpXtoUNICODE(G, in, out, kReplacementChar, 0);
    T->GFfree(T, in);
    if (!r) {
        T->GFfree(T, out);
        return 0;
    }
    int64_t units = 0;
    while (units < n && out[units]) ++units;
    T->GFfree(T, p.pText);
    p.pText = reinterpret_cast<uint8_t*>(out);
    p.llLength = 2 * units;
    return 1;
}

int32_t moveToOut(EMFtTarget* t, int32_t x, int32_t y) {
    if (!EMFtOutHeader(t, EMR_MOVETOEX, 8)) return 0;
    EMFtPutI32(t, x);
    EMFtPutI32(t, EMFtFlipY(t, y));
    return t->bStreamFailed ? 0 : 1;
}
}  // namespace

int32_t EMFtTextAtt(EMFtTarget* t, _GFTPobject* o) {
    GFtextAttPayload& a = o->u.textAtt;
    EMFtRGB c;
    EMFtGetColor(t, a.color, &c);
    if (!EMFtOutHeader(t, EMR_SETTEXTCOLOR, 4)) return 0;
    const uint8_t rgb[4] = {c.r, c.g, c.b, 0};
    EMFtPutBytes(t, rgb, 4);
    t->nTextAlign = horizontalAlign(a.nHorzAlign) + verticalAlign(a.nVertAlign) + 1;  // TA_UPDATECP
    if (!EMFtOutHeader(t, EMR_SETTEXTALIGN, 4)) return 0;
    EMFtPutU32(t, t->nTextAlign);
    if (t->bStreamFailed) return 0;
    if (a.nHeight == 0)
        a.nHeight = int32_t(uint32_t(a.nWidth * 10u / 6u));
    else if (a.nHeight < 0)
        a.nHeight = a.nHeight == INT32_MIN ? INT32_MAX : -a.nHeight;
    return fontOut(t, a, a.nHeight);
}

int32_t EMFtText(EMFtTarget* t, _GFTPobject* o) {
    GFtextPayload& p = o->u.text;
    // Invisible text is there for readers of the text, not to be drawn.
    if (!p.pText || p.nKind == GF_TEXT_INVISIBLE) return 1;
    if (measuredLength(p.pText, &p.llLength) == 0) return 1;
    if (p.nCharSet == kCharSetUTF16) {
        const _GFTPprofile* prof = t->hdr.pProfile;
        if (prof && prof->bBigEndianUnicode == 1 && p.llLength >= 2)
            for (int64_t i = 0; i + 1 < p.llLength; i += 2) std::swap(p.pText[i], p.pText[i + 1]);
    } else if (!convertText(t, p)) {
        return 0;
    }
    // UTF-16 comes in whole units: a last odd byte is half a character.
    int64_t n = p.llLength & ~int64_t(1);
    if (n == 0) return 1;
    if (n > kMaxText) return 0;
    if (!textBackgroundOut(t)) return 0;
    const int32_t* b = p.rcBox;
    if (!moveToOut(t, b[0], b[1])) return 0;
    int32_t pad = (n + 2) % 4 ? 2 : 0;
    if (!EMFtOutHeader(t, EMR_EXTTEXTOUTW, int32_t(n) + 70 + pad)) return 0;
    int32_t minX = std::min(b[0], b[2]), maxX = std::max(b[0], b[2]);
    int32_t minY = std::min(b[1], b[3]), maxY = std::max(b[1], b[3]);
    EMFtPutI32(t, minX);
    EMFtPutI32(t, EMFtFlipY(t, maxY));
    EMFtPutI32(t, maxX);
    EMFtPutI32(t, EMFtFlipY(t, minY));
    EMFtPutU32(t, 1);  // GM_COMPATIBLE
    EMFtPutU32(t, 0);  // exScale
    EMFtPutU32(t, 0);  // eyScale
    // The reference point is where the run starts: the box's first corner
    // (a run that goes leftwards or downwards ends before its start).
    EMFtPutI32(t, b[0]);
    EMFtPutI32(t, EMFtFlipY(t, b[1]));
    EMFtPutU32(t, uint32_t(n / 2));
    EMFtPutU32(t, 76);  // offString
    if (t->bTextClip) {
        const int32_t* c = t->rcTextClip;
        EMFtPutU32(t, 4);  // ETO_CLIPPED
        EMFtPutI32(t, c[2]);
        EMFtPutI32(t, EMFtFlipY(t, c[1]));
        EMFtPutI32(t, c[0]);
        EMFtPutI32(t, EMFtFlipY(t, c[3]));
    } else {
        EMFtPutZeros(t, 20);
    }
    EMFtPutU32(t, 0);  // offDx
    if (!EMFtPutStreamed(t, p.pText, n)) return 0;
    EMFtPutZeros(t, 2 + pad);
    if (t->bStreamFailed) return 0;
    t->bTextClip = 0;
    return 1;
}

int32_t EMFtAppendText(EMFtTarget* t, _GFTPobject* o) {
    GFappendTextPayload& p = o->u.appendText;
    if (!p.pText || measuredLength(p.pText, &p.llLength) < 1) return 1;
    int64_t n = p.llLength & ~int64_t(1);  // whole UTF-16 units
    if (n == 0) return 1;
    if (n > kMaxText) return 0;
    if (!textBackgroundOut(t)) return 0;
    // Records are whole 32-bit words: the text is padded to a multiple of 4.
    int32_t pad = int32_t((4 - n % 4) % 4);
    if (!EMFtOutHeader(t, EMR_SMALLTEXTOUT, int32_t(n) + 28 + pad)) return 0;
    EMFtPutI32(t, 0);
    EMFtPutI32(t, 0);
    EMFtPutU32(t, uint32_t(n / 2));
    EMFtPutU32(t, 0x100);  // ETO_NO_RECT, 16-bit characters
    EMFtPutU32(t, 1);      // GM_COMPATIBLE
    EMFtPutU32(t, 0);
    EMFtPutU32(t, 0);
    if (!EMFtPutStreamed(t, p.pText, n)) return 0;
    EMFtPutZeros(t, pad);
    return t->bStreamFailed ? 0 : 1;
}

int32_t EMFtJustifyText(EMFtTarget* t, _GFTPobject* o) {
    const GFjustifyPayload& j = o->u.justify;
    if (!EMFtOutHeader(t, EMR_SETTEXTJUSTIFICATION, 8)) return 0;
    EMFtPutI32(t, j.nBreakValue1);  // nBreakExtra: the extra space
    EMFtPutI32(t, j.nBreakValue2);  // nBreakCount: the break characters
    return t->bStreamFailed ? 0 : 1;
}

int32_t EMFtTextBlockInfo(EMFtTarget* t, const void* record, uint32_t nBytes) {
    if (!record || nBytes < 4) return 0;
    int32_t v[5] = {};
    memcpy(v, record, std::min<size_t>(nBytes, sizeof(v)));
    uint32_t kind = uint32_t(v[0]);
    if (kind > 2) return 1;
    if (kind == 0 && nBytes < sizeof(v)) return 0;
    static const uint16_t kDriver[6] = {'R', 'Q', 'E', 'M', 'F', 0};
    int32_t data = kind == 0 ? 20 : 4;
    if (!EMFtOutHeader(t, EMR_NAMEDESCAPE, 24 + data)) return 0;
    EMFtPutU32(t, 19);  // PASSTHROUGH
    EMFtPutU32(t, 12);  // cbDriver
    EMFtPutU32(t, uint32_t(data));
    for (uint16_t u : kDriver) EMFtPutU16(t, u);
    EMFtPutU32(t, kind);
    if (kind == 0) {
        EMFtPutI32(t, v[1]);
        EMFtPutI32(t, EMFtFlipY(t, v[2]));
        EMFtPutI32(t, v[3]);
        EMFtPutI32(t, EMFtFlipY(t, v[4]));
    }
    return t->bStreamFailed ? 0 : 1;
}
