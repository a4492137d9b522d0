// Colour-space resolution: the family of a space decides how later colour
// operands are read, and for images the photometric interpretation and the
// colour map of an /Indexed space.
#include <cstring>
#include <vector>

#include "pdf/base/brackets.h"
#include "pdf/base/char_class.h"
#include "pdf/content/colour.h"
#include "pdf/content/resources.h"
#include "pdf/context.h"
#include "pdf/file/stream_decode.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"

namespace {

typedef int (*SpaceHandler)(PDFContext*, PDFStringBuffer*, int);

struct SpaceRow {
    const char* name;
    SpaceHandler handler;
};

// Rows 0 to 10 serve ordinary spaces, 11 to 18 inline images.
const SpaceRow kSpaces[19] = {
    {"/Indexed", CPDFProIndexed},        {"/Pattern", CPDFProPattern},         {"/Separation", CPDFProSeparation},
    {"/DeviceN", CPDFProDeviceN},        {"/DeviceGray", XPDFProDeviceGray},   {"/DeviceRGB", XPDFProDeviceRGB},
    {"/DeviceCMYK", XPDFProDeviceCMYK},  {"/CalGray", XPDFProCalGray},         {"/CalRGB", XPDFProCalRGB},
    {"/Lab", XPDFProLab},                {"/ICCBased", XPDFProICCBased},       {"/I", CPDFProIndexed},
    {"/G", XPDFProDeviceGray},           {"/RGB", XPDFProDeviceRGB},           {"/CMYK", XPDFProDeviceCMYK},
    {"/Indexed", CPDFProIndexed},        {"/DeviceGray", XPDFProDeviceGray},   {"/DeviceRGB", XPDFProDeviceRGB},
    {"/DeviceCMYK", XPDFProDeviceCMYK},
};

SpaceHandler FindFamily(PDFContext* ctx, const char* family) {
    int from = ctx->content.bInlineImage ? 11 : 0, to = ctx->content.bInlineImage ? 19 : 11;
    for (int i = from; i < to; ++i)
        if (strcmp(kSpaces[i].name, family) == 0) return kSpaces[i].handler;
    return nullptr;
}

PDFColour& Side(PDFContext* ctx, int side) { return side == PDF_SIDE_STROKE ? ctx->gstate.clrStroke : ctx->gstate.clrFill; }

int SetSpace(PDFContext* ctx, int side, int32_t photometric, int32_t model) {
    if (photometric >= 0) ctx->gstate.nPhotometric = photometric;
    Side(ctx, side).nModel = model;
    Side(ctx, side).bInvertGray = 0;
    return 1;
}

int32_t Span(const char* p, const char* end) { return static_cast<int32_t>(end - p > INT32_MAX ? INT32_MAX : end - p); }

int Tok(const char*& p, const char* end, char* tok) {
    const char* next = p;
    if (p >= end) return PDF_NOT_FOUND;
    int r = CPDFGetNextToken(p, &next, tok, Span(p, end));
    p = next;
    return r;
}

// The token after keyword in the space text: p is left after it.
int AfterKeyword(const PDFStringBuffer* space, const char* keyword, const char*& p, char* tok) {
    const char* end = space->pData + space->nLength;
    const char* at = PDFStrStrText(keyword, 0, space->pData, space->nLength);
    if (at == nullptr) return PDF_MALFORMED;
    p = at;
    if (Tok(p, end, tok) != 1) return PDF_MALFORMED;
    return 1;
}

// Calls the handler of an alternate space given by name.
int Alternate(PDFContext* ctx, PDFStringBuffer* space, const char* name, int side) {
    if (name[0] != '/') return PDF_MALFORMED;
    SpaceHandler h = FindFamily(ctx, name);
    if (h == nullptr) return PDF_MALFORMED;
    return h(ctx, space, side);
}

// Resolves the literal-string escapes of the content between parentheses.
std::vector<uint8_t> Unescape(const char* p, const char* end) {
    std::vector<uint8_t> out;
    while (p < end) {
        char c = *p++;
        if (c != '\\' || p >= end) {
            out.push_back(static_cast<uint8_t>(c));
            continue;
        }
        c = *p++;
        switch (c) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case '\r': if (p < end && *p == '\n') ++p; break;
            case '\n': break;
            default:
                if (c >= '0' && c <= '7') {
                    int v = c - '0';
                    for (int i = 0; i < 2 && p < end && *p >= '0' && *p <= '7'; ++i) v = v * 8 + (*p++ - '0');
                    out.push_back(static_cast<uint8_t>(v & 0xFF));
                } else {
                    out.push_back(static_cast<uint8_t>(c));
                }
        }
    }
    return out;
}

}  // namespace

