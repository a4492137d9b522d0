#include "pdf/syntax/dict_access.h"

#include <cstring>

#include "pdf/base/brackets.h"
#include "pdf/context.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/object_loader.h"

PDFTagRequest PDFMakeRequest(const char* key, const char* text, int64_t length) {
    PDFTagRequest r{};
    size_t n = strlen(key);
    if (n <= PDF_TOKEN_MAX) memcpy(r.szKey, key, n + 1);
    r.pText = text;
    r.nLength = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length < 0 ? 0 : length);
    return r;
}

PDFTagRequest PDFMakeRequest(const char* key, const PDFStringBuffer& buf) {
    return PDFMakeRequest(key, buf.pData, buf.nLength);
}

// Overwrites the contents of literal strings between from and to with NUL so
// that a key written inside a string can never be found. An unclosed string
// stops the blanking.
static void BlankStrings(PDFContext* ctx, char* from, char* to) {
    for (char* p = from; p < to; ++p) {
        if (*p != '(') continue;
        const char* q = p + 1;
        if (CPDFGetParentheseContent(ctx, &q, to - 1) != 1) return;
        char* close = const_cast<char*>(q) - 1;
        if (close > p + 1) memset(p + 1, 0, close - p - 1);
        p = close;
    }
}

// What may follow a key: white space other than NUL (a blanked region is no
// value), the first byte of a string, number, name, dictionary or array.
static bool KeyFollowerOk(unsigned char c) {
    return (c != 0 && PDFIsWhite(c)) || c == '(' || c == '+' || c == '-' || c == '/' || c == '<' || c == '[';
}

namespace {

// A lookup in the text of a stream object copies and searches only its
// dictionary and this many bytes after it, not the stream's data. A step that
// reaches the end of such a shortened copy could decide otherwise on the
// whole text (a dictionary or string left open, a value at the very end): the
// lookup is then made again on the whole text.
constexpr int64_t kStreamSlack = 4096;
constexpr int kWholeText = 2;

// The lookup over a copy of the request's first copyLength bytes, in which
// the dictionary opens at openAt (-1: none) and its searched region ends at
// regionAt. 1, -3, -4, 0, or kWholeText when a shortened copy did not decide.
int LookUpKey(PDFContext* ctx, PDFTagValue* value, const PDFTagRequest& request, int64_t copyLength, int64_t openAt,
              int64_t regionAt, bool shortened) {
    *value = PDFTagValue{};
    PDFStringBuffer& work = ctx->text.strWork;
    if (PDFStringAssign(ctx, &work, request.pText, copyLength) == 0) return 0;
    char* copy = work.pData;
    int32_t len = work.nLength;
    char* end = copy + len;
    char* regionEnd = copy + regionAt;
    auto reachedEnd = [&](const char* p) { return shortened && p >= end; };
    if (openAt >= 0 && openAt < regionAt) {
        char* open = copy + openAt;
        BlankStrings(ctx, open + 2, regionEnd);
        char* pos = open + 2;
        while (pos < regionEnd) {
            char* inner = PDFStrStrText("<<", 0, pos, regionEnd - pos);
            if (inner == nullptr) break;
            char* nextClose = PDFStrStrText(">>", 0, pos, end - pos);
            if (nextClose == nullptr && shortened) return kWholeText;
            if (nextClose == nullptr || nextClose < inner) break;
            PDFStringBuffer view{copy, inner, static_cast<int32_t>(end - inner), static_cast<int32_t>(len)};
            const char* innerEnd = nullptr;
            int r = CPDFGetDictEnd(ctx, &innerEnd, &view);
            if (r == 0) return 0;
            if (r != 1 && shortened) return kWholeText;
            if (r != 1) break;
            if (innerEnd > inner + 2) memset(inner + 2, 0, innerEnd - inner - 2);
            pos = const_cast<char*>(innerEnd) + 2;
        }
    }
    // The key, at a token boundary first, then anywhere with an acceptable
    // follower. Only a key that starts in the region counts, so the search
    // stops after the region's last start and the byte that follows it: the
    // matches it takes are those of a search to the end of the text.
    const size_t klen = strlen(request.szKey);
    char* keyEnd = end - regionEnd > static_cast<ptrdiff_t>(klen + 1) ? regionEnd + klen + 1 : end;
    char* key = PDFStrStrText(request.szKey, 1, copy, keyEnd - copy);
    if (key != nullptr && key >= regionEnd) key = nullptr;
    if (key == nullptr) {
        char* from = copy;
        while (from < regionEnd) {
            char* hit = PDFStrStrText(request.szKey, 0, from, keyEnd - from);
            if (hit == nullptr || hit >= regionEnd) break;
            if (hit + klen < end && KeyFollowerOk(static_cast<unsigned char>(hit[klen]))) {
                key = hit;
                break;
            }
            from = hit + 1;
        }
    }
    if (key == nullptr) return PDF_NOT_FOUND;
    char token[PDF_TOKEN_BUF];
    const char* next = nullptr;
    int tr = CPDFGetNextToken(key, &next, token, static_cast<int32_t>(end - key));
    if (reachedEnd(next)) return kWholeText;
    if (tr != 1) return PDF_NOT_FOUND;
    // A key token may run on into its value ("/Key/Name"): the value starts
    // right after the key's own characters.
    const char* valueFrom = key + strlen(request.szKey);
    if (next < valueFrom) valueFrom = next;
    if (strcmp(token, request.szKey) == 0) valueFrom = next;
    const char* afterValue = nullptr;
    tr = CPDFGetNextToken(valueFrom, &afterValue, value->szToken, static_cast<int32_t>(end - valueFrom));
    if (reachedEnd(afterValue)) return kWholeText;
    if (tr != 1) {
        value->szToken[0] = '\0';
        return PDF_NOT_FOUND;
    }
    if (strcmp(value->szToken, "null") == 0) return PDF_NOT_FOUND;
    const char* valueStart = valueFrom;
    while (valueStart < end && PDFIsWhite(static_cast<unsigned char>(*valueStart))) ++valueStart;
    int64_t offset = valueStart - copy;
    value->pText = request.pText + offset;
    value->nLength = static_cast<int32_t>(request.nLength - offset);
    if (strcmp(value->szToken, "<<") == 0) {
        value->bIsRef = 0;
        return 1;
    }
    char t2[PDF_TOKEN_BUF], t3[PDF_TOKEN_BUF];
    const char* n2 = nullptr;
    const char* n3 = nullptr;
    value->bIsRef = 0;
    tr = CPDFGetNextToken(afterValue, &n2, t2, static_cast<int32_t>(end - afterValue));
    if (reachedEnd(n2)) return kWholeText;
    if (tr == 1) {
        tr = CPDFGetNextToken(n2, &n3, t3, static_cast<int32_t>(end - n2));
        if (reachedEnd(n3)) return kWholeText;
        if (tr == 1 && t3[0] == 'R') value->bIsRef = 1;
    }
    return 1;
}

}  // namespace

