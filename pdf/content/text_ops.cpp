// The text operators: text parameters, positioning, font selection and the
// string-showing operators Tj and TJ.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pdf/content/colour.h"
#include "pdf/content/matrix.h"
#include "pdf/content/operators.h"
#include "pdf/content/resources.h"
#include "pdf/content/text_output.h"
#include "pdf/context.h"
#include "pdf/fonts/fonts.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/string_values.h"

namespace {

bool NumberOk(const char* s) {
    return (s[0] >= '0' && s[0] <= '9') || s[0] == '-' || s[0] == '.';
}
const char* Operand(PDFContext* ctx, int i) { return ctx->content.aOperands[i]; }

void SavePosition(PDFTextRunState& t) {
    t.dPrevTextX = t.dTextX;
    t.dPrevTextY = t.dTextY;
}

// The line start moves by (tx, ty) of text space, mapped into user space
// (where the text position is kept; the host applies the transformation
// matrix) by the text matrix, and the text position goes to it.
void NextLine(PDFContext* ctx, double tx, double ty) {
    PDFTextRunState& t = ctx->textRun;
    SavePosition(t);
    t.dLineX += t.dTmA * tx + t.dTmC * ty;
    t.dLineY += t.dTmB * tx + t.dTmD * ty;
    t.dTextX = t.dLineX;
    t.dTextY = t.dLineY;
    t.bTextPositioned = 1;
}

int SetNumber(PDFContext* ctx, double* field, double factor = 1.0) {
    if (!NumberOk(Operand(ctx, 0))) return PDF_MALFORMED;
    *field = PDFParseReal(Operand(ctx, 0)) * factor;
    return 1;
}

bool HasEscape(const char* bytes, int32_t n) { return n > 0 && std::memchr(bytes, '\\', n) != nullptr; }

// Puts literal-string content into dst with its escapes resolved; 1 or 0.
int Unescaped(PDFContext* ctx, PDFStringBuffer* dst, const char* bytes, int32_t n) {
    return PDFUnescapeInto(ctx, dst, bytes, n, false) == 0 ? 0 : 1;
}

// The bytes of literal-string content: where they stand when they hold no
// escape, else resolved into dst. 1 or 0.
int PieceBytes(PDFContext* ctx, PDFStringBuffer* dst, const char* body, int32_t n, const char** s, int32_t* m) {
    *s = body;
    *m = n;
    if (!HasEscape(body, n)) return 1;
    if (Unescaped(ctx, dst, body, n) == 0) return 0;
    *s = dst->pData;
    *m = dst->nLength;
    return 1;
}

// Converts string bytes through the current font, unescaped first (in
// strWork) when they are literal-string content that holds escapes.
int Convert(PDFContext* ctx, const char* bytes, int32_t n, bool literal, int isHex) {
    if (literal && HasEscape(bytes, n)) {
        if (Unescaped(ctx, &ctx->text.strWork, bytes, n) == 0) return 0;
        return XPDFConvertString(ctx, isHex);
    }
    return PDFConvertCodes(ctx, reinterpret_cast<const uint8_t*>(bytes), n, isHex);
}

int Emit(PDFContext* ctx) {
    ctx->textRun.nRunCharSet = ctx->fonts.curFont.nFontCharSet;
    return GFPDFOutputTextObj(ctx);
}

// Byte i of s starts a space that splits words: the font maps code 32 to a
// blank and its codes are one byte long (a byte 0x20 inside a two-byte code
// is no space).
bool IsSpace(PDFContext* ctx, uint8_t c) {
    const PDFFontRecord& f = ctx->fonts.curFont;
    bool oneByte = f.nCodeKind == PDF_KIND_SIMPLE || f.nCodeKind == PDF_KIND_MAP1;
    if (!oneByte || c != 0x20) return false;
    // A font with a code-to-Unicode map shows what the map gives for code 32,
    // which may be a letter.
    if (f.nCodeKind == PDF_KIND_MAP1)
        if (const PDFUniMapEntry* e = PDFFindUniMap(&f, 32)) return e->nChar == 0x20 && e->nMultiRow == 0;
    return f.aCodes[32].nUnicode == 0x20;
}

double SpaceAdvance(PDFContext* ctx) {
    const PDFTextRunState& t = ctx->textRun;
    const PDFFontRecord& f = ctx->fonts.curFont;
    return (f.dSpaceWidth * f.dScaleX * t.dFontSize + t.dCharSpacing + t.dWordSpacing) * t.dTextScaleX * t.dHorizScale;
}

// Splits string content into words at runs of spaces: every word but the
// last is converted, emitted and followed by one blank; the last word is
// converted and left pending. Spaces at the end are dropped, unless
// keepTrailing says that more text of the same array may follow: they then
// end the word like inner spaces, with their advance and a blank. Dropped
// spaces give no blank but still move the text position on, so that text
// shown next starts where the page draws it. raw says whether
// the bytes still hold their escapes (Tj's literal) or are already unescaped
// (TJ's pieces). *lastLen gets the length of the last word; *result the last
// emission result.
int Words(PDFContext* ctx, const char* s, int32_t n, bool raw, bool keepTrailing, int32_t* lastLen, int* result) {
    // Only byte 0x20 can be a space, and whether it is depends on the font
    // alone (which a conversion may turn from two-byte to one-byte codes).
    bool blank = IsSpace(ctx, 0x20);
    auto space = [&](char c) { return c == 0x20 && blank; };
    int32_t end = n;
    while (!keepTrailing && end > 0 && space(s[end - 1])) --end;
    int32_t wordStart = 0;
    for (int32_t i = 0; i < end;) {
        if (!blank) break;
        const void* at = std::memchr(s + i, 0x20, static_cast<size_t>(end - i));
        if (at == nullptr) break;
        i = static_cast<int32_t>(static_cast<const char*>(at) - s);
        int32_t k = 0;
        while (i + k < end && space(s[i + k])) ++k;
        if (Convert(ctx, s + wordStart, i - wordStart, raw, 0) == 0) return 0;
        blank = IsSpace(ctx, 0x20);
        PDFAdvanceText(ctx, k * SpaceAdvance(ctx));
        *result = Emit(ctx);
        if (*result == 0) return 0;
        if (GFPDFOutputSpaceTextObj(ctx) == 0) return 0;
        i += k;
        wordStart = i;
    }
    if (Convert(ctx, s + wordStart, end - wordStart, raw, 0) == 0) return 0;
    if (end < n) PDFAdvanceTextOnly(ctx, (n - end) * SpaceAdvance(ctx));
    *lastLen = end - wordStart;
    return 1;
}

// Steps shared by Tj and TJ before their operand: 1 to go on, or the result to return.
int ShowPrologue(PDFContext* ctx, bool* proceed) {
    PDFTextRunState& t = ctx->textRun;
    const PDFFontRecord& f = ctx->fonts.curFont;
    *proceed = false;
    if (XPDFTjValidate(ctx) == PDF_NOT_FOUND) {
        t.strPendingText.nLength = 0;
        PDFStringClear(&ctx->content.strOperand);
        return 1;
    }
    // Text shown on from the last string starts where that one's advance
    // ended, its last character spacing included: the run-break tests
    // measure the move from there.
    if (!t.bTextPositioned) t.dPrevTextX = t.dTextX;
    if ((f.bEmbedded || (t.pTextAttrCache != nullptr && t.pTextAttrCache->nEscapement > 0)) &&
        XPDFSetQualityLevel(ctx) == 0)
        return 0;
    // Invisible text and drawn text never share a run.
    if (t.strPendingText.nLength > 0 && (t.bRunInvisible != 0) != (t.nRenderMode == 3) &&
        GFPDFOutputTextObj(ctx) == 0)
        return 0;
    if (XPDFTextOutput(ctx) == 0) return 0;
    int r = XPDFUpdateState(ctx);
    if (r == 0) return 0;
    *proceed = true;
    return r;
}

void Finish(PDFContext* ctx) {
    PDFStringClear(&ctx->content.strOperand);
    ctx->textRun.bTextPositioned = 0;
}

}  // namespace

