// The XML converter's operations: the interface, the writer core, the style
// sheet and the pictures, as the handlers call them.
#pragma once
#include <cstdint>
#include <string>

#include "common/cnv_interface.h"
#include "common/objbridge.h"
#include "xml/context.h"

extern "C" {
// The handler table, indexed by token identifier.
extern const CnvTokenHandler fpXML[48];
}

// Interface operations.
TAG_Tagloom* xmlInitCnv(void* host, CnvCallback callback, void* reserved, CnvStreamState* state,
                        tag_TPZAPIServices* services, uint32_t writeHeader, tag_RQXSAOpenStreamOptions* options,
                        uint32_t flags);
int xmlDoneCnv(TAG_Tagloom* ctx, int writeTrailer);
int xmlInitChunk(TAG_Tagloom* ctx, uint32_t attributes, int32_t font, int32_t size, int32_t align, int32_t continuing,
                 uint32_t zone);
int xmlDoneChunk(TAG_Tagloom* ctx);
int xmlEndPage(TAG_Tagloom* ctx);

// Cells, rows, lists, modes and zones.
int xmlDoCell(TAG_Tagloom* ctx, int32_t merge, uint32_t empty, uint32_t openNext);
int xmlWriteTableTag(TAG_Tagloom* ctx);
int xmlListOff(TAG_Tagloom* ctx);
int xmlListsOffTo(TAG_Tagloom* ctx, int32_t base);  // xmlListOff while levels above base are open
int xmlClearModes(TAG_Tagloom* ctx);
int xmlResetModesThenFont(TAG_Tagloom* ctx);
int xmlWriteZoneStart(TAG_Tagloom* ctx, uint8_t kind);
int xmlWriteZoneEnd(TAG_Tagloom* ctx, int write);
void xmlMarkZoneEnded(TAG_Tagloom* ctx, int32_t logical);  // the zone the tokens started at that place
void xmlSyncZoneBit(TAG_Tagloom* ctx);
uint8_t xmlInnermostZone(const TAG_Tagloom* ctx);  // XZ_FREE when none
int xmlCloseZoneOf(TAG_Tagloom* ctx, uint8_t kind);  // "</Zone>" when the innermost zone is of that kind
int xmlOpenPendingCell(TAG_Tagloom* ctx);  // the pending cell opened and counted
int xmlWritePendingZone(TAG_Tagloom* ctx, uint8_t kind);  // a pending zone start, when there is one
int xmlEndParagraph(TAG_Tagloom* ctx);  // "</p>\n", or the class end in class mode

// Writer core.
int xmlTurnOnModes(TAG_Tagloom* ctx);
int xmlTurnOffModes(TAG_Tagloom* ctx, uint32_t mode);
void xmlPushMode(TAG_Tagloom* ctx, uint32_t mode);
int xmlEndUserStyle(TAG_Tagloom* ctx);
int xmlHitContent(TAG_Tagloom* ctx);
int xmlGeneratePosition(TAG_Tagloom* ctx, int withFont);
int xmlOutputList(TAG_Tagloom* ctx, int all);
int xmlGenerateXMLandCSS(TAG_Tagloom* ctx);
int xmlWriteDelayedAnchor(TAG_Tagloom* ctx);
int xmlResetFontElement(TAG_Tagloom* ctx);
int xmlWriteData(TAG_Tagloom* ctx, const uint8_t* text, int32_t length);
int xmlCheckForEMailAddress(TAG_Tagloom* ctx, const uint8_t* text, int32_t length);
const uint8_t* xmlDblByteStrChr(TAG_Tagloom* ctx, const uint8_t* text, int32_t length, uint8_t byte);
int xmlCheckForNotesLinkAnchorStart(TAG_Tagloom* ctx);
int xmlCheckForNotesLinkAnchorEnd(TAG_Tagloom* ctx);
void xmlFreeNotes(TAG_Tagloom* ctx);
int xmlSaveCurrentState(TAG_Tagloom* ctx);
int xmlRestoreCurrentState(TAG_Tagloom* ctx);
int xmlEndCharStyleMarkup(TAG_Tagloom* ctx);  // a started character style: its end markup, start pending again

// The anchor start every link and name anchor begins with.
extern const char* const XLinkNamespace;
std::string xmlAnchor(const std::string& rest);

// Style sheet.
int xmlReadExternalCSSFile(TAG_Tagloom* ctx);
int xmlInitiateCSSFile(TAG_Tagloom* ctx);
int xmlCaptureState(TAG_Tagloom* ctx);
int xmlGenerateCSS(TAG_Tagloom* ctx, int32_t index);
int xmlTerminateSpans(TAG_Tagloom* ctx);
int xmlTerminateSpansAndClass(TAG_Tagloom* ctx);
int xmlTerminateCSSClass(TAG_Tagloom* ctx);
int xmlStartClass(TAG_Tagloom* ctx);  // the current class's element start, recorded as the last written
int xmlCaptureSourceFileFontNames(TAG_Tagloom* ctx);
const char* xmlFontName(const TAG_Tagloom* ctx, int32_t font);  // null when the array has none
int xmlStyleSheetWrite(TAG_Tagloom* ctx, const std::string& text);
void xmlFreeStyleSheet(TAG_Tagloom* ctx);

// Pictures.
int GetTempPicFileName(TAG_Tagloom* ctx, char* out, int kind);
void xmlGetPicName(TAG_Tagloom* ctx, char* out, int size);
extern "C" _GFTPIOobj* xmlGetExtIO(void* ctx, uint32_t type, char* urlPrefix, int urlSize, char* fileName, int nameSize);
bool xmlGetOutputPicture(TAG_Tagloom* ctx, _GFTPIOobj* source, tag_RQT_PictureInfo* info, uint32_t* type, char* name,
                         uint32_t nameSize);
