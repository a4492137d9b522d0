/*
 * Reads the encryption dictionary from its text and hands the values, with the document ID and the
 * password, to CPDFInitEncryptInfo. Each reader looks up one key, follows a reference to another
 * object if there is one, and records whether the value is given, absent or of the wrong type. A
 * bad value is therefore passed on as a state, while a return of 0 means a fatal failure and ends
 * the reading. The collected values point into buffers local to PDFSetUpEncryption, which have to
 * outlive the call that uses them.
 */
#include "pdf/file/encrypt_setup.h"

#include <cstring>

#include "pdf/context.h"
#include "pdf/file/objects.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/string_values.h"

namespace {

// Bounds both the array of filter values and the name storage; entries of /CF beyond the eighth
// are not read.
constexpr int kMaxFilters = 8;

// Owns the decoded bytes that the string values of the dictionary point to.
struct Strings {
    PDFStringBuffer o, u, oe, ue;
};

// Storage behind the name pointers. Each slot is as large as a token buffer, so a token without
// its slash fits.
struct Names {
    char filter[PDF_TOKEN_BUF], stmF[PDF_TOKEN_BUF], strF[PDF_TOKEN_BUF];
    char cfName[kMaxFilters][PDF_TOKEN_BUF], cfm[kMaxFilters][PDF_TOKEN_BUF], auth[kMaxFilters][PDF_TOKEN_BUF];
};

// Replaces a reference value by the value of the object it names: holder
// receives that object's value text and v describes it. 1, -4 when the object
// cannot be loaded, 0 fatal.
int Deref(PDFContext* ctx, PDFTagValue* v, PDFStringBuffer* holder) {
    if (!v->bIsRef) return 1;
    // A token that is not numeric becomes 0 and fails the range check along with object numbers
    // too large for 32 bits.
    int64_t num = CPDFIsNumericString(v->szToken) ? PDFTokenToInt(v->szToken) : 0;
    if (num < 1 || num > INT32_MAX) return PDF_MALFORMED;
    int r = CPDFGetObjInfo(ctx, static_cast<int32_t>(num));
    if (r == 0) return 0;
    if (r != 1) return PDF_MALFORMED;
    PDFStringBuffer& obj = ctx->objs.strObject;
    const char* text = obj.pData;
    const char* end = obj.pData + obj.nLength;
    // With a header, as in "7 0 obj << ... >> endobj", the value starts after the three letters of
    // "obj" and stops before "endobj".
    if (ctx->objs.bObjHasHeader) {
        const char* o = PDFStrStrText("obj", 1, obj.pData, obj.nLength);
        if (o == nullptr) return PDF_MALFORMED;
        text = o + 3;
    }
    if (const char* e = PDFStrStrText("endobj", 1, text, end - text)) end = e;
    // Copied because the next object load replaces strObject. From here v->pText points into
    // holder, so holder must be kept until the value has been read.
    if (PDFStringAssign(ctx, holder, text, end - text) == 0) return 0;
    const char* next = nullptr;
    // The first token of the object replaces the object number, so callers can test the value as
    // if it had been written in place.
    if (CPDFGetNextToken(holder->pData, &next, v->szToken, holder->nLength) != 1) return PDF_MALFORMED;
    const char* start = holder->pData;
    while (start < holder->pData + holder->nLength && PDFIsWhite(static_cast<unsigned char>(*start))) ++start;
    v->pText = start;
    v->nLength = static_cast<int32_t>(holder->pData + holder->nLength - start);
    v->bIsRef = 0;
    return 1;
}

// Looks a key up and follows a reference value. 1, -3 absent, -4, 0.
int LookUp(PDFContext* ctx, const char* key, const char* text, int32_t len, PDFTagValue* v, PDFStringBuffer* holder) {
    int r = CPDFGetTagContent(ctx, v, PDFMakeRequest(key, text, len));
    if (r != 1) return r;
    return Deref(ctx, v, holder);
}

// Returns 1 for an absent or wrongly typed value as well; the difference is in nState. A reference
// that cannot be loaded counts as absent here, while ReadString reports it as the wrong type.
int ReadName(PDFContext* ctx, const char* key, const char* text, int32_t len, PDFNameValue* out, char* store) {
    PDFTagValue v;
    PDFStringBuffer holder{};
    int r = LookUp(ctx, key, text, len, &v, &holder);
    // Can be freed this early because the code below uses only szToken, which is stored inside v
    // and not in holder.
    CPDFStringMemFree(ctx, &holder);
    if (r == 0) return 0;
    if (r != 1) {
        out->nState = kPDFValueAbsent;
        return 1;
    }
    if (v.szToken[0] != '/') {
        out->nState = kPDFValueWrongType;
        return 1;
    }
    strcpy(store, v.szToken + 1);
    out->nState = kPDFValueGiven;
    out->pszName = store;
    return 1;
}

int ReadNumber(PDFContext* ctx, const char* key, const char* text, int32_t len, PDFNumberValue* out) {
    PDFTagValue v;
    PDFStringBuffer holder{};
    int r = LookUp(ctx, key, text, len, &v, &holder);
    CPDFStringMemFree(ctx, &holder);
    if (r == 0) return 0;
    out->nState = kPDFValueAbsent;
    if (r != 1) return 1;
    // "/Length 128" gives 128, while "/Length /X" or an empty token is recorded as the wrong type.
    if (v.bIsRef || !v.szToken[0] || !CPDFIsNumericString(v.szToken)) {
        out->nState = kPDFValueWrongType;
        return 1;
    }
    out->nState = kPDFValueGiven;
    out->nValue = PDFTokenToInt(v.szToken);
    return 1;
}

int ReadString(PDFContext* ctx, const char* key, const char* text, int32_t len, PDFStringValue* out,
               PDFStringBuffer* store) {
    PDFTagValue v;
    PDFStringBuffer holder{};
    int r = LookUp(ctx, key, text, len, &v, &holder);
    // Here holder has to last to the end, since v.pText may point into it while the string is
    // decoded; each later return goes through this.
    auto done = [&](int code) {
        CPDFStringMemFree(ctx, &holder);
        return code;
    };
    if (r == 0) return done(0);
    out->nState = kPDFValueAbsent;
    if (r == PDF_MALFORMED) out->nState = kPDFValueWrongType;
    if (r != 1) return done(1);
    if (v.szToken[0] != '(' && v.szToken[0] != '<') {
        out->nState = kPDFValueWrongType;
        return done(1);
    }
    r = PDFDecodeStringAt(ctx, v.pText, v.nLength);
    if (r == 0) return done(0);
    if (r == PDF_MALFORMED) {
        out->nState = kPDFValueWrongType;
        return done(1);
    }
    PDFStringBuffer& w = ctx->text.strWork;
    // Decoding leaves its result in the shared strWork, which the next string would overwrite, so
    // each value gets its own buffer. A result other than 1 is stored with length 0 and still
    // counts as given.
    if (PDFStringAssign(ctx, store, w.pData, r == 1 ? w.nLength : 0) == 0) return done(0);
    out->nState = kPDFValueGiven;
    out->pData = reinterpret_cast<const uint8_t*>(store->pData);
    out->nLength = static_cast<uint32_t>(store->nLength);
    return done(1);
}

// The entries of /CF: each a name followed by a dictionary, given directly
// or by reference (as is /CF itself).
int ReadCryptFilters(PDFContext* ctx, const char* text, int32_t len, PDFCryptFilterValues* cf, uint32_t* count,
                     Names* names) {
    *count = 0;
    PDFTagValue v;
    PDFStringBuffer holder{};
    PDFStringBuffer cfText{};
    PDFStringBuffer sub{};
    auto done = [&](int code) {
        CPDFStringMemFree(ctx, &holder);
        CPDFStringMemFree(ctx, &cfText);
        CPDFStringMemFree(ctx, &sub);
        return code;
    };
    int r = LookUp(ctx, "/CF", text, len, &v, &holder);
    if (r == 0) return done(0);
    // A missing /CF, or one that is not a dictionary, means no filters and is not an error.
    if (r != 1 || strcmp(v.szToken, "<<") != 0) return done(1);
    // The dictionary is copied to cfText, which leaves holder free for entries that are references
    // themselves.
    r = CPDFGetDictContent(ctx, &cfText, PDFMakeRequest("", v.pText, v.nLength));
    if (r != 1) return done(r == 0 ? 0 : 1);
    // Skips the opening "<<", and end stops before the closing ">>", so the loop sees only the
    // entries.
    const char* p = cfText.pData + 2;
    const char* end = cfText.pData + cfText.nLength - 2;
    char token[PDF_TOKEN_BUF];
    while (p < end && *count < kMaxFilters) {
        const char* next = nullptr;
        if (CPDFGetNextToken(p, &next, token, static_cast<int32_t>(end - p)) != 1) break;
        if (token[0] != '/') {
            p = next;
            continue;
        }
        char name[PDF_TOKEN_BUF];
        strcpy(name, token + 1);
        // Kept because next moves on as the value's tokens are read, while a direct dictionary
        // must be read from its start.
        const char* valueAt = next;
        char t2[PDF_TOKEN_BUF], t3[PDF_TOKEN_BUF];
        const char* n2 = nullptr;
        const char* n3 = nullptr;
        if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) break;
        const char* entryText = valueAt;
        int64_t entryLen = end + 2 - valueAt;
        if (strcmp(token, "<<") != 0) {
            // "n g R": the entry's dictionary is another object.
            if (CPDFGetNextToken(next, &n2, t2, static_cast<int32_t>(end - next)) != 1 ||
                CPDFGetNextToken(n2, &n3, t3, static_cast<int32_t>(end - n2)) != 1 || strcmp(t3, "R") != 0) {
                // Neither a dictionary nor a reference: the scan goes on after the value's first
                // token and looks for the next name.
                p = next;
                continue;
            }
            PDFTagValue ref{};
            strcpy(ref.szToken, token);
            ref.bIsRef = 1;
            r = Deref(ctx, &ref, &holder);
            if (r == 0) return done(0);
            // Moves past the "R" before the result is checked, so an unusable reference is skipped
            // and not read again.
            p = n3;
            if (r != 1 || strcmp(ref.szToken, "<<") != 0) continue;
            entryText = ref.pText;
            entryLen = ref.nLength;
        }
        r = CPDFGetDictContent(ctx, &sub, PDFMakeRequest("", entryText, entryLen));
        if (r != 1) break;
        uint32_t i = *count;
        PDFCryptFilterValues& f = cf[i];
        f = PDFCryptFilterValues{};
        strcpy(names->cfName[i], name);
        f.pszName = names->cfName[i];
        if (!ReadName(ctx, "/CFM", sub.pData, sub.nLength, &f.cfm, names->cfm[i]) ||
            !ReadName(ctx, "/AuthEvent", sub.pData, sub.nLength, &f.authEvent, names->auth[i]) ||
            !ReadNumber(ctx, "/Length", sub.pData, sub.nLength, &f.length))
            return done(0);
        // Raised only after all three keys were read, so the count never includes a partly read
        // filter.
        ++*count;
        // Only a direct dictionary takes up room here. For a reference p already stands after the
        // "R", and the length belongs to another object's text.
        if (entryText == valueAt) p = valueAt + sub.nLength;
    }
    return done(1);
}

}  // namespace

