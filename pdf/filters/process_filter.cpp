// Decoding a stream object: finding its data between "stream" and
// "endstream" (or "ID" and "EI" for an inline image), settling its length
// from /Length and the keywords, then running its filter chain.
#include <cstring>

#include "decoders.h"
#include "pdf/base/char_class.h"
#include "pdf/result_codes.h"
#include "filter_syntax.h"

namespace {

// Finds keyword in text[from, length). Token mode checks the neighbours (for
// "EI" both must be line white space). -1 when absent.
int32_t FindKeyword(const char* text, int32_t length, int32_t from, const char* keyword, bool tokenMode) {
    int32_t k = static_cast<int32_t>(std::strlen(keyword));
    bool strict = std::strcmp(keyword, "EI") == 0 || std::strcmp(keyword, "ID") == 0;
    for (int32_t i = from; i >= 0 && i + k <= length; ++i) {
        const void* hit = std::memchr(text + i, keyword[0], static_cast<size_t>(length - k - i + 1));
        if (!hit) return PDF_NONE;
        i = int32_t(static_cast<const char*>(hit) - text);
        if (std::memcmp(text + i, keyword, static_cast<size_t>(k)) != 0) continue;
        if (!tokenMode) return i;
        bool before = i == 0 || (strict ? PDFIsLineSpace(text[i - 1]) : PDFMayPrecedeKeyword(text[i - 1]));
        bool after = i + k == length || (strict ? PDFIsLineSpace(text[i + k]) : PDFMayFollowKeyword(text[i + k]));
        if (before && after) return i;
    }
    return PDF_NONE;
}

int32_t FindEither(const char* text, int32_t length, int32_t from, const char* keyword) {
    int32_t at = FindKeyword(text, length, from, keyword, true);
    return at >= 0 ? at : FindKeyword(text, length, from, keyword, false);
}

// Last token before pos is ">>"?
bool DictionaryBefore(const char* text, int32_t pos) {
    int32_t i = pos - 1;
    while (i >= 0 && PDFIsWhite(text[i])) --i;
    return i >= 1 && text[i] == '>' && text[i - 1] == '>';
}

// The value of key as text from the value on, for the filter chain.
void ValueText(const char* text, int32_t length, const char* key, PDFKeyScope scope, const char** out,
               int32_t* outLength) {
    int32_t at = PDFFilterFindKey(text, length, key, scope);
    *out = at >= 0 ? text + at : nullptr;
    *outLength = at >= 0 ? length - at : 0;
}

// The number of a referenced /Length object. 1, 0 fatal, -4 when the object
// cannot be loaded or holds no number.
int32_t ReferencedLength(PDFFilterContext* fc, uint32_t objnum, int64_t* value) {
    if (!fc->hooks.fnLoadObject) return PDF_MALFORMED;
    PDFFilterBuffer obj{};
    int32_t r = fc->hooks.fnLoadObject(fc->hooks.pUser, objnum, &obj);
    if (r == 1 && obj.pData) {
        int32_t body = PDFFilterSkipObjHeader(obj.pData, obj.nLength);
        PDFFilterToken tok;
        int32_t n;
        r = PDFFilterNextToken(obj.pData, obj.nLength, body, &tok) == 1 && PDFFilterParseInt(tok.szText, &n) && n >= 0
                ? 1
                : PDF_MALFORMED;
        if (r == 1) *value = n;
    } else {
        r = r == 0 ? 0 : PDF_MALFORMED;
    }
    PDFFilterBufferFree(fc, &obj);
    return r;
}

struct Located {
    int32_t start = 0;    // offset of the data in the text
    int64_t length = 0;   // data length
    bool retryByte = false;
};

// Whether "endstream" stands at pos, after any white space: where a right
// /Length puts the end of the data.
bool EndstreamAt(const char* t, int32_t n, int64_t pos) {
    if (pos < 0 || pos > n) return false;
    int32_t i = static_cast<int32_t>(pos);
    while (i < n && PDFIsWhite(t[i])) ++i;
    return FindKeyword(t, n, i, "endstream", false) == i;
}

// Reads the object's text again, size bytes long (at most the rest of the
// file), when its data may run past the text in hand. 1 when the text was
// replaced, -3 when the text in hand stays, 0 fatal.
int32_t ReadLonger(PDFFilterContext* fc, uint32_t objnum, PDFFilterBuffer* text, int64_t size) {
    if (objnum == 0 || !fc->hooks.fnLoadObjectBytes) return PDF_NOT_FOUND;
    if (size > fc->nFileSize) size = fc->nFileSize;
    if (size <= text->nLength || size > kMaxDecodedBytes) return PDF_NOT_FOUND;
    PDFFilterBuffer longer{};
    int32_t r = fc->hooks.fnLoadObjectBytes(fc->hooks.pUser, objnum, size, &longer);
    if (r != 1 || !longer.pData || longer.nLength <= text->nLength) {
        PDFFilterBufferFree(fc, &longer);
        return r == 0 ? 0 : PDF_NOT_FOUND;
    }
    PDFFilterBufferFree(fc, text);
    *text = longer;
    return 1;
}

// Steps from the keyword to the data length of an ordinary stream. The text
// may be replaced by a longer read of the same object. declared is /Length,
// or -1 when it is unknown (absent, or a reference that cannot be read).
//
// The data run /Length bytes when "endstream" stands where that puts their
// end (they may then hold the keyword themselves). Otherwise /Length is
// wrong (too long, too short, past the end of the file): the data run to the
// first "endstream", without the end of line before it.
int32_t LocateStream(PDFFilterContext* fc, uint32_t objnum, PDFFilterBuffer* text, int64_t declared, Located* loc) {
    const char* t = text->pData;
    int32_t n = text->nLength;
    int32_t kw = FindEither(t, n, 0, "stream");
    if (kw < 0) return PDF_MALFORMED;
    if (!DictionaryBefore(t, kw)) {
        int32_t later = FindKeyword(t, n, kw + 6, "stream", true);
        int32_t end = FindKeyword(t, n, kw + 6, "endstream", true);
        if (later >= 0 && end > later) kw = later;
    }
    int32_t start = kw + 6;
    if (n - start >= 3 && t[start] == ' ' && t[start + 1] == 13 && t[start + 2] == 10) {
        start += 3;
    } else if (n - start >= 2 && (t[start] == 13 || t[start] == ' ') && t[start + 1] == 10) {
        start += 2;
    } else if (n - start >= 1 && PDFIsLineSpace(t[start])) {
        start += 1;
    }

    if (declared >= 0 && start + declared + 9 > n) {
        // The text read may have stopped at an "endobj" inside the data.
        int32_t r = ReadLonger(fc, objnum, text, start + declared + 18);
        if (r == 0) return 0;
        t = text->pData;
        n = text->nLength;
    }
    // Fewer than 3 bytes before the first "endstream" is not a stream.
    int32_t first = FindKeyword(t, n, start, "endstream", true);
    if (first >= 0 && first - start < 3 && declared != 0) return PDF_MALFORMED;
    if (declared >= 0 && EndstreamAt(t, n, start + declared)) {
        loc->start = start;
        loc->length = declared;
        return 1;
    }
    int32_t end = FindEither(t, n, start, "endstream");
    if (end < 0) return PDF_MALFORMED;
    int64_t d = end - start;
    if (d < 3) return PDF_MALFORMED;
    if (t[end - 1] == 10 && t[end - 2] == 13) {
        d -= 2;
    } else if (t[end - 1] == 10 || t[end - 1] == 13) {
        // A lone end-of-line byte may belong to the data: the first filter
        // is retried with it.
        d -= 1;
        loc->retryByte = true;
    }
    loc->start = start;
    loc->length = d;
    return 1;
}

int32_t LocateInline(const char* t, int32_t n, Located* loc) {
    int32_t id = FindKeyword(t, n, 0, "ID", false);
    if (id < 0) return PDF_MALFORMED;
    int32_t start = id + 2;
    while (start < n && PDFIsWhite(t[start])) ++start;
    int32_t ei = FindKeyword(t, n, start, "EI", true);
    if (ei < 0) ei = FindKeyword(t, n, start, "EI", false);
    if (ei < 0) return PDF_MALFORMED;
    loc->start = start;
    loc->length = ei - start;
    return 1;
}

void ResetParms(PDFFilterContext* fc) {
    PDFDecodeParms& p = fc->parms;
    p.nDPColumns = 1;
    p.nDPPredictor = 1;
    p.nDPColors = 1;
    p.nDPEarlyChange = 1;
    p.bDPEncodedByteAlign = 0;
    p.nDPBitsPerComponent = 8;
}

void EmptyBuffer(PDFFilterBuffer* b) {
    if (b->pBase) {
        b->pData = b->pBase;
        b->nLength = 0;
        b->pBase[0] = 0;
    }
}

int32_t DecodeText(PDFFilterContext* fc, uint32_t objnum, PDFFilterBuffer* buffer, int32_t mode,
                   PDFFilterBuffer* text) {
    const bool isInline = fc->bInlineImage != 0;
    const PDFKeyScope scope = isInline ? PDFKeyScope::kInlineImage : PDFKeyScope::kOuterDictionary;
    ResetParms(fc);

    int64_t declared = 0;
    PDFFilterToken tok;
    int32_t at = PDFFilterFindKey(text->pData, text->nLength, "/Length", scope);
    if (at >= 0 && PDFFilterNextToken(text->pData, text->nLength, at, &tok) == 1 &&
        std::strcmp(tok.szText, "null") != 0) {
        uint32_t ref;
        int32_t v;
        if (PDFFilterParseRef(text->pData, text->nLength, at, &ref)) {
            // A reference to a missing object or to one that holds no
            // number leaves the length to the keyword.
            declared = -1;
            if (mode == 0) {
                int32_t r = ReferencedLength(fc, ref, &declared);
                if (r == 0) return 0;
                if (r != 1) declared = -1;
            }
        } else if (!PDFFilterParseInt(tok.szText, &v) || v < 0) {
            declared = -1;  // not a length: the keyword decides
        } else {
            declared = v;
        }
    } else {
        declared = -1;
    }
    int32_t typeAt = PDFFilterFindKey(text->pData, text->nLength, "/Type", scope);
    bool metadata = typeAt >= 0 && PDFFilterNextToken(text->pData, text->nLength, typeAt, &tok) == 1 &&
                    std::strcmp(tok.szText, "/Metadata") == 0;

    Located loc;
    int32_t r = isInline ? LocateInline(text->pData, text->nLength, &loc) : LocateStream(fc, objnum, text, declared, &loc);
    if (r != 1) return r;
    if (!isInline && declared == 0 && loc.length == 0) {
        EmptyBuffer(buffer);
        return PDF_NOT_FOUND;
    }
    if (loc.length < 1) {
        EmptyBuffer(buffer);
        return isInline ? (typeAt >= 0 ? 1 : PDF_NOT_FOUND) : 1;
    }

    PDFStreamFilterSpec spec{};
    ValueText(text->pData, text->nLength, isInline ? "/F" : "/Filter", scope, &spec.pFilter, &spec.nFilterLength);
    ValueText(text->pData, text->nLength, isInline ? "/DP" : "/DecodeParms", scope, &spec.pParms, &spec.nParmsLength);
    spec.mode = mode;
    // Inline images come from content that is already decrypted.
    spec.bDecrypt = mode == 0 && !isInline;
    spec.bMetadata = metadata;
    spec.nRetryByte = loc.retryByte ? 1 : 0;
    return PDFRunFilters(fc, objnum, &spec, reinterpret_cast<const uint8_t*>(text->pData + loc.start),
                          static_cast<int32_t>(loc.length), buffer);
}

}  // namespace

int32_t CPDFProcessFilter(PDFFilterContext* fc, uint32_t objnum, PDFFilterBuffer* buffer, int32_t mode,
                          const char* text, int32_t textLength) {
    // The object's own copy of its text: the hooks may reuse the caller's buffers.
    PDFFilterBuffer copy{};
    int32_t r;
    if (text) {
        r = PDFFilterBufferAssign(fc, &copy, text, textLength > 0 ? textLength : 0) ? 1 : 0;
    } else if (mode == 0 && !fc->bInlineImage && fc->hooks.fnLoadObject) {
        r = fc->hooks.fnLoadObject(fc->hooks.pUser, objnum, &copy);
        if (r == 1 && !copy.pData) r = PDF_MALFORMED;
    } else {
        r = PDF_MALFORMED;
    }
    if (r == 1) r = DecodeText(fc, objnum, buffer, mode, &copy);
    PDFFilterBufferFree(fc, &copy);
    return r;
}
