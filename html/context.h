// The HTML converter's context: everything about one conversion.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/cnv_interface.h"
#include "common/gf_services.h"
#include "common/stream_options.h"

// nModes: the mode bits of the chunk attributes, then block flags.
constexpr uint32_t HM_MODE_BITS = 0x3FF;
// The block flags lie above the ten mode bits, so masking with HM_MODE_BITS drops them. A
// left-aligned right-to-left paragraph needs the division: the tests expect <div align="left"><p
// dir="rtl"> there, and no align division when a right-to-left paragraph is right-aligned, because
// that is its natural side.
constexpr uint32_t HM_ALIGN_DIV = 0x100000;
constexpr uint32_t HM_CENTRE = 0x1000000;
constexpr uint32_t HM_RIGHT = 0x2000000;
// Alignment is a two-bit field, not separate flags: 0x3000000 is HM_CENTRE | HM_RIGHT. Mask with
// HM_JUSTIFY and compare the result, since testing the HM_CENTRE bit alone also matches justified
// text.
constexpr uint32_t HM_JUSTIFY = 0x3000000;
constexpr uint32_t HM_ALIGN_CHANGED = 0x4000000;
constexpr uint32_t HM_INDENT = 0x8000000;
constexpr uint32_t HM_BLOCKQUOTE = 0x10000000;
constexpr uint32_t HM_BLOCK_START = 0x20000000;
constexpr uint32_t HM_COLOUR_SET = 0x40000000;
constexpr uint32_t HM_RENEW = 0x80000000;

// nState bits.
constexpr uint32_t HS_MERGE_PENDING = 0x1;
constexpr uint32_t HS_CELL_PENDING = 0x2;
constexpr uint32_t HS_CELL_COLOUR = 0x4;
constexpr uint32_t HS_TABLE_TAG = 0x8;
constexpr uint32_t HS_RTL_RUN = 0x10;
constexpr uint32_t HS_RTL_PARA = 0x20;
constexpr uint32_t HS_RTL_TABLE = 0x40;
constexpr uint32_t HS_RTL_DOC = 0x80;
constexpr uint32_t HS_DIR_SPAN = 0x100;
constexpr uint32_t HS_PARA_WRITTEN_RTL = 0x200;
constexpr uint32_t HS_RTL_DIV = 0x400;
constexpr uint32_t HS_ZONE = 0x1000;
constexpr uint32_t HS_LIST_STYLE = 0x4000;
constexpr uint32_t HS_LIST_VALUE = 0x8000;
constexpr uint32_t HS_LIST_ITEM_KIND = 0x10000;
constexpr uint32_t HS_LIST_TYPE = 0x20000;
constexpr uint32_t HS_LIST_PENDING = 0x40000;
constexpr uint32_t HS_LIST_OPEN = 0x80000;

// All 24 colour bits set, which is also the value of white in RGB, so a comparison with it matches
// plain white too.
constexpr uint32_t HTM_NO_COLOUR = 0xFFFFFF;
constexpr int HTM_MODE_STACK = 9;
// Sizes arrays that lie inside the structures, so a column index must stay within 0 to 63; index
// 64 would write into the fields that follow.
constexpr int HTM_COLS = 64;
constexpr int HTM_TABLE_STACK = 20;
constexpr int HTM_PIC_BUCKETS = 512;
constexpr int HTM_CSS_HASH = 23;
constexpr int HTM_CLASS_BUCKETS = 1024;
constexpr int32_t HTM_HIGHLIGHT_START = 2048;
constexpr int32_t HTM_HIGHLIGHT_MAX = 8192;
constexpr int32_t HTM_NAME_BUF = 4096;

struct HtmListLevel {
    // Signed, and counting has to stop at the top: from 2147483647 the tests expect the next item
    // to keep that number instead of wrapping to -2147483648. A new start number inside an open
    // list goes on one item as value="3"; the next item carries no value, and the list then
    // resumes with start="5".
    int32_t nNumber;
    // For example, 0x80 is an ol, 0x81 a ul and 0x82 a dl.
    uint8_t nKind;   // bit 7 set: low bits 0 ol, 1 ul, 2 dl; clear: numbered ol
    uint8_t nStyle;  // 0 "1", 1 "a", 2 "A", 3 "i", 4 "I"
    // One byte against the 32-bit nTableDepth of the context, so depths from 255 upwards look the
    // same here.
    uint8_t nTableLevel;  // tables open around the list when it started (at most 255)
    uint8_t nSpare;
};
static_assert(sizeof(HtmListLevel) == 8);