int CPDFGetTagContent(PDFContext* ctx, PDFTagValue* value, const PDFTagRequest& request) {
    PDFStringBuffer& work = ctx->text.strWork;
    if (request.nLength < 1 || request.pText == nullptr) {
        PDFStringClear(&work);
        return PDF_MALFORMED;
    }
    *value = PDFTagValue{};
    if (request.szKey[0] == '\0') return PDF_NOT_FOUND;
    // Where the dictionary opens and closes, and whether a stream follows it:
    // read on the request's own text, which the copy equals until strings
    // and nested dictionaries are blanked in it.
    const char* text = request.pText;
    const int32_t len = request.nLength;
    const char* end = text + len;
    const char* open = PDFStrStrText("<<", 0, text, len);
    const char* stream = PDFStrStrText("stream", 0, text, len);
    const char* close = PDFStrStrText(">>", 0, text, len);
    if (open != nullptr && (close == nullptr || close < open)) return PDF_MALFORMED;
    // A "stream" before the dictionary after a comment sign is taken for
    // comment text: the keyword is looked for again after the dictionary opens.
    if (stream != nullptr && open != nullptr && stream < open &&
        memchr(text, '%', static_cast<size_t>(stream - text)) != nullptr) {
        stream = PDFStrStrText("stream", 0, open, end - open);
    }
    // The searched region ends at the stream keyword that follows the
    // dictionary's ">>", directly or after white space (">>\nstream", as
    // producers write it): a key is never taken from the stream's data.
    const char* regionEnd = end;
    if (stream != nullptr) {
        const char* before = stream;
        while (before > text && PDFIsWhite(static_cast<unsigned char>(before[-1]))) --before;
        if (before - text >= 2 && before[-2] == '>' && before[-1] == '>') regionEnd = stream;
        if (stream - text >= 2 && stream[-2] == '>' && stream[-1] == '\r') regionEnd = stream;
    }
    const int64_t openAt = open != nullptr ? open - text : -1;
    const int64_t regionAt = regionEnd - text;
    // Text that lies in the work block itself is moved by the copy: it is
    // copied whole, once.
    const bool inWork = work.pBase != nullptr && text >= work.pBase && text < work.pBase + work.nCapacity;
    if (!inWork && regionAt + kStreamSlack < len) {
        int r = LookUpKey(ctx, value, request, regionAt + kStreamSlack, openAt, regionAt, true);
        if (r != kWholeText) return r;
    }
    return LookUpKey(ctx, value, request, len, openAt, regionAt, false);
}

