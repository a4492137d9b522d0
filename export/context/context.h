// The export context: the one record behind every context handle of the export
// API, with the state of the running conversion. The services table comes
// first, so that the exporters and the template validator can find it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/export_records.h"
#include "common/gf_services.h"
#include "common/stream_options.h"
#include "common/summary_info.h"

namespace outfitter {

// rqxInit flags.
constexpr uint32_t kInitNoPid = 0x1;
constexpr uint32_t kInitVolumeReadOnly = 0x2;
constexpr uint32_t kInitForce152 = 0x4;
constexpr uint32_t kInitDatabase = 0x8;
constexpr uint32_t kInitLeafMark = 0x10;
constexpr uint32_t kInitVolumeHead = 0x20;
constexpr uint32_t kInitHtml = 0x2000;
constexpr uint32_t kInitXmlFrame = 0x4000;

// Error values of the export API.
constexpr uint32_t kErrNone = 0;
constexpr uint32_t kErrLibrary = 1;
constexpr uint32_t kErrMemory = 2;
constexpr uint32_t kErrCancelled = 3;
constexpr uint32_t kErrNoInput = 4;
constexpr uint32_t kErrOutput = 5;
constexpr uint32_t kErrInternal = 6;
constexpr uint32_t kErrUnsupported = 7;
constexpr uint32_t kErrRestricted = 8;
constexpr uint32_t kErrExtractInterface = 23;

// State bits (nStateBits).
constexpr uint32_t kStateOutDirSep = 0x1;
constexpr uint32_t kStatePicDirSep = 0x2;
constexpr uint32_t kStateUntitledEntry = 0x4;
constexpr uint32_t kStateSummaryFetched = 0x8;
constexpr uint32_t kStateSummary10 = 0x10;
constexpr uint32_t kStateContinuationEntry = 0x20;
constexpr uint32_t kStateContinuationRecord = 0x40;
constexpr uint32_t kStateCounting = 0x80;
constexpr uint32_t kStateSummaryFailed = 0x100;
constexpr uint32_t kStateFileListFinal = 0x200;
constexpr uint32_t kStateVolumePdf = 0x400;
constexpr uint32_t kStateRevisionHead = 0x800;
constexpr uint32_t kStateSummaryAny = kStateSummaryFetched | kStateSummary10 | kStateSummaryFailed;

constexpr int kTemplateSlots = 48;

struct TemplateToken {
    uint32_t nId;       // keyword id, 0 for an escaped dollar sign
    const char* pPos;   // the '$' of the keyword, or the backslash
};

struct TemplateSlot {
    const char* pszText;  // borrowed; null when the template is not given
    int32_t nTokens;
    uint32_t nCap;
    TemplateToken* pTokens;
};

struct AnchorName {
    char* psz;
    uint32_t nLen;
};

struct PageAnchors {
    AnchorName page;
    AnchorName* pHeadings;
    int32_t nHeadings;
};

struct SplitContinuation {
    char* pszName;       // null ends the records
    uint32_t nLen;
    uint32_t nPage;
    uint32_t nHeading;   // 0xFFFFFFFF when no heading was current
};

struct CountingState {
    struct ExportContext* ctx;
    OutputStream* target;
    uint64_t count;
};

// One document's entry of the export database, in memory.
struct DbDocEntry {
    uint16_t nPictureMark;
    uint32_t nIndexOffset;
    uint32_t nTextOffset;
    uint32_t nTextLength;
    uint32_t nBookmarks;
    uint32_t nPictureOffset;
    uint32_t nPictures;
    uint32_t nFirstBookmark;
    uint32_t nLastBookmark;
    uint32_t nAuthorOffset;
    uint32_t nAuthorReserved;
    uint32_t nTocStart;
    uint32_t nDocEnd;
    uint16_t nPictureValue;
    uint16_t nAuthorLen;   // with its NUL
    char* pszAuthor;       // services heap, null when none
};

struct Database {
    uint16_t nVersion;
    uint16_t nReserved;
    uint32_t nEntries;       // 0 in a single conversion
    uint32_t nEntryTable, nBlobOffset, nBlobLength;
    uint32_t nNameLengths, nNames, nNamesLength;
    uint32_t nOptions;
    uint16_t nOptionsLength, nPreBlockLength;
    uint8_t* pPreBlock;
    DbDocEntry* pDocs;
    int32_t nDoc;
    uint64_t nTextOffset;
    uint32_t bFailed;        // a write, seek or tell of the database failed
    uint32_t bOpen;          // the database stream is open
};

// Speed-up indexes of the naming and bookmark lookups (C++ objects).
struct NameIndex;
struct BookmarkIndex;

struct ExportContext {
    tag_TPZAPIServices* pServices;  // first: read by the exporters and the validator
    char* pszInstallDir;
    uint32_t nInitFlags;
    TemplateSet* pTemplateSet;
    ExportOptions* pExportOptions;
    void* pUserData;
    void* hExporter;
    FileFormatInfo FileInfo;
    RQReaderObject* pReader;
    void* hServicesLib;
    void* hExporterLib;
    void* hDetectLib;
    void* hExtractLib;
    ExporterInterface Exporter;
    RQXPageInfo PageInfo;
    RQXSections Sections;
    void* pDetector;
    void* apStyles[7];
    uint32_t* pDefaultStyles;
    tag_RQXSAOpenStreamOptions StreamOptions;
    TemplateSlot aTemplates[kTemplateSlots];

