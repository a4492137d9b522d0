// Custom document information from "leafmeta.ini": the configuration names
// keys and their types between "<META>" and "</META>" and the number of
// custom entries after "<TOTAL>"; each named key is looked up in the
// document information dictionary.
#include "pdf/file/custom_meta.h"

#include <cstdio>
#include <cstring>

#include "pdf/context.h"
#include "pdf/file/file_io.h"
#include "pdf/file/objects.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/string_values.h"

namespace {

struct TypeName {
    const char* name;
    uint32_t type;
};
constexpr TypeName kTypeNames[] = {
    {"STRING", PDF_META_TEXT},       {"INT4", PDF_META_INT4}, {"DATETIME", PDF_META_DATETIME},
    {"CLIPBOARD", PDF_META_CLIPBOARD}, {"BOOL", PDF_META_BOOL}, {"UNICODE", PDF_META_TEXT},
    {"IEEE8", PDF_META_IEEE8},       {"OTHER", PDF_META_OTHER},
};

// The match is exact and case-sensitive: "INT4" gives PDF_META_INT4, while "int4" or an empty name
// falls back to text.
uint32_t TypeOf(const char* name) {
    for (const TypeName& t : kTypeNames)
        if (std::strcmp(t.name, name) == 0) return t.type;
    return PDF_META_TEXT;
}

// Keys the appended entries leave out: the standard information.
constexpr const char* kStandardKeys[] = {"Title",    "Author",   "Subject",  "Creator",
                                         "ModDate",  "Keywords", "Producer", "CreationDate"};

// The configuration file's first PDF_META_FILE_MAX bytes into text (its
// length returned), or -1 when it cannot be opened.
int32_t ReadConfiguration(PDFContext* ctx, char* text) {
    _GFTPIOobj* s = PDFOpenDataFile(ctx, "leafmeta.ini");
    if (s == nullptr) return PDF_NONE;
    int32_t got = 0;
    // A stream may deliver fewer bytes than asked for, so reading goes on until the limit, the end
    // or an error.
    while (got < PDF_META_FILE_MAX && s->qnReadFunc != nullptr) {
        int n = s->qnReadFunc(s, text + got, PDF_META_FILE_MAX - got);
        if (n <= 0) break;
        // A count larger than the request is cut down, so got never passes PDF_META_FILE_MAX and
        // the caller's terminator stays inside its buffer.
        got += n > PDF_META_FILE_MAX - got ? PDF_META_FILE_MAX - got : n;
    }
    PDFCloseDataFile(s);
    return got;
}

// Ends the copy with one zero byte, so a value kept as written is a plain C string, unlike the
// UTF-16 text from CopyWork. The caller owns the copy.
char* CopyText(PDFContext* ctx, const char* text, int64_t n) {
    auto* copy = static_cast<char*>(PDFMalloc(ctx, n + 1));
    if (copy == nullptr) return nullptr;
    if (n > 0) std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

// A copy of strWork (the text a lookup left there, its terminator included).
char* CopyWork(PDFContext* ctx) {
    const PDFStringBuffer& w = ctx->text.strWork;
    // Two extra bytes, because UTF-16 text needs a whole zero code unit as its end.
    auto* copy = static_cast<char*>(PDFMalloc(ctx, w.nLength + 2));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, w.pData, w.nLength);
    copy[w.nLength] = copy[w.nLength + 1] = '\0';
    return copy;
}

// The entries named by the configuration; 1 or 0 (memory).
int NameEntries(PDFContext* ctx, const char* text, int32_t length, PDFMetaRecord* out) {
    const char* end = text + length;
    int64_t extra = 0;
    if (const char* total = PDFStrStrText("<TOTAL>", 0, text, length)) {
        const char* p = total + 7;
        char tok[PDF_TOKEN_BUF];
        if (CPDFGetNextToken(p, &p, tok, static_cast<int32_t>(end - p)) == 1 && tok[0] != '\0' &&
            CPDFIsNumericString(tok))
            extra = PDFTokenToInt(tok);
        // No more custom entries than the file could name.
        if (extra < 0) extra = 0;
        if (extra > PDF_META_FILE_MAX / 2) extra = PDF_META_FILE_MAX / 2;
    }
    // A total of 4 gives 45 + 4 = 49 entries. The limit above keeps the count at 2093 or less, so
    // the narrowing cast loses nothing.
    const int32_t count = PDF_META_CUSTOM + static_cast<int32_t>(extra);
    out->pEntries = static_cast<PDFMetaEntry*>(PDFCalloc(ctx, count, sizeof(PDFMetaEntry)));
    if (out->pEntries == nullptr) return 0;
    // Set as soon as the zeroed array exists, so that a failure further down lets
    // PDFFreeCustomizedMeta walk the entries named so far.
    out->nCount = count;
    const char* fixed[] = {"Creator", "Trapped"};
    for (int i = 0; i < 2; ++i) {
        PDFMetaEntry& e = out->pEntries[PDF_META_FIRST + i];
        e.nType = PDF_META_TEXT;
        if ((e.pszName = CopyText(ctx, fixed[i], std::strlen(fixed[i]))) == nullptr) return 0;
    }
    const char* meta = PDFStrStrText("<META>", 0, text, length);
    // A configuration without a name section still succeeds; "Creator" and "Trapped" are looked up
    // all the same.
    if (meta == nullptr) return 1;
    const char* p = meta + 6;
    const char* close = PDFStrStrText("</META>", 0, p, end - p);
    // Without a closing tag the names run on to the end of the text.
    const char* stop = close != nullptr ? close : end;
    char name[PDF_TOKEN_BUF], type[PDF_TOKEN_BUF];
    for (int32_t i = PDF_META_CUSTOM; i < count; ++i) {
        if (CPDFGetNextToken(p, &p, name, static_cast<int32_t>(stop - p)) != 1) break;
        // A last name without a type gets an empty type, which TypeOf turns into text.
        if (CPDFGetNextToken(p, &p, type, static_cast<int32_t>(stop - p)) != 1) type[0] = '\0';
        PDFMetaEntry& e = out->pEntries[i];
        e.nType = TypeOf(type);
        // The configuration may write a key with or without its slash. The name is stored bare,
        // and LookUp puts the slash back.
        const char* bare = name[0] == '/' ? name + 1 : name;
        if ((e.pszName = CopyText(ctx, bare, std::strlen(bare))) == nullptr) return 0;
    }
    return 1;
}

// The comparison covers the whole token, so the "<<" of a dictionary does not pass for the "<" of
// a hex string.
bool IsString(const PDFTagValue& v) { return !v.bIsRef && (std::strcmp(v.szToken, "(") == 0 || std::strcmp(v.szToken, "<") == 0); }

// Looks entry e up in the information dictionary text; 1 or 0 (fatal).
int LookUp(PDFContext* ctx, int32_t objnum, const char* info, int32_t length, PDFMetaEntry& e) {
    char key[PDF_TOKEN_BUF];
    snprintf(key, sizeof key, "/%s", e.pszName);
    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest(key, info, length));
    if (r == 0) return 0;
    // Any result but 1 and 0 counts as absent and is no error. nState stays 0, which tells the
    // release code that there is no value.
    if (r != 1) {
        e.nType = PDF_META_ABSENT;
        return 1;
    }
    e.nState = e.nType == PDF_META_TEXT ? 2 : 1;
    if (e.nType == PDF_META_INT4) {
        // A value that is not numeric is stored as 0 with state 1, so it looks the same as a real
        // zero.
        e.value.nNumber = v.szToken[0] != '\0' && CPDFIsNumericString(v.szToken) ? PDFTokenToInt(v.szToken) : 0;
        return 1;
    }
    // A value that is not a string (a name, a number) is kept as written.
    r = IsString(v) ? CPDFGetTextString(ctx, objnum, PDFMakeRequest(key, info, length)) : PDF_MALFORMED;
    if (r == 0) return 0;
    // A decoded string comes from strWork as UTF-16; otherwise the token itself is copied, so
    // "/Trapped /False" yields "/False" with its slash.
    e.value.pText = r == 1 ? CopyWork(ctx) : CopyText(ctx, v.szToken, std::strlen(v.szToken));
    return e.value.pText != nullptr ? 1 : 0;
}

