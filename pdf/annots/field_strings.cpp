// Strings of form fields: the field value's strings and a choice field's
// option pairs, read item by item from the value's text, each string
// decoded from its literal or hexadecimal form and decrypted as a string of
// the object that holds it.
#include "pdf/annots/field_strings.h"

#include <climits>
#include <cstring>

#include "pdf/base/brackets.h"
#include "pdf/base/char_class.h"
#include "pdf/context.h"
#include "pdf/file/objects.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/string_values.h"

PDFStringList::~PDFStringList() {
    CPDFStringMemFree(ctx_, &bytes_);
    CPDFStringMemFree(ctx_, &offsets_);
}

int32_t PDFStringList::Offset(int32_t index) const {
    int32_t at = 0;
    memcpy(&at, offsets_.pBase + size_t(index) * sizeof at, sizeof at);
    return at;
}

int PDFStringList::Add(const char* bytes, int32_t length) {
    if (length < 0) return 0;
    const int32_t used = count_ == 0 ? 0 : Offset(count_);
    if (int64_t(used) + length > INT32_MAX - 8192) return 0;
    const int64_t slots = (int64_t(count_) + 2) * int64_t(sizeof(int32_t));
    if (PDFStringReserveGrowing(ctx_, &offsets_, slots) == 0) return 0;
    if (PDFStringReserveGrowing(ctx_, &bytes_, int64_t(used) + length + 1) == 0) return 0;
    if (count_ == 0) memset(offsets_.pBase, 0, sizeof(int32_t));
    if (length > 0) memcpy(bytes_.pBase + used, bytes, size_t(length));
    const int32_t next = used + length;
    memcpy(offsets_.pBase + size_t(count_ + 1) * sizeof next, &next, sizeof next);
    ++count_;
    return 1;
}

