// Graphics state of the interpreter: the CTM and the text matrix record, the
// path under construction, line width and style, the clip rectangle last sent,
// the stack of saved states, and the current colours with the colour-space
// results that image preparation reads.
#pragma once
#include <cstdint>

#include "common/gf_objects.h"
#include "pdf/fonts/font_state.h"
#include "pdf/syntax/string_buffer.h"

// q nested deeper than this is counted but saves nothing; the matching Q
// then restores nothing.
constexpr int32_t PDF_MAX_GSTATE_DEPTH = 4096;
// Points one path may hold in all its subpaths; further path operators are
// refused (-4) until the path is painted or discarded.
constexpr int64_t PDF_MAX_PATH_POINTS = 1 << 22;
// Subpaths one path may hold.
constexpr int32_t PDF_MAX_SUBPATHS = 1 << 17;
// Edges the hole test of one fill looks at to tell whether a subpath lies
// inside another's outline; beyond them bounding boxes alone decide. Pairs of
// subpaths it compares are bounded by the same number.
constexpr int64_t PDF_MAX_HOLE_TEST_STEPS = int64_t(1) << 26;
// A subpath handed to the host holds at most this many points; longer ones
// are thinned to every fifth point, and refused when still longer.
constexpr int32_t PDF_MAX_HOST_POINTS = 8191;
constexpr uint32_t PDF_NO_ENCLOSING = 0xFFFFFFFFu;

// One current colour: components 0..255 and how SC/sc operands are read
// (0 grey, 1 RGB, 2 CMYK, 3 fixed colour).
struct PDFColour {
    int32_t nRed;
    int32_t nGreen;
    int32_t nBlue;
    int32_t nModel;
    int32_t bInvertGray;  // the space is a black separation: tint 1 is black
};

struct PDFSubpath {
    int32_t nCap;         // points allocated
    int32_t nLast;        // index of the last point; -1 empty
    int32_t* pPoints;     // x, y pairs in thousandths
    uint32_t nEnclosing;  // set during a fill
};

// A saved graphics state (q).
struct PDFGState {
    double dFontSize;
    PDFColour clrStroke;
    PDFColour clrFill;
    double dLeading;
    double dRise;
    double dCharSpacing;
    double dWordSpacing;
    double dHorizScale;
    TransformRecord tmText;
    TransformRecord tmCTM;
    double dLineWidth;
    int32_t nLineStyle;
    int32_t rcClip[4];
    PDFGState* pNextSaved;
    double dTextScaleX;
    double dTextScaleY;
    int32_t nRenderMode;
    int32_t bSizeFlipped;
    // The current font, by what finds it in the font cache (its object
    // number, or its resource name for a font written in place; 0 and ""
    // for the default font): Q makes it current again.
    int32_t nFontObjNum;
    char szFontResName[PDF_NAME_LEN];
};

typedef int (*PDFToRGBFunc)(struct PDFContext* ctx, int side);

struct PDFGraphicsState {
    TransformRecord tmCTM;
    TransformRecord tmText;
    int32_t nSubpathCur;
    int32_t rcClip[4];  // left, top, right, bottom, thousandths of a point
    double dLineWidth;
    int32_t nLineStyle;

    PDFSubpath* pSubpaths;
    int32_t nSubpathCap;
    int64_t nPathPoints;      // points of the path under construction
    PDFGState* pGStateTop;
    int32_t nGStateDepth;     // states on the stack
    int32_t nGStateOverflow;  // q beyond the depth limit still to be matched
    int32_t nGStateFloor;     // Q restores nothing at or below this depth (inside a form)

    PDFColour clrStroke;
    PDFColour clrFill;
    PDFToRGBFunc afpToRGB[3];

    // Colour-space results for the image being prepared.
    int32_t nPhotometric;     // TIFF photometric interpretation
    int32_t nPaletteEntries;  // hival + 1 of the last /Indexed space
    PDFStringBuffer strPalette;  // its map: reds, greens, blues, 2 bytes each
};
