// The document context of the PDF reader: one per open document. It begins
// with the header the host reads; each stage keeps its fields in a group of
// its own, declared in that stage's header.
#pragma once
#include <cstdint>

#include "common/gf_objects.h"
#include "common/gf_services.h"
#include "common/gf_stream.h"
#include "pdf/content/content_state.h"
#include "pdf/content/graphics_state.h"
#include "pdf/content/text_state.h"
#include "pdf/file/objects.h"
#include "pdf/file/xref.h"
#include "pdf/filters/filters.h"
#include "pdf/fonts/font_state.h"
#include "pdf/heap.h"
#include "pdf/images/image_state.h"
#include "pdf/result_codes.h"
#include "pdf/security/security_handler.h"
#include "pdf/syntax/text_layer.h"

constexpr int PDF_TREE_LEVELS = 100;
constexpr uint32_t PDF_FORMAT_ID = 51;
constexpr uint32_t PDF_CHARSET_UTF16 = 51;

struct PDFPageRecord {
    uint32_t nPageIndex;  // 1-based position in tree order; 0 = not filled
    uint32_t nPageObj;
    int32_t rcMedia[4];   // whole points x0, y0, x1, y1
    int32_t rcCrop[4];
};

struct PDFTreeLevel {
    uint32_t* pKids;      // kids' object numbers, 0-terminated
    uint32_t nNodeObj;
    int32_t nKidIndex;
    uint32_t nKidCap;
    int32_t rcMedia[4];
};

struct PDFContext {
    SourceHandle hdr;  // must stay first: the host reads it
    _GFTPgfifServices* pObjServices;
    tag_TPZAPIServices* pGenServices;
    _GFTPobjList* pPending;

    // Page driving.
    int32_t nCurPage;
    int32_t nActivePage;
    int32_t bDocumentEnded;
    // The page whose content handed out its objects before it was read to
    // the end: its annotations follow once the content ends (0: none).
    int32_t nAnnotsPageObj;
    int64_t nFileSize;
    int64_t nSearchRange;
    char szDataDir[1024];
    uint32_t nReplacementChar;
    int32_t nMinImageHeight;
    int32_t nMinImageWidth;
    PDFPageRecord* pPages;
    int32_t nPagesFound;
    PDFTreeLevel aTreeLevels[PDF_TREE_LEVELS];
    int32_t nTreeDepth;
    char** ppPageNames;
    int32_t nPageNames;
    int32_t nUnitsPerPoint;
    int32_t rcMediaCur[4];
    int32_t rcCropCur[4];
    int32_t nRotation;
    TransformRecord mtxPageRotation;
    TransformRecord mtxPage;
    int32_t rcPageMilli[4];
    int32_t bStreamOpen;

    // Stage groups.
    PDFTextLayer text;
    PDFXrefState xref;
    PDFObjectState objs;
    PDFFilterContext filt;
    PDFSecurity sec;
    PDFFontState fonts;
    PDFContentState content;
    PDFTextRunState textRun;
    PDFGraphicsState gstate;
    PDFImageState images;
};