namespace {

// The array or dictionary (by its opening bracket) that the request's text
// starts with, matched in a copy in strWork: the bracket is taken at the very
// start of the copy in token mode, else anywhere in it. The output receives
// the array's inner text from its first element, or the whole dictionary.
// strWork is emptied afterwards.
int CopyBracketed(PDFContext* ctx, PDFStringBuffer* out, const PDFTagRequest& request, const char* bracket) {
    PDFStringBuffer& work = ctx->text.strWork;
    if (PDFStringAssign(ctx, &work, request.pText, request.nLength) == 0) return 0;
    auto done = [&](int result) {
        PDFStringClear(&work);
        return result;
    };
    char* copy = work.pData;
    char* end = copy + work.nLength;
    char* open = PDFStrStrText(bracket, 1, copy, work.nLength);
    if (open != copy) open = PDFStrStrText(bracket, 0, copy, work.nLength);
    if (open == nullptr) return done(PDF_NOT_FOUND);
    const bool array = bracket[0] == '[';
    const char* first = open;
    if (array) {
        first = open + 1;
        while (first < end && PDFIsWhite(static_cast<unsigned char>(*first))) ++first;
        if (first >= end) return done(PDF_MALFORMED);
    }
    PDFBracketScan scan = PDFMatchBracket(open, end);
    if (scan.pEnd == nullptr) return done(PDF_MALFORMED);
    const char* last = array ? scan.pEnd - 1 : scan.pEnd;  // the array's "]" is left out
    return done(PDFStringAssign(ctx, out, first, last - first));
}

}  // namespace

int CPDFGetArrayContent(PDFContext* ctx, PDFStringBuffer* out, const PDFTagRequest& request) {
    if (request.nLength < 1 || request.pText == nullptr) return 0;
    return CopyBracketed(ctx, out, request, "[");
}

int CPDFGetDictContent(PDFContext* ctx, PDFStringBuffer* out, const PDFTagRequest& request) {
    if (request.nLength < 1 || request.pText == nullptr) return PDF_MALFORMED;
    return CopyBracketed(ctx, out, request, "<<");
}

// Loads object `num` and reports, through `slot`, the first number of its
// array value (or keeps the object number); strObject is restored after.
static int FollowReference(PDFContext* ctx, int32_t* slot) {
    PDFStringBuffer saved{};
    PDFStringBuffer& obj = ctx->objs.strObject;
    if (obj.nLength > 0) {
        if (CPDFStringMemAlloc(ctx, &saved, 1024) == 0) return 0;
        if (PDFStringAssign(ctx, &saved, obj.pData, obj.nLength) == 0) return 0;
    }
    auto restore = [&](int result) {
        if (saved.pBase != nullptr) {
            if (PDFStringAssign(ctx, &obj, saved.pData, saved.nLength) == 0) result = 0;
            CPDFStringMemFree(ctx, &saved);
        }
        return result;
    };
    int r = PDFLoaderLoadObject(ctx, *slot);
    if (r == PDF_MALFORMED || r == 0) return restore(r);
    if (r != 1) return restore(r);
    char token[PDF_TOKEN_BUF];
    const char* next = nullptr;
    if (ctx->objs.bObjHasHeader == 1) {
        char* o = CPDFStrStr("obj", 1, &obj);
        if (o == nullptr) o = CPDFStrStr("obj", 0, &obj);
        if (o == nullptr) return restore(PDF_MALFORMED);
        const char* end = obj.pData + obj.nLength;
        if (CPDFGetNextToken(o, &next, token, static_cast<int32_t>(end - o)) != 1) return restore(PDF_MALFORMED);
        if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) return restore(PDF_MALFORMED);
        if (strcmp(token, "[") == 0 &&
            CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) == 1 &&
            CPDFIsNumericString(token)) {
            *slot = static_cast<int32_t>(PDFTokenToInt(token));
        }
    } else {
        if (CPDFGetNextToken(obj.pData, &next, token, obj.nLength) != 1) return restore(PDF_MALFORMED);
        if (CPDFIsNumericString(token)) *slot = static_cast<int32_t>(PDFTokenToInt(token));
    }
    return restore(1);
}

