// Widget annotations (form fields): the normal appearance stream when there
// is one; otherwise the field's value, written as text in the font and colour
// of the field's default appearance, with a choice field's display text in
// place of an export value.
#include <cstring>

#include "pdf/annots/annot_draw.h"
#include "pdf/annots/annots.h"
#include "pdf/base/brackets.h"
#include "pdf/content/interpreter.h"
#include "pdf/content/operators.h"
#include "pdf/content/text_output.h"
#include "pdf/context.h"
#include "pdf/fonts/fonts.h"
#include "pdf/heap.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/string_values.h"

namespace {

constexpr int32_t kOptionStep = 100;
constexpr int32_t kExportBytes = 256;  // with the NUL
constexpr size_t kValueMatchBytes = 99;

struct WidgetOption {
    char szExport[kExportBytes];
    PDFStringBuffer strDisplay;
};

struct Local {
    PDFContext* ctx;
    PDFStringBuffer b{};
    explicit Local(PDFContext* c) : ctx(c) {}
    ~Local() { CPDFStringMemFree(ctx, &b); }
};

class Options {
public:
    explicit Options(PDFContext* ctx) : ctx_(ctx) {}
    ~Options() {
        for (int32_t i = 0; i < count_; ++i) CPDFStringMemFree(ctx_, &items_[i].strDisplay);
        PDFFree(ctx_, items_);
    }
    bool Init() {
        items_ = static_cast<WidgetOption*>(PDFMalloc(ctx_, int64_t(kOptionStep) * sizeof(WidgetOption)));
        if (items_ == nullptr) return false;
        memset(items_, 0, sizeof(WidgetOption) * kOptionStep);
        cap_ = kOptionStep;
        return true;
    }
    // Records an option; an export value beyond 255 bytes is cut. 1 or 0.
    int Add(const char* exportValue, int64_t exportLength, const char* display, int64_t displayLength) {
        if (count_ == cap_) {
            if (cap_ > INT32_MAX / int32_t(sizeof(WidgetOption)) - kOptionStep) return 0;
            auto* grown = static_cast<WidgetOption*>(
                PDFRealloc(ctx_, items_, int64_t(cap_ + kOptionStep) * sizeof(WidgetOption)));
            if (grown == nullptr) return 0;
            memset(grown + cap_, 0, sizeof(WidgetOption) * kOptionStep);
            items_ = grown;
            cap_ += kOptionStep;
        }
        WidgetOption& o = items_[count_];
        size_t n = exportLength < kExportBytes - 1 ? size_t(exportLength) : size_t(kExportBytes - 1);
        memcpy(o.szExport, exportValue, n);
        o.szExport[n] = '\0';
        if (PDFStringAssign(ctx_, &o.strDisplay, display, displayLength) == 0) return 0;
        ++count_;
        return 1;
    }
    // The display text of the first option whose export value equals value.
    const PDFStringBuffer* Find(const char* value) const {
        for (int32_t i = 0; i < count_; ++i) {
            if (strcmp(items_[i].szExport, value) == 0) return &items_[i].strDisplay;
        }
        return nullptr;
    }
    int32_t Count() const { return count_; }

private:
    PDFContext* ctx_;
    WidgetOption* items_ = nullptr;
    int32_t count_ = 0;
    int32_t cap_ = 0;
};

// The raw bytes of the literal string at *pos (which points at "("); *pos
// moves past it. 1, -3 no string before end, -4 unclosed.
int NextString(PDFContext* ctx, const char** pos, const char* end, const char** start, int64_t* length) {
    const char* open = static_cast<const char*>(memchr(*pos, '(', size_t(end - *pos)));
    if (open == nullptr) return PDF_NOT_FOUND;
    const char* q = open + 1;
    if (CPDFGetParentheseContent(ctx, &q, end - 1) != 1) return PDF_MALFORMED;
    *start = open + 1;
    *length = (q - 1) - (open + 1);
    *pos = q;
    return 1;
}

// The option pairs of a choice field's /Opt array. 1, -4, 0.
int ReadOptions(PDFContext* ctx, const PDFStringBuffer& annot, Options* options) {
    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Opt", annot));
    if (r == PDF_NOT_FOUND) return 1;
    if (r != 1) return r;
    if (v.szToken[0] != '[') return 1;  // not an array given here: no options
    Local opt(ctx);
    r = CPDFGetArrayContent(ctx, &opt.b, PDFMakeRequest("", v.pText, v.nLength));
    if (r == PDF_NOT_FOUND) return 1;
    if (r != 1) return r == 0 ? 0 : PDF_MALFORMED;
    if (opt.b.nLength < 1 || opt.b.pData[0] != '[') return 1;  // plain strings: the value is shown as it is
    const char* pos = opt.b.pData;
    const char* end = opt.b.pData + opt.b.nLength;
    while (pos < end) {
        const char* element = static_cast<const char*>(memchr(pos, '[', size_t(end - pos)));
        if (element == nullptr) break;
        Local pair(ctx);
        r = CPDFGetArrayContent(ctx, &pair.b, PDFMakeRequest("", element, end - element));
        if (r == 0) return 0;
        if (r != 1) return PDF_MALFORMED;
        // Skip past this element's closing bracket in the outer text.
        PDFBracketScan scan = PDFMatchBracket(element, end);
        if (scan.nFault == PDF_BRACKET_STRING_UNCLOSED) return PDF_MALFORMED;
        const char* p = scan.pEnd != nullptr ? scan.pEnd : end;
        const char* ppos = pair.b.pData;
        const char* pend = pair.b.pData + pair.b.nLength;
        for (;;) {
            const char *exp = nullptr, *disp = nullptr;
            int64_t expLen = 0, dispLen = 0;
            r = NextString(ctx, &ppos, pend, &exp, &expLen);
            if (r == PDF_NOT_FOUND) break;
            if (r != 1) return PDF_MALFORMED;
            if (NextString(ctx, &ppos, pend, &disp, &dispLen) != 1) return PDF_MALFORMED;
            if (options->Add(exp, expLen, disp, dispLen) == 0) return 0;
        }
        pos = p;
    }
    return 1;
}

// The raw bytes of a literal-string value of key: 1 (into out), 2 present but
// not a literal string, -3 absent, -4 malformed or unclosed, 0 fatal.
int LiteralValue(PDFContext* ctx, const char* key, const PDFStringBuffer& annot, PDFStringBuffer* out) {
    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest(key, annot));
    if (r != 1) return r;
    if (v.szToken[0] != '(') return 2;
    const char* pos = v.pText;
    const char* start = nullptr;
    int64_t length = 0;
    r = NextString(ctx, &pos, v.pText + v.nLength, &start, &length);
    if (r != 1) return PDF_MALFORMED;
    return PDFStringAssign(ctx, out, start, length) ? 1 : 0;
}