int XPDFTc(PDFContext* ctx) {
    PDFTextRunState& t = ctx->textRun;
    if (!NumberOk(Operand(ctx, 0))) return PDF_MALFORMED;
    t.dPrevCharSpacing = t.dCharSpacing;
    t.dCharSpacing = PDFParseReal(Operand(ctx, 0));
    return 1;
}
int XPDFTw(PDFContext* ctx) { return SetNumber(ctx, &ctx->textRun.dWordSpacing); }
int XPDFTz(PDFContext* ctx) { return SetNumber(ctx, &ctx->textRun.dHorizScale, 0.01); }
int XPDFTL(PDFContext* ctx) { return SetNumber(ctx, &ctx->textRun.dLeading); }
int XPDFTs(PDFContext* ctx) { return SetNumber(ctx, &ctx->textRun.dRise); }
int XPDFTr(PDFContext* ctx) {
    if (!NumberOk(Operand(ctx, 0))) return PDF_MALFORMED;
    ctx->textRun.nRenderMode = std::atoi(Operand(ctx, 0));
    return 1;
}

int XPDFTf(PDFContext* ctx) {
    const char* name = Operand(ctx, 0);
    if (name[0] == '\0' || name[1] == '\0') return PDF_MALFORMED;
    PDFResources* res = PDFCurrentResources(ctx);
    if (res == nullptr) return PDF_MALFORMED;
    int result = 1;
    if (res->fonts.nCount <= 0) {
        PDFMakeDefaultFont(ctx);
    } else {
        const PDFResEntry* entry = nullptr;
        if (PDFFindResource(ctx, PDF_RES_FONT, name, &entry) != 1 || entry == nullptr) {
            // An unknown font name: the default font, not whichever font was read last.
            PDFMakeDefaultFont(ctx);
        } else {
            result = CPDFGetFontInfo(ctx, static_cast<int32_t>(entry->nObj), entry->szName);
            if (result == 0 || result == PDF_MALFORMED) return result;
        }
    }
    PDFTextRunState& t = ctx->textRun;
    if (!NumberOk(Operand(ctx, 1))) return PDF_MALFORMED;
    double size = PDFParseReal(Operand(ctx, 1));
    t.bSizeFlipped = size < 0;
    if (size < 0) size = -size;
    t.dPrevFontSize = t.dFontSize;
    if (size != t.dFontSize && t.dFontSize != 0) t.bFontChanged = 1;
    t.dFontSize = size;
    return result;
}

