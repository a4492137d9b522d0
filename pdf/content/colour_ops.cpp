// The colour operators and the conversion of grey, RGB and CMYK operands.
#include <cstdlib>
#include <cstring>

#include "pdf/content/colour.h"
#include "pdf/content/operators.h"
#include "pdf/content/paths.h"
#include "pdf/context.h"
#include "pdf/syntax/lexer.h"

namespace {

PDFColour& Side(PDFContext* ctx, int side) { return side == PDF_SIDE_STROKE ? ctx->gstate.clrStroke : ctx->gstate.clrFill; }

const char* Slot(PDFContext* ctx, int i) { return ctx->content.aOperands[i]; }

// trunc(v x 255), held within 0..255.
int32_t Component(double v) {
    double c = v * 255.0;
    if (!(c == c) || c <= 0) return 0;
    if (c >= 255) return 255;
    return static_cast<int32_t>(c);
}

// An operand that may be left out (read as 0).
bool OptionalOk(const char* text) { return text[0] == '\0' || PDFOperandOk(text); }

int SetModel(PDFContext* ctx, int side, int32_t model, PDFToRGBFunc convert) {
    Side(ctx, side).nModel = model;
    Side(ctx, side).bInvertGray = 0;
    convert(ctx, side);
    return 1;
}

int ColourSpaceOp(PDFContext* ctx, int side) {
    PDFStringBuffer space{};
    if (CPDFStringMemAlloc(ctx, &space, 1024) == 0) return 0;
    int r = PDFStringAssign(ctx, &space, Slot(ctx, 0), strlen(Slot(ctx, 0)));
    if (r != 0) r = CPDFProColorSpace(ctx, &space, 0, side);
    CPDFStringMemFree(ctx, &space);
    return r;
}

int ColourOp(PDFContext* ctx, int side) {
    PDFColour& c = Side(ctx, side);
    if (c.nModel >= 0 && c.nModel <= 2) {
        PDFToRGBFunc f = ctx->gstate.afpToRGB[c.nModel];
        return f ? f(ctx, side) : PDF_MALFORMED;
    }
    int32_t v = side == PDF_SIDE_STROKE ? 0 : 255;
    c.nRed = c.nGreen = c.nBlue = v;
    return 1;
}

}  // namespace

void PDFColourInit(PDFContext* ctx) {
    ctx->images.fnReadColourSpace = [](PDFContext* c, PDFStringBuffer* space, int32_t objnum) {
        return CPDFProColorSpace(c, space, objnum, PDF_SIDE_STROKE);
    };
    PDFGraphicsState& g = ctx->gstate;
    g.clrStroke = PDFColour{};
    g.clrFill = PDFColour{};
    g.afpToRGB[0] = XPDFGray2RGB;
    g.afpToRGB[1] = XPDFRGB2RGB;
    g.afpToRGB[2] = XPDFCMYK2RGB;
    g.nPhotometric = 1;
}

int XPDFGray2RGB(PDFContext* ctx, int side) {
    if (!PDFOperandOk(Slot(ctx, 0))) return PDF_MALFORMED;
    PDFColour& c = Side(ctx, side);
    int32_t v = Component(PDFParseReal(Slot(ctx, 0)));
    if (c.bInvertGray) v = 255 - v;
    c.nRed = c.nGreen = c.nBlue = v;
    return 1;
}

int XPDFRGB2RGB(PDFContext* ctx, int side) {
    PDFColour& c = Side(ctx, side);
    if (!PDFOperandOk(Slot(ctx, 0)) || !OptionalOk(Slot(ctx, 1)) || !OptionalOk(Slot(ctx, 2))) {
        int32_t v = side == PDF_SIDE_STROKE ? 0 : 255;
        c.nRed = c.nGreen = c.nBlue = v;
        return PDF_MALFORMED;
    }
    c.nRed = Component(PDFParseReal(Slot(ctx, 0)));
    c.nGreen = Component(PDFParseReal(Slot(ctx, 1)));
    c.nBlue = Component(PDFParseReal(Slot(ctx, 2)));
    return 1;
}

int XPDFCMYK2RGB(PDFContext* ctx, int side) {
    if (!PDFOperandOk(Slot(ctx, 0)) || !OptionalOk(Slot(ctx, 1)) || !OptionalOk(Slot(ctx, 2)) ||
        !OptionalOk(Slot(ctx, 3)))
        return PDF_MALFORMED;
    double k = PDFParseReal(Slot(ctx, 3));
    auto one = [k](double v) { return v + k < 1.0 ? Component(1.0 - (v + k)) : 0; };
    PDFColour& c = Side(ctx, side);
    c.nRed = one(PDFParseReal(Slot(ctx, 0)));
    c.nGreen = one(PDFParseReal(Slot(ctx, 1)));
    c.nBlue = one(PDFParseReal(Slot(ctx, 2)));
    return 1;
}

int GFPDFG(PDFContext* ctx) { return SetModel(ctx, PDF_SIDE_STROKE, 0, XPDFGray2RGB); }
int XPDFg(PDFContext* ctx) { return SetModel(ctx, PDF_SIDE_FILL, 0, XPDFGray2RGB); }
int GFPDFRG(PDFContext* ctx) { return SetModel(ctx, PDF_SIDE_STROKE, 1, XPDFRGB2RGB); }
int XPDFrg(PDFContext* ctx) { return SetModel(ctx, PDF_SIDE_FILL, 1, XPDFRGB2RGB); }
int GFPDFK(PDFContext* ctx) { return SetModel(ctx, PDF_SIDE_STROKE, 2, XPDFCMYK2RGB); }
int XPDFk(PDFContext* ctx) { return SetModel(ctx, PDF_SIDE_FILL, 2, XPDFCMYK2RGB); }
int GFPDFCS(PDFContext* ctx) { return ColourSpaceOp(ctx, PDF_SIDE_STROKE); }
int XPDFcs(PDFContext* ctx) { return ColourSpaceOp(ctx, PDF_SIDE_FILL); }
int GFPDFSC(PDFContext* ctx) { return ColourOp(ctx, PDF_SIDE_STROKE); }
int GFPDFSCN(PDFContext* ctx) { return ColourOp(ctx, PDF_SIDE_STROKE); }
int XPDFsc(PDFContext* ctx) { return ColourOp(ctx, PDF_SIDE_FILL); }
int XPDFscn(PDFContext* ctx) { return ColourOp(ctx, PDF_SIDE_FILL); }

int XPDFSetQualityLevel(PDFContext* ctx) {
    tag_TPZAPIServices* gen = ctx->pGenServices;
    if (gen == nullptr || gen->fpSetHostOption == nullptr) return 0;
    HostOption option{};
    option.nOptionID = -513;
    option.nOne = 1;
    option.nValue = 200;
    return gen->fpSetHostOption(gen, &option) == 0 ? 1 : 0;
}

void CPDFIndexedCMYKtoRGB(uint8_t bytes[3]) {
    for (int i = 0; i < 3; ++i) bytes[i] = static_cast<uint8_t>(255 - bytes[i]);
}
