// The DWG reader's context: one zeroed block of the host heap per document,
// beginning with the reader-context header the host reads.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/gf_services.h"
#include "common/summary_info.h"

namespace draftmoor {

// Status words (the system's error numbering).
enum DwgStatus : int {
    kOk = 0,
    kNoMemory = GFERR_NO_MEMORY,
    kMalformed = GFERR_MALFORMED,
    kBadArgument = GFERR_INTERNAL,
    kUnsupported = GFERR_UNSUPPORTED,
    kNothingFound = GFERR_NOTHING_FOUND,
};

// Version codes kept in nVersion.
enum DwgVersion : uint32_t {
    kVerUnknown = 0,
    kVerR13 = 4,      // AC1010-AC1012
    kVerR14 = 5,      // AC1013-AC1014
    kVerR2000 = 6,    // AC1015
    kVerR2004 = 7,    // AC1018
    kVerR2007 = 8,    // AC1021
    kVerR2010 = 9,    // AC1024
    kVerR2013 = 10,   // AC1027
};

constexpr uint32_t kReadBufferStart = 4096;
constexpr double kUnitsPerInch = 32767.0 / 11.0;

struct DwgWindow {
    double minX, minY, maxX, maxY, width, height;
};

inline void dwgSetWindow(DwgWindow* w, double x0, double y0, double x1, double y1) {
    *w = DwgWindow{x0, y0, x1, y1, x1 - x0, y1 - y0};
}

// The item class of a class whose objects are entities (others: 0x1F3).
constexpr uint16_t kEntityItemClass = 0x1F2;

struct DwgClass {
    uint16_t nNumber;
    uint8_t* pName;     // DXF class name, terminated; null when empty
    uint32_t nNameLen;  // bytes
    uint8_t bUnicode;
    uint8_t bEntity;  // the class's item class marks its objects as entities (0x1F2)
};

struct DwgMapEntry {
    uint64_t handle;
    int64_t location;
};

// The object decoded last.
struct DwgObject {
    uint16_t nType;      // after class mapping
    uint16_t nRawType;   // as stored in the record
    uint64_t hHandle;
    uint8_t bEntity;
    uint8_t bStringStream;
    uint8_t nEntMode;
    uint8_t bPaperSpace;
    int64_t nReactors;
    uint8_t bNoXDict;
    uint8_t bByLayerLtype;
    uint8_t bNoLinks;
    uint8_t nLtypeFlags, nPlotFlags, nMaterialFlags;
    uint8_t bColorBook;  // R2004+: the entity colour names a colour book
    uint8_t aVisualFlags[3];
    uint64_t* pHandles;
    uint32_t nHandleCap;
    uint32_t nHandles;
    int32_t nCommonHandles;
    int32_t nEntityHandles;  // handles read by the common entity data, from the list's head
    uint64_t hXDict;
    uint64_t hNextEntity;
    uint64_t hColorBook;
    uint32_t nDataSize;  // MS size of the object data in bytes
    uint32_t nBitSize;   // stored data size in bits (0 when the version keeps none)
    // Frame, as buffer indexes.
    uint32_t nRecordStart;
    uint32_t nRecordEnd;   // after the CRC
    uint32_t nDataStart;
    uint32_t nDataEnd;     // where the CRC begins
    uint32_t nHandlePos;
    uint32_t nHandleBit;
};

// R2004-family and R2007 container tables (filled by the container readers).
struct DwgPageEntry {
    int64_t nId;
    uint64_t nSize;    // bytes the page takes in the file
    int64_t nOffset;   // file offset of the page (R2007: from nPageBase)
};
struct DwgSectionPage {
    int64_t nPageId;
    uint64_t nDataSize;     // compressed bytes of the page's data
    uint64_t nStartOffset;  // offset of the page's data within the section
    uint64_t nUncompSize;   // R2007: decompressed bytes
    uint64_t nCrc;          // R2007: CRC of the page's data (0: not checked)
};
struct DwgSection {
    char szName[64];
    uint64_t nSize;        // decompressed size of the whole section
    uint32_t nPageCount;
    uint64_t nMaxPageSize;
    uint32_t nCompressed;  // 1 none, 2 compressed
    uint32_t nEncrypted;
    uint32_t nEncoding;    // R2007
    DwgSectionPage* pPages;
};

struct DwgRsCodec;

// Graphics pages (one per layout).
struct DwgTransform {
    DwgWindow window;  // what the transform was made from
    double scale;
    int64_t offsetX, offsetY;  // see dwg/text/page_units.h
};

struct DwgLayout {
    uint64_t handle;  // the LAYOUT object; 0 for the synthesized "Model" entry
    uint8_t* name;
    uint32_t nameLen;
    uint8_t bUnicode;
    int16_t tabOrder;
    DwgWindow extents, limits;
    uint64_t block;
    uint8_t useLimits;
    uint8_t valid;
    int32_t page;
};

struct DwgBlock {
    uint64_t header;
    uint8_t* name;
    uint32_t nameLen;
    uint8_t bUnicode;
    uint64_t blockEntity;
    int32_t nEntities;
    uint64_t* entities;
    int32_t nInserts;
    uint64_t* inserts;
    uint64_t endBlock;
    uint64_t layout;
    uint8_t paperSpace;
    uint8_t drawn;
    uint8_t hasEntities;  // the entity array was filled at start
    uint8_t hasInserts;
};

struct GFTPDWGsGlobal;
using DwgTypeHandler = int (*)(GFTPDWGsGlobal* g);

struct GFTPDWGsGlobal {
    SourceHandle header;
    _GFTPgfifServices* pObj;
    tag_TPZAPIServices* pGen;

