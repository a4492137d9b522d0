// State of the content interpreter: the operator table and its hash chains,
// the operand slots, the content-stream list of the page, the carry-over
// between streams, the resource tables and the form XObject cache.
#pragma once
#include <cstdint>

#include "pdf/content/lookup_index.h"
#include "pdf/filters/stream_pieces.h"
#include "pdf/syntax/string_buffer.h"

struct PDFContext;

// Operand slots: the array keeps room for 16 texts, the interpreter fills at
// most PDF_OPERAND_MAX of them; an operation with more operands is skipped.
constexpr int PDF_OPERAND_SLOTS = 16;
constexpr int PDF_OPERAND_MAX = 12;
constexpr int PDF_OPERAND_TEXT = 100;

constexpr int PDF_OP_COUNT = 53;
constexpr int PDF_OP_BUCKETS = 37;

// Form XObjects nested deeper than this are not drawn (-4).
constexpr int PDF_MAX_FORM_DEPTH = 28;
// Form XObjects run per page at most (a form drawing another one many times
// at every level would otherwise multiply without bound).
constexpr int64_t PDF_MAX_FORM_RUNS = 100000;
// An operation cut by the end of a page content stream is carried into the
// next stream only up to this size; a longer one is dropped.
constexpr int64_t PDF_MAX_CARRY = 1 << 20;
// A page content stream is read in pieces of this many decoded bytes.
constexpr int32_t PDF_CONTENT_PIECE = 1 << 20;
// A form XObject's decoded content is kept for its next runs up to this
// size; a larger one is read in pieces at each run.
constexpr int32_t PDF_MAX_FORM_KEPT = 4 << 20;
// An operation that the end of a piece cuts waits for the next piece up to
// this size (an inline image, a long string); a longer one is dropped.
constexpr int64_t PDF_MAX_PIECE_CARRY = 32 << 20;

typedef int (*PDFOpHandler)(PDFContext* ctx);

struct PDFOpEntry {
    char szOp[8];
    int64_t nOperands;
    PDFOpHandler fnHandler;
};

struct PDFOpNode {
    char szOp[8];
    uint32_t nOperands;
    PDFOpHandler fnHandler;
    PDFOpNode* pNext;
};

struct PDFResEntry {
    char szName[100];  // without the slash
    uint32_t nObj;     // 0 for a font dictionary written in place
    uint32_t nOwner;
};

struct PDFResTable {
    PDFResEntry* pEntries;
    int32_t nCap;
    int32_t nCount;
    PDFLookupIndex index;  // by name, for large tables
};

// The four tables of one resource dictionary, in this order.
struct PDFResources {
    PDFResTable fonts;        // initial capacity 100
    PDFResTable xobjects;     // 20
    PDFResTable colorSpaces;  // 5
    PDFResTable extGStates;   // 5
};

enum PDFResKind { PDF_RES_FONT = 0, PDF_RES_XOBJECT = 1, PDF_RES_COLORSPACE = 2, PDF_RES_EXTGSTATE = 3 };

// One cached form XObject.
struct PDFFormEntry {
    int32_t nObj;                 // -1 unused
    PDFStringBuffer strContent;   // decoded content
    char aMatrix[6][PDF_OPERAND_TEXT];
    double aBBox[4];              // /BBox as read; bHasBBox 0 when absent
    int32_t bHasBBox;
    int32_t rcBBox[4];            // box through matrix and CTM of the last run: min x, min y, max x, max y
    PDFResources res;             // the form's own resource tables
    int32_t bHasRes;
    int32_t bStreamed;            // content too large to keep: read in pieces at each run
};

struct PDFFormLevel {
    uint32_t nCap;
    uint32_t nCount;
    uint32_t nCurrent;
    uint32_t nLevel;
    PDFResources* pResources;     // tables of the form being run at this level, or null
    int32_t nParent;              // index of the level above; -1 for level 0
    PDFFormEntry* pEntries;
    PDFLookupIndex index;         // entries by object number, for many forms
    int64_t nHeldBytes;           // what its entries hold: records, decoded content, tables
};

// A content stream read in pieces (of a page, or of a form too large to
// keep): the stream, its bytes held back after the last line end of the
// piece in hand, and whether pieces remain.
struct PDFContentPieces {
    PDFStreamPieces stream;
    PDFStringBuffer strTail;
    int32_t bMore;
};

struct PDFContentState {
    int32_t* pContentObjs;   // object numbers of the page's content streams, 0-terminated
    int32_t nContentIndex;   // the stream being run
    int32_t nContentCap;     // entries allocated in pContentObjs
    PDFStringBuffer strCarry;    // an operation cut at the end of a stream chunk
    int32_t bCarryPending;
    PDFContentPieces pagePieces;  // the page content stream being read
    PDFContentPieces* pRunning;   // the stream whose text strRead holds now (page or form), or null
    PDFStringBuffer strOperand;
    PDFStringBuffer strFormWork; // work buffer of form XObjects
    char aOperands[PDF_OPERAND_SLOTS][PDF_OPERAND_TEXT];
    int32_t nLastOpResult;
    int32_t nResScope;       // 1 for the page's own resources, 2 a form's
    int32_t nFormLevel;
    int32_t nFormDone;
    int32_t bInlineImage;
    int32_t bInTextObject;

    PDFOpEntry* pOpTable;
    PDFOpNode* aOpBuckets[PDF_OP_BUCKETS];
    PDFResources resPage;
    PDFFormLevel* pFormTree;
    int32_t nFormLevelMax;
    int32_t nFormLevelCap;
    int64_t nFormRuns;        // form runs of the page being interpreted
    int32_t nUnclosedDicts;   // unclosed "<<" passed over in the content being run
    int32_t nColorSpaceDepth; // nesting of colour-space resolution
};

// Allocates and frees the interpreter's blocks (called at start and shutdown).
int PDFContentStateInit(PDFContext* ctx);
void PDFContentStateFree(PDFContext* ctx);
