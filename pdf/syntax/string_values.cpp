/*
 * Turns the string value of a dictionary key into plain bytes, and text strings further into
 * big-endian UTF-16. CPDFGetTextString runs the longest path: find the key at the top level of the
 * dictionary, decode the literal or hexadecimal value, decrypt it, then convert the characters.
 * The steps hand their result on through ctx->text.strWork, so each call that fills it replaces
 * the previous value. Escapes are resolved before decryption, because the cipher covers the
 * string's bytes and not their written form. A result of 1 means strWork holds a value.
 */
#include "pdf/base/char_class.h"
#include "pdf/syntax/string_values.h"

#include <climits>
#include <cstring>

#include "pdf/context.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/object_loader.h"

// No escape yields more bytes than it takes up, so n bytes of room plus a terminator suffice and
// the output pointer needs no bounds checks.
int PDFUnescapeInto(PDFContext* ctx, PDFStringBuffer* dst, const char* bytes, int32_t n, bool dropUnknown) {
    PDFStringBuffer& w = *dst;
    if (n <= 0 || bytes == nullptr) {
        PDFStringClear(&w);
        return PDF_NOT_FOUND;
    }
    // Bytes that live in the destination itself are copied out first; any
    // others are read where they are.
    PDFStringBuffer src{};
    // Tested against the whole capacity and before the reserve, since growing dst may move the
    // storage that bytes points into.
    const bool inside = w.pBase != nullptr && bytes >= w.pBase && bytes < w.pBase + w.nCapacity;
    if (inside && PDFStringAssign(ctx, &src, bytes, n) == 0) return 0;
    const char* from = inside ? src.pData : bytes;
    if (PDFStringReserve(ctx, &w, static_cast<int64_t>(n) + 1) == 0) {
        CPDFStringMemFree(ctx, &src);
        return 0;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(from);
    const unsigned char* end = p + n;
    char* out = w.pBase;
    while (p < end) {
        // Runs of plain bytes are copied whole.
        const void* esc = std::memchr(p, '\\', static_cast<size_t>(end - p));
        const unsigned char* stop = esc != nullptr ? static_cast<const unsigned char*>(esc) : end;
        std::memcpy(out, p, static_cast<size_t>(stop - p));
        out += stop - p;
        p = stop;
        if (p >= end) break;
        ++p;  // the backslash
        // A backslash as the last byte, or one followed by a zero byte, ends the decoding there;
        // what was written so far is the result.
        if (p >= end || *p == 0) break;
        unsigned char e = *p++;
        // One to three octal digits, cut to a byte: \101 gives 65, and \501 gives 321, which is
        // stored as 65.
        if (e >= '0' && e <= '7') {
            int v = e - '0';
            for (int k = 0; k < 2 && p < end && *p >= '0' && *p <= '7'; ++k) v = v * 8 + (*p++ - '0');
            *out++ = static_cast<char>(v & 0xFF);
        } else if (e == 'n') {
            *out++ = '\n';
        } else if (e == 'r') {
            *out++ = '\r';
        } else if (e == 't') {
            *out++ = '\t';
        } else if (e == 'b') {
            *out++ = '\b';
        } else if (e == 'f') {
            *out++ = '\f';
        } else if (e == '(' || e == ')' || e == '\\') {
            *out++ = static_cast<char>(e);
        } else if (e == '\r') {
            // A backslash before a line end joins the lines and writes nothing; CR LF counts as
            // one line end.
            if (p < end && *p == '\n') ++p;
        } else if (e == '\n') {
        } else if (!dropUnknown) {
            *out++ = static_cast<char>(e);
        }
    }
    w.pData = w.pBase;
    w.nLength = static_cast<int32_t>(out - w.pBase);
    w.pBase[w.nLength] = '\0';
    CPDFStringMemFree(ctx, &src);
    return 1;
}

static int Unescape(PDFContext* ctx, const PDFStringBuffer* source, bool dropUnknown) {
    return PDFUnescapeInto(ctx, &ctx->text.strWork, source->pData, source->nLength, dropUnknown);
}

int CPDFPrepareString(PDFContext* ctx, const PDFStringBuffer* source) { return Unescape(ctx, source, false); }
int CPDFPrepareStringForAnnot(PDFContext* ctx, const PDFStringBuffer* source) { return Unescape(ctx, source, true); }

// Needs the unescaped bytes in strWork. The length goes to the cipher by address and is read back,
// because decryption can change it, so the terminator is set again afterwards.
void PDFDecryptWorkString(PDFContext* ctx, int32_t objnum) {
    PDFStringBuffer& w = ctx->text.strWork;
    if (!ctx->sec.bDecrypt || objnum <= 0 || w.nLength <= 0) return;
    int32_t gen = PDFLoaderGeneration(ctx, objnum);
    if (gen < 0) return;  // inside an object stream: decrypted with the stream
    uint32_t len = static_cast<uint32_t>(w.nLength);
    PDFDecryptString(&ctx->sec, reinterpret_cast<uint8_t*>(w.pData), &len, static_cast<uint32_t>(objnum),
                      static_cast<uint32_t>(gen));
    w.nLength = static_cast<int32_t>(len);
    w.pData[w.nLength] = '\0';
}

int CPDFPreProcTextString(PDFContext* ctx, const PDFStringBuffer* source, int32_t objnum) {
    int r = CPDFPrepareStringForAnnot(ctx, source);
    if (r == 1) PDFDecryptWorkString(ctx, objnum);
    return r;
}


// The digits are read after dst may have been resized, and are not copied out first as
// PDFUnescapeInto does, so they must lie outside dst.
int PDFHexStringInto(PDFContext* ctx, PDFStringBuffer* dst, const char* digits, const char* end) {
    PDFStringBuffer& w = *dst;
    // Three digits need two bytes and a terminator, and 3 / 2 + 2 is exactly 3.
    if (PDFStringReserve(ctx, &w, (end - digits) / 2 + 2) == 0) return 0;
    int32_t n = 0;
    // The high half waiting for its partner, or -1 when none is. For "41 4" the pair gives 0x41
    // and the leftover 4 becomes 0x40 after the loop.
    int hi = -1;
    for (const char* q = digits; q < end; ++q) {
        int v = PDFHexValue(static_cast<unsigned char>(*q));
        if (v < 0) continue;
        if (hi < 0) {
            hi = v;
        } else {
            w.pBase[n++] = static_cast<char>(hi * 16 + v);
            hi = -1;
        }
    }
    if (hi >= 0) w.pBase[n++] = static_cast<char>(hi * 16);
    w.pData = w.pBase;
    w.nLength = n;
    w.pBase[n] = '\0';
    return 1;
}

int PDFDecodeStringAt(PDFContext* ctx, const char* text, int64_t length) {
    PDFStringBuffer& w = ctx->text.strWork;
    const char* end = text + length;
    const char* p = text;
    while (p < end && *p != '(' && *p != '<') ++p;
    if (p >= end) {
        PDFStringClear(&w);
        return PDF_NOT_FOUND;
    }
    if (*p == '<') {
        const char* close = static_cast<const char*>(memchr(p, '>', end - p));
        if (close == nullptr) return PDF_MALFORMED;
        if (PDFHexStringInto(ctx, &w, p + 1, close) == 0) return 0;
        return w.nLength == 0 ? PDF_NOT_FOUND : 1;
    }
    const char* q = p + 1;
    if (CPDFGetParentheseContent(ctx, &q, end - 1) != 1) return PDF_MALFORMED;
    // On success q stands just past the closing parenthesis: for "(abc)" it is p + 5, which makes
    // the length 3.
    int32_t rawLen = static_cast<int32_t>(q - 1 - (p + 1));
    if (rawLen <= 0) {
        PDFStringClear(&w);
        return PDF_NOT_FOUND;
    }
    // A view of the caller's text, which this function does not own: it is only read and must not
    // be freed or resized.
    PDFStringBuffer raw{const_cast<char*>(p + 1), const_cast<char*>(p + 1), rawLen, rawLen};
    int r = CPDFPrepareString(ctx, &raw);
    if (r != 1) return r;
    // Content that is not empty can still decode to nothing, for example a lone backslash and line
    // end.
    return w.nLength == 0 ? PDF_NOT_FOUND : 1;
}

// Bytes that may follow a complete key. Letters and digits are absent because they would continue
// the name.
static bool KeyFollowerOk(unsigned char c) {
    return PDFIsWhite(c) || c == '(' || c == '<' || c == '[' || c == '/' || c == '+' || c == '-';
}

int CPDFGetContentString(PDFContext* ctx, int32_t objnum, const PDFTagRequest& request) {
    if (request.nLength < 1 || request.pText == nullptr) return 0;
    PDFStringBuffer& w = ctx->text.strWork;
    // The blanking below writes into this copy, so the request's own text stays intact for
    // decoding.
    if (PDFStringAssign(ctx, &w, request.pText, request.nLength) == 0) return 0;
    char* copy = w.pData;
    int32_t len = w.nLength;
    char* end = copy + len;
    char* open = PDFStrStrText("<<", 0, copy, len);
    char* stream = PDFStrStrText("stream", 0, copy, len);
    // Search stops at the stream keyword, so stream data cannot supply a key.
    char* regionEnd = stream ? stream : end;
    if (open != nullptr && open < regionEnd) {
        // Blank nested dictionaries, skipping literal strings whole.
        int depth = 0;
        char* innerStart = nullptr;
        for (char* p = open; p < regionEnd; ++p) {
            if (*p == '(') {
                const char* q = p + 1;
                if (CPDFGetParentheseContent(ctx, &q, regionEnd - 1) != 1) return PDF_MALFORMED;
                // Zeros replace bytes one for one, so offsets in the copy still fit the original
                // text.
                if (depth >= 2) memset(p, 0, q - p);
                p = const_cast<char*>(q) - 1;
            } else if (p + 1 < regionEnd && p[0] == '<' && p[1] == '<') {
                ++depth;
                if (depth == 2) innerStart = p + 2;
                ++p;
            } else if (p + 1 < regionEnd && p[0] == '>' && p[1] == '>') {
                // Clears the whole inner dictionary again, because the byte-by-byte pass steps
                // over the brackets of deeper levels.
                if (depth == 2 && innerStart) memset(innerStart, 0, p - innerStart);
                if (depth > 0) --depth;
                ++p;
            } else if (depth >= 2) {
                *p = 0;
            }
        }
    }
    // The key must stand as a whole name ("/O" is not "/OE").
    size_t klen = strlen(request.szKey);
    if (klen == 0) return PDF_NOT_FOUND;
    char* key = nullptr;
    for (char* from = copy; from < regionEnd;) {
        char* hit = PDFStrStrText(request.szKey, 0, from, end - from);
        if (hit == nullptr || hit >= regionEnd) break;
        if (hit + klen >= end || KeyFollowerOk(static_cast<unsigned char>(hit[klen]))) {
            key = hit;
            break;
        }
        // With key "/O", the hit in "/OE" is refused for its E and the search resumes one byte
        // later, reaching the real "/O".
        from = hit + 1;
    }
    if (key == nullptr) {
        PDFStringClear(&w);
        return PDF_NOT_FOUND;
    }
    int64_t valueOffset = (key + klen) - copy;
    // Decodes from the request's text, not the copy, since strWork is about to receive the output.
    int r = PDFDecodeStringAt(ctx, request.pText + valueOffset, request.nLength - valueOffset);
    if (r != 1) {
        // After any other failure strWork may still hold the working copy, so callers must not
        // read it as a value.
        if (r == PDF_NOT_FOUND) PDFStringClear(&w);
        return r;
    }
    PDFDecryptWorkString(ctx, objnum);
    return 1;
}

// Removes language escapes, which run from one 00 1B unit to the next, by compacting in place; an
// unclosed one drops the rest. An odd length is padded with a zero byte, so the buffer needs room
// for one byte more.
int CPDFEscTextString(PDFContext* ctx, PDFStringBuffer* text) {
    (void)ctx;
    unsigned char* p = reinterpret_cast<unsigned char*>(text->pData);
    int32_t n = text->nLength;
    int32_t out = 0;
    int32_t i = 0;
    while (i < n) {
        if (i + 1 < n && p[i] == 0 && p[i + 1] == 0x1B) {
            int32_t j = i + 2;
            while (j + 1 < n && !(p[j] == 0 && p[j + 1] == 0x1B)) j += 2;
            i = (j + 1 < n) ? j + 2 : n;
            continue;
        }
        p[out++] = p[i];
        p[out++] = (i + 1 < n) ? p[i + 1] : 0;
        i += 2;
    }
    text->nLength = out;
    return 1;
}

int CPDFProcTextString(PDFContext* ctx) { return PDFTextStringToUtf16(ctx, &ctx->text.strWork); }

int PDFTextStringToUtf16(PDFContext* ctx, PDFStringBuffer* text) {
    PDFStringBuffer& w = *text;
    int64_t n = w.nLength;
    if (2 * n + 2 > INT32_MAX) return 0;
    PDFStringBuffer tmp{};
    // Each single-byte character becomes two bytes; the extra two also cover the padding
    // CPDFEscTextString may add.
    if (CPDFStringMemAlloc(ctx, &tmp, static_cast<int32_t>(2 * n + 2)) == 0) return 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(w.pData);
    unsigned char* t = reinterpret_cast<unsigned char*>(tmp.pBase);
    int32_t outLen = 0;
    bool be = n >= 2 && s[0] == 0xFE && s[1] == 0xFF;
    bool le = n >= 2 && s[0] == 0xFF && s[1] == 0xFE;
    if (be || le) {
        if (n == 2) {
            CPDFStringMemFree(ctx, &tmp);
            return PDF_MALFORMED;
        }
        memcpy(t, s + 2, n - 2);
        tmp.nLength = static_cast<int32_t>(n - 2);
        CPDFEscTextString(ctx, &tmp);
        outLen = tmp.nLength;
        if (le) {
            for (int32_t i = 0; i + 1 < outLen; i += 2) {
                unsigned char a = t[i];
                t[i] = t[i + 1];
                t[i + 1] = a;
            }
        }
    } else {
        uint16_t substitute = static_cast<uint16_t>((ctx->nReplacementChar >> 8) & 0xFF);
        for (int64_t i = 0; i < n; ++i) {
            uint16_t u = s[i] == '?' ? 0x003F : PDFDocEncodingToUnicode(s[i]);
            // A 0x3F for a byte that is not itself a question mark counts as no mapping, and the
            // context's replacement is used instead.
            if (u == 0x003F && s[i] != '?') u = substitute;
            t[outLen++] = static_cast<unsigned char>(u >> 8);
            t[outLen++] = static_cast<unsigned char>(u & 0xFF);
        }
    }
    int r = PDFStringAssign(ctx, &w, tmp.pBase, outLen);
    CPDFStringMemFree(ctx, &tmp);
    return r;
}

int CPDFGetTextString(PDFContext* ctx, int32_t objnum, const PDFTagRequest& request) {
    int r = CPDFGetContentString(ctx, objnum, request);
    if (r != 1) return r;
    r = CPDFProcTextString(ctx);
    if (r != 1) return r;
    PDFStringBuffer& w = ctx->text.strWork;
    // The two zero bytes are counted in nLength, but added only when the capacity allows, so
    // callers cannot rely on them.
    if (w.nLength + 2 <= w.nCapacity) {
        w.pData[w.nLength] = 0;
        w.pData[w.nLength + 1] = 0;
        w.nLength += 2;
    }
    return 1;
}
