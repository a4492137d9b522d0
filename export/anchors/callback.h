// Naming things and making their files, and the callbacks the exporters and
// converters call back into the driver through.
#pragma once
#include <string>

#include "export/context/context.h"

namespace outfitter {

// Anchor ids.
enum AnchorId : uint32_t {
    kIdVectorPicture = 0, kIdRasterPicture = 1, kIdPage = 2, kIdHeading = 3, kIdExtraFile = 8,
    kIdGifPicture = 9, kIdCssSheet = 10, kIdXslSheet = 11, kIdAnchor12 = 12, kIdDatabase = 13,
    kIdJpgPicture = 14, kIdRevisionSummary = 15,
};

// The request of rqxGetText.
struct TextRequest {
    char* pszName;            // out, services heap
    uint64_t nLen;            // out
    const char* pszTitle;     // in
    uint32_t nTitleLen;       // in
    uint32_t nId;             // in
    OutputStream* pStream;    // in
};

uint32_t rqxAnchorCallBack(void* context, uint32_t id, char* buffer, uint32_t size, const char* title,
                           uint32_t titleLen);
uint32_t rqxAuxOutputCallBack(void* context, uint32_t id, const char* name, OutputStream* stream);
uint32_t rqxGetBookmark(void* context, char* buffer, uint32_t size, uint32_t bookmarkId, uint32_t mode);
intptr_t rqxCallBack(void* context, int32_t id, intptr_t a, intptr_t b);
uint32_t rqxContinueCallBack(ExportContext* c, uint32_t percent);
uint32_t rqxGetText(ExportContext* c, TextRequest* request);
uint32_t rqxPrcAnchor(ExportContext* c);
// The name a client's fpAnchorName sees for an id in the current output kind.
uint32_t clientAnchorId(ExportContext* c, uint32_t id);
// Pages go to files of their own.
bool pagesToFiles(ExportContext* c);
// Joins a name to a directory with the separator rule of the state bits.
std::string joinPath(const char* dir, bool endsInSep, const std::string& name);

}  // namespace outfitter
