// Running a stream's filter chain: names from /Filter, parameters from
// /DecodeParms, the decoders in order, then the predictor.
#include <cstring>

#include "decoders.h"
#include "filter_syntax.h"
#include "filter_table.h"
#include "inflate_library.h"
#include "pdf/base/brackets.h"
#include "pdf/result_codes.h"

namespace {

// The filters named by the /Filter value: a name or an array of names.
// Returns the count (0 for none) or -4 / 0 (unknown filter reported, fatal).
int32_t ReadFilterNames(PDFFilterContext* fc, const char* text, int32_t length, int32_t* chain) {
    if (!text || length < 1) return 0;
    PDFFilterToken tok;
    int32_t r = PDFFilterNextToken(text, length, 0, &tok);
    if (r == PDF_NOT_FOUND || (r == 1 && std::strcmp(tok.szText, "null") == 0)) return 0;
    int32_t count = 0;
    bool isArray = r == 1 && std::strcmp(tok.szText, "[") == 0;
    for (;;) {
        if (isArray) {
            r = PDFFilterNextToken(text, length, tok.nEnd, &tok);
            if (r == PDF_NOT_FOUND) return PDF_MALFORMED;  // the array is not closed
            if (r == 1 && std::strcmp(tok.szText, "]") == 0) return count;
        }
        int32_t index = r == 1 ? PDFFindFilter(tok.szText) : -1;
        if (index < 0) {
            if (fc->hooks.fnUnknownFilter && fc->hooks.fnUnknownFilter(fc->hooks.pUser) == 0) return 0;
            return PDF_MALFORMED;
        }
        // More filters than any real stream uses: refused, not cut short.
        if (count == kMaxFilterChain) return PDF_MALFORMED;
        chain[count++] = index;
        if (!isArray) return count;
    }
}

// The /DecodeParms value: dictionary text, array text, or a referenced object.
struct ParmsSource {
    const char* text = nullptr;
    int32_t length = 0;
    uint32_t objnum = 0;
};

int32_t ReadParmsSource(const char* text, int32_t length, int32_t mode, ParmsSource* out) {
    if (!text || length < 1) return 1;
    PDFFilterToken tok;
    if (PDFFilterNextToken(text, length, 0, &tok) != 1) return 1;
    if (std::strcmp(tok.szText, "null") == 0) return 1;
    uint32_t ref;
    int32_t refPos = tok.nStart;
    if (std::strcmp(tok.szText, "[") == 0) {
        // An array of parameter dictionaries; one that starts with a reference
        // stands for that object.
        PDFFilterToken first;
        if (PDFFilterNextToken(text, length, tok.nEnd, &first) != 1) return PDF_MALFORMED;
        refPos = first.nStart;
        if (!PDFFilterParseRef(text, length, refPos, &ref)) {
            const char* close = PDFMatchBracket(text + tok.nStart, text + length).pEnd;
            if (close == nullptr) return PDF_MALFORMED;
            out->text = text + tok.nStart;
            out->length = int32_t(close - out->text);
            return 1;
        }
    } else if (std::strcmp(tok.szText, "<<") == 0) {
        int32_t end = PDFFilterDictEnd(text, length, tok.nStart);
        if (end < 0) return PDF_MALFORMED;
        out->text = text + tok.nStart;
        out->length = end - tok.nStart;
        return 1;
    } else if (!PDFFilterParseRef(text, length, refPos, &ref)) {
        return 1;  // not a dictionary: no parameters
    }
    if (mode == 1) return PDF_MALFORMED;
    out->objnum = ref;
    return 1;
}

// The compression code of a picture whose last filter is entry index.
int32_t PictureCompression(const PDFFilterContext* fc, int32_t index) {
    switch (index) {
        case kFilterLZW: return 5;
        case kFilterDCT: return 7;
        case kFilterCCITTFax: return fc->parms.nDPK < 0 ? 4 : fc->parms.nDPK == 0 ? 2 : 3;
        case kFilterJBIG2: return 32324;
        default: return 1;
    }
}

// Copies length bytes of data into buffer and decrypts them when asked.
int32_t LoadData(PDFFilterContext* fc, uint32_t objnum, const PDFStreamFilterSpec* spec, const uint8_t* data,
                 int32_t length, PDFFilterBuffer* buffer) {
    if (!PDFFilterBufferAssign(fc, buffer, data, length)) return 0;
    if (spec->bDecrypt && fc->hooks.fnDecrypt) {
        int32_t n = buffer->nLength;
        int32_t r = fc->hooks.fnDecrypt(fc->hooks.pUser, reinterpret_cast<uint8_t*>(buffer->pData), &n, objnum,
                                        spec->bMetadata);
        if (r != 1) return r == 0 ? 0 : PDF_MALFORMED;
        if (n < 0 || n > buffer->nLength) return PDF_MALFORMED;
        buffer->nLength = n;
        PDFFilterTerminate(buffer);
    }
    return 1;
}

// Whether the first filter reads the stream data where they lie. Inflate
// reads its input once and writes a block of its own, so a compressed stream
// that needs no decryption is not copied first: it is held once while it is
// decoded.
bool ReadsInPlace(const PDFFilterContext* fc, const PDFStreamFilterSpec* spec, const int32_t* chain, int32_t run) {
    if (run < 1 || chain[0] != kFilterFlate) return false;
    if (!spec->bDecrypt || !fc->hooks.fnDecrypt) return true;
    return fc->hooks.fnDecrypts && fc->hooks.fnDecrypts(fc->hooks.pUser, spec->bMetadata) == 0;
}

// Runs filter index over length bytes of data without copying them; its
// output becomes buffer. Results as the decoders'.
int32_t DecodeInPlace(PDFFilterContext* fc, int32_t index, const uint8_t* data, int32_t length,
                      PDFFilterBuffer* buffer) {
    // Capacity 0: a view of the caller's bytes, which is never freed; the
    // decoder only reads it.
    char* bytes = const_cast<char*>(reinterpret_cast<const char*>(data));
    PDFFilterBuffer view{bytes, bytes, length, 0};
    int32_t r = PDFFilterTable[index].fnDecode(fc, &view);
    if (r > 0 && view.nCapacity == 0) {
        // The decoder kept the view as its output: the bytes become buffer's own.
        return PDFFilterBufferAssign(fc, buffer, view.pData, view.nLength) ? r : 0;
    }
    if (r > 0) {
        PDFFilterBufferFree(fc, buffer);
        *buffer = view;
        return r;
    }
    if (view.nCapacity > 0) PDFFilterBufferFree(fc, &view);
    if (buffer->pBase) {
        buffer->pData = buffer->pBase;
        buffer->nLength = 0;
        buffer->pBase[0] = 0;
    }
    return r;
}

bool IsActive(const PDFFilterContext* fc, uint32_t objnum) {
    for (int32_t i = 0; i < fc->nActive; ++i) {
        if (fc->aActive[i] == objnum) return true;
    }
    return false;
}

int32_t RunChain(PDFFilterContext* fc, uint32_t objnum, const PDFStreamFilterSpec* spec, const uint8_t* data,
                 int32_t length, PDFFilterBuffer* buffer) {
    // Only the stream itself, not one that it needs (/JBIG2Globals), nor an
    // object stream read on the way, is left to inflate piece by piece.
    const bool leaveFlate = objnum > 0 && objnum == fc->nLeaveFlateObj && fc->nActive == 1;
    int32_t chain[kMaxFilterChain];
    int32_t count = ReadFilterNames(fc, spec->pFilter, spec->nFilterLength, chain);
    if (count < 0) return count;

    ParmsSource parms;
    int32_t r = ReadParmsSource(spec->pParms, spec->nParmsLength, spec->mode, &parms);
    if (r != 1) return r;
    if (parms.objnum > 0 || parms.length > 0) {
        r = CPDFProDecodeParmsString(fc, parms.text, parms.length, parms.objnum, 0);
        if (r == 0) return 0;  // a malformed parameter is passed over, but
        if (fc->bStreamCycle) return PDF_MALFORMED;  // a stream that needs itself is refused
    }

    int32_t run = count;
    if (fc->bPictureMode) {
        const int32_t last = count > 0 ? chain[count - 1] : -1;
        // A predictor can only be undone over decoded samples, and the TIFF
        // carries none: LZW data with a predictor are decoded here.
        const bool lzwWithPredictor = last == kFilterLZW && fc->parms.nDPPredictor >= 2;
        fc->nPictCompression = count > 0 && !lzwWithPredictor ? PictureCompression(fc, last) : 1;
        if ((last == kFilterLZW && !lzwWithPredictor) || last == kFilterDCT || last == kFilterCCITTFax) {
            run = count - 1;  // its compressed data goes to the TIFF writer
        }
    }

    if (leaveFlate && !fc->bPictureMode && run > 0 && chain[run - 1] == kFilterFlate &&
        fc->parms.nDPPredictor < 2 && PDFInflateBind(fc) == 1 && fc->fnInflateOpen) {
        run -= 1;  // the caller inflates the data piece by piece
        fc->bFlateLeft = 1;
    }

    const bool inPlace = ReadsInPlace(fc, spec, chain, run);
    if (!inPlace) {
        r = LoadData(fc, objnum, spec, data, length, buffer);
        if (r != 1) return r;
    }
    // Filter k of the chain over the data taken as count bytes.
    auto step = [&](int32_t k, int32_t count) {
        return k == 0 && inPlace ? DecodeInPlace(fc, chain[0], data, count, buffer)
                                 : PDFFilterTable[chain[k]].fnDecode(fc, buffer);
    };

    fc->bPictureDone = 0;
    bool retried = false;
    for (int32_t i = 0; i < run; ++i) {
        r = step(i, length);
        if (r == PDF_MALFORMED && spec->nRetryByte && !retried) {
            // An end-of-line byte before "endstream" may have been data: run
            // the chain up to this filter once more with it.
            retried = true;
            if (!inPlace) {
                r = LoadData(fc, objnum, spec, data, length + 1, buffer);
                if (r != 1) return r;
            }
            r = 1;
            for (int32_t k = 0; k <= i && r > 0; ++k) r = step(k, length + 1);
        }
        if (r == 0) return 0;
        if (r < 0) return PDF_MALFORMED;
    }

    // Data left encoded for the TIFF writer keep their predictor for the
    // decoder that owns them.
    if (run == count && fc->parms.nDPPredictor >= 2) {
        r = CPDFPredictor(fc, buffer);
        if (r != 1) return r;
    }
    return 1;
}

}  // namespace

int32_t PDFRunFilters(PDFFilterContext* fc, uint32_t objnum, const PDFStreamFilterSpec* spec, const uint8_t* data,
                       int32_t length, PDFFilterBuffer* buffer) {
    if (length < 0) return PDF_MALFORMED;
    if (fc->nActive >= kMaxStreamNesting || (objnum > 0 && IsActive(fc, objnum))) {
        fc->bStreamCycle = 1;  // a stream that needs itself
        return PDF_MALFORMED;
    }
    fc->aActive[fc->nActive++] = objnum;
    int32_t r = RunChain(fc, objnum, spec, data, length, buffer);
    if (--fc->nActive == 0) fc->bStreamCycle = 0;
    return r;
}
