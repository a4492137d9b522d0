// Resource tables of the page and of form XObjects, and the scope rule by
// which handlers find the table that applies.
#include "pdf/content/resources.h"

#include <cstdio>
#include <cstring>

#include "pdf/base/brackets.h"
#include "pdf/content/interpreter.h"
#include "pdf/context.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"

namespace {

constexpr int32_t kCaps[4] = {100, 20, 5, 5};
constexpr const char* kKeys[4] = {"/Font", "/XObject", "/ColorSpace", "/ExtGState"};
// Entries one table may hold; names beyond them are not read.
constexpr int32_t kMaxEntries = 1 << 16;

PDFResTable& Table(PDFResources* res, int kind) {
    switch (kind) {
        case PDF_RES_FONT: return res->fonts;
        case PDF_RES_XOBJECT: return res->xobjects;
        case PDF_RES_COLORSPACE: return res->colorSpaces;
        default: return res->extGStates;
    }
}

// A fresh entry at the end of the table (grown by doubling); null on
// failure. The caller checks the table's bound first.
PDFResEntry* NewEntry(PDFContext* ctx, PDFResTable& t) {
    if (t.nCount >= t.nCap || t.pEntries == nullptr) {
        int64_t cap = t.nCap > 0 ? int64_t(t.nCap) * 2 : 5;
        auto* grown = static_cast<PDFResEntry*>(PDFRealloc(ctx, t.pEntries, cap * int64_t(sizeof(PDFResEntry))));
        if (grown == nullptr) return nullptr;
        memset(grown + t.nCap, 0, sizeof(PDFResEntry) * static_cast<size_t>(cap - t.nCap));
        t.pEntries = grown;
        t.nCap = static_cast<int32_t>(cap);
    }
    PDFResEntry* e = &t.pEntries[t.nCount];
    memset(e, 0, sizeof(*e));
    return e;
}

int ReadTable(PDFContext* ctx, PDFResources* res, int kind, uint32_t owner, const PDFStringBuffer* text) {
    if (text == nullptr || text->nLength <= 0) return PDF_NOT_FOUND;
    PDFStringBuffer value{};
    if (CPDFStringMemAlloc(ctx, &value, 1024) == 0) return 0;
    auto done = [&](int r) {
        CPDFStringMemFree(ctx, &value);
        return r;
    };
    // The value of the key: a dictionary in place, or a reference to one.
    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest(kKeys[kind], *text));
    if (r != 1) return done(r);
    if (v.bIsRef && CPDFIsNumericString(v.szToken)) {
        int64_t num = PDFTokenToInt(v.szToken);
        if (num < 1 || num > INT32_MAX) return done(PDF_MALFORMED);
        r = CPDFGetObjInfo(ctx, static_cast<int32_t>(num));
        if (r != 1) return done(r == 0 ? 0 : PDF_MALFORMED);
        r = CPDFGetDictContent(ctx, &value, PDFMakeRequest("", ctx->objs.strObject));
        if (r != 1) return done(r == 0 ? 0 : PDF_MALFORMED);
    } else if (strcmp(v.szToken, "<<") == 0) {
        r = CPDFGetDictContent(ctx, &value, PDFMakeRequest("", v.pText, v.nLength));
        if (r != 1) return done(r == 0 ? 0 : PDF_MALFORMED);
    } else {
        return done(PDF_MALFORMED);
    }
    PDFResTable& table = Table(res, kind);
    const char* end = value.pData + value.nLength;
    const char* next = value.pData;
    char tok[PDF_TOKEN_BUF];
    if (CPDFGetNextToken(next, &next, tok, static_cast<int32_t>(end - next)) != 1) return done(PDF_MALFORMED);  // "<<"
    while (true) {
        if (CPDFGetNextToken(next, &next, tok, static_cast<int32_t>(end - next)) != 1) return done(PDF_MALFORMED);
        if (tok[0] == '>') return done(1);
        if (tok[0] != '/') return done(PDF_MALFORMED);
        char name[100];
        snprintf(name, sizeof(name), "%s", tok + 1);
        if (kind == PDF_RES_COLORSPACE) name[98] = '\0';
        const char* valueStart = next;
        if (CPDFGetNextToken(next, &next, tok, static_cast<int32_t>(end - next)) != 1) return done(PDF_MALFORMED);
        // A full table keeps the names read so far.
        if (table.nCount >= kMaxEntries) return done(1);
        if (kind == PDF_RES_FONT && strcmp(tok, "<<") == 0) {
            // A font dictionary written in place: entry with object number 0;
            // reading goes on after the dictionary.
            PDFResEntry* e = NewEntry(ctx, table);
            if (e == nullptr) return done(0);
            memcpy(e->szName, name, sizeof(e->szName));
            e->nObj = 0;
            e->nOwner = owner;
            ++table.nCount;
            const char* open = static_cast<const char*>(memchr(valueStart, '<', static_cast<size_t>(end - valueStart)));
            const char* close = PDFMatchBracket(open, end).pEnd;
            if (close == nullptr) return done(PDF_MALFORMED);
            next = close;
            continue;
        }
        if (!CPDFIsNumericString(tok) || tok[0] == '\0') return done(kind == PDF_RES_FONT ? 1 : PDF_MALFORMED);
        int64_t num = PDFTokenToInt(tok);
        char gen[PDF_TOKEN_BUF], R[PDF_TOKEN_BUF];
        if (CPDFGetNextToken(next, &next, gen, static_cast<int32_t>(end - next)) != 1 ||
            CPDFGetNextToken(next, &next, R, static_cast<int32_t>(end - next)) != 1)
            return done(PDF_MALFORMED);
        PDFResEntry* e = NewEntry(ctx, table);
        if (e == nullptr) return done(0);
        memcpy(e->szName, name, sizeof(e->szName));
        e->nObj = (num > 0 && num <= INT32_MAX) ? static_cast<uint32_t>(num) : 0;
        e->nOwner = owner;
        ++table.nCount;
    }
}

}  // namespace