    // Read buffer.
    uint8_t* pBuf;
    uint32_t nBufSize;
    uint32_t nPos;
    uint32_t nStart;
    uint32_t nEnd;
    uint32_t nBit;
    uint64_t hObject;

    // File.
    uint32_t nVersion;
    int16_t nCodePage;
    uint32_t nDocCharSet;
    int64_t nHeaderOffset;
    uint32_t nHeaderSize;

    // Header values.
    DwgWindow winPaperLimits, winPaperExtents, winModelLimits, winModelExtents;
    uint64_t hPaperUcs, hModelUcs;
    uint64_t hBlockControl, hLayerControl, hStyleControl, hLinetypeControl, hViewControl, hUcsControl,
        hVportControl, hAppIdControl, hDimStyleControl, hViewportHeaderControl;
    uint64_t hGroupDict, hMlineStyleDict, hNamedObjectsDict;
    uint64_t hLayoutDict, hPlotSettingsDict, hPlotStyleDict;
    uint64_t hMaterialDict, hColorDict, hVisualStyleDict;
    uint64_t hPaperSpaceBlock, hModelSpaceBlock, hLtypeByLayer, hLtypeByBlock, hLtypeContinuous;

    // Classes and object map.
    DwgClass* pClasses;
    uint32_t nClasses;
    DwgMapEntry* pObjectMap;
    uint32_t nObjectMapCap;
    uint32_t nObjects;
    uint32_t* pMapByHandle;  // indexes of pObjectMap sorted by handle, then map order

    // Containers (R2004 family and R2007). After the open the read buffer
    // holds the whole objects section, nObjectsSize bytes.
    DwgPageEntry* pPageMap;
    uint32_t nPageMap;
    DwgSection* pSections;
    uint32_t nSections;
    DwgRsCodec* pRsData;
    DwgRsCodec* pRsSystem;
    int64_t nPageBase;       // R2007: file offset that page offsets count from
    uint8_t* pDecompBuf;     // one page's decoded data
    uint32_t nDecompSize;
    uint64_t nObjectsSize;
    uint8_t* pHeaderData;    // the header-variables section, for the summary
    uint64_t nHeaderDataSize;
    uint32_t nPagesDecoded;  // section pages decoded since the open

    // Current object.
    DwgObject obj;

    // Graphics.
    uint32_t bGraphics;
    double dUnitsPerInch;
    DwgLayout* pLayouts;
    uint32_t nLayouts;
    DwgBlock* pBlocks;
    uint32_t nBlocks;
    uint32_t* pLayoutIndex;  // table indexes sorted by handle (then table order)
    uint32_t* pBlockIndex;
    uint32_t nCurLayout;
    uint32_t nCurBlock;
    uint32_t bModelPass;
    DwgTransform xfLayout, xfModel;
    double dScale;  // the active transform, chosen per object
    int64_t nOffsetX, nOffsetY;
    DwgWindow winModel;  // the last viewport's view in model units; empty at start
    uint64_t hInsertBlock;
    uint32_t nPageDecodes;  // objects decoded for the page being built
    uint32_t nBlockDepth;
    double dLastMtextX;
    uint8_t bLastMtext;  // an MTEXT was decoded on the page being built
    double dVertexX, dVertexY;  // the point of the VERTEX_2D decoded last
    uint8_t bVertexRead;
    // The type handlers of the graphics pages, set when the tables are built.
    DwgTypeHandler pfnGraphicsData;

    // Pages.
    _GFTPobjList* pMainObjList;
    _GFTPobjList** rgpObjListPages;
    uint32_t nPageLists;
    int32_t nCurPage;
    char** rgpbPageNames;
    uint32_t nPageNames;
};

inline GFTPDWGsGlobal* ctxOf(void* handle) { return static_cast<GFTPDWGsGlobal*>(handle); }

// The log sink of the whole reader: every failure text is handed here and dropped.
void ErrorLog(const char* text);

}  // namespace draftmoor