// Returns 0 only when reading fails fatally. A dictionary with missing or wrong values still gives
// 1, and what becomes of it is left to CPDFInitEncryptInfo and ctx->sec.
int PDFSetUpEncryption(PDFContext* ctx, const char* dict, int32_t length) {
    PDFEncryptDict d{};
    Strings s{};
    Names names{};
    PDFCryptFilterValues filters[kMaxFilters];
    uint32_t nFilters = 0;
    // The handler reads the top level only: /Length inside /CF must not be
    // taken for the key length, which the nested-dictionary blanking ensures.
    int ok = ReadName(ctx, "/Filter", dict, length, &d.filter, names.filter) &&
             ReadNumber(ctx, "/R", dict, length, &d.r) && ReadNumber(ctx, "/Length", dict, length, &d.length) &&
             ReadNumber(ctx, "/P", dict, length, &d.p) && ReadString(ctx, "/O", dict, length, &d.o, &s.o) &&
             ReadString(ctx, "/U", dict, length, &d.u, &s.u) && ReadString(ctx, "/OE", dict, length, &d.oe, &s.oe) &&
             ReadString(ctx, "/UE", dict, length, &d.ue, &s.ue) &&
             ReadName(ctx, "/StmF", dict, length, &d.stmF, names.stmF) &&
             ReadName(ctx, "/StrF", dict, length, &d.strF, names.strF) &&
             ReadCryptFilters(ctx, dict, length, filters, &nFilters, &names);
    // The chain above stops at the first 0. Buffers not reached are still zeroed, and the frees at
    // the end run in either case.
    if (ok) {
        PDFTagValue v;
        int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/EncryptMetadata", dict, length));
        if (r == 0) {
            ok = 0;
        } else if (r == 1) {
            d.encryptMetadata.nState = kPDFValueGiven;
            // Anything but "false" counts as true: a value of 0 gives bValue 1 and is marked as
            // the wrong type. This key is read without following a reference.
            d.encryptMetadata.bValue = strcmp(v.szToken, "false") == 0 ? 0 : 1;
            if (strcmp(v.szToken, "true") != 0 && strcmp(v.szToken, "false") != 0)
                d.encryptMetadata.nState = kPDFValueWrongType;
        }
    }
    if (ok) {
        d.pCryptFilters = filters;
        d.nCryptFilters = nFilters;
        if (ctx->xref.nDocIDLen > 0) {
            d.docID.nState = kPDFValueGiven;
            d.docID.pData = ctx->xref.abDocID;
            d.docID.nLength = static_cast<uint32_t>(ctx->xref.nDocIDLen);
        }
        const char* password = ctx->pGenServices->szPassword;
        CPDFInitEncryptInfo(&ctx->sec, &d, password);
    }
    // The strings may be freed only now, after CPDFInitEncryptInfo has run, because d points into
    // them.
    CPDFStringMemFree(ctx, &s.o);
    CPDFStringMemFree(ctx, &s.u);
    CPDFStringMemFree(ctx, &s.oe);
    CPDFStringMemFree(ctx, &s.ue);
    return ok ? 1 : 0;
}