bool Named(const PDFMetaRecord* out, const char* name) {
    for (const char* k : kStandardKeys)
        if (std::strcmp(k, name) == 0) return true;
    // The search includes entries already appended, so a key that occurs twice in the dictionary
    // is added once.
    for (int32_t i = PDF_META_FIRST; i < out->nCount; ++i)
        if (out->pEntries[i].pszName != nullptr && std::strcmp(out->pEntries[i].pszName, name) == 0) return true;
    return false;
}

// Appends every further key of the dictionary whose value is a string, as a
// text entry; 1 or 0 (memory).
int AppendFurtherKeys(PDFContext* ctx, int32_t objnum, const char* info, int32_t length, PDFMetaRecord* out) {
    const char* open = PDFStrStrText("<<", 0, info, length);
    if (open == nullptr) return 1;
    const char* end = info + length;
    const char* p = open + 2;
    int depth = 1;
    // True while the next name at depth 1 is a key. It tells the key /Trapped from its value
    // /False, since both are name tokens.
    bool wantKey = true;
    char tok[PDF_TOKEN_BUF];
    while (p < end && depth > 0) {
        // Remembers where the token began, because a string has to be rescanned from its opening
        // parenthesis.
        const char* at = p;
        int r = CPDFGetNextToken(p, &p, tok, static_cast<int32_t>(end - p));
        if (r == PDF_NOT_FOUND) break;
        if (r != 1) continue;  // an over-long token is passed over
        if (tok[0] == '(') {
            const char* q = at;
            while (q < end && *q != '(') ++q;
            if (q < end) ++q;
            // The whole string is stepped over, so a slash or bracket inside it, as in "(a /b
            // >>)", is not taken for structure.
            if (CPDFGetParentheseContent(ctx, &q, end - 1) != 1) break;
            p = q;
            if (depth == 1) wantKey = true;
            continue;
        }
        if (std::strcmp(tok, "<") == 0) {
            while (p < end && *p != '>') ++p;
            if (p < end) ++p;
            if (depth == 1) wantKey = true;
            continue;
        }
        if (std::strcmp(tok, "<<") == 0 || std::strcmp(tok, "[") == 0) {
            // Arrays count as a level too, so names inside "[/A /B]" or a nested dictionary are
            // passed over until the depth is 1 again.
            ++depth;
            continue;
        }
        if (std::strcmp(tok, ">>") == 0 || std::strcmp(tok, "]") == 0) {
            if (--depth == 1) wantKey = true;
            continue;
        }
        if (depth != 1) continue;
        if (!wantKey || tok[0] != '/') {
            wantKey = true;  // a value, or the rest of one ("0 R")
            continue;
        }
        // Cleared before the checks below, so the value of a skipped key is still recognised as a
        // value.
        wantKey = false;
        const char* name = tok + 1;
        if (name[0] == '\0' || Named(out, name)) continue;
        PDFTagValue v;
        r = CPDFGetTagContent(ctx, &v, PDFMakeRequest(tok, info, length));
        if (r == 0) return 0;
        if (r != 1 || !IsString(v)) continue;
        r = CPDFGetTextString(ctx, objnum, PDFMakeRequest(tok, info, length));
        if (r == 0) return 0;
        if (r != 1) continue;
        auto* grown = static_cast<PDFMetaEntry*>(
            PDFRealloc(ctx, out->pEntries, PDFCheckedSize(int64_t(out->nCount) + 1, sizeof(PDFMetaEntry))));
        if (grown == nullptr) return 0;
        // The record takes the new block only once growing has succeeded; until then it keeps the
        // old pointer for the release on failure.
        out->pEntries = grown;
        // The count goes up before the copies are made, so a half-filled entry is released with
        // the rest. The reset that follows matters because the grown memory is not known to be
        // zero.
        PDFMetaEntry& e = out->pEntries[out->nCount++];
        e = PDFMetaEntry{};
        e.nType = PDF_META_TEXT;
        e.nState = 2;
        e.pszName = CopyText(ctx, name, std::strlen(name));
        e.value.pText = CopyWork(ctx);
        if (e.pszName == nullptr || e.value.pText == nullptr) return 0;
    }
    return 1;
}

