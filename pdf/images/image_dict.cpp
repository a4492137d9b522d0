// Reading an image dictionary: size, bit depth, mask, colour space and decode
// parameters of the image being prepared.
#include <cstdlib>
#include <cstring>

#include "pdf/context.h"
#include "pdf/file/objects.h"
#include "pdf/images/images.h"
#include "pdf/images/tiff_writer.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"

namespace {

struct Keys {
    const char* width;
    const char* height;
    const char* bits;
    const char* imageMask;
    const char* decode;
    const char* colorSpace;
    const char* decodeParms;
};
constexpr Keys kObjectKeys{"/Width", "/Height", "/BitsPerComponent", "/ImageMask", "/Decode", "/ColorSpace",
                           "/DecodeParms"};
constexpr Keys kInlineKeys{"/W", "/H", "/BPC", "/IM", "/D", "/CS", "/DP"};

// A buffer that frees itself.
struct LocalBuffer {
    PDFContext* ctx;
    PDFStringBuffer b{};
    explicit LocalBuffer(PDFContext* c) : ctx(c) {}
    ~LocalBuffer() { CPDFStringMemFree(ctx, &b); }
};

// The first token of object objnum's value (after "obj" when it has a header).
int ReferencedNumber(PDFContext* ctx, int64_t objnum, int64_t* out) {
    if (objnum < 1 || objnum > INT32_MAX) return PDF_MALFORMED;
    int r = CPDFGetObjInfo(ctx, int32_t(objnum));
    if (r != 1) return r == 0 ? 0 : PDF_MALFORMED;
    PDFStringBuffer& obj = ctx->objs.strObject;
    const char* from = obj.pData;
    const char* end = obj.pData + obj.nLength;
    char* o = CPDFStrStr("obj", 1, &obj);
    if (o != nullptr) from = o + 3;
    char token[PDF_TOKEN_BUF];
    const char* next = nullptr;
    if (from >= end || CPDFGetNextToken(from, &next, token, int32_t(end - from)) != 1) return PDF_MALFORMED;
    if (!CPDFIsNumericString(token)) return PDF_MALFORMED;
    *out = PDFTokenToInt(token);
    return 1;
}

// A size key: 1 read into *out, -3 absent (out unchanged), -4, 0.
int SizeValue(PDFContext* ctx, const char* key, const PDFStringBuffer& dict, int32_t* out) {
    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest(key, dict));
    if (r != 1) return r;
    if (!CPDFIsNumericString(v.szToken) || v.szToken[0] == '\0') return PDF_MALFORMED;
    int64_t value = PDFTokenToInt(v.szToken);
    if (v.bIsRef) {
        r = ReferencedNumber(ctx, value, &value);
        if (r != 1) return r;
    }
    // Sizes beyond 32 bits are kept out here; the TIFF writer refuses
    // anything it cannot describe.
    if (value < INT32_MIN || value > INT32_MAX) return PDF_MALFORMED;
    *out = int32_t(value);
    return 1;
}

// The mask code of an image mask painted in paintColor.
int32_t MaskPhotometric(uint32_t paintColor, bool hasDecode, bool decodeFirstIsZero) {
    bool dark = paintColor < 0x800001;
    bool inverted = hasDecode && !decodeFirstIsZero;
    if (dark) return inverted ? kMaskOneDark : kMaskZeroDark;
    return inverted ? kMaskZeroDark : kMaskOneDark;
}

}  // namespace

