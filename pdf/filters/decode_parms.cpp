// Reading /DecodeParms: the predictor, fax and LZW parameters and the JBIG2
// global segments of the stream being decoded.
#include <strings.h>

#include <cstring>

#include "decoders.h"
#include "filter_syntax.h"
#include "pdf/result_codes.h"

namespace {

// A borrowed view of the text. The owner must keep it alive until ReadParms returns, so a loaded
// object is freed only after that.
struct ParmsText {
    const char* text;
    int32_t length;
};

// The first token of key's value. 1 found, -3 absent, -4 unreadable.
int32_t ValueToken(const ParmsText& p, const char* key, PDFFilterToken* tok, int32_t* valuePos) {
    int32_t pos = PDFFilterFindKey(p.text, p.length, key, PDFKeyScope::kAnyDictionary);
    if (pos < 0) return PDF_NOT_FOUND;
    int32_t r = PDFFilterNextToken(p.text, p.length, pos, tok);
    if (r != 1) return r == PDF_NOT_FOUND ? PDF_NOT_FOUND : PDF_MALFORMED;
    // A null value counts as an absent key, so the caller's default stays.
    if (std::strcmp(tok->szText, "null") == 0) return PDF_NOT_FOUND;
    if (valuePos) *valuePos = pos;
    return 1;
}

// A numeric key into field. 1 (set or absent), -4 not numeric.
int32_t NumberKey(const ParmsText& p, const char* key, int32_t* field) {
    PDFFilterToken tok;
    int32_t r = ValueToken(p, key, &tok, nullptr);
    // An absent key leaves *field as it was: the default from PDFFilterInit or a value read
    // earlier into the same context.
    if (r == PDF_NOT_FOUND) return 1;
    if (r != 1 || !PDFFilterParseInt(tok.szText, field)) return PDF_MALFORMED;
    return 1;
}

// Loads an object through the hook into out. 1, 0 fatal, -4 not loadable.
int32_t LoadObject(PDFFilterContext* fc, uint32_t objnum, PDFFilterBuffer* out) {
    if (!fc->hooks.fnLoadObject) return PDF_MALFORMED;
    int32_t r = fc->hooks.fnLoadObject(fc->hooks.pUser, objnum, out);
    if (r == 0) return 0;
    // A hook that reports 1 but hands over no data counts as not loadable.
    return r == 1 && out->pData ? 1 : PDF_MALFORMED;
}

// /Columns given as a reference: the referenced object's number.
int32_t ReferencedColumns(PDFFilterContext* fc, uint32_t objnum, int32_t* field) {
    PDFFilterBuffer obj{};
    int32_t r = LoadObject(fc, objnum, &obj);
    if (r == 1) {
        // The object's text starts with its header, as in "8 0 obj 320 endobj", so the value is
        // the first token after that.
        int32_t body = PDFFilterSkipObjHeader(obj.pData, obj.nLength);
        PDFFilterToken tok;
        int32_t value;
        if (PDFFilterNextToken(obj.pData, obj.nLength, body, &tok) == 1 && PDFFilterParseInt(tok.szText, &value)) {
            *field = value;
        }
    }
    PDFFilterBufferFree(fc, &obj);
    // Only a fatal 0 is passed on. An object that can't be loaded or holds no integer leaves the
    // column count unchanged and still gives 1.
    return r == 0 ? 0 : 1;
}

// Decodes the /JBIG2Globals stream into strJbig2Globals. The parameters of
// the stream being read are kept across the nested decode.
int32_t ReadGlobals(PDFFilterContext* fc, uint32_t objnum) {
    PDFDecodeParms saved = fc->parms;
    int32_t savedPicture = fc->bPictureMode, savedCompression = fc->nPictCompression;
    int32_t savedDone = fc->bPictureDone, savedInline = fc->bInlineImage;
    // In picture mode RunChain holds back a final LZW, DCT or fax filter for the TIFF writer, but
    // the globals are needed fully decoded.
    fc->bPictureMode = fc->bInlineImage = 0;
    PDFFilterBuffer aux{};
    int32_t r = CPDFProcessFilter(fc, objnum, &aux, 0, nullptr, 0);
    // The state is put back before r is looked at, so that the failure returns below restore it
    // too.
    fc->parms = saved;
    fc->bPictureMode = savedPicture;
    fc->nPictCompression = savedCompression;
    fc->bPictureDone = savedDone;
    fc->bInlineImage = savedInline;
    if (r == 0 || r == PDF_MALFORMED) {
        PDFFilterBufferFree(fc, &aux);
        return r;
    }
    int32_t ok = 1;
    // The bytes are copied, not handed over, so aux is freed whether or not this succeeds.
    if (aux.nLength > 0) ok = PDFFilterBufferAssign(fc, &fc->strJbig2Globals, aux.pData, aux.nLength);
    PDFFilterBufferFree(fc, &aux);
    return ok;
}

// Writes each value straight into fc->parms in a fixed order and stops at the first malformed one.
// What was read before that stays set, and RunChain carries on with it after a -4, so moving a key
// changes what a damaged dictionary yields.
int32_t ReadParms(PDFFilterContext* fc, const ParmsText& p, int32_t invert) {
    PDFDecodeParms& dp = fc->parms;
    PDFFilterToken tok;
    int32_t pos = 0;

    // Text without /K gives 1, while a stream with no parameters keeps the 0 from PDFFilterInit.
    // For a fax picture PictureCompression makes 3 of the first and 2 of the second.
    dp.nDPK = 1;
    if (NumberKey(p, "/K", &dp.nDPK) != 1) return PDF_MALFORMED;

    int32_t r = ValueToken(p, "/Columns", &tok, &pos);
    if (r == PDF_MALFORMED) return PDF_MALFORMED;
    if (r == 1) {
        uint32_t ref;
        // The reference is tried first, because "8 0 R" starts with a valid integer and would
        // otherwise be taken as 8 columns.
        if (PDFFilterParseRef(p.text, p.length, pos, &ref)) {
            if (ReferencedColumns(fc, ref, &dp.nDPColumns) == 0) return 0;
        } else if (!PDFFilterParseInt(tok.szText, &dp.nDPColumns)) {
            return PDF_MALFORMED;
        }
    }
    if (NumberKey(p, "/Predictor", &dp.nDPPredictor) != 1) return PDF_MALFORMED;
    if (NumberKey(p, "/Colors", &dp.nDPColors) != 1) return PDF_MALFORMED;
    if (NumberKey(p, "/EarlyChange", &dp.nDPEarlyChange) != 1) return PDF_MALFORMED;
    if (NumberKey(p, "/Rows", &dp.nDPRows) != 1) return PDF_MALFORMED;

    r = ValueToken(p, "/EncodedByteAlign", &tok, nullptr);
    if (r == PDF_MALFORMED) return PDF_MALFORMED;
    if (r == 1 && strcasecmp(tok.szText, "true") == 0) dp.bDPEncodedByteAlign = 1;

    r = ValueToken(p, "/BlackIs1", &tok, nullptr);
    if (r == PDF_MALFORMED) return PDF_MALFORMED;
    if (r == 1) {
        bool isTrue = std::strstr(tok.szText, "true") != nullptr;
        // A nonzero invert swaps the two codes: true gives 32773 with invert 0 and 32772 with
        // invert 1. Without the key, invert has no effect and the field keeps its value.
        dp.nPhotometric = isTrue != (invert != 0) ? 32773 : 32772;
    }

    r = ValueToken(p, "/JBIG2Globals", &tok, &pos);
    if (r == PDF_MALFORMED) return PDF_MALFORMED;
    if (r == 1) {
        uint32_t ref;
        if (!PDFFilterParseRef(p.text, p.length, pos, &ref)) return PDF_MALFORMED;
        r = ReadGlobals(fc, ref);
        if (r != 1) return r;
    } else {
        // The context serves more than one stream, so segments left by an earlier one are dropped
        // when this one names none.
        PDFFilterBufferFree(fc, &fc->strJbig2Globals);
    }

    // The predictor's own bit depth (8 unless given), also for pictures:
    // the image's depth is the picture code's to keep.
    r = ValueToken(p, "/BitsPerComponent", &tok, nullptr);
    if (r == PDF_NOT_FOUND) return 1;
    if (r != 1 || !PDFFilterParseInt(tok.szText, &dp.nDPBitsPerComponent)) return PDF_MALFORMED;
    return 1;
}

}  // namespace

