// The XML converter's context: one record per open conversion, allocated
// zeroed from the services heap and owned by the converter from xmlInitCnv to
// xmlDoneCnv.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/cnv_interface.h"
#include "common/gf_services.h"
#include "common/stream_options.h"

constexpr int XML_COLS = 64;            // stored column widths
constexpr int XML_NAME_BUF = 4096;      // external file and anchor names
constexpr uint32_t XML_NO_COLOUR = 0xFFFFFF;

// Bits of nModes.
constexpr uint32_t XM_BOLD = 0x1, XM_ITALIC = 0x2, XM_UNDERLINE = 0x4, XM_STRIKE = 0x8, XM_INSERTED = 0x10,
                   XM_DELETED = 0x20, XM_SUPER = 0x100, XM_SUB = 0x200;
constexpr uint32_t XM_CENTRE = 0x1000000, XM_RIGHT = 0x2000000, XM_JUSTIFY = 0x3000000;
constexpr uint32_t XM_PARA_PENDING = 0x20000000, XM_COLOUR_CHANGED = 0x40000000, XM_FONT_CHANGED = 0x80000000;
constexpr uint32_t XM_MODE_BITS = 0x33F;

// Bits of nState.
constexpr uint32_t XS_MERGE_PENDING = 0x1, XS_CELL_PENDING = 0x2, XS_CELL_COLOUR = 0x4, XS_NEW_ROW = 0x8,
                   XS_RTL_RUN = 0x10, XS_RTL_PARA = 0x20, XS_RTL_TABLE = 0x40, XS_RTL_DOC = 0x80,
                   XS_ZONE_ENDED = 0x800, XS_LIST_4000 = 0x4000, XS_LIST_8000 = 0x8000, XS_ITEM_PENDING = 0x10000,
                   XS_VALUE_PENDING = 0x20000, XS_LEVEL_PENDING = 0x40000, XS_LISTS_ACTIVE = 0x80000;

// Zone kinds on the zone stack.
enum XmlZoneKind : uint8_t {
    XZ_PARA = 1,
    XZ_RUN = 2,
    XZ_TABLE = 3,
    XZ_ROW = 4,
    XZ_CELL = 5,
    XZ_LIST = 6,
    XZ_ITEM = 7,
    XZ_LINK = 9,
    XZ_FREE = 255
};

// The current paragraph's style state, compared whole with the captured
// states of the style-sheet classes.
struct XmlParaState {
    uint32_t nFlags;  // 0x20 right-to-left
    int32_t nRightMargin;
    int32_t nLeftMargin;
    int32_t nSpaceBefore;
    int32_t nSpaceAfter;
    int32_t anBorderWidth[4];   // top, right, bottom, left
    uint64_t anBorderColour[4];
    uint64_t nTextColour;
    uint64_t nBackground;       // 0xFFFFFF none
    int32_t nFont;
    int32_t nFontSize;
    uint32_t nAlignment;        // 0 left, 1 right, 2 centre, 3 justify
    int32_t nFirstIndent;
    uint32_t nLineSpacing;      // 2 single, 3 one and a half, 4 double, 0 not given
    uint32_t nPad;
};

struct XmlClass {
    char* pszStart;
    uint32_t nStartLen;
    char* pszEnd;
    uint32_t nEndLen;
    XmlParaState state;
    int32_t nNextInBucket;  // chain of the capture lookup; -1 ends it
};
constexpr int XML_CLASS_BUCKETS = 1024;

struct XmlListLevel {
    int32_t nNumber;
    uint8_t nKind;      // 0 numbered, 1 bulleted, 2 definition
    uint8_t nItemKind;  // 0 disc, 1 square, 2 circle, 3 term, 4 definition, 5 empty item
    uint8_t nStyle;     // index into "AaIi1"
    uint8_t nPad;
};

struct XmlNoteRef {
    char* pszName;  // name anchor markup
    char* pszLink;  // link anchor markup
    uint32_t nNumber;
    XmlNoteRef* pNext;
};

struct XmlRevMark {
    uint32_t nKind;  // 1 deleted, 2 inserted, 0 ended
    char* pszDate;
    int32_t nAuthor;
};

struct XmlParaStyle {
    uint32_t nFlags;
    const CnvUserStyle* pStyle;
    XmlParaStyle* pNext;
};

struct XmlPosition {
    uint8_t bFromBottom;
    uint8_t nKind;  // 0 static, 1 relative, 2 absolute, 3 fixed, 4 inherit
    int32_t nLeft, nTop;
    uint32_t nExtra;
};

// A converter-owned copy of a character style, kept across a page end.
struct XmlStyleCopy {
    CnvUserStyle view;
    char* pszStart;
    char* pszEnd;
};

struct XmlSavedState {
    uint32_t nState, nModes, nCharStyleFlags, nTextColour, nWrittenColour;
    int32_t nFont, nFontSize, nWrittenFont, nWrittenSize;
    uint32_t bParaOpen, bStylePending;
    XmlParaState para;
};