int CPDFProColorSpace(PDFContext* ctx, PDFStringBuffer* space, int32_t objnum, int side) {
    PDFContentState& cs = ctx->content;
    if (cs.nColorSpaceDepth >= PDF_MAX_COLORSPACE_DEPTH) return PDF_MALFORMED;
    PDFResources* res = PDFCurrentResources(ctx);
    if (res == nullptr) return PDF_MALFORMED;
    int32_t n = objnum;
    if (space->nLength > 0 && space->pData[0] == '/') {
        char name[PDF_TOKEN_BUF];
        int32_t len = space->nLength - 1 < PDF_TOKEN_MAX ? space->nLength - 1 : PDF_TOKEN_MAX;
        memcpy(name, space->pData + 1, static_cast<size_t>(len));
        name[len] = '\0';
        char* nul = static_cast<char*>(memchr(name, '\0', static_cast<size_t>(len) + 1));
        if (nul) *nul = '\0';
        for (int32_t i = 0; i < res->colorSpaces.nCount; ++i) {
            if (strcmp(res->colorSpaces.pEntries[i].szName, name) == 0) {
                n = static_cast<int32_t>(res->colorSpaces.pEntries[i].nObj);
                cs.bInlineImage = 0;
                break;
            }
        }
    }
    char family[PDF_TOKEN_BUF];
    const char* end = nullptr;
    if (n < 1) {
        if (space->nLength <= 0) return 1;
        const char* p = space->pData;
        end = p + space->nLength;
        if (Tok(p, end, family) != 1) return PDF_MALFORMED;
        if (family[0] == '[' && Tok(p, end, family) != 1) return PDF_MALFORMED;
    } else {
        int r = CPDFGetObjInfo(ctx, n);
        if (r != 1) return r;
        if (PDFStringAssign(ctx, space, ctx->objs.strObject.pData, ctx->objs.strObject.nLength) == 0) return 0;
        const char* p = space->pData;
        end = p + space->nLength;
        do {
            if (Tok(p, end, family) != 1) return PDF_MALFORMED;
        } while (family[0] != '/');
        char after[PDF_TOKEN_BUF];
        const char* q = p;
        if (Tok(q, end, after) == 1 && after[0] != '\0' && CPDFIsNumericString(after) && PDFTokenToInt(after) == n)
            return PDF_MALFORMED;  // the space refers to itself
    }
    SpaceHandler h = FindFamily(ctx, family);
    if (h == nullptr) return PDF_MALFORMED;
    cs.nColorSpaceDepth += 1;
    int r = h(ctx, space, side);
    cs.nColorSpaceDepth -= 1;
    return r;
}

int XPDFProDeviceGray(PDFContext* ctx, PDFStringBuffer*, int side) {
    return SetSpace(ctx, side, ctx->filt.parms.nDPBitsPerComponent >= 2 ? 1 : -1, 0);
}
int XPDFProWhiteIsZero(PDFContext* ctx, PDFStringBuffer*, int side) {
    SetSpace(ctx, side, 0, 0);
    Side(ctx, side).bInvertGray = 1;
    return 1;
}
int XPDFProCalGray(PDFContext* ctx, PDFStringBuffer*, int side) { return SetSpace(ctx, side, 1, 0); }
int XPDFProDeviceRGB(PDFContext* ctx, PDFStringBuffer*, int side) { return SetSpace(ctx, side, 2, 1); }
int XPDFProCalRGB(PDFContext* ctx, PDFStringBuffer*, int side) { return SetSpace(ctx, side, 2, 1); }
int XPDFProDeviceCMYK(PDFContext* ctx, PDFStringBuffer*, int side) { return SetSpace(ctx, side, 5, 2); }

int XPDFProLab(PDFContext* ctx, PDFStringBuffer*, int side) {
    ctx->gstate.nPhotometric = 8;
    if (XPDFSetQualityLevel(ctx) == 0) return 0;
    return SetSpace(ctx, side, -1, 3);
}

int CPDFProPattern(PDFContext* ctx, PDFStringBuffer*, int side) {
    SetSpace(ctx, side, -1, 3);
    return XPDFSetQualityLevel(ctx);
}

int CPDFProSeparation(PDFContext* ctx, PDFStringBuffer* space, int side) {
    if (XPDFSetQualityLevel(ctx) == 0) return 0;
    const char* p = nullptr;
    char tok[PDF_TOKEN_BUF];
    if (AfterKeyword(space, "/Separation", p, tok) != 1) return PDF_MALFORMED;
    const char* end = space->pData + space->nLength;
    if (Tok(p, end, tok) != 1) return PDF_MALFORMED;
    if (strcmp(tok, "/Black") == 0) return XPDFProWhiteIsZero(ctx, space, side);
    if (Tok(p, end, tok) != 1) return PDF_MALFORMED;
    return Alternate(ctx, space, tok, side);
}

