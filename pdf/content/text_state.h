// Text state of a document: the text parameters of the operators, the current
// text position and line start, the run of text waiting to be queued, the
// text attributes in force and the previous font's fields.
#pragma once
#include <cstdint>

#include "common/gf_objects.h"
#include "pdf/fonts/font_state.h"
#include "pdf/syntax/string_buffer.h"

struct PDFTextRunState {
    PDFStringBuffer strPendingText;  // UTF-16BE text not yet queued
    // Copies the string-showing operators work on (the operand, one string
    // of it unescaped), kept from show to show so that a show allocates nothing.
    PDFStringBuffer strShownOperand, strShownPiece;
    // Marked content: how deep it nests, and the span whose /ActualText
    // stands for the glyphs shown inside it (the depth it opened at; 0:
    // none). The text, in UTF-16BE, goes out once, with the first glyphs
    // shown; the glyphs' own characters do not.
    int32_t nMarkedDepth;
    int32_t nActualTextDepth;
    int32_t bActualTextShown;
    int32_t bActualTextNext;  // the dictionary just passed holds an /ActualText
    PDFStringBuffer strActualText;
    // What the text attributes take from the base font name, for the last
    // few names they were worked out for (a page and its forms take turns
    // with their fonts); nBits 0: a free entry.
    struct NameFacts {
        char szOf[100];
        char szFace[100];
        uint32_t nBits;
    } aFacts[4];
    uint32_t nFactsNext;  // the entry the next new name replaces
    double dRunX, dRunY;             // start of the pending run; -1.0 invalidated
    // Where the pending run's last character ends (bRunEnded 1 once one was
    // appended), and whether the run is invisible text (render mode 3).
    double dRunEndX, dRunEndY;
    int32_t bRunEnded;
    int32_t bRunInvisible;
    uint32_t nRunCharSet;
    GFtextAttPayload* pTextAttrCache;  // attributes in force; pFont may be null
    double dHorizScale, dLeading, dRise, dCharSpacing, dWordSpacing;
    double dFontSize, dTextScaleX, dTextScaleY, dTextX, dTextY;

    double dPrevFontSize;     // 0 none
    int32_t bFontChanged;
    int32_t bCharsetChanged;
    double dPrevCharSpacing;
    int32_t nRenderMode;
    // A negative Tf size: the size is kept as its magnitude and the glyphs
    // are turned by half a turn (they advance backwards, upside down).
    int32_t bSizeFlipped;
    double dLineX, dLineY;
    double dPrevTextX, dPrevTextY;
    double dLastRunX, dLastRunY;
    int32_t bTextPositioned;
    double dPrevTextScaleY;
    int32_t nTextMirror;      // 1 mirrored horizontally, 2 vertically
    // The linear part of the text matrix (identity from BT on): it maps
    // text-space offsets and advances into user space.
    double dTmA, dTmB, dTmC, dTmD;

    // The previous font (XPDFRefreshState); bPrevFilled 0 until the first font.
    int32_t bPrevFilled;
    int32_t nPrevFontObj;
    double dPrevSpaceWidth;
    double dPrevScaleX;
    char szPrevFaceName[PDF_NAME_LEN];
    char szPrevBaseFont[PDF_NAME_LEN];
    PDFCodeEntry aPrevCodes[256];
    int32_t aPrevStroke[3];
    int32_t aPrevFill[3];
};

// BT's text matrix: text space is user space, unscaled.
inline void PDFTextMatrixIdentity(PDFTextRunState& t) {
    t.dTmA = t.dTmD = 1;
    t.dTmB = t.dTmC = 0;
    t.dTextScaleX = t.dTextScaleY = 1;
    t.nTextMirror = 0;
}