int XPDFTd(PDFContext* ctx) {
    PDFTextRunState& t = ctx->textRun;
    if (!NumberOk(Operand(ctx, 0)) || !NumberOk(Operand(ctx, 1))) return PDF_MALFORMED;
    double tx = PDFParseReal(Operand(ctx, 0)), ty = PDFParseReal(Operand(ctx, 1));
    if (tx == 0 && ty == 0) {
        t.dTextX = t.dLineX;
        t.dTextY = t.dLineY;
        return 1;
    }
    NextLine(ctx, tx, ty);
    return 1;
}

int XPDFTD(PDFContext* ctx) {
    PDFTextRunState& t = ctx->textRun;
    if (!NumberOk(Operand(ctx, 0)) || !NumberOk(Operand(ctx, 1))) return PDF_MALFORMED;
    double tx = PDFParseReal(Operand(ctx, 0)), ty = PDFParseReal(Operand(ctx, 1));
    if (tx == 0 && ty == 0) {
        t.dLeading = -ty;
        t.dTextX = t.dLineX;
        t.dTextY = t.dLineY;
        return 1;
    }
    if (ty != 0) t.dLeading = -ty;
    NextLine(ctx, tx, ty);
    return 1;
}

int XPDFTStar(PDFContext* ctx) {
    NextLine(ctx, 0, -ctx->textRun.dLeading);
    return 1;
}

int XPDFTm(PDFContext* ctx) {
    double v[6];
    for (int i = 0; i < 6; ++i) {
        if (!NumberOk(Operand(ctx, i))) return PDF_MALFORMED;
        v[i] = PDFParseReal(Operand(ctx, i));
    }
    PDFTextRunState& t = ctx->textRun;
    PDFIdentity(ctx, &ctx->gstate.tmText);
    TransformRecord m;
    PDFHostMatrix(ctx, &m, v[0], v[1], v[2], v[3], v[4], v[5]);
    TransformRecord ctm = ctx->gstate.tmCTM;
    GFPDFExtractTransformInfo(ctx, &ctx->gstate.tmText, &m, &ctm);
    t.dPrevTextScaleY = t.dTextScaleY;
    XPDFExtractMatrixInfo(ctx, &m, &t.dTextScaleX, &t.dTextScaleY, &t.nTextMirror);
    t.dTmA = v[0];
    t.dTmB = v[1];
    t.dTmC = v[2];
    t.dTmD = v[3];
    SavePosition(t);
    t.dLineX = t.dTextX = v[4];
    t.dLineY = t.dTextY = v[5];
    t.bTextPositioned = 1;
    return 1;
}

