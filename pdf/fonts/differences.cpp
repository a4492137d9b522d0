// /Differences of an encoding dictionary: glyph names given to codes, through
// the standard fonts' metric sets, the glyph list, "uniXXXX" names and the
// aliases that some fonts use for standard glyphs.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pdf/context.h"
#include "pdf/fonts/font_util.h"
#include "pdf/fonts/fonts.h"

namespace {

const char* const kAliases[][2] = {
    {"1", "one"},      {"2", "two"},        {"3", "three"},     {"4", "four"},       {"5", "five"},
    {"6", "six"},      {"7", "seven"},      {"8", "eight"},     {"9", "nine"},       {"0", "zero"},
    {"-", "minus"},    {"+", "plus"},       {";", "semicolon"}, {"=", "equal"},      {",", "comma"},
    {"n1", "one"},     {"n2", "two"},       {"n3", "three"},    {"n4", "four"},      {"n5", "five"},
    {"n6", "six"},     {"n7", "seven"},     {"n8", "eight"},    {"n9", "nine"},      {"n0", "zero"},
    {"CA", "space"},   {"CF", "percent"},   {"CI", "parenleft"}, {"CJ", "parenright"}, {"CM", "comma"},
    {"CN", "hyphen"},  {"CO", "period"},    {"DK", "colon"},    {"HP", "tilde"},     {"LA", "degree"},
};

bool HexName(const char* s, int digits, uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        char c = s[i];
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    *out = v;
    return true;
}

// The characters of a glyph name (without slash): the glyph list's
// character, those the naming rules give, or an alias's; keep: the code
// keeps its character (code 32 without a known glyph). The count of
// characters put into chars (1 at least unless keep).
struct GlyphChars {
    uint32_t chars[PDF_GLYPH_CHARS_MAX];
    int count = 0;
    bool keep = false;
    uint32_t first() const { return count > 0 ? chars[0] : 0; }
};
GlyphChars GlyphValue(PDFContext* ctx, const char* bare, int32_t code) {
    GlyphChars g;
    int32_t len = static_cast<int32_t>(std::strlen(bare));
    uint32_t v = CPDFLookupGlyphTable(bare, len)->nValue;
    if (v == PDF_NO_CHAR && std::strcmp(bare, "question") != 0) {
        g.count = PDFGlyphNameChars(bare, g.chars, PDF_GLYPH_CHARS_MAX);
        if (g.count > 0) return g;
        if (code == 32) {
            g.keep = true;
            return g;
        }
        v = PDFReplacementChar(ctx);
        for (const auto& a : kAliases) {
            if (std::strcmp(bare, a[0]) == 0) {
                v = CPDFLookupGlyphTable(a[1], static_cast<int32_t>(std::strlen(a[1])))->nValue;
                break;
            }
        }
    }
    g.chars[0] = v;
    g.count = 1;
    return g;
}

bool IsHexLetter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A name that can only be a code in hexadecimal: a letter and two hex
// digits ("C2f"), or two hex digits ("1b"), one of them a letter a to f.
bool PlainlyHexName(const char* bare) {
    const size_t n = std::strlen(bare);
    if (n == 3) {
        return std::isalpha(static_cast<unsigned char>(bare[0])) && std::isxdigit(static_cast<unsigned char>(bare[1])) &&
               std::isxdigit(static_cast<unsigned char>(bare[2])) && (IsHexLetter(bare[1]) || IsHexLetter(bare[2]));
    }
    return n == 2 && std::isxdigit(static_cast<unsigned char>(bare[0])) && std::isxdigit(static_cast<unsigned char>(bare[1])) &&
           IsHexLetter(bare[1]);
}

// A name that is a code in hexadecimal: at most two letters, two or more
// hex digits, letters after them.
bool HexCodeName(const char* bare) {
    const char* s = bare;
    for (int k = 0; k < 2 && std::isalpha(static_cast<unsigned char>(*s)); ++k) ++s;
    if (std::strlen(s) < 2) return false;
    uint32_t v = 0;
    const char* p = s;
    for (; std::isxdigit(static_cast<unsigned char>(*p)) && p - s < 6; ++p) {
        v = v << 4 | static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (*p | 0x20) - 'a' + 10);
    }
    if (p == s) return false;
    while (std::isalpha(static_cast<unsigned char>(*p))) ++p;
    return *p == '\0' && v != 0;
}

}  // namespace

