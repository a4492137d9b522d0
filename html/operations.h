// The writer operations of the HTML converter, by the file that holds them.
#pragma once
#include <cstdint>

#include "html/context.h"

// lifecycle.cpp: the interface operations.
TAG_HTMLCnv* htmInitCnv(void* host, CnvCallback callback, void* reserved, CnvStreamState* state,
                        tag_TPZAPIServices* services, uint32_t writeHeader, tag_RQXSAOpenStreamOptions* options,
                        uint32_t flags);
int htmInitChunk(TAG_HTMLCnv* ctx, uint32_t attributes, int32_t font, int32_t size, int32_t align, int32_t subChunk,
                 uint32_t zone);
int htmDoneChunk(TAG_HTMLCnv* ctx);
int HTMLEndPage(TAG_HTMLCnv* ctx);
int htmDoneCnv(TAG_HTMLCnv* ctx, int32_t writeTrailer);

// head.cpp: the document head.
int htmWriteHead(TAG_HTMLCnv* ctx);
int htmPrepareSearchTerms(TAG_HTMLCnv* ctx);
int htmCopyRevisionLabels(TAG_HTMLCnv* ctx);

// modes.cpp and fonts.cpp.
int HTMLTurnOnModes(TAG_HTMLCnv* ctx);
int HTMLTurnOffModes(TAG_HTMLCnv* ctx, uint32_t mode);
int HTMLClearModes(TAG_HTMLCnv* ctx, int full);
int HTM_EndUserStyle(TAG_HTMLCnv* ctx);
int htmCloseUserStyle(TAG_HTMLCnv* ctx);
int htmPushMode(TAG_HTMLCnv* ctx, uint32_t mode);
int HTMLWriteFont(TAG_HTMLCnv* ctx);
int HTMLWriteNewFont(TAG_HTMLCnv* ctx);
int HTMLEndFont(TAG_HTMLCnv* ctx);
int htmCloseFontSpan(TAG_HTMLCnv* ctx);  // the end tag of the open font span, a line end outside a paragraph
// The end tag of the open font span: "</font>" for a font element,
// "</span>" for a styled span; with a line end when `lineEnd`.
const char* htmFontSpanEnd(const TAG_HTMLCnv* ctx, bool lineEnd);

// content.cpp.
int HTML_HitContent(TAG_HTMLCnv* ctx);
int HTM_MakeParaStyleText(TAG_HTMLCnv* ctx);
int HTMLOutputList(TAG_HTMLCnv* ctx, int all);
int HTMLListOff(TAG_HTMLCnv* ctx);
int HTM_GeneratePositionDiv(TAG_HTMLCnv* ctx, int withFont);
int HTM_WriteDelayedAnchor(TAG_HTMLCnv* ctx);
int htmReopenLists(TAG_HTMLCnv* ctx);
// Tables open around the current position (0 outside, 1 in a table, 2 in a
// table in a cell, ...), and the first list level started at that level.
uint8_t htmTableLevel(const TAG_HTMLCnv* ctx);
int htmFirstChunkList(const TAG_HTMLCnv* ctx);
// The innermost list level was started at the current table level (outside
// any table, or in the current table's cells): its items are written here.
bool htmListHere(const TAG_HTMLCnv* ctx);
// A table starts: a list around it gets its item before the table, and the
// table's cells write no items of it.
int htmListAroundTable(TAG_HTMLCnv* ctx);
int htmCloseLists(TAG_HTMLCnv* ctx);
int htmOpenPendingCell(TAG_HTMLCnv* ctx);

// tables.cpp and tab_tables.cpp.
int HTMLDoCell(TAG_HTMLCnv* ctx, int32_t keepOpen, int32_t emptyCell, int32_t openNext);
int HTM_WriteTableTag(TAG_HTMLCnv* ctx);
void htmTblStackPush(TAG_HTMLCnv* ctx);
void htmTblStackPop(TAG_HTMLCnv* ctx);
uint32_t HTM_MergeCells(TAG_HTMLCnv* ctx);
uint32_t HTM_NextCell(TAG_HTMLCnv* ctx, uint32_t reason);
uint32_t HTM_EndTabsTable(TAG_HTMLCnv* ctx);
int32_t htm_CalTabTextLens(TAG_HTMLCnv* ctx);
int htm_CalTabLenMore(TAG_HTMLCnv* ctx);