int CPDFStoreTagContent(PDFContext* ctx, PDFStringBuffer* out, int32_t* objnum, const PDFTagRequest& request) {
    if (request.nLength < 1) return 0;
    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, request);
    if (r != 1) return r;
    int stepResult = 1;
    const char* vend = v.pText + v.nLength;
    if (v.bIsRef && CPDFIsNumericString(v.szToken)) {
        *objnum = static_cast<int32_t>(PDFTokenToInt(v.szToken));
    } else if (v.szToken[0] == '[') {
        char token[PDF_TOKEN_BUF];
        const char* next = nullptr;
        if (CPDFGetNextToken(v.pText, &next, token, v.nLength) != 1) return PDF_MALFORMED;
        if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(vend - next)) != 1) return PDF_MALFORMED;
        if (CPDFIsNumericString(token)) {
            *objnum = static_cast<int32_t>(PDFTokenToInt(token));
        } else {
            return CPDFGetArrayContent(ctx, out, PDFMakeRequest("", v.pText, v.nLength));
        }
    } else if (strcmp(v.szToken, "<<") == 0) {
        stepResult = CPDFGetDictContent(ctx, out, PDFMakeRequest("", v.pText, v.nLength));
        if (stepResult == PDF_MALFORMED || stepResult == 0) return stepResult;
    } else {
        if (PDFStringAssign(ctx, out, v.szToken, strlen(v.szToken)) == 0) return 0;
    }
    if (*objnum <= 0) return stepResult;
    return FollowReference(ctx, objnum);
}

int CPDFStoreTagContent2(PDFContext* ctx, PDFStringBuffer* out, const PDFTagRequest& request) {
    if (request.nLength < 1) return 0;
    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, request);
    if (r != 1) return r;
    if (v.bIsRef && CPDFIsNumericString(v.szToken)) {
        int64_t num = PDFTokenToInt(v.szToken);
        if (num < 1) return 1;
        if (num > INT32_MAX) return PDF_MALFORMED;
        r = PDFLoaderLoadObject(ctx, static_cast<int32_t>(num));
        if (r == PDF_MALFORMED || r == 0) return r;
        if (r != 1) return r;
        PDFStringBuffer& obj = ctx->objs.strObject;
        const char* end = obj.pData + obj.nLength;
        if (ctx->objs.bObjHasHeader == 1) {
            char* o = CPDFStrStr("obj", 1, &obj);
            if (o == nullptr) o = CPDFStrStr("obj", 0, &obj);
            if (o == nullptr) return PDF_MALFORMED;
            char token[PDF_TOKEN_BUF];
            const char* next = nullptr;
            if (CPDFGetNextToken(o, &next, token, static_cast<int32_t>(end - o)) != 1) return PDF_MALFORMED;
            const char* at = next;
            if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) return PDF_MALFORMED;
            if (strcmp(token, "[") == 0) return CPDFGetArrayContent(ctx, out, PDFMakeRequest("", at, end - at));
            return PDFStringAssign(ctx, out, obj.pData, obj.nLength);
        }
        if (obj.nLength > 0 && obj.pData[0] == '[') return CPDFGetArrayContent(ctx, out, PDFMakeRequest("", obj));
        return PDFStringAssign(ctx, out, obj.pData, obj.nLength);
    }
    if (v.szToken[0] == '[') return CPDFGetArrayContent(ctx, out, PDFMakeRequest("", v.pText, v.nLength));
    if (strcmp(v.szToken, "<<") == 0) return CPDFGetDictContent(ctx, out, PDFMakeRequest("", v.pText, v.nLength));
    size_t n = strlen(v.szToken);
    if (PDFStringAssign(ctx, out, v.szToken, n) == 0) return 0;
    out->nLength = static_cast<int32_t>(n + 1);  // the count includes the NUL
    return 1;
}

int PDFGetIntValue(PDFContext* ctx, const char* key, const char* text, int64_t length, int64_t* out) {
    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest(key, text, length));
    if (r != 1) return r;
    if (!CPDFIsNumericString(v.szToken) || v.szToken[0] == '\0') return PDF_MALFORMED;
    *out = PDFTokenToInt(v.szToken);
    return 1;
}