int XPDFBT(PDFContext* ctx) {
    PDFTextRunState& t = ctx->textRun;
    t.bTextPositioned = 0;
    ctx->gstate.tmText = ctx->gstate.tmCTM;
    // A text object starts at the origin of its text space: text shown
    // before any positioning is not placed where the last object ended.
    t.dLineX = t.dLineY = 0;
    t.dTextX = t.dTextY = 0;
    PDFTextMatrixIdentity(t);
    return 1;
}

int XPDFET(PDFContext*) { return 1; }

int XPDFTj(PDFContext* ctx) {
    bool proceed;
    int r = ShowPrologue(ctx, &proceed);
    if (!proceed) return r;
    PDFStringBuffer& op = ctx->content.strOperand;
    if (op.nLength < 1 || op.pData == nullptr) return PDF_MALFORMED;
    const char* text = op.pData;
    const char* end = text + op.nLength;
    const char* open = text;
    while (open < end && *open != '(' && *open != '<') ++open;
    if (open >= end) return r;
    PDFTextRunState& t = ctx->textRun;
    const PDFFontRecord& f = ctx->fonts.curFont;
    int last = PDF_NOT_FOUND;
    if (*open == '<') {
        const char* close = static_cast<const char*>(std::memchr(open + 1, '>', end - open - 1));
        if (close == nullptr) return PDF_MALFORMED;
        if (Convert(ctx, open + 1, static_cast<int32_t>(close - open - 1), false, 1) == 0) return 0;
        last = Emit(ctx);
        if (last == 0) return 0;
        Finish(ctx);
        return last;
    }
    const char* body = open + 1;
    const char* close = body;
    if (CPDFGetParentheseContent(ctx, &close, end - 1) != 1) return PDF_MALFORMED;
    // close is just past the closing parenthesis.
    int32_t n = static_cast<int32_t>(close - body - 1);
    if (n < 0) return PDF_MALFORMED;
    double V = f.dSpaceWidth * f.dScaleX * t.dFontSize * t.dTextScaleX * t.dHorizScale;
    if (t.dCharSpacing * t.dTextScaleX * t.dHorizScale >= V && n > 0) {
        // Letter-spaced text: one run per character.
        const char* s = nullptr;
        int32_t m = 0;
        if (PieceBytes(ctx, &t.strShownPiece, body, n, &s, &m) == 0) return 0;
        last = 1;
        for (int32_t i = 0; i < m; ++i) {
            // The conversion advances by the character and its spacing
            // (and the word spacing of a blank).
            if (Convert(ctx, s + i, 1, false, 0) == 0) return 0;
            if (i + 1 == m) break;
            last = Emit(ctx);
            if (last == 0) return 0;
        }
        Finish(ctx);
        return last;
    }
    int32_t lastLen = 0;
    // Split as the bytes stand, each word then unescaped.
    if (Words(ctx, body, n, HasEscape(body, n), false, &lastLen, &last) == 0) return 0;
    last = Emit(ctx);
    if (last == 0) return 0;
    Finish(ctx);
    return last;
}

