#include "pdf/file/encrypt_setup.h"

#include <cstring>

#include "pdf/context.h"
#include "pdf/file/objects.h"
#include "pdf/text/dict_access.h"
#include "pdf/text/lexer.h"
#include "pdf/text/string_values.h"

namespace {

constexpr int kMaxFilters = 8;

struct Strings {
    PDFStringBuffer o, u, oe, ue;
};

struct Names {
    char filter[PDF_TOKEN_BUF], stmF[PDF_TOKEN_BUF], strF[PDF_TOKEN_BUF];
    char cfName[kMaxFilters][PDF_TOKEN_BUF], cfm[kMaxFilters][PDF_TOKEN_BUF], auth[kMaxFilters][PDF_TOKEN_BUF];
};

int ReadName(PDFContext* ctx, const char* key, const char* text, int32_t len, PDFNameValue* out, char* store) {
    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest(key, text, len));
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
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest(key, text, len));
    if (r == 0) return 0;
    out->nState = kPDFValueAbsent;
    if (r != 1) return 1;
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
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest(key, text, len));
    if (r == 0) return 0;
    out->nState = kPDFValueAbsent;
    if (r != 1) return 1;
    if (v.szToken[0] != '(' && v.szToken[0] != '<') {
        out->nState = kPDFValueWrongType;
        return 1;
    }
    r = PDFDecodeStringAt(ctx, v.pText, v.nLength);
    if (r == 0) return 0;
    if (r == -4) {
        out->nState = kPDFValueWrongType;
        return 1;
    }
    PDFStringBuffer& w = ctx->text.strWork;
    if (PDFStringAssign(ctx, store, w.pData, r == 1 ? w.nLength : 0) == 0) return 0;
    out->nState = kPDFValueGiven;
    out->pData = reinterpret_cast<const uint8_t*>(store->pData);
    out->nLength = static_cast<uint32_t>(store->nLength);
    return 1;
}

// The entries of /CF: name followed by a dictionary.
int ReadCryptFilters(PDFContext* ctx, const char* text, int32_t len, PDFCryptFilterValues* cf, uint32_t* count,
                     Names* names) {
    *count = 0;
    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/CF", text, len));
    if (r == 0) return 0;
    if (r != 1 || strcmp(v.szToken, "<<") != 0) return 1;
    PDFStringBuffer cfText{};
    r = CPDFGetDictContent(ctx, &cfText, PDFMakeRequest("", v.pText, v.nLength));
    if (r != 1) {
        CPDFStringMemFree(ctx, &cfText);
        return r == 0 ? 0 : 1;
    }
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
        const char* dictAt = next;
        if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) break;
        if (strcmp(token, "<<") != 0) {
            p = next;
            continue;
        }
        PDFStringBuffer sub{};
        r = CPDFGetDictContent(ctx, &sub, PDFMakeRequest("", dictAt, end + 2 - dictAt));
        if (r != 1) {
            CPDFStringMemFree(ctx, &sub);
            break;
        }
        uint32_t i = *count;
        PDFCryptFilterValues& f = cf[i];
        f = PDFCryptFilterValues{};
        strcpy(names->cfName[i], name);
        f.pszName = names->cfName[i];
        if (!ReadName(ctx, "/CFM", sub.pData, sub.nLength, &f.cfm, names->cfm[i]) ||
            !ReadName(ctx, "/AuthEvent", sub.pData, sub.nLength, &f.authEvent, names->auth[i]) ||
            !ReadNumber(ctx, "/Length", sub.pData, sub.nLength, &f.length)) {
            CPDFStringMemFree(ctx, &sub);
            CPDFStringMemFree(ctx, &cfText);
            return 0;
        }
        ++*count;
        p = dictAt + sub.nLength;
        CPDFStringMemFree(ctx, &sub);
    }
    CPDFStringMemFree(ctx, &cfText);
    return 1;
}

}  // namespace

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
    if (ok) {
        PDFTagValue v;
        int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/EncryptMetadata", dict, length));
        if (r == 0) {
            ok = 0;
        } else if (r == 1) {
            d.encryptMetadata.nState = kPDFValueGiven;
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
    CPDFStringMemFree(ctx, &s.o);
    CPDFStringMemFree(ctx, &s.u);
    CPDFStringMemFree(ctx, &s.oe);
    CPDFStringMemFree(ctx, &s.ue);
    return ok ? 1 : 0;
}