int PDFApplyDifferences(PDFContext* ctx, const PDFStringBuffer* encodingText, const PDFBase14Entry* entry) {
    PDFFontRecord& f = ctx->fonts.curFont;
    PDFTagValue v;
    int r = PDFFontTag(ctx, "/Differences", encodingText, &v);
    if (r == PDF_NOT_FOUND) return 1;
    if (r != 1) return r;
    PDFWorkBuffer local(ctx);
    if (!local.ok()) return 0;
    const char* text;
    const char* end;
    if (v.szToken[0] == '[') {
        text = v.pText;
        end = v.pText + v.nLength;
    } else if (v.bIsRef) {
        int64_t obj = PDFTokenToInt(v.szToken);
        if (obj < 1 || obj > INT32_MAX) return PDF_MALFORMED;
        r = PDFLoadObjText(ctx, static_cast<int32_t>(obj), &local.buf);
        if (r == 0) return 0;
        if (r != 1) return PDF_MALFORMED;
        text = PDFStrStrText("[", 0, local.buf.pData, local.buf.nLength);
        if (text == nullptr) return PDF_MALFORMED;
        end = local.buf.pData + local.buf.nLength;
    } else {
        return PDF_MALFORMED;
    }
    char token[PDF_TOKEN_BUF];
    const char* next = nullptr;
    if (CPDFGetNextToken(text, &next, token, static_cast<int32_t>(end - text)) != 1 || token[0] != '[') return PDF_MALFORMED;
    int32_t code = 0;
    bool aRule = false;
    // Names outside the glyph list, kept for the hexadecimal names below.
    std::vector<std::pair<int32_t, std::string>> unknown;
    bool hexNames = false;
    for (;;) {
        if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) return PDF_MALFORMED;
        if (token[0] == ']' || code > 255) break;
        if (CPDFIsNumericString(token)) {
            int64_t n = PDFTokenToInt(token);
            if (n > 255 || n < 0) return PDF_MALFORMED;
            code = static_cast<int32_t>(n);
            continue;
        }
        if (token[0] != '/') return PDF_MALFORMED;
        const char* bare = token + 1;
        size_t len = std::strlen(token);
        if (std::strcmp(token, "/.notdef") == 0 || std::strcmp(token, "/.") == 0) {
            ++code;
            continue;
        }
        PDFCodeEntry& e = f.aCodes[code];
        uint32_t hex = 0;
        const PDFGlyphMetric* m = nullptr;
        // The glyph list's characters for the code, with the names that
        // were not found.
        auto byGlyphList = [&]() {
            const GlyphChars g = GlyphValue(ctx, bare, code);
            if (!g.keep && PDFSetCodeChars(ctx, code, g.chars, g.count) == 0) return false;
            e.fWidth = 400;
            if (!g.keep && g.count == 1 && g.first() == PDFReplacementChar(ctx))
                unknown.emplace_back(code, bare), hexNames |= PlainlyHexName(bare);
            return true;
        };
        if (entry != nullptr) {
            if (CPDFLookup(entry->pSet, &m, bare, static_cast<int32_t>(len - 1))) {
                e.nUnicode = m->nUnicode;
                e.nMultiRow = 0;
                e.fWidth = static_cast<float>(m->nWidth);
            } else if (!byGlyphList()) {
                return 0;
            }
        } else if (len == 8 && std::strncmp(token, "/uni", 4) == 0 && HexName(token + 4, 4, &hex)) {
            e.nUnicode = hex;
            e.nMultiRow = 0;
            e.fWidth = 400;
        } else if (len == 9 && std::strncmp(token, "/UNIC", 5) == 0 && HexName(token + 5, 4, &hex)) {
            e.nUnicode = hex;
            e.nMultiRow = 0;
            e.fWidth = 400;
        } else if (f.szFaceName[0] == '\0' && len >= 3 && std::strncmp(token, "/a", 2) == 0 &&
                   std::strspn(token + 2, "0123456789") == len - 2) {
            // "/a" and the code's number ("/a65"): the names of a font
            // whose codes are plain; "/agrave" and the like are glyph names.
            char expect[16];
            std::snprintf(expect, sizeof expect, "/a%d", code);
            aRule = std::strcmp(token, expect) == 0;
        } else {
            // Another name from "/a" on still counts for the /aNN rule.
            if (f.szFaceName[0] == '\0' && len >= 3 && std::strncmp(token, "/a", 2) == 0) aRule = false;
            if (!byGlyphList()) return 0;
        }
        ++code;
    }
    // Glyphs named by their codes in hexadecimal ("C41" for the A at code
    // 65), as some producers name a Type 3 font's glyphs: when one of the
    // names cannot be anything else, such names stand for the character of
    // the code they are given to, as other readers take them.
    if (hexNames) {
        for (const auto& [c, name] : unknown) {
            if (HexCodeName(name.c_str())) f.aCodes[c].nUnicode = static_cast<uint32_t>(c), f.aCodes[c].nMultiRow = 0;
        }
    }
    if (aRule) {
        CPDFAssignDefaultEncoding(ctx);
        if (f.szFaceName[0] == '\0') PDFCopyName(f.szFaceName, "Times", PDF_NAME_LEN);
    }
    return 1;
}