// Fills the entries from the information dictionary; 1 or 0.
int FillEntries(PDFContext* ctx, PDFMetaRecord* out) {
    const PDFXrefState& x = ctx->xref;
    // Works on a copy of the dictionary text, since strObject is a shared buffer that the next
    // object load would overwrite. Release frees the copy on every return.
    PDFStringBuffer info{};
    struct Release {
        PDFContext* c;
        PDFStringBuffer* b;
        ~Release() { CPDFStringMemFree(c, b); }
    } release{ctx, &info};
    int32_t objnum = 0;
    // A positive nInfoObj is an object number, and -1 means that the dictionary text is held in
    // strInfoDict. In other cases, or when the object cannot be loaded, info stays empty and the
    // named entries become absent.
    if (x.nInfoObj > 0) {
        int r = CPDFGetObjInfo(ctx, x.nInfoObj);
        if (r == 0) return 0;
        if (r == 1 && PDFStringAssign(ctx, &info, ctx->objs.strObject.pData, ctx->objs.strObject.nLength) == 0)
            return 0;
        objnum = x.nInfoObj;
    } else if (x.nInfoObj == -1 && x.strInfoDict.nLength > 0) {
        if (PDFStringAssign(ctx, &info, x.strInfoDict.pData, x.strInfoDict.nLength) == 0) return 0;
    }
    for (int32_t i = PDF_META_FIRST; i < out->nCount; ++i) {
        PDFMetaEntry& e = out->pEntries[i];
        if (e.pszName == nullptr) continue;
        if (info.nLength < 1) {
            e.nType = PDF_META_ABSENT;
            continue;
        }
        if (LookUp(ctx, objnum, info.pData, info.nLength, e) == 0) return 0;
    }
    if (info.nLength > 0 && ctx->pGenServices != nullptr && ctx->pGenServices->bAllDocumentInfo)
        return AppendFurtherKeys(ctx, objnum, info.pData, info.nLength, out);
    return 1;
}

}  // namespace