    // The conversion's own blocks.
    ExportOptions* pOwnOptions;
    TemplateSet* pOwnTemplates;
    ExportCallbacks* pCallbacks;
    uint32_t anTocMarks[8];
    uint32_t bPdfWordRoute;       // a PDF document on the word-processing route
    // The character set a container's main body declares (its sub-file
    // information's), 0 when it names none: the text the exporter reads is
    // in that set.
    uint32_t nBodyCharSet;

    // Template engine.
    OutputStream* pCurOutput;
    OutputStream* pClientOutput;
    int32_t nCurPage;
    int32_t nCurHeading;
    uint8_t nBeginTemplate, nEndTemplate;
    uint32_t nPageMark;
    AnchorName CurrentAnchor, PreviousAnchor, NextAnchor;
    uint32_t nSplitBlock;
    uint32_t bSplitting;
    uint32_t bSplitPending;
    uint32_t bThumbnailStop;
    uint32_t nProgress, nPageShare, nBlockShare, nBlockDone;
    void* pCurBlock;
    uint32_t nProcessDepth;       // templates being processed inside one another
    uint64_t nActiveTemplates;    // bit n: template n is being processed
    tag_RQSummaryInfoEx Summary;
    int32_t nSummaryIndex;
    uint32_t bVolumePass;
    // The last page's end template is being processed where it is also the
    // level-1 heading template: the page's anchor was written already.
    uint32_t bSharedEndPass;

    // Anchors, files and splitting.
    uint32_t nPictureCounter, nBmkCounter, nFileCounter, nBookmarkCounter;
    PageAnchors* pAnchors;
    int32_t nAnchors;
    OutputStream* apPageStreams;
    OutputStream ExtraStream;
    AnchorName ExtraFile;
    AnchorName RevisionFile;
    OutputStream** ppAuxBlocks;     // blocks of 5 records
    uint32_t nAuxBlocks, nAuxUsed;  // blocks, records used in the last block
    SplitContinuation** ppContBlocks;
    uint32_t nContBlocks, nContUsed;
    int32_t nCursorBlock;           // -1 at the start
    uint32_t nCursorPos;
    SplitContinuation* pCurContinuation;
    OutputStream CountingStream;
    CountingState Counting;
    char** ppBookmarkNames;
    uint32_t nBookmarkNames;
    NameIndex* pNameIndex;
    BookmarkIndex* pBookmarkIndex;

    // Produced files.
    char** ppFileList;
    int32_t nFileList;
    uint32_t nFileListCap;
    uint32_t nStateBits;
    char* pszStem;
    int32_t nProcessId;

    StyleMapping* pStyleMap;
    int32_t nStyleMap;
    uint32_t bStyleMapOwned;
    char* pszStyleSheetLink;
    char* pszStyleSheetPath;
    uint32_t bStyleSheetSet;
    char* pszKeptSheetLink;   // copies kept for the STYLESHEET macro (borrowed pointers)
    char* pszKeptSheetPath;

    OutputStream* pDatabase;
    uint32_t bOwnDatabase;     // pDatabase is the driver's own block
    Database Db;
    DbDocEntry SingleEntry;
    VolumeRecord* pVolume;
    void* pClientData1;
    void* pClientData2;
    char* pszXmlProlog;
    uint32_t nXmlProlog;
    uint32_t nDocKind;
    RQXInfo** apElementMap;
    uint32_t nElementMap;
    uint32_t bThumbnail;
};

// The services heap.
void* xMalloc(ExportContext* c, size_t size);
void* xCalloc(ExportContext* c, size_t count, size_t size);
void* xRealloc(ExportContext* c, void* block, size_t size);
void xFree(ExportContext* c, void* block);
char* xStrDup(ExportContext* c, const char* text);
char* xStrNDup(ExportContext* c, const char* text, size_t n);
void xFreeText(ExportContext* c, char** text);

// Context life: the reset before every conversion (and in the shutdown).
void resetContext(ExportContext* c);
void freePerConversion(ExportContext* c);

}  // namespace outfitter