int CPDFGetImageInfo(PDFContext* ctx, const char* text, int32_t length, uint32_t paintColor) {
    if (text == nullptr || length < 1) return PDF_MALFORMED;
    const bool isInline = ctx->content.bInlineImage != 0;
    const Keys& k = isInline ? kInlineKeys : kObjectKeys;

    // The dictionary is searched in a copy of its own: following a reference
    // replaces the object buffer the text may live in.
    LocalBuffer dict(ctx);
    if (isInline) {
        if (PDFStringAssign(ctx, &dict.b, text, length) == 0) return 0;
    } else {
        // The dictionary ends before the stream data: only that part is copied.
        // (When the keyword stands inside the dictionary, the whole text is used.)
        const char* data = PDFStrStrText("stream", 1, text, length);
        const int32_t dictLength = data != nullptr ? int32_t(data - text) : length;
        int r = CPDFGetDictContent(ctx, &dict.b, PDFMakeRequest("", text, dictLength));
        if (r == PDF_MALFORMED && dictLength < length) r = CPDFGetDictContent(ctx, &dict.b, PDFMakeRequest("", text, length));
        if (r != 1) return r == 0 ? 0 : PDF_MALFORMED;
    }

    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Mask", dict.b));
    if (r == 0) return 0;
    if (r == 1) return PDF_MALFORMED;
    r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/SMask", dict.b));
    if (r == 0) return 0;

    PDFImageState& s = ctx->images;
    r = SizeValue(ctx, k.width, dict.b, &s.nImgWidth);
    if (r == 0 || r == PDF_MALFORMED) return r;
    r = SizeValue(ctx, k.height, dict.b, &s.nImgHeight);
    if (r == 0 || r == PDF_MALFORMED) return r;

    r = CPDFGetTagContent(ctx, &v, PDFMakeRequest(k.imageMask, dict.b));
    if (r == 0) return 0;
    const bool isMask = r == 1 && strcmp(v.szToken, "true") == 0;

    // An image mask has one bit per sample whether or not it says so.
    int32_t bits = isMask ? 1 : 8;
    r = CPDFGetTagContent(ctx, &v, PDFMakeRequest(k.bits, dict.b));
    if (r == 0) return 0;
    if (r == 1) {
        if (!CPDFIsNumericString(v.szToken) || v.szToken[0] == '\0') return PDF_MALFORMED;
        int64_t b = PDFTokenToInt(v.szToken);
        if (b < 0 || b > 32) return PDF_MALFORMED;
        bits = int32_t(b);
        if (bits == 1) ctx->gstate.nPhotometric = 1;
    }

    if (isMask) {
        r = CPDFGetTagContent(ctx, &v, PDFMakeRequest(k.decode, dict.b));
        if (r == 0) return 0;
        bool hasDecode = r == 1;
        bool firstIsZero = false;
        if (hasDecode && strcmp(v.szToken, "[") == 0) {
            char token[PDF_TOKEN_BUF];
            const char* next = nullptr;
            if (CPDFGetNextToken(v.pText + 1, &next, token, v.nLength - 1) == 1 && CPDFIsNumericString(token)) {
                firstIsZero = strtod(token, nullptr) == 0.0;
            }
        }
        ctx->gstate.nPhotometric = MaskPhotometric(paintColor, hasDecode, firstIsZero);
    }

    LocalBuffer space(ctx);
    int32_t spaceObj = 0;
    r = CPDFStoreTagContent(ctx, &space.b, &spaceObj, PDFMakeRequest(k.colorSpace, dict.b));
    if (r == 0) return 0;
    if (r == 1 && (space.b.nLength > 0 || spaceObj > 0)) {
        // The colour code records the image's space in the stroking colour;
        // the stroking colour of the page content is not the image's to change.
        const PDFColour stroke = ctx->gstate.clrStroke;
        r = s.fnReadColourSpace != nullptr ? s.fnReadColourSpace(ctx, &space.b, spaceObj) : 1;
        ctx->gstate.clrStroke = stroke;
        if (r == 0) return 0;
    }

    LocalBuffer parms(ctx);
    int32_t parmsObj = 0;
    r = CPDFStoreTagContent(ctx, &parms.b, &parmsObj, PDFMakeRequest(k.decodeParms, dict.b));
    if (r == 0) return 0;
    if (r == 1 && (parms.b.nLength > 0 || parmsObj > 0)) {
        // /BlackIs1 speaks for the picture: it is taken from this reading, with
        // the mask flag, and not from the filter chain's own later reading.
        ctx->filt.parms.nPhotometric = 0;
        if (CPDFProDecodeParmsString(&ctx->filt, parms.b.pData, parms.b.nLength,
                                     parmsObj > 0 ? uint32_t(parmsObj) : 0, isMask ? 1 : 0) == 0) {
            return 0;
        }
        if (ctx->filt.parms.nPhotometric != 0) ctx->gstate.nPhotometric = ctx->filt.parms.nPhotometric;
    }

    // The image's depth, for the TIFF writer; the decode parameters' field
    // carries it for the colour code until the filters read the predictor's own.
    s.nImgBits = bits;
    ctx->filt.parms.nDPBitsPerComponent = bits;
    return 1;
}
