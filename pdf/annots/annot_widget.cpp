// Widget annotations (form fields): the normal appearance stream when there
// is one; otherwise the field's value, written as text in the font and colour
// of the field's default appearance. Values, options and the default
// appearance may be inherited from the fields above the widget. A choice
// combo box shows the display text of its options in place of their export
// values, a list box all its options (from its top index), as text readers
// list them; a value of several lines, or several values, is written line
// under line from the top of the rectangle.
#include <cstdio>
#include <cstring>

#include "pdf/annots/annot_draw.h"
#include "pdf/annots/annots.h"
#include "pdf/annots/field_chain.h"
#include "pdf/annots/field_strings.h"
#include "pdf/content/interpreter.h"
#include "pdf/content/operators.h"
#include "pdf/content/text_output.h"
#include "pdf/context.h"
#include "pdf/fonts/fonts.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/string_values.h"

namespace {

// The most lines one field writes: a list box's options, or the lines of a
// value; more would lie far outside any field's rectangle.
constexpr int32_t kMaxFieldLines = 256;
// The line step where the default appearance sets no size (0: fit to the field).
constexpr double kAutoFontSize = 12;

struct Local {
    PDFContext* ctx;
    PDFStringBuffer b{};
    explicit Local(PDFContext* c) : ctx(c) {}
    ~Local() { CPDFStringMemFree(ctx, &b); }
};

bool IsStringValue(const PDFTagValue& v) {
    return v.bIsRef || v.szToken[0] == '(' || (v.szToken[0] == '<' && v.szToken[1] != '<');
}

// Runs content operators (bytes) in the current text object. 1 or 0.
int RunOperators(PDFContext* ctx, const char* bytes, int32_t length) {
    if (PDFStringAssign(ctx, &ctx->text.strRead, bytes, length) == 0) return 0;
    return XPDFProcessOutput(ctx) == 0 ? 0 : 1;
}

// Runs the default appearance operators (font, size, colour): the field's
// own or inherited /DA, else the form's. 1, -4 when there is none, 0.
int RunDefaultAppearance(PDFContext* ctx, PDFFieldChain& chain) {
    PDFTagValue v;
    int32_t holder = 0;
    int r = chain.Find("/DA", &v, &holder);
    if (r == PDF_NOT_FOUND) r = chain.FindInForm("/DA", &v, &holder);
    if (r == 0) return 0;
    if (r != 1) return PDF_MALFORMED;
    if (!IsStringValue(v)) return 1;  // another form: ignored
    PDFStringList da(ctx);
    r = PDFReadFieldStrings(ctx, v.pText, v.pText + v.nLength, holder, 1, &da);
    if (r != 1) return r;
    if (da.Count() == 0) return 1;
    return RunOperators(ctx, da.Bytes(0), da.Length(0));
}

// A numeric entry of the field (inherited), or fallback when it has none.
// 1, or 0 on a fatal failure.
int FieldNumber(const PDFFieldChain& chain, const char* key, int64_t fallback, int64_t* out) {
    PDFTagValue v;
    int32_t holder = 0;
    *out = fallback;
    const int r = chain.Find(key, &v, &holder);
    if (r == 0) return 0;
    if (r == 1 && !v.bIsRef && CPDFIsNumericString(v.szToken)) *out = PDFTokenToInt(v.szToken);
    return 1;
}

// What the field shows, as text strings: its values, a combo box's mapped
// to the display text of the options they are the export values of, in the
// order of the options (values that are no option's come after). A list box
// (a choice field without the combo flag) shows its options from its top
// index on, selected or not, as a viewer lists them; *listBox tells the
// caller so.
int ShownStrings(PDFContext* ctx, const PDFFieldChain& chain, const PDFStringList& values, PDFStringList* shown,
                 bool* listBox) {
    PDFTagValue v;
    int32_t holder = 0;
    PDFStringList exports(ctx), displays(ctx);
    *listBox = false;
    int r = chain.Find("/FT", &v, &holder);
    if (r == 0 || r == PDF_MALFORMED) return r;
    if (r == 1 && strcmp(v.szToken, "/Ch") == 0) {
        r = chain.Find("/Opt", &v, &holder);
        if (r == 0 || r == PDF_MALFORMED) return r;
        if (r == 1) {
            r = PDFReadFieldOptions(ctx, v.pText, v.pText + v.nLength, holder, &exports, &displays);
            if (r != 1) return r;
        }
        constexpr int64_t kComboFlag = 1 << 17;
        int64_t flags = 0, top = 0;
        if (FieldNumber(chain, "/Ff", 0, &flags) == 0) return 0;
        if ((flags & kComboFlag) == 0 && displays.Count() > 0) {
            if (FieldNumber(chain, "/TI", 0, &top) == 0) return 0;
            if (top < 0 || top >= displays.Count()) top = 0;
            *listBox = true;
            for (int32_t i = int32_t(top); i < displays.Count() && shown->Count() < kMaxFieldLines; ++i)
                if (shown->Add(displays.Bytes(i), displays.Length(i)) == 0) return 0;
            return 1;
        }
    }
    bool used[kMaxFieldLines] = {};
    const int32_t n = values.Count() < kMaxFieldLines ? values.Count() : kMaxFieldLines;
    // Each value takes the first option whose export value it is.
    for (int32_t i = 0; i < exports.Count(); ++i) {
        bool selected = false;
        for (int32_t j = 0; j < n; ++j) {
            if (used[j] || values.Length(j) != exports.Length(i) ||
                memcmp(values.Bytes(j), exports.Bytes(i), size_t(values.Length(j))) != 0)
                continue;
            used[j] = true;
            selected = true;
        }
        if (selected && shown->Add(displays.Bytes(i), displays.Length(i)) == 0) return 0;
    }
    for (int32_t j = 0; j < n; ++j) {
        if (!used[j] && shown->Add(values.Bytes(j), values.Length(j)) == 0) return 0;
    }
    return 1;
}

// The lines of the shown strings in UTF-16 big-endian: each string turned
// from its text-string form, then cut at its line breaks (CR, LF, CR LF).
// Empty strings and strings that are a byte-order mark alone give none.
int TextLines(PDFContext* ctx, const PDFStringList& shown, PDFStringList* lines) {
    Local text(ctx);
    for (int32_t i = 0; i < shown.Count() && lines->Count() < kMaxFieldLines; ++i) {
        if (shown.Length(i) == 0) continue;
        if (PDFStringAssign(ctx, &text.b, shown.Bytes(i), shown.Length(i)) == 0) return 0;
        int r = PDFTextStringToUtf16(ctx, &text.b);
        if (r == 0) return 0;
        if (r != 1 || text.b.nLength < 2) continue;
        const auto* u = reinterpret_cast<const uint8_t*>(text.b.pData);
        const int32_t units = text.b.nLength / 2;
        int32_t from = 0;
        for (int32_t k = 0; k <= units && lines->Count() < kMaxFieldLines; ++k) {
            const bool cr = k < units && u[2 * k] == 0 && u[2 * k + 1] == '\r';
            const bool lf = k < units && u[2 * k] == 0 && u[2 * k + 1] == '\n';
            if (k < units && !cr && !lf) continue;
            if (lines->Add(text.b.pData + 2 * from, 2 * (k - from)) == 0) return 0;
            if (cr && k + 1 < units && u[2 * k + 2] == 0 && u[2 * k + 3] == '\n') ++k;
            from = k + 1;
        }
    }
    return 1;
}

// Queues one line of UTF-16 big-endian text at the text position, in the
// font, size and colour in force.
int ShowLine(PDFContext* ctx, const char* text, int32_t length) {
    if (XPDFUpdateState(ctx) == 0) return 0;
    PDFTextRunState& run = ctx->textRun;
    run.dRunX = run.dTextX;
    run.dRunY = run.dTextY + run.dRise * run.dTextScaleY;
    if (PDFAppendUnicodeText(ctx, reinterpret_cast<const uint8_t*>(text), length) == 0) return 0;
    run.nRunCharSet = ctx->fonts.curFont.nFontCharSet;
    return GFPDFOutputTextObj(ctx) == 0 ? 0 : 1;
}

// Writes the lines as text objects, as "BT /DA (line) Tj ET" would draw a
// single one: the text object starts at the origin of the user space, which
// the rectangle's translation has moved to the rectangle's first corner.
// Several lines go one under the other, a font size apart, from the top of
// the rectangle down.
int ShowLines(PDFContext* ctx, PDFFieldChain& chain, const PDFStringList& lines, const int32_t rect[4]) {
    // Text still pending from the page is its own run.
    if (GFPDFOutputTextObj(ctx) == 0) return 0;
    XPDFBT(ctx);
    int r = RunDefaultAppearance(ctx, chain);
    if (r != 1) return r;
    const double step = ctx->textRun.dFontSize > 0 ? ctx->textRun.dFontSize : kAutoFontSize;
    const double top = double((rect[3] > rect[1] ? rect[3] : rect[1]) - rect[1]) / 1000.0;
    for (int32_t k = 0; k < lines.Count(); ++k) {
        if (lines.Count() > 1) {
            char move[64];
            int n = snprintf(move, sizeof move, "0 %.3f Td", k == 0 ? top - step : -step);
            if (RunOperators(ctx, move, n) == 0) return 0;
        }
        if (lines.Length(k) > 0 && ShowLine(ctx, lines.Bytes(k), lines.Length(k)) == 0) return 0;
    }
    return 1;
}

// The field's value as text lines, drawn in its default appearance.
int ShowValue(PDFContext* ctx, PDFFieldChain& chain, const int32_t rect[4]) {
    PDFTagValue v;
    int32_t holder = 0;
    int r = chain.Find("/V", &v, &holder);
    if (r == 0) return 0;
    const bool noValue = r != 1;
    // A name (a check box's or radio button's state) or a number is no text.
    PDFStringList values(ctx);
    if (!noValue) {
        r = PDFReadFieldStrings(ctx, v.pText, v.pText + v.nLength, holder, kMaxFieldLines, &values);
        if (r != 1) return r;
    }
    PDFStringList shown(ctx), lines(ctx);
    bool listBox = false;
    r = ShownStrings(ctx, chain, values, &shown, &listBox);
    if (r != 1) return r;
    // Without a value only a list box, which lists its options, shows text.
    if (noValue && !listBox) return PDF_MALFORMED;
    r = TextLines(ctx, shown, &lines);
    if (r != 1) return r;
    if (lines.Count() == 0) return 1;
    return ShowLines(ctx, chain, lines, rect);
}

int DrawWidget(PDFContext* ctx, PDFAnnotScope& scope, int32_t objnum) {
    // Lookups search a copy of the annotation: loading objects replaces strObject.
    Local annot(ctx);
    const PDFStringBuffer& obj = ctx->objs.strObject;
    if (PDFStringAssign(ctx, &annot.b, obj.pData, obj.nLength) == 0) return 0;

    int32_t rect[4];
    int r = scope.BeginRect(rect);
    if (r == 0) return 0;
    if (r != 1) return PDF_MALFORMED;
    if (rect[0] == rect[2] && rect[1] == rect[3]) return 1;

    Local appearance(ctx);
    r = PDFAnnotAppearanceText(ctx, annot.b, PDFMissingAppearance::kUseAnnotation, &appearance.b);
    if (r != 1) return r;
    int32_t form = 0;
    r = PDFAnnotNormalAppearance(ctx, appearance.b, &form);
    if (r == 0 || r == PDF_MALFORMED) return r;
    if (r == 2) return 1;  // appearance states, not a stream: nothing drawn
    if (r == 1) {
        r = PDFAnnotDrawAppearance(ctx, form, false);
        if (r == 1 || r == 0 || r == PDF_MALFORMED) return r;
        // The appearance object cannot be had: the value is shown instead.
    }
    PDFFieldChain chain(ctx);
    if (chain.Load(annot.b.pData, annot.b.nLength, objnum) == 0) return 0;
    return ShowValue(ctx, chain, rect);
}

}  // namespace

int XPDFAnnotWidgetProc(PDFContext* ctx, int32_t objnum) {
    PDFAnnotScope scope(ctx);
    return scope.Finish(DrawWidget(ctx, scope, objnum));
}