namespace {

enum class ItemKind { kEnd, kString, kArray, kReference, kOther };

struct Item {
    ItemKind kind = ItemKind::kEnd;
    const char* start = nullptr;  // the item's first byte
    const char* stop = nullptr;   // the byte after it
    int32_t ref = 0;              // a reference's object number
};

const char* SkipWhite(const char* p, const char* end) {
    while (p < end) {
        if (PDFIsWhite(static_cast<unsigned char>(*p))) {
            ++p;
        } else if (*p == '%') {
            while (p < end && *p != '\n' && *p != '\r') ++p;
        } else {
            break;
        }
    }
    return p;
}

// A plain token (a number, a name, a keyword): up to white space or a delimiter.
const char* TokenEnd(const char* p, const char* end) {
    if (p < end && *p == '/') ++p;
    while (p < end && !PDFIsWhite(static_cast<unsigned char>(*p)) && !PDFIsSyntaxDelimiter(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

bool AllDigits(const char* p, const char* stop) {
    if (p == stop) return false;
    for (; p < stop; ++p) {
        if (!PDFIsDigit(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

// The item at *pos (after white space); *pos moves past it. 1, or -4 when a
// bracketed item is not closed.
int NextItem(const char** pos, const char* end, Item* item) {
    const char* p = SkipWhite(*pos, end);
    *item = Item{};
    item->start = p;
    if (p >= end) {
        *pos = end;
        return 1;
    }
    if (*p == '(' || *p == '<' || *p == '[') {
        const bool dict = *p == '<' && p + 1 < end && p[1] == '<';
        PDFBracketScan scan = PDFMatchBracket(p, end);
        if (scan.nFault != PDF_BRACKET_CLOSED || scan.pEnd == nullptr) return PDF_MALFORMED;
        item->kind = dict ? ItemKind::kOther : *p == '[' ? ItemKind::kArray : ItemKind::kString;
        item->stop = scan.pEnd;
        *pos = scan.pEnd;
        return 1;
    }
    const char* stop = TokenEnd(p, end);
    if (stop == p) stop = p + 1;  // a lone delimiter such as "]" or "{"
    item->kind = ItemKind::kOther;
    item->stop = stop;
    *pos = stop;
    // "n g R": a reference.
    if (AllDigits(p, stop) && stop - p <= 10) {
        const char* g = SkipWhite(stop, end);
        const char* gEnd = TokenEnd(g, end);
        const char* r = SkipWhite(gEnd, end);
        if (AllDigits(g, gEnd) && r < end && *r == 'R' && TokenEnd(r, end) == r + 1) {
            int64_t n = 0;
            for (const char* q = p; q < stop; ++q) n = n * 10 + (*q - '0');
            item->kind = ItemKind::kReference;
            item->ref = n >= 1 && n <= INT32_MAX ? int32_t(n) : 0;
            item->stop = r + 1;
            *pos = r + 1;
        }
    }
    return 1;
}

// The string item's bytes, decoded and decrypted, into strWork. 1 or 0.
int DecodeString(PDFContext* ctx, const Item& item, int32_t objnum) {
    PDFStringBuffer& w = ctx->text.strWork;
    int r = 1;
    if (*item.start == '(') {
        const int64_t n = (item.stop - 1) - (item.start + 1);
        if (n > INT32_MAX - 8192) return 0;
        r = PDFUnescapeInto(ctx, &w, item.start + 1, int32_t(n), false);
        if (r == PDF_NOT_FOUND) r = 1;  // the empty string
    } else {
        r = PDFHexStringInto(ctx, &w, item.start + 1, item.stop - 1);
    }
    if (r != 1) return 0;
    PDFDecryptWorkString(ctx, objnum);
    return 1;
}

int AddDecoded(PDFContext* ctx, const Item& item, int32_t objnum, PDFStringList* out) {
    if (DecodeString(ctx, item, objnum) == 0) return 0;
    const PDFStringBuffer& w = ctx->text.strWork;
    return out->Add(w.pData, w.nLength);
}

// The text of object objnum after its "n g obj" header, copied into copy.
// 1, -3 when the object cannot be had, 0 fatal.
int LoadObjectText(PDFContext* ctx, int32_t objnum, PDFStringBuffer* copy, const char** start, const char** end) {
    int r = CPDFGetObjInfo(ctx, objnum);
    if (r == 0) return 0;
    if (r != 1) return PDF_NOT_FOUND;
    const PDFStringBuffer& obj = ctx->objs.strObject;
    if (PDFStringAssign(ctx, copy, obj.pData, obj.nLength) == 0) return 0;
    const char* p = copy->pData;
    const char* e = copy->pData + copy->nLength;
    if (ctx->objs.bObjHasHeader == 1) {
        const char* header = PDFStrStrText("obj", 1, p, e - p);
        if (header == nullptr) return PDF_NOT_FOUND;
        p = header + 3;
    }
    *start = p;
    *end = e;
    const char* endobj = PDFStrStrText("endobj", 1, p, e - p);
    if (endobj != nullptr) *end = endobj;
    return 1;
}

struct Local {
    PDFContext* ctx;
    PDFStringBuffer b{};
    explicit Local(PDFContext* c) : ctx(c) {}
    ~Local() { CPDFStringMemFree(ctx, &b); }
};

// The strings of one item: a string, an array's strings, a referenced
// object's (followed once: a reference found there is not followed again).
int ReadItemStrings(PDFContext* ctx, const Item& item, int32_t objnum, int32_t limit, bool follow,
                    PDFStringList* out) {
    if (out->Count() >= limit) return 1;
    if (item.kind == ItemKind::kString) return AddDecoded(ctx, item, objnum, out);
    if (item.kind == ItemKind::kArray) {
        const char* pos = item.start + 1;
        const char* end = item.stop - 1;
        for (;;) {
            Item e;
            if (NextItem(&pos, end, &e) != 1) return PDF_MALFORMED;
            if (e.kind == ItemKind::kEnd) return 1;
            if (e.kind != ItemKind::kString && e.kind != ItemKind::kReference) continue;
            int r = ReadItemStrings(ctx, e, objnum, limit, follow, out);
            if (r != 1) return r;
            if (out->Count() >= limit) return 1;
        }
    }
    if (item.kind == ItemKind::kReference && follow && item.ref > 0) {
        Local text(ctx);
        const char *start = nullptr, *end = nullptr;
        int r = LoadObjectText(ctx, item.ref, &text.b, &start, &end);
        if (r != 1) return r == 0 ? 0 : 1;  // an object that cannot be had holds no strings
        Item inner;
        const char* pos = start;
        if (NextItem(&pos, end, &inner) != 1) return PDF_MALFORMED;
        if (inner.kind == ItemKind::kReference) return 1;
        return ReadItemStrings(ctx, inner, item.ref, limit, false, out);
    }
    return 1;
}

}  // namespace

int PDFReadFieldStrings(PDFContext* ctx, const char* text, const char* end, int32_t objnum, int32_t limit,
                        PDFStringList* out) {
    Item item;
    const char* pos = text;
    if (NextItem(&pos, end, &item) != 1) return PDF_MALFORMED;
    return ReadItemStrings(ctx, item, objnum, limit, true, out);
}

int PDFReadFieldOptions(PDFContext* ctx, const char* text, const char* end, int32_t objnum, PDFStringList* exports,
                        PDFStringList* displays) {
    Local held(ctx);
    Item array;
    const char* pos = text;
    if (NextItem(&pos, end, &array) != 1) return PDF_MALFORMED;
    if (array.kind == ItemKind::kReference && array.ref > 0) {
        // An /Opt array kept in an object of its own: its strings are that object's.
        const char *start = nullptr, *stop = nullptr;
        int r = LoadObjectText(ctx, array.ref, &held.b, &start, &stop);
        if (r != 1) return r == 0 ? 0 : 1;
        objnum = array.ref;
        pos = start;
        if (NextItem(&pos, stop, &array) != 1) return PDF_MALFORMED;
    }
    if (array.kind != ItemKind::kArray) return 1;  // not an array: no options
    pos = array.start + 1;
    const char* arrayEnd = array.stop - 1;
    for (;;) {
        Item e;
        if (NextItem(&pos, arrayEnd, &e) != 1) return PDF_MALFORMED;
        if (e.kind == ItemKind::kEnd) return 1;
        PDFStringList strings(ctx);
        int r = ReadItemStrings(ctx, e, objnum, INT32_MAX, false, &strings);
        if (r != 1) return r;
        if (e.kind == ItemKind::kString) {
            if (exports->Add(strings.Bytes(0), strings.Length(0)) == 0) return 0;
            if (displays->Add(strings.Bytes(0), strings.Length(0)) == 0) return 0;
            continue;
        }
        for (int32_t i = 0; i < strings.Count(); i += 2) {
            const int32_t d = i + 1 < strings.Count() ? i + 1 : i;
            if (exports->Add(strings.Bytes(i), strings.Length(i)) == 0) return 0;
            if (displays->Add(strings.Bytes(d), strings.Length(d)) == 0) return 0;
        }
    }
}