class MkNesting;

// What a table nested in a cell keeps of the table around it, to go on
// with that cell when the nested table ends.
struct XmlTableLevel {
    uint32_t bHostTableDef, bRowOpen, bTableInDiv, bPrevCellHasContent, nState, nMergeCount;
    int32_t nCols, nCol, nListBase, nRowCells, nCurrentCell;
    int32_t anColWidth[XML_COLS];
    char* pszTableTag;
    uint32_t bListItemOpen;  // the item of a list around the table
};
constexpr int XML_TABLE_STACK = 20;  // deeper tables end the table around them

struct TAG_Tagloom {
    MkNesting* pNesting;  // keeps the written elements nested (common/markup/nesting.h)
    void* pHost;
    CnvStreamState* pStreamState;
    tag_TPZAPIServices* pServices;
    CnvCallback fpCallback;
    tag_RQXSAOpenStreamOptions* pOptions;
    uint32_t nFlags;
    uint32_t nRevKind;
    XmlRevMark* pRevMarks;
    int32_t nRevMarkCap, nRevMarkTop;
    char** ppRevAuthors;
    int32_t nRevAuthorCap, nRevAuthors;
    uint32_t nContinuing;
    uint32_t bContentHit;
    uint32_t bEmptyParaBreak;
    uint32_t bFirstChunkDone;
    char* pText;
    int32_t nTextCap;
    uint32_t bHostTableDef;
    uint32_t bInTable;
    uint32_t bRowOpen;
    uint32_t bTableInDiv;
    uint32_t bCellHasContent, bPrevCellHasContent;
    uint32_t bCellOpen;
    uint32_t bCellAllBlanks;
    uint32_t bFontOpen;
    int32_t nFont, nFontSize;
    int32_t nWrittenFont, nWrittenSize;
    uint32_t nTextCharSet;
    uint32_t nModes;
    uint32_t nState;
    int32_t nModeTop;
    int32_t nModesWritten;
    uint32_t anModeStack[8];
    uint32_t nMergeCount;
    uint32_t nTextColour, nWrittenColour, nSavedTextColour;
    uint32_t nBackColour, nSavedBackColour, nShadeColour;
    int32_t nPicCounter;
    int32_t nCols, nCol;
    int32_t anColWidth[XML_COLS];
    XmlTableLevel aTableStack[XML_TABLE_STACK];
    int32_t nTableDepth;  // entries of aTableStack in use
    uint32_t nCellColour;
    uint32_t bInLink;
    uint32_t bPageEnded;
    char* pszTableTag;
    uint32_t bTableTagWritten;
    char* pszPendingAnchor;
    char* pszPendingListStart;
    char szFirstExtFile[XML_NAME_BUF];
    uint32_t nZone;
    uint32_t nHeaderCount, nFooterCount;
    uint32_t abNoteFlags[4];
    uint32_t bNoteLinkOpen;  // a note link written before the current run
    XmlNoteRef *pFootRefs, *pFootRefsTail, *pEndRefs, *pEndRefsTail;
    XmlListLevel* pListStack;
    int32_t nListTop, nListCap;
    int32_t nListsOpen;
    uint32_t bListDivOpen, bDtOpen, bDdOpen;
    int32_t nListBase;
    uint32_t bMarginsChanged;
    int32_t nPageWidth, nPageHeight, nMarginLeft, nMarginRight;
    int32_t nPage, nPageCount;
    uint8_t cHiddenChar;
    uint32_t nCharStyleFlags;
    char szStyleName[32];
    const CnvUserStyle* pCharStyle;
    XmlParaStyle* pParaStyles;
    uint32_t bCharStyleStartPending, bCharStyleOpen;
    // Saved across a page end.
    XmlSavedState saved;
    XmlStyleCopy* pSavedStyle;
    // Style sheet.
    uint32_t bCssStarted;
    int32_t nSpansOpen;
    int32_t nCurrentClass, nLastClass;
    int32_t nClasses, nClassCap;
    XmlClass* pClasses;
    int32_t* pClassBuckets;
    _GFTPIOobj* pCssStream;
    char** ppFontNames;
    int32_t nFontNames;
    char szAlign[8];
    XmlParaState ParaState;
    uint32_t bExternalCSS;
    uint32_t bListItemOpen;
    uint32_t bItemAroundTable;  // the outermost table stands in an open list item
    uint32_t bAttributeMode;
    uint32_t bParaOpen;
    uint32_t nParaId;
    char* pszPendingZone;
    int32_t nZoneDepth, nZoneCap;
    uint8_t* pZoneKinds;
    // Beside each open Zone element: whether its end token has come, and
    // its place among the zones the tokens started (the end token closes
    // the innermost started zone, wherever its element is).
    uint8_t* pZoneEnded;
    int32_t* pZoneLogical;
    int32_t nZoneLogical;    // zones started and not yet ended by a token
    int32_t nPendingLogical; // the place of the pending zone start
    uint32_t bParaZoneSeen;
    XmlPosition* pPos;
};