// Runs the default appearance operators (font, size, colour).
int RunDefaultAppearance(PDFContext* ctx, const PDFStringBuffer& annot) {
    Local da(ctx);
    int r = LiteralValue(ctx, "/DA", annot, &da.b);
    if (r == 0) return 0;
    if (r == PDF_NOT_FOUND || r == PDF_MALFORMED) return PDF_MALFORMED;
    if (r != 1) return 1;  // another form: ignored
    PDFStringBuffer& read = ctx->text.strRead;
    if (PDFStringAssign(ctx, &read, da.b.pData, da.b.nLength) == 0) return 0;
    if (CPDFPrepareString(ctx, &read) == 0) return 0;
    const PDFStringBuffer& work = ctx->text.strWork;
    if (PDFStringAssign(ctx, &read, work.pData, work.nLength) == 0) return 0;
    if (XPDFProcessOutput(ctx) == 0) return 0;
    return 1;
}

// Writes the field's value as a text object at the rectangle's origin, as
// "BT /DA (value) Tj ET" would draw it: the text object starts at the origin
// of the user space, which the rectangle's translation has moved there.
int ShowValue(PDFContext* ctx, const PDFStringBuffer& annot, const Options& options, int32_t objnum) {
    // Text still pending from the page is its own run.
    if (GFPDFOutputTextObj(ctx) == 0) return 0;
    XPDFBT(ctx);
    int r = RunDefaultAppearance(ctx, annot);
    if (r != 1) return r;

    Local value(ctx);
    if (CPDFStringMemAlloc(ctx, &value.b, 1024) == 0) return 0;
    r = LiteralValue(ctx, "/V", annot, &value.b);
    if (r == 0) return 0;
    if (r == PDF_NOT_FOUND || r == PDF_MALFORMED) return PDF_MALFORMED;
    if (r != 1 || value.b.nLength == 0) return 1;

    if (options.Count() > 0) {
        char key[kValueMatchBytes + 1];
        size_t n = size_t(value.b.nLength) < kValueMatchBytes ? size_t(value.b.nLength) : kValueMatchBytes;
        memcpy(key, value.b.pData, n);
        key[n] = '\0';
        const PDFStringBuffer* display = options.Find(key);
        if (display != nullptr && PDFStringAssign(ctx, &value.b, display->pData, display->nLength) == 0) return 0;
    }

    r = CPDFPreProcTextString(ctx, &value.b, objnum);
    if (r == 0 || r == PDF_MALFORMED) return r;
    r = CPDFProcTextString(ctx);
    if (r == 0 || r == PDF_MALFORMED) return r;

    // The font, size and colour that /DA set go before the text, which is
    // then, UTF-16 big-endian in strWork, the whole run.
    if (XPDFUpdateState(ctx) == 0) return 0;
    PDFTextRunState& run = ctx->textRun;
    run.dRunX = run.dTextX;
    run.dRunY = run.dTextY + run.dRise * run.dTextScaleY;
    const PDFStringBuffer& work = ctx->text.strWork;
    if (PDFAppendUnicodeText(ctx, reinterpret_cast<const uint8_t*>(work.pData), work.nLength) == 0) return 0;
    run.nRunCharSet = ctx->fonts.curFont.nFontCharSet;
    if (GFPDFOutputTextObj(ctx) == 0) return 0;
    return 1;
}

