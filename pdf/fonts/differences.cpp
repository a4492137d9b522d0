// /Differences of an encoding dictionary: glyph names given to codes, through
// the standard fonts' metric sets, the glyph list, "uniXXXX" names and the
// aliases that some fonts use for standard glyphs.
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// The glyph list's character for a name (without slash), with the aliases;
// keep: the code keeps its character (code 32 without a known glyph).
uint32_t GlyphValue(PDFContext* ctx, const char* bare, int32_t code, bool* keep) {
    *keep = false;
    int32_t len = static_cast<int32_t>(std::strlen(bare));
    uint32_t v = CPDFLookupGlyphTable(bare, len)->nValue;
    if (v != PDF_NO_CHAR || std::strcmp(bare, "question") == 0) return v;
    if (PDFGlyphNameByRules(bare, &v)) return v;
    if (code == 32) {
        *keep = true;
        return 0;
    }
    for (const auto& a : kAliases) {
        if (std::strcmp(bare, a[0]) == 0) return CPDFLookupGlyphTable(a[1], static_cast<int32_t>(std::strlen(a[1])))->nValue;
    }
    return PDFReplacementChar(ctx);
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
        bool keep = false;
        if (entry != nullptr) {
            if (CPDFLookup(entry->pSet, &m, bare, static_cast<int32_t>(len - 1))) {
                e.nUnicode = m->nUnicode;
                e.fWidth = static_cast<float>(m->nWidth);
            } else {
                uint32_t g = GlyphValue(ctx, bare, code, &keep);
                if (!keep) e.nUnicode = g;
                e.fWidth = 400;
            }
        } else if (len == 8 && std::strncmp(token, "/uni", 4) == 0 && HexName(token + 4, 4, &hex)) {
            e.nUnicode = hex;
            e.fWidth = 400;
        } else if (len == 9 && std::strncmp(token, "/UNIC", 5) == 0 && HexName(token + 5, 4, &hex)) {
            e.nUnicode = hex;
            e.fWidth = 400;
        } else if (f.szFaceName[0] == '\0' && len >= 3 && std::strncmp(token, "/a", 2) == 0) {
            char expect[16];
            std::snprintf(expect, sizeof expect, "/a%d", code);
            aRule = std::strcmp(token, expect) == 0;
        } else {
            uint32_t g = GlyphValue(ctx, bare, code, &keep);
            if (!keep) e.nUnicode = g;
            e.fWidth = 400;
        }
        ++code;
    }
    if (aRule) {
        CPDFAssignDefaultEncoding(ctx);
        if (f.szFaceName[0] == '\0') PDFCopyName(f.szFaceName, "Times", PDF_NAME_LEN);
    }
    return 1;
}
