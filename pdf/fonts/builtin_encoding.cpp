// The base encoding of a simple font whose dictionary names none: an
// embedded font program's own encoding (a Type 1 program's /Encoding array,
// a CFF program's encoding), with the dictionary's /Differences on top,
// else, for a font that is not embedded, the standard encoding, as other
// readers take it.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "pdf/context.h"
#include "pdf/file/stream_decode.h"
#include "pdf/fonts/cff_encoding.h"
#include "pdf/fonts/font_util.h"
#include "pdf/fonts/fonts.h"
#include "pdf/syntax/lexer.h"

int PDFApplyDifferences(PDFContext* ctx, const PDFStringBuffer* encodingText, const PDFBase14Entry* entry);
void PDFApplyBaseColumn(PDFContext* ctx, int column);

namespace {

constexpr int kStandardColumn = 0;

// The "dup code /name put" entries of the program's /Encoding as the text
// of a /Differences array; "" when the program has no such array (or says
// StandardEncoding, which *standard reports).
std::string ProgramEncoding(const char* data, int32_t length, bool* standard) {
    *standard = false;
    // Only the clear text before the encrypted part is read.
    if (const char* eexec = PDFStrStrText("eexec", 0, data, length)) length = static_cast<int32_t>(eexec - data);
    const char* at = PDFStrStrText("/Encoding", 0, data, length);
    if (at == nullptr) return "";
    const char* end = data + length;
    const char* next = at + 9;
    char token[PDF_TOKEN_BUF];
    if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) return "";
    if (std::strcmp(token, "StandardEncoding") == 0) {
        *standard = true;
        return "";
    }
    std::string diffs;
    // Tokens up to the array's "def"; a code is the number after "dup".
    constexpr int kMaxTokens = 256 * 4 + 64;
    for (int n = 0; n < kMaxTokens && CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) == 1; ++n) {
        if (std::strcmp(token, "def") == 0 || std::strcmp(token, "readonly") == 0) break;
        if (std::strcmp(token, "dup") != 0) continue;
        char code[PDF_TOKEN_BUF], name[PDF_TOKEN_BUF];
        if (CPDFGetNextToken(next, &next, code, static_cast<int32_t>(end - next)) != 1 || !CPDFIsNumericString(code))
            break;
        if (CPDFGetNextToken(next, &next, name, static_cast<int32_t>(end - next)) != 1 || name[0] != '/') break;
        const int64_t c = PDFTokenToInt(code);
        if (c < 0 || c > 255) continue;
        diffs += std::string(code) + " " + name + " ";
    }
    return diffs;
}

// A glyph name a /Differences array can carry as it stands.
bool PlainName(const std::string& name) {
    if (name.empty() || name.size() > 63) return false;
    for (char c : name) {
        if (c <= ' ' || c > '~' || std::strchr("()<>[]{}/%", c) != nullptr) return false;
    }
    return true;
}

// A CFF program's encoding as the text of a /Differences array. Codes its
// encoding leaves out keep the standard encoding's glyphs, as other readers
// fill them (*standard).
std::string CffEncoding(const char* data, int32_t length, bool* standard) {
    std::array<std::string, 256> names;
    *standard = false;
    if (!PDFCffEncoding(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(length), &names, standard)) return "";
    *standard = true;
    std::string diffs;
    for (int c = 0; c < 256; ++c) {
        if (PlainName(names[c]) && names[c] != ".notdef") diffs += std::to_string(c) + " /" + names[c] + " ";
    }
    return diffs;
}

// The font program of the descriptor under key, decoded into out: 1, 0
// fatal, another result when there is none.
int LoadProgram(PDFContext* ctx, const PDFStringBuffer* descriptor, const char* key, PDFStringBuffer* out) {
    PDFTagValue v;
    int r = PDFFontTag(ctx, key, descriptor, &v);
    if (r != 1) return r;
    if (!v.bIsRef) return PDF_MALFORMED;
    const int64_t obj = PDFTokenToInt(v.szToken);
    if (obj < 1 || obj > INT32_MAX) return PDF_MALFORMED;
    return PDFDecodeStream(ctx, static_cast<int32_t>(obj), out, 0);
}