int CPDFProDeviceN(PDFContext* ctx, PDFStringBuffer* space, int side) {
    if (XPDFSetQualityLevel(ctx) == 0) return 0;
    const char* p = nullptr;
    char tok[PDF_TOKEN_BUF];
    if (AfterKeyword(space, "/DeviceN", p, tok) != 1) return PDF_MALFORMED;
    const char* end = space->pData + space->nLength;
    if (Tok(p, end, tok) != 1 || tok[0] != '[') return PDF_MALFORMED;
    bool black = false;
    while (true) {
        if (Tok(p, end, tok) != 1) return PDF_MALFORMED;
        if (tok[0] == ']') break;
        if (strcmp(tok, "/Black") == 0) black = true;
    }
    if (black) {
        int r = XPDFProDeviceGray(ctx, space, side);
        ctx->gstate.nPhotometric = 0;
        Side(ctx, side).bInvertGray = 1;
        return r;
    }
    if (Tok(p, end, tok) != 1) return PDF_MALFORMED;
    return Alternate(ctx, space, tok, side);
}

int XPDFProICCBased(PDFContext* ctx, PDFStringBuffer* space, int side) {
    const char* p = nullptr;
    char tok[PDF_TOKEN_BUF];
    if (AfterKeyword(space, "/ICCBased", p, tok) != 1) return PDF_MALFORMED;
    const char* end = space->pData + space->nLength;
    if (Tok(p, end, tok) != 1) return PDF_MALFORMED;
    if (tok[0] == '[') return PDF_MALFORMED;
    if (!(tok[0] >= '0' && tok[0] <= '9') && tok[0] != '-' && tok[0] != '.') return 1;
    int64_t num = PDFTokenToInt(tok);
    if (num < 1 || num > INT32_MAX) return PDF_MALFORMED;
    int r = CPDFGetObjInfo(ctx, static_cast<int32_t>(num));
    if (r != 1) return r;
    int64_t comps = 0;
    r = PDFGetIntValue(ctx, "/N", ctx->objs.strObject.pData, ctx->objs.strObject.nLength, &comps);
    if (r == 0) return 0;
    if (r == PDF_MALFORMED) return PDF_MALFORMED;
    if (r == 1) {
        if (comps == 4) return SetSpace(ctx, side, 5, 2);
        if (comps == 3) return SetSpace(ctx, side, 2, 1);
        if (comps == 1) return SetSpace(ctx, side, 1, 0);
    }
    return XPDFSetQualityLevel(ctx) ? PDF_MALFORMED : 0;
}