void PDFFreeCustomizedMeta(PDFContext* ctx, PDFMetaRecord* out) {
    if (out == nullptr) return;
    for (int32_t i = 0; out->pEntries != nullptr && i < out->nCount; ++i) {
        PDFMetaEntry& e = out->pEntries[i];
        // For PDF_META_INT4 the union holds a number, which must not be freed as a pointer; with
        // state 0 no value was stored.
        if (e.nType != PDF_META_INT4 && e.nState != 0) PDFFree(ctx, e.value.pText);
        PDFFree(ctx, e.pszName);
    }
    PDFFree(ctx, out->pEntries);
    *out = PDFMetaRecord{};
}

// Whatever out held is overwritten without being freed, so a filled record has to go through
// PDFFreeCustomizedMeta before it is used again.
int CPDFProcCustomizedMeta(PDFContext* ctx, PDFMetaRecord* out) {
    *out = PDFMetaRecord{};
    char text[PDF_META_FILE_MAX + 1];
    int32_t length = ReadConfiguration(ctx, text);
    if (length < 0) return PDF_NOT_FOUND;
    text[length] = '\0';
    // The names must be in place first, because FillEntries looks up only entries that have one. A
    // failure in either step releases the partial record.
    if (NameEntries(ctx, text, length, out) == 0 || FillEntries(ctx, out) == 0) {
        PDFFreeCustomizedMeta(ctx, out);
        return 0;
    }
    return 1;
}