// The embedded program's encoding as the text of a /Differences array: a
// Type 1 program's, else a CFF program's. 1 (also when there is none), 0 fatal.
int ProgramDifferences(PDFContext* ctx, const PDFStringBuffer* descriptor, std::string* diffs, bool* standard) {
    PDFWorkBuffer program(ctx);
    if (!program.ok()) return 0;
    int r = LoadProgram(ctx, descriptor, "/FontFile", &program.buf);
    if (r == 0) return 0;
    if (r == 1) {
        *diffs = ProgramEncoding(program.buf.pData, program.buf.nLength, standard);
        return 1;
    }
    r = LoadProgram(ctx, descriptor, "/FontFile3", &program.buf);
    if (r == 0) return 0;
    if (r == 1) *diffs = CffEncoding(program.buf.pData, program.buf.nLength, standard);
    return 1;
}

}  // namespace

int PDFBuiltinEncoding(PDFContext* ctx, const PDFStringBuffer* fontText, const PDFStringBuffer* descriptor,
                       bool programOnly) {
    PDFFontState& fs = ctx->fonts;
    PDFFontRecord& f = fs.curFont;
    if (fontText == nullptr) return 1;
    // A simple font, or one whose /ToUnicode map is read (its one-byte
    // codes then show the map's characters, and the encoding's elsewhere).
    const bool mapped = f.nCodeKind == PDF_KIND_MAP1;
    if (f.nCodeKind != PDF_KIND_SIMPLE && !mapped) return 1;
    PDFTagValue v;
    int r;
    if (mapped) {
        r = PDFFontTag(ctx, "/DescendantFonts", fontText, &v);
        if (r == 0) return 0;
        if (r == 1) return 1;
    }
    PDFWorkBuffer encoding(ctx);
    if (!encoding.ok()) return 0;
    r = PDFFontTag(ctx, "/Encoding", fontText, &v);
    if (r == 0) return 0;
    if (r == 1) {
        // A named encoding stands; a dictionary counts when it names no base.
        if (v.szToken[0] == '/') return 1;
        int32_t obj = 0;
        r = CPDFStoreTagContent(ctx, &encoding.buf, &obj, PDFMakeRequest("/Encoding", *fontText));
        if (r == 0) return 0;
        if (obj > 0) {
            r = PDFLoadObjText(ctx, obj, &encoding.buf);
            if (r == 0) return 0;
        }
        if (r != 1 || PDFStrStrText("<<", 0, encoding.buf.pData, encoding.buf.nLength) == nullptr) return 1;
        if (PDFStrStrText("/BaseEncoding", 0, encoding.buf.pData, encoding.buf.nLength) != nullptr) return 1;
    }
    std::string diffs;
    bool standard = false;
    if (descriptor != nullptr && descriptor->nLength > 0) {
        if (ProgramDifferences(ctx, descriptor, &diffs, &standard) == 0) return 0;
    }
    // A program that gives no encoding: the standard one unless the font
    // counts as embedded or is a standard font (whose encoding is set).
    if (diffs.empty() && !standard && !programOnly) standard = !f.bEmbedded && !fs.bStandardFont;
    if (diffs.empty() && !standard) return 1;
    // Only the characters change: the widths stay those already read.
    float widths[256];
    for (int c = 0; c < 256; ++c) widths[c] = f.aCodes[c].fWidth;
    if (standard) PDFApplyBaseColumn(ctx, kStandardColumn);
    if (!diffs.empty()) {
        const std::string text = "<< /Differences [ " + diffs + "] >>";
        PDFStringBuffer buf{const_cast<char*>(text.data()), const_cast<char*>(text.data()),
                            static_cast<int32_t>(text.size()), static_cast<int32_t>(text.size())};
        if (PDFApplyDifferences(ctx, &buf, nullptr) == 0) return 0;
    }
    if (encoding.buf.nLength > 0 && PDFApplyDifferences(ctx, &encoding.buf, nullptr) == 0) return 0;
    for (int c = 0; c < 256; ++c) f.aCodes[c].fWidth = widths[c];
    // The map's entries of the codes it does not list take the characters
    // now found (its first 256 entries are the one-byte codes in order).
    if (mapped && f.pUniMap != nullptr && f.nUniMapCount >= 256) {
        for (uint32_t c = 0; c < 256; ++c) {
            PDFUniMapEntry& e = f.pUniMap[c];
            if (e.nCode == c && (e.nSeq & PDF_MAP_LISTED) == 0 && e.nMultiRow == 0) e.nChar = f.aCodes[c].nUnicode;
        }
    }
    return 1;
}