struct HtmPosition {
    uint8_t bUpward;
    uint8_t nStyle;
    // Brings nLeft to offset 4, so the structure has no hidden padding: 4 bytes and three 4-byte
    // numbers make 16.
    uint8_t aSpare[2];
    int32_t nLeft;
    int32_t nTop;
    int32_t nExtra;
};
static_assert(sizeof(HtmPosition) == 16);

struct HtmNoteRef {
    char* pszTarget;
    char* pszLink;
    HtmNoteRef* pNext;
};

struct HtmRevMark {
    uint32_t nKind;
    char* pszDate;
    int32_t nAuthor;
};

struct HtmParaStyle {
    uint32_t nFlags;
    CnvUserStyle* pStyle;
    HtmParaStyle* pNext;
};

// The style-sheet engine's paragraph state; laid out without implicit padding
// so that states compare and hash bytewise.
struct CssParaState {
    uint32_t nFlags;  // 0x20 right-to-left
    int32_t nSpaceBefore;
    int32_t nRightMargin;
    int32_t nSpaceAfter;
    int32_t nLeftMargin;
    int32_t anPadding[4];      // top, right, bottom, left
    int32_t anBorderWidth[4];  // top, right, bottom, left
    // Takes offset 52 so that the 8-byte colours start at 56 without hidden padding. It takes part
    // in the bytewise compare and hash, so it needs the same value in every state, or equal styles
    // would count as different.
    uint32_t nPad;
    uint64_t anBorderColour[4];
    uint64_t nTextColour;
    uint64_t nBackground;
    int32_t nFont;
    int32_t nFontSize;
    uint32_t nAlignment;
    int32_t nFirstIndent;
    uint32_t nLineSpacing;
    uint32_t nDisplay;
};
// The fields add up to exactly 128 bytes. A new field must keep the sum equal to the size, because
// padding bytes have no defined value and would spoil the comparison.
static_assert(sizeof(CssParaState) == 128);

struct CssClass {
    char* pszElement;
    int32_t nSheetFont;
    char* pszClass;
    uint32_t nClassLen;
    char* pszStart;
    uint32_t nStartLen;
    char* pszEnd;
    uint32_t nEndLen;
    CssParaState state;
    // An index into pClasses and not a pointer, so chains stay valid when the array is moved to
    // grow.
    int32_t nNextInBucket;  // the capture lookup's chain; -1 ends it
};

struct CssFontName {
    uint32_t nNumber;
    char* pszName;
    CssFontName* pNext;
};

// Declared ahead because the handler type below takes a pointer to the context, which is defined
// further down.
struct TAG_HTMLCnv;
typedef int (*CssPropertyHandler)(TAG_HTMLCnv* ctx, int32_t classIndex, const char* value);
struct CssPropNode {
    const char* pszName;
    CssPropertyHandler fpHandler;
    CssPropNode* pNext;
};

struct HtmPicEntry {
    uint8_t digest[16];
    uint8_t zero;
    char* pszSource;
    HtmPicEntry* pNext;
};

// Per-table counterparts of context fields with the same names, so that an outer table's values
// can be kept while a nested one is written. pszTableTag is a plain pointer: after a copy both
// sides hold the same string, and just one of them may free it.
struct TAG_HTMLTblState {
    uint32_t nCols, nCol, bRowStart, bRowOpen, nState, nMergeCount, bCellHasContent, bPrevCellHasContent,
        bCellAllBlanks;
    int32_t anColWidth[HTM_COLS];
    uint32_t bTableInDiv, bTableTagWritten;
    char* pszTableTag;
    uint32_t bHostTableDef, bParaOpen, bCellOpen, nBackColour, nWrittenBackColour, nTableBgColour;
    uint32_t nCurrentCell, nRowCells;
};

// The paragraph format fields kept across a page end, in this order.
struct HtmParaFormat {
    int32_t nIndentLeft, nIndentRight, nIndentFirst, nSpaceBeforeCSS, nSpaceAfterCSS;
    uint32_t nLineSpacing, nAlign;
    // Room for seven letters and the terminator, which "justify" fills exactly.
    char szAlign[8];
};
static_assert(sizeof(HtmParaFormat) == 36);

