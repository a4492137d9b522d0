// The content interpreter as the page driver, the forms and the annotations
// call it.
#pragma once
#include <cstdint>

#include "common/gf_objects.h"
#include "pdf/content/content_state.h"

struct PDFContext;

// The 53 rows of the operator table, in table order.
extern const PDFOpEntry kPDFOperatorTable[PDF_OP_COUNT];

// Builds the hash chains from the first `operators` rows of
// ctx->content.pOpTable (copied from kPDFOperatorTable when there is none).
int CPDFCreateHashTable(PDFContext* ctx, int32_t operators);
void CPDFFreeHashTable(PDFContext* ctx);
// The node of an operator token, or null.
const PDFOpNode* PDFLookupOperator(const PDFContext* ctx, const char* token);

// The page's resource tables (ctx->content.resPage).
int CPDFInitResource(PDFContext* ctx);
void CPDFFreeResource(PDFContext* ctx);
// Reads a resource dictionary's text into the page's tables.
int CPDFResourcePro(PDFContext* ctx, int32_t scope, const char* text, int32_t length);
void CPDFFreeFormTree(PDFContext* ctx);

// Runs one operation from ctx->text.strRead (consuming what it read).
int CPDFProcessOperation(PDFContext* ctx);
int CPDFPrepareOperand(PDFContext* ctx, const char* start, const char* last, const char** next, char* op,
                       int32_t* stringFlag, int32_t* count);
// Keeps an operation cut by the end of a page content stream for the next one.
int CPDFInCompleteOperation(PDFContext* ctx, const char* start, const char* last);
int CPDFCleanGraphicStateStack(PDFContext* ctx);
// Reads the array text of /Contents into pContentObjs (0-terminated). 1, -4, 0.
int CPDFGetContentInfo(PDFContext* ctx, const char* arrayText, int32_t length);
// Graphics-state operators used by the annotation rectangle.
int XPDFq(PDFContext* ctx);
int XPDFcm(PDFContext* ctx);
int XPDFQ(PDFContext* ctx);
// The operation loop over strRead shared by page content and forms; compact
// moves the unread rest to the start of the block when the loop stops early.
int PDFRunOperations(PDFContext* ctx, bool compact);
// Content streams read in pieces. Open: results as CPDFProcessFilter (1,
// -3, -4, 0). Read: appends the next piece to what strRead holds unread, up
// to the last line end of the new bytes (the rest waits for the next piece);
// 1, or 0 when the heap fails; clears bMore when the stream is used up.
int PDFOpenContentPieces(PDFContext* ctx, int32_t objnum, PDFContentPieces* pieces);
int PDFReadContentPiece(PDFContext* ctx, PDFContentPieces* pieces);
void PDFCloseContentPieces(PDFContext* ctx, PDFContentPieces* pieces);
// Whether the stream being run has pieces still to come: an operation cut
// at the end of strRead then waits for the next piece.
bool PDFContentWaits(const PDFContext* ctx);
// Runs a page content stream's text in strRead, the carried-over rest of the
// previous stream first; -2 when the text is used up, else the loop's result.
int XPDFProcessOutput(PDFContext* ctx);

// Marked content around the operations: "/Tag <<... /ActualText (...) ...>> BDC"
// opens a span whose text replaces the characters of the glyphs shown in it
// (a producer's word for a ligature or for a letter built from several
// glyphs), BMC and BDC nest, EMC closes. Called with every operator.
int PDFMarkedContentStep(PDFContext* ctx, const char* op);
