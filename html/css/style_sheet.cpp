// The style-sheet file: opening, validation and reading of an existing sheet
// into the class table.
#include <cstring>
#include <string>

#include "html/operations.h"
#include "html/writer.h"

namespace {

// Names, keywords and values hold at most this many characters; longer ones
// are cut.
constexpr size_t kReaderLimit = 63;

bool isWs(uint8_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
const uint8_t* skip(const uint8_t* p) { return HTM_EatWhiteSpace(p); }

// Copies the bytes from a up to but not including b. Only the copy is cut; the caller's read
// position has already passed the whole word.
std::string cut(const uint8_t* a, const uint8_t* b) {
    size_t n = size_t(b - a);
    return std::string(reinterpret_cast<const char*>(a), n > kReaderLimit ? kReaderLimit : n);
}

}  // namespace

// Leaves the context in one of two states on success: pCssText holds the whole existing sheet for
// the parser, or the sheet was empty and has been reopened as a new one. On both paths the stream
// stays open in pCssStream for writing.
int HTM_ReadExternalCSSFile(TAG_HTMLCnv* ctx) {
    const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
    if (!o || !o->pszCssPath) return 0;
    // An empty path falls back to the link text as the file to open.
    const char* path = *o->pszCssPath ? o->pszCssPath : o->pszCssLink;
    tag_TPZAPIServices* s = ctx->pServices;
    if (!path || !*path || !s->fpCreateIOObjFromPath) return 0;
    _GFTPIOobj* io = s->fpCreateIOObjFromPath(s, path, "ab+");
    // Stored before it is checked, so that a stream which fails to open can still be reached
    // through the context.
    ctx->pCssStream = io;
    if (!io || !io->qnOpenFunc(io)) return 0;
    if (!io->qnSeekFunc(io, 0, GFSEEK_END)) return 0;
    int64_t size = io->qnTellFunc(io);
    if (size < 0 || size > int64_t(64) << 20) return 0;  // no sheet is 64 MB
    if (size > 0) {
        // The extra bytes make room for the NUL set below, which the parser relies on to find the
        // end.
        ctx->pCssText = static_cast<char*>(htmAlloc(ctx, size + 4));
        if (!ctx->pCssText) return 0;
        if (!io->qnSeekFunc(io, 0, GFSEEK_SET)) return 0;
        int got = io->qnReadFunc(io, ctx->pCssText, int(size));
        // Goes back to the end, so that what is written later follows the existing rules.
        io->qnSeekFunc(io, 0, GFSEEK_END);
        if (got <= 0 || got < size) return 0;
        ctx->pCssText[size] = 0;
        return 1;
    }
    // An empty file has nothing to keep: the append stream is closed and released, then replaced
    // by one opened for plain writing.
    io->qnCloseFunc(io);
    io->qnReleaseFunc(io);
    ctx->pCssStream = io = s->fpCreateIOObjFromPath(s, path, "wb");
    if (!io || !io->qnOpenFunc(io)) return 0;
    ctx->bCssFileNew = 1;
    return 1;
}

// Needs the stream that HTM_ReadExternalCSSFile opened. It fails when the host's file check
// returns nonzero or when the name does not end in "css".
int HTM_ValidateCSSFile(TAG_HTMLCnv* ctx) {
    tag_TPZAPIServices* s = ctx->pServices;
    _GFTPIOobj* io = ctx->pCssStream;
    if (!io) return 0;
    FileFormatInfo info{};
    info.llFirst = -1;
    info.pStream = io;
    info.pServices = s;
    // The file check receives the live stream object. Putting the copy back undoes whatever it
    // changed in the fields, before the name and the functions are used again.
    _GFTPIOobj kept = *io;
    if (s->fpGetFileInfo && s->fpGetFileInfo(s, &info)) return 0;
    *io = kept;
    const char* name = io->pszFileName;
    size_t n = name ? strlen(name) : 0;
    if (n < 3) return 0;
    // A copy, so that lowering the case leaves the stream's own file name as it is.
    char last[4] = {name[n - 3], name[n - 2], name[n - 1], 0};
    if (s->fpStrLower) s->fpStrLower(s, last);
    if (strcmp(last, "css") != 0) return 0;
    io->qnSeekFunc(io, 0, GFSEEK_END);
    return 1;
}

namespace {

// Appends a class record read from the sheet.
int32_t addClass(TAG_HTMLCnv* ctx, const std::string& element) {
    // Must come before the new entry is taken, because the index below is the old count.
    if (!HTM_ReallocStateArray(ctx)) return -1;
    int32_t i = ctx->nClasses++;
    CssClass& c = ctx->pClasses[i];
    c = CssClass{};
    // Index 0 is a real class, so -1 marks the end of a bucket chain.
    c.nNextInBucket = -1;
    htmResetParaState(&c.state);
    c.pszElement = htm_strdup(ctx, element.c_str());
    return c.pszElement ? i : -1;
}

// The markup of a class read from the sheet: only letters, digits and '-' of
// the element name are kept, and the class name is escaped.
bool makeMarkup(TAG_HTMLCnv* ctx, CssClass& c) {
    std::string el;
    for (const char* p = c.pszElement; *p; ++p)
        if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-') el += *p;
    // A selector such as ".note" has no element name, so its class is written as a div.
    if (el.empty()) el = "div";
    std::string start = "\n<" + el;
    start += c.pszClass ? " class=\"" + htmEscape(ctx, c.pszClass) + "\">" : std::string(">");
    std::string end = "</" + el + ">\n";
    c.pszStart = htmDupBytes(ctx, start.data(), start.size());
    c.pszEnd = htmDupBytes(ctx, end.data(), end.size());
    // The lengths include the line breaks: for a bare p the start is 4 bytes and the end 5.
    c.nStartLen = uint32_t(start.size());
    c.nEndLen = uint32_t(end.size());
    return c.pszStart && c.pszEnd;
}

}  // namespace

// Makes one pass over the sheet, adding one class record per rule that it reads and passing each
// declaration to the handler of its property. Without sheet text there is nothing to do, which
// counts as success. Failures leave the loops by break, not return, so that the text is freed at
// the end in either case.
int HTM_ParseExternalCSSFile(TAG_HTMLCnv* ctx) {
    if (!ctx->pCssText) return 1;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(ctx->pCssText);
    int result = 1;
    while (*p) {
        p = skip(p);
        if (!*p) break;
        if (*p == '@') {
            const uint8_t* k = ++p;
            while (*p && !isWs(*p)) ++p;
            std::string keyword = cut(k, p);
            // An import has no block and ends at its semicolon; other at-rules are skipped up to
            // the first '}'.
            const uint8_t stop = keyword == "import" ? ';' : '}';
            while (*p && *p != stop) ++p;
            if (*p) ++p;
            continue;
        }
        if (*p == '*') {
            // A universal selector is not read: its rule is skipped.
            while (*p && *p != '}') ++p;
            if (*p) ++p;
            continue;
        }
        if (*p == ',') ++p;
        p = skip(p);
        // The name may be empty, as in ".note", where the '.' follows at once.
        const uint8_t* e = p;
        while (*p && *p != ' ' && *p != ',' && *p != '.' && *p != '[' && *p != '{' && !isWs(*p)) ++p;
        std::string element = cut(e, p);
        // The first letter alone decides: "a" and "h1" are skipped with their blocks, but so are
        // "hr" and "address". No record is made for them.
        if (!element.empty() && (element[0] == 'a' || element[0] == 'h')) {
            while (*p && *p != '}') ++p;
            if (*p) ++p;
            continue;
        }
        int32_t idx = addClass(ctx, element);
        if (idx < 0) {
            result = 0;
            break;
        }
        if (*p == '.') {
            const uint8_t* c = ++p;
            while (*p && *p != ' ' && *p != ',' && *p != '[' && *p != '{' && !isWs(*p)) ++p;
            std::string cls = cut(c, p);
            ctx->pClasses[idx].pszClass = htm_strdup(ctx, cls.c_str());
            if (!ctx->pClasses[idx].pszClass) {
                result = 0;
                break;
            }
            ctx->pClasses[idx].nClassLen = uint32_t(cls.size());
        }
        p = skip(p);
        // Of a selector list only the first selector gets a record: "p, td {" is read as p.
        if (*p == ',')
            while (*p && *p != '{') ++p;
        // Has to follow the reading of the class name, since the start tag contains it.
        if (!makeMarkup(ctx, ctx->pClasses[idx])) {
            result = 0;
            break;
        }
        // Attribute selectors are passed over, several in a row if need be, and do not affect the
        // record.
        for (;;) {
            p = skip(p);
            if (*p != '[') break;
            while (*p && *p != ']') ++p;
            if (*p) ++p;
        }
        if (*p != '{') {
            if (*p) ++p;
            continue;
        }
        ++p;
        for (;;) {
            p = skip(p);
            if (!*p || *p == '}') break;
            const uint8_t* n = p;
            while (*p && *p != ':') ++p;
            std::string name = cut(n, p);
            if (!*p) break;
            p = skip(p + 1);
            const uint8_t* v = p;
            while (*p && *p != ';') ++p;  // a '}' does not end a value
            std::string value = cut(v, p);
            if (*p) ++p;
            // A property without a handler is ignored; only a handler that returns 0 fails the
            // parse.
            CssPropertyHandler h = htmFindCssProperty(ctx, name.c_str());
            // The value string dies at the end of this round, so a handler must copy what it wants
            // to keep.
            if (h && !h(ctx, idx, value.c_str())) {
                result = 0;
                break;
            }
        }
        // The break above leaves only the declaration loop; this one ends the rules as well.
        if (!result) break;
        if (*p == '}') ++p;
    }
    htmFreeField(ctx, ctx->pCssText);
    return result;
}