int CPDFProIndexed(PDFContext* ctx, PDFStringBuffer* space, int side) {
    PDFGraphicsState& g = ctx->gstate;
    const char* p = nullptr;
    char tok[PDF_TOKEN_BUF];
    const char* key = ctx->content.bInlineImage ? "/I" : "/Indexed";
    if (AfterKeyword(space, key, p, tok) != 1) return PDF_MALFORMED;
    // The text is worked on in a copy: resolving the base replaces it.
    std::vector<char> text(space->pData, space->pData + space->nLength);
    p = text.data() + (p - space->pData);
    const char* end = text.data() + text.size();

    // The base: a name, an array, or a reference.
    PDFStringBuffer base{};
    int32_t baseObj = 0;
    const char* at = p;
    if (Tok(p, end, tok) != 1) return PDF_MALFORMED;
    if (tok[0] == '[') {
        const char* open = static_cast<const char*>(memchr(at, '[', static_cast<size_t>(end - at)));
        const char* q = PDFMatchBracket(open, end).pEnd;
        if (q == nullptr) return PDF_MALFORMED;
        if (PDFStringAssign(ctx, &base, open, q - open) == 0) return 0;
        p = q;
    } else if (tok[0] != '\0' && CPDFIsNumericString(tok)) {
        int64_t num = PDFTokenToInt(tok);
        baseObj = (num > 0 && num <= INT32_MAX) ? static_cast<int32_t>(num) : 0;
        char gen[PDF_TOKEN_BUF];
        if (Tok(p, end, gen) != 1 || Tok(p, end, gen) != 1) return PDF_MALFORMED;
    } else if (tok[0] == '/') {
        if (PDFStringAssign(ctx, &base, tok, strlen(tok)) == 0) return 0;
    } else {
        return PDF_MALFORMED;
    }
    if (baseObj > 0 || base.nLength > 0) {
        int r = CPDFProColorSpace(ctx, &base, baseObj, side);
        if (r == 0) {
            CPDFStringMemFree(ctx, &base);
            return 0;
        }
    }
    CPDFStringMemFree(ctx, &base);
    if (Tok(p, end, tok) != 1) return PDF_MALFORMED;
    if (tok[0] == ']' && Tok(p, end, tok) != 1) return PDF_MALFORMED;
    if (tok[0] == '\0' || !CPDFIsNumericString(tok)) return PDF_MALFORMED;
    int64_t hival = PDFTokenToInt(tok);
    if (hival < 0 || hival >= PDF_MAX_PALETTE) return PDF_MALFORMED;
    const int64_t n = hival + 1;
    const int64_t c = g.nPhotometric == 5 ? 4 : (g.nPhotometric == 0 || g.nPhotometric == 1) ? 1 : 3;
    const bool whiteIsZero = g.nPhotometric == 0;
    std::vector<uint8_t> lookup;  // n x c component bytes
    bool fromStream = false;
    const char* q = p;
    while (q < end && PDFIsWhite(static_cast<unsigned char>(*q))) ++q;
    if (Tok(p, end, tok) == 1) {
        if (tok[0] == '(') {
            const char* close = q + 1;
            if (CPDFGetParentheseContent(ctx, &close, end - 1) != 1) return PDF_MALFORMED;
            lookup = Unescape(q + 1, close - 1);
            int64_t L = static_cast<int64_t>(lookup.size());
            if (L < n * c || L >= n * c + c) return PDF_MALFORMED;
        } else if (tok[0] == '<') {
            std::vector<int> digits;
            for (const char* h = q + 1; h < end && *h != '>'; ++h)
                if (PDFHexValue(*h) >= 0) digits.push_back(PDFHexValue(*h));
            int64_t d = static_cast<int64_t>(digits.size());
            if (d / (n * c) != 2 || d / (2 * c) != n) return PDF_MALFORMED;
            for (int64_t i = 0; i < n * c; ++i) {
                uint8_t v = static_cast<uint8_t>(digits[2 * i] * 16 + digits[2 * i + 1]);
                lookup.push_back(c == 4 ? static_cast<uint8_t>(255 - v) : v);
            }
        } else if (tok[0] != '\0' && CPDFIsNumericString(tok)) {
            int64_t num = PDFTokenToInt(tok);
            if (num < 1 || num > INT32_MAX) return PDF_MALFORMED;
            int r = PDFDecodeStream(ctx, static_cast<int32_t>(num), &g.strPalette, 0);
            if (r != 1) return r;
            fromStream = true;
            // A short table leaves the missing entries black.
            lookup.assign(static_cast<size_t>(n * c), 0);
            int64_t have = g.strPalette.nLength < n * c ? g.strPalette.nLength : n * c;
            memcpy(lookup.data(), g.strPalette.pData, static_cast<size_t>(have));
            if (c == 4)
                for (int64_t i = 0; i < n; ++i)
                    for (int j = 0; j < 3; ++j) lookup[4 * i + j] = static_cast<uint8_t>(255 - lookup[4 * i + j]);
        }
    }
    if (lookup.empty()) lookup.assign(static_cast<size_t>(n * c), 0);  // a black map
    else if (!fromStream && c == 4) {
        // literal strings: complement cyan, magenta and yellow
        if (tok[0] == '(')
            for (int64_t i = 0; i < n; ++i)
                for (int j = 0; j < 3; ++j) lookup[4 * i + j] = static_cast<uint8_t>(255 - lookup[4 * i + j]);
    }
    std::vector<uint8_t> map(static_cast<size_t>(6 * n), 0);
    uint8_t* red = map.data();
    uint8_t* green = red + 2 * n;
    uint8_t* blue = green + 2 * n;
    for (int64_t i = 0; i < n; ++i) {
        uint8_t r, gr, b;
        uint8_t second = 0;
        if (c == 1) {
            uint8_t v = lookup[i];
            if (whiteIsZero) {
                v = static_cast<uint8_t>(255 - v);
                second = fromStream ? 0 : 255;
            }
            r = gr = b = v;
        } else {
            r = lookup[c * i];
            gr = lookup[c * i + 1];
            b = lookup[c * i + 2];
        }
        red[2 * i] = r; red[2 * i + 1] = second;
        green[2 * i] = gr; green[2 * i + 1] = second;
        blue[2 * i] = b; blue[2 * i + 1] = second;
    }
    if (PDFStringAssign(ctx, &g.strPalette, reinterpret_cast<const char*>(map.data()), 6 * n) == 0) return 0;
    g.nPaletteEntries = static_cast<int32_t>(n);
    g.nPhotometric = 3;
    return 1;
}