int XPDFTJ(PDFContext* ctx) {
    bool proceed;
    int r = ShowPrologue(ctx, &proceed);
    if (!proceed) return r;
    PDFStringBuffer& op = ctx->content.strOperand;
    if (op.nLength < 1 || op.pData == nullptr) return PDF_MALFORMED;
    // The operand is copied: conversions reuse the interpreter's buffers.
    PDFTextRunState& t = ctx->textRun;
    PDFStringBuffer& local = t.strShownOperand;
    if (PDFStringAssign(ctx, &local, op.pData, op.nLength) == 0) return 0;
    const char* p = static_cast<const char*>(std::memchr(local.pData, '[', local.nLength));
    const char* end = local.pData + local.nLength;
    if (p == nullptr) return r;
    ++p;
    PDFStringClear(&ctx->text.strWork);
    const PDFFontRecord& f = ctx->fonts.curFont;
    // A font without a space glyph (ideographs, syllables) takes its
    // narrowest glyph for the space; a word gap is still no wider than half an em.
    const double space = std::fmin(f.dSpaceWidth * f.dScaleX, 0.5);
    double G = PDFGapFactor(t.dFontSize * t.dTextScaleX * t.dHorizScale) * space * t.dFontSize * t.dTextScaleX *
               t.dHorizScale;
    int last = 1;
    int32_t L = 0;
    while (p < end && (last == 1 || last == PDF_NOT_FOUND || last == PDF_QUEUED)) {
        char c = *p;
        if (c == ']') break;
        if (c == '-' || c == '.' || (c >= '0' && c <= '9')) {
            // The number is its first ten bytes up to a blank, a line end or
            // the next item. One that ends sooner is read where it stands
            // (the operand copy ends in a NUL, and what stops the number
            // stops the reading too).
            const char* from = p;
            int k = 0;
            while (p < end && k < 10 && *p != ' ' && *p != '(' && *p != '<' && *p != ']' && *p != '\n' && *p != '\r') {
                ++p;
                ++k;
            }
            double value;
            if (k < 10) {
                value = PDFParseReal(from);
            } else {
                char num[16];
                std::memcpy(num, from, k);
                num[k] = '\0';
                value = PDFParseReal(num);
            }
            // The number moves the text on from the last string's advance
            // (which holds its last character spacing); the gap it leaves
            // after that character counts the spacing too.
            double move = -value * 0.001 * t.dFontSize * t.dTextScaleX * t.dHorizScale;
            double adj = move + t.dCharSpacing * t.dTextScaleX * t.dHorizScale;
            if (L > 0 && adj >= G) {
                last = Emit(ctx);
                if (last == 0) return 0;
                PDFAdvanceText(ctx, move);
                t.dRunX = t.dTextX;
                t.dRunY = t.dTextY + t.dRise * t.dTextScaleY;
            } else if (L > 0) {
                // Kerning within a word: the text goes on in the same run,
                // from where the page draws it.
                PDFAdvanceTextOnly(ctx, move);
            }
            while (p < end && *p != '(' && *p != '<' && *p != ']') ++p;
            continue;
        }
        if (c == '<') {
            const char* close = static_cast<const char*>(std::memchr(p + 1, '>', end - p - 1));
            if (close == nullptr) return PDF_MALFORMED;
            if (Convert(ctx, p + 1, static_cast<int32_t>(close - p - 1), false, 1) == 0) return 0;
            L = static_cast<int32_t>(close - p - 1);
            p = close + 1;
            continue;
        }
        if (c == '(') {
            const char* body = p + 1;
            const char* close = body;
            if (CPDFGetParentheseContent(ctx, &close, end - 1) != 1) return PDF_MALFORMED;
            int32_t n = static_cast<int32_t>(close - body - 1);
            if (n < 0) return PDF_MALFORMED;
            // The piece is read where it stands in the operand copy, or unescaped.
            const char* s = nullptr;
            int32_t m = 0;
            if (PieceBytes(ctx, &t.strShownPiece, body, n, &s, &m) == 0) return 0;
            if (t.dCharSpacing * t.dTextScaleX * t.dHorizScale >= G && m >= 2) {
                for (int32_t i = 0; i < m; ++i) {
                    if (Convert(ctx, s + i, 1, false, 0) == 0) return 0;
                    if (i + 1 == m) break;
                    last = Emit(ctx);
                    if (last == 0) return 0;
                }
                L = 1;
            } else if (m == 1 && IsSpace(ctx, static_cast<uint8_t>(s[0]))) {
                PDFAdvanceText(ctx, SpaceAdvance(ctx));
                last = Emit(ctx);
                if (last == 0) return 0;
                L = 0;
            } else {
                // The unescaped bytes are split into words as they stand.
                const char* next = close;
                while (next < end && *next != ']' && *next != '(' && *next != '<') ++next;
                const bool more = next < end && *next != ']';
                if (Words(ctx, s, m, false, more, &L, &last) == 0) return 0;
            }
            p = close;
            continue;
        }
        ++p;
    }
    if (t.strPendingText.nLength > 0) {
        last = Emit(ctx);
        if (last == 0) return 0;
    }
    Finish(ctx);
    return last;
}