// borders.cpp.
int HTM_BuildBorderStyle(TAG_HTMLCnv* ctx, tag_RQDocVEBorder record, int32_t kind);
uint32_t HTM_SwapRGB(uint32_t colour);
uint32_t HTM_BorderWidth(uint32_t type);
char* HTM_BorderStyle(TAG_HTMLCnv* ctx, uint32_t type);

// text_output.cpp and highlight.cpp.
int HTM_WriteData(TAG_HTMLCnv* ctx, const uint8_t* text, int32_t len);
int htmWriteRevSummary(TAG_HTMLCnv* ctx, const uint8_t* data, uint32_t len);
int htmWriteHighlightData(TAG_HTMLCnv* ctx);
const uint8_t* htmFindTerm(TAG_HTMLCnv* ctx, const uint8_t* text, const uint8_t* term);
int HTM_PRETag(TAG_HTMLCnv* ctx, const uint8_t* text, int32_t len);
const uint8_t* HTM_DblByteStrChr(TAG_HTMLCnv* ctx, const uint8_t* text, int32_t len, uint8_t byte);
int HTM_CheckForEMailAddress(TAG_HTMLCnv* ctx, const uint8_t* text, int32_t len);
int HTM_CheckForNotesLinkAnchorStart(TAG_HTMLCnv* ctx);
int HTM_CheckForNotesLinkAnchorEnd(TAG_HTMLCnv* ctx);
void HTM_FreeNotes(TAG_HTMLCnv* ctx);
void HTM_FreeHeaderFooterNotesParagraphStyles(TAG_HTMLCnv* ctx);
void HTM_FreeEndPageParaStyleStructure(TAG_HTMLCnv* ctx);
int HTM_CheckTextForAllBlanks(TAG_HTMLCnv* ctx);
int HTM_SaveCurrentState(TAG_HTMLCnv* ctx);
int HTM_RestoreCurrentState(TAG_HTMLCnv* ctx);
uint32_t HTM_WidthValue(const char* text);
int htmCharLen(TAG_HTMLCnv* ctx, const uint8_t* p, const uint8_t* end);  // 1 or 2

// css/: the style-sheet engine.
int HTM_ReadExternalCSSFile(TAG_HTMLCnv* ctx);
int HTM_ValidateCSSFile(TAG_HTMLCnv* ctx);
int HTM_ParseExternalCSSFile(TAG_HTMLCnv* ctx);
const uint8_t* HTM_EatWhiteSpace(const uint8_t* text);
int HTM_ProcessNameValuePairs(TAG_HTMLCnv* ctx, int32_t classIndex, const char* name, const char* value);
int HTM_ReallocStateArray(TAG_HTMLCnv* ctx);
int HTM_ReallocFontNameArray(TAG_HTMLCnv* ctx);
int HTM_CaptureState(TAG_HTMLCnv* ctx, const char* element);
int HTM_GenerateCSS(TAG_HTMLCnv* ctx, int32_t index, const char* element);
int HTM_CaptureSourceFileFontNames(TAG_HTMLCnv* ctx);
int HTM_StoreCSSFileFontNames(TAG_HTMLCnv* ctx, int32_t classIndex, const char* name);
uint64_t HTM_SetColorValue(const char* text);
uint32_t HTM_SetFontSize(const char* text);
int32_t HTM_SetTwipsPerUnit(const char* text);
int HTM_TerminateSpansAndClass(TAG_HTMLCnv* ctx);
int HTM_TerminateSpans(TAG_HTMLCnv* ctx);
int HTM_TerminateCSSClass(TAG_HTMLCnv* ctx);
int HTM_TerminateAlignmentDiv(TAG_HTMLCnv* ctx);
void HTM_FreeStyleFileObjects(TAG_HTMLCnv* ctx);
void HTM_FreeStyleMemory(TAG_HTMLCnv* ctx);
void HTM_FreeFontNamesArray(TAG_HTMLCnv* ctx);
void HTM_FreeCSSFileFontNames(TAG_HTMLCnv* ctx);
uint32_t HTM_HashValue(const uint8_t* name);
int HTM_CreateCSSHashTable(TAG_HTMLCnv* ctx);
void HTM_FreeCSSHashTable(TAG_HTMLCnv* ctx);
CssPropertyHandler htmFindCssProperty(TAG_HTMLCnv* ctx, const char* name);
void htmResetParaState(CssParaState* state);
int htmStartClass(TAG_HTMLCnv* ctx);  // the current class's start markup, made the open class

// pictures: the de-duplication table (created at open, freed at done).
int create_pic_hash_table(TAG_HTMLCnv* ctx);
void destroy_pic_hash_table(TAG_HTMLCnv* ctx);
