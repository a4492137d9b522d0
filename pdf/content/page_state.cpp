/*
 * Overwrites the text run and graphics state in the context with fixed starting values and, when
 * text attributes are cached, sets their colour to black to match.
 */
#include "pdf/content/page_state.h"

#include "pdf/content/matrix.h"
#include "pdf/context.h"

void PDFResetPageState(PDFContext* ctx) {
    PDFTextRunState& t = ctx->textRun;
    t.dHorizScale = 1.0;
    t.dLeading = -1.0;
    t.dRise = t.dWordSpacing = t.dCharSpacing = t.dPrevCharSpacing = 0;
    t.dFontSize = t.dTextScaleX = t.dTextScaleY = 1.0;
    t.dTextX = t.dTextY = 0;
    t.dLineX = t.dLineY = 0;
    t.nRenderMode = 0;
    t.bSizeFlipped = 0;
    t.bTextPositioned = 0;
    PDFTextMatrixIdentity(t);
    t.bRunEnded = 0;
    t.nMarkedDepth = t.nActualTextDepth = 0;
    t.bActualTextShown = t.bActualTextNext = 0;

    PDFGraphicsState& g = ctx->gstate;
    // Emptying the path takes only the index and the count; the subpath array and its point
    // buffers stay allocated for the next path.
    g.nSubpathCur = -1;
    g.nPathPoints = 0;
    PDFIdentity(ctx, &g.tmText);
    PDFIdentity(ctx, &g.tmCTM);
    g.dLineWidth = 1.0;
    g.nLineStyle = 1;
    g.clrStroke = PDFColour{};
    g.clrFill = PDFColour{};

    if (t.pTextAttrCache != nullptr) t.pTextAttrCache->color = _GFTPcolor{0, 0, 0, 0};
}