int DrawWidget(PDFContext* ctx, PDFAnnotScope& scope, int32_t objnum) {
    Options options(ctx);
    if (!options.Init()) return 0;
    // Lookups search a copy of the annotation: loading objects replaces strObject.
    Local annot(ctx);
    const PDFStringBuffer& obj = ctx->objs.strObject;
    if (PDFStringReserve(ctx, &annot.b, 2 * int64_t(obj.nLength) + 1) == 0) return 0;
    if (PDFStringAssign(ctx, &annot.b, obj.pData, obj.nLength) == 0) return 0;

    int32_t rect[4];
    int r = scope.BeginRect(rect);
    if (r == 0) return 0;
    if (r != 1) return PDF_MALFORMED;
    if (rect[0] == rect[2] && rect[1] == rect[3]) return 1;

    PDFTagValue v;
    r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/FT", annot.b));
    if (r == 0 || r == PDF_MALFORMED) return r;
    if (r == 1 && strcmp(v.szToken, "/Ch") == 0) {
        r = ReadOptions(ctx, annot.b, &options);
        if (r != 1) return r;
    }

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
    return ShowValue(ctx, annot.b, options, objnum);
}

}  // namespace

int XPDFAnnotWidgetProc(PDFContext* ctx, int32_t objnum) {
    PDFAnnotScope scope(ctx);
    return scope.Finish(DrawWidget(ctx, scope, objnum));
}