struct HtmCharStyleCopy {
    char* pszName;
    uint32_t nNameLen;
    char* pszStart;
    uint32_t nStartLen;
    char* pszEnd;
    uint32_t nEndLen;
    uint32_t nFlags;
};

class MkNesting;

// No member has an initialiser, so whoever creates the context must clear it before use. Several
// values come in pairs, such as nFont and nWrittenFont or nTextColour and nWrittenColour: one is
// the current value, the other the one last written.
struct TAG_HTMLCnv {
    MkNesting* pNesting;  // keeps the written elements nested (common/markup/nesting.h)
    void* pHost;
    CnvStreamState* pStreamState;
    tag_TPZAPIServices* pServices;
    CnvCallback fpCallback;
    HtmRevMark* pRevMarks;
    int32_t nRevMarkCap, nRevMarkTop;
    char** ppRevAuthors;
    int32_t nRevAuthorCap, nRevAuthors;
    uint32_t nSubChunk, bContentHit, bFirstChunkDone;
    char* pText;
    int32_t nTextCap;
    uint32_t bBlockquoteIndent, bHostTableDef;
    uint32_t bInTable, bRowOpen, bRowStart, bTableInDiv;
    uint32_t bSpanOpen;
    uint32_t bSpanIsFont;  // the open font span is a font element (no inline CSS)
    uint32_t bCellHasContent, bPrevCellHasContent, bCellOpen, bCellAllBlanks;
    uint32_t bEmptyParaFill;
    uint32_t nFont;
    int32_t nFontSize;
    uint32_t nWrittenFont;
    int32_t nWrittenSize;
    uint32_t nHtmlFontSize;
    char* pszWrittenFont;
    uint32_t nTextCharSet;
    uint32_t nModes, nState;
    int32_t nModeTop, nModesWritten;
    // Nine entries inside the context that cannot grow, so valid indexes are 0 to 8.
    uint32_t anModeStack[HTM_MODE_STACK];
    uint32_t nMergeCount, nSpaceBefore, nSpaceAfter;
    uint32_t nTextColour, nWrittenColour, nSavedTextColour;
    // Text must not vanish into its own background in a positioned block: with both at 00ff00 the
    // tests expect the complement ff00ff as background, while a different background is written
    // unchanged.
    uint32_t nBackColour, nWrittenBackColour, nSavedBackColour;
    uint32_t nShadeColour;
    int32_t nPicCounter;
    int32_t nCols, nCol;
    int32_t anColWidth[HTM_COLS];
    uint32_t nTableBgColour;
    tag_RQXSAOpenStreamOptions* pOptions;
    uint32_t nFlags;
    uint32_t bInLink, bPageEnded;
    char* pszTableTag;
    uint32_t bTableTagWritten;
    char* pszPendingAnchor;
    // The terminator counts, so the longest name has 4095 characters.
    char szFirstExtFile[HTM_NAME_BUF];
    uint32_t bHitPending;
    uint32_t abNoteFlags[4];
    // Each list has a head and a tail, so that appending keeps document order without a walk. Both
    // must be set when the first entry goes in and cleared together when the list is emptied.
    HtmNoteRef *pFootRefs, *pFootRefsTail, *pEndRefs, *pEndRefsTail;
    HtmListLevel* pListStack;
    int32_t nListTop, nListCap;
    // Each blockquote opened for an indentation needs its end tag, so the depth has to return to
    // zero by the end of the output.
    int32_t nBlockquoteDepth;
    uint32_t bListMarginDiv;
    uint32_t bPageChanged;
    int32_t nPageWidth, nPageHeight, nMarginLeft, nMarginRight;
    int32_t nPage, nMaxPage, nVertOffset;
    // Tab tables.
    uint32_t nTabStops, nTabTableWidth;
    uint32_t anTabPos[HTM_COLS];
    int32_t anTabColWidth[HTM_COLS];
    uint8_t abTabKind[HTM_COLS];
    uint32_t nTabCols, nTabCol, nTabTextLen, nTabSpan, bInTabTable, bKeepTabText, bTabTextOverflow;
    uint32_t abTabCellUsed[HTM_COLS];
    uint32_t nTabRow;
    // In the tests, nStyleSheetKind 0 gives font elements and 1 gives spans and paragraphs with
    // style attributes.
    uint32_t bInlineCSS, bPreSpanOpen;
    // Paragraphs must not nest: an open styled paragraph gets its </p> before the next <p, so
    // three aligned paragraphs give three starts and three ends.
    uint32_t bStyledParaWritten, bParaOpen, bListJustClosed;
    // The paragraph style and the border declarations must share one style attribute, as HTML
    // ignores a repeated attribute on a tag and the second list would be lost.
    char *pszParaStyle, *pParaBorderCSS, *pszZoneParaStyle, *pParaBorderCSS2, *pCellBorderCSS;
    HtmParaFormat fmt;  // nIndentLeft ... szAlign
    uint8_t cHiddenChar;
    uint32_t nCharStyleFlags;
    CnvUserStyle* pCharStyle;
    HtmParaStyle* pParaStyles;
    uint32_t bCharStyleStartPending, bCharStyleOpen;
    // Page-end saved state.
    uint32_t nEndPageState, nEndPageModes, nEndPageCharStyleFlags, nEndPageTextColour, nEndPageWrittenColour;
    uint32_t anEndPageFont[4];
    HtmCharStyleCopy* pEndPageParaStyle;
    CnvUserStyle aEndPageStyleView;  // the kept copy seen as a host style record
    uint32_t bEndPageParaOpen, bEndPageStylePending;
    HtmParaFormat aEndPageParaFormat;
    // The same type as ParaState, so a plain assignment saves or restores it, nPad included.
    CssParaState aEndPageCSSState;
    // Style sheet.
    uint32_t bExternalCSS;
    uint32_t bCssFileNew, bCssStarted;
    int32_t nSpansOpen, nCurrentClass, nLastClass, nClasses, nClassCap, nSheetFonts, nFontNameCap;
    CssParaState ParaState;
    CssClass* pClasses;
    // Heads are indexes into pClasses. An empty bucket must hold -1, because 0 is the index of the
    // first class and zero-filled memory would not read as empty.
    int32_t* pClassBuckets;  // HTM_CLASS_BUCKETS chain heads of the capture lookup
    _GFTPIOobj* pCssStream;
    char* pCssText;
    char** ppFontNames;
    CssFontName *pSheetFonts, *pSheetFontsTail;
    CssPropNode* apCssHash[HTM_CSS_HASH];
    uint32_t bPosDivOpen, bChunkDivOpen;
    HtmPosition *pLastPos, *pPos;
    int32_t nMaxTopPx, nWrittenMaxTopPx;
    char* pszTOCAnchors;
    uint32_t bHighlight, bHighlightNoCase;
    int32_t nMaxTermLen, nMinTermLen;
    char* pHighlightBuf;
    int32_t nHighlightCap, nHighlightLen;
    SearchTermRecord* pSearchTerms;
    uint32_t nRevInsTitleMode;
    char* pszRevInsLabel;
    int32_t nRevInsLabelLen;
    uint32_t nRevDelTitleMode;
    char* pszRevDelLabel;
    int32_t nRevDelLabelLen;
    char** ppRevStyles;
    int32_t nRevStyles;
    uint32_t bRevSummary, nRevKind;
    char* pszRevSummary;
    uint32_t nRevSection;
    HtmPicEntry* apPicHash[HTM_PIC_BUCKETS];
    // Growing may move the array, so a pointer to an entry must be fetched again after a push.
    TAG_HTMLTblState* aTableStack;  // grows; HTM_TABLE_STACK entries at first
    int32_t nTableStackCap;
    int32_t nTableDepth;
    int32_t nLastPageHeight;
    int32_t nTabTextWidth;
    uint32_t bTabTextPending;
    char* pTabText;
    int32_t nTabTextCap, nTabTextUsed;
    uint32_t bSavedPosDivOpen, bSavedSpanOpen;
    uint32_t bColumnsDivOpen, bPicBlockOpen, bPageInfoDivOpen;
    uint32_t bHTML5;
    uint32_t nPageInfoSuppress;
    uint32_t bLineHeightDivOpen;
    uint32_t bSkipLineBreak;
};