int CPDFInitResource(PDFContext* ctx, PDFResources* res) {
    for (int k = 0; k < 4; ++k) {
        PDFResTable& t = Table(res, k);
        if (t.pEntries == nullptr) {
            t.pEntries = static_cast<PDFResEntry*>(PDFCalloc(ctx, kCaps[k], sizeof(PDFResEntry)));
            if (t.pEntries == nullptr) return 0;
            t.nCap = kCaps[k];
        }
        t.nCount = 0;
        PDFIndexReset(ctx, t.index);
    }
    return 1;
}

int CPDFResetResource(PDFContext* ctx, PDFResources* res) {
    for (int k = 0; k < 4; ++k) {
        Table(res, k).nCount = 0;
        PDFIndexReset(ctx, Table(res, k).index);
    }
    return 1;
}

void CPDFFreeResource(PDFContext* ctx, PDFResources* res) {
    for (int k = 0; k < 4; ++k) {
        PDFResTable& t = Table(res, k);
        PDFFree(ctx, t.pEntries);
        PDFIndexFree(ctx, t.index);
        t = PDFResTable{};
    }
}

int CPDFExtraFontInfo(PDFContext* ctx, PDFResources* res, uint32_t owner, const PDFStringBuffer* text) {
    return ReadTable(ctx, res, PDF_RES_FONT, owner, text);
}
int CPDFExtraXObjInfo(PDFContext* ctx, PDFResources* res, uint32_t owner, const PDFStringBuffer* text) {
    return ReadTable(ctx, res, PDF_RES_XOBJECT, owner, text);
}
int CPDFExtraCSInfo(PDFContext* ctx, PDFResources* res, uint32_t owner, const PDFStringBuffer* text) {
    return ReadTable(ctx, res, PDF_RES_COLORSPACE, owner, text);
}
int CPDFExtraGSInfo(PDFContext* ctx, PDFResources* res, uint32_t owner, const PDFStringBuffer* text) {
    return ReadTable(ctx, res, PDF_RES_EXTGSTATE, owner, text);
}

int CPDFResourcePro(PDFContext* ctx, PDFResources* res, uint32_t owner, const PDFStringBuffer* text) {
    if (res->fonts.pEntries == nullptr && CPDFInitResource(ctx, res) == 0) return 0;
    CPDFResetResource(ctx, res);
    // The tables are read from a copy: each lookup replaces the loaded object.
    PDFStringBuffer copy{};
    if (CPDFStringMemAlloc(ctx, &copy, text->nLength + 1) == 0) return 0;
    if (PDFStringAssign(ctx, &copy, text->pData, text->nLength) == 0) {
        CPDFStringMemFree(ctx, &copy);
        return 0;
    }
    int (*readers[4])(PDFContext*, PDFResources*, uint32_t, const PDFStringBuffer*) = {
        CPDFExtraFontInfo, CPDFExtraXObjInfo, CPDFExtraCSInfo, CPDFExtraGSInfo};
    for (auto* reader : readers) {
        if (reader(ctx, res, owner, &copy) == 0) {
            CPDFStringMemFree(ctx, &copy);
            return 0;
        }
    }
    CPDFStringMemFree(ctx, &copy);
    return 1;
}

PDFResources* PDFCurrentResources(PDFContext* ctx) {
    PDFContentState& cs = ctx->content;
    if (cs.nResScope == 2 && cs.nFormLevel == -1) cs.nResScope = 1;
    if (cs.nResScope == 1) return &cs.resPage;
    if (cs.nResScope != 2 || cs.nFormLevel < 0 || cs.pFormTree == nullptr || cs.nFormLevel > cs.nFormLevelMax)
        return nullptr;
    // A form without resources of its own uses those in force where it is
    // drawn: the nearest enclosing form's, else the page's. Nothing of the
    // fallback is kept with the form, so a form drawn again elsewhere finds
    // the names of its new surroundings.
    for (int32_t L = cs.nFormLevel; L >= 0; --L)
        if (cs.pFormTree[L].pResources != nullptr) return cs.pFormTree[L].pResources;
    return &cs.resPage;
}

int PDFFindResource(PDFContext* ctx, PDFResKind kind, const char* name, const PDFResEntry** entry) {
    PDFResources* res = PDFCurrentResources(ctx);
    if (res == nullptr) return PDF_MALFORMED;
    if (name[0] == '/') ++name;
    PDFResTable& t = Table(res, kind);
    const PDFResEntry* entries = t.pEntries;
    int32_t i = PDFIndexFind(
        ctx, t.index, t.nCount, PDFHashName(name), [entries](int32_t j) { return PDFHashName(entries[j].szName); },
        [entries, name](int32_t j) { return strcmp(entries[j].szName, name) == 0; });
    if (i < 0) return PDF_MALFORMED;
    *entry = &t.pEntries[i];
    return 1;
}

int CPDFInitResource(PDFContext* ctx) { return CPDFInitResource(ctx, &ctx->content.resPage); }

void CPDFFreeResource(PDFContext* ctx) { CPDFFreeResource(ctx, &ctx->content.resPage); }

int CPDFResourcePro(PDFContext* ctx, int32_t scope, const char* text, int32_t length) {
    if (text == nullptr || length <= 0) return 1;
    PDFStringBuffer view{const_cast<char*>(text), const_cast<char*>(text), length, length};
    return CPDFResourcePro(ctx, &ctx->content.resPage, static_cast<uint32_t>(scope), &view);
}