int32_t CPDFProDecodeParmsString(PDFFilterContext* fc, const char* parms, int32_t length, uint32_t parmsobj,
                                 int32_t invert) {
    if (parmsobj == 0) {
        // Returns before ReadParms, so that empty text does not switch nDPK from 0 to 1.
        if (!parms || length < 1) return 1;
        return ReadParms(fc, ParmsText{parms, length}, invert);
    }
    PDFFilterBuffer obj{};
    int32_t r = LoadObject(fc, parmsobj, &obj);
    if (r != 1) {
        PDFFilterBufferFree(fc, &obj);
        // A parameter object that can't be loaded counts as no parameters; only a fatal 0 stops
        // the caller.
        return r == 0 ? 0 : 1;
    }
    int32_t body = PDFFilterSkipObjHeader(obj.pData, obj.nLength);
    PDFFilterToken tok;
    r = 1;
    if (PDFFilterNextToken(obj.pData, obj.nLength, body, &tok) == 1 && std::strcmp(tok.szText, "<<") == 0) {
        // Cutting the view at the end of the dictionary keeps whatever follows it in the object
        // out of the key search.
        int32_t end = PDFFilterDictEnd(obj.pData, obj.nLength, tok.nStart);
        if (end > tok.nStart) r = ReadParms(fc, ParmsText{obj.pData + tok.nStart, end - tok.nStart}, invert);
    }
    PDFFilterBufferFree(fc, &obj);
    return r;
}
