// The host's service tables as the plug-ins see them. Slots are numbered from 0
// in table order; slots no plug-in calls are kept as reserved pointers so that
// every named slot sits at its fixed index.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "common/gf_objects.h"
#include "common/gf_stream.h"
#include "common/i18n.h"

extern "C" {

typedef void* GFslot;
struct _GFTPgfifServices;
struct tag_TPZAPIServices;
struct RQReaderObject;
struct tag_RQSummaryInfoEx;

// Drawing context of the EMF writer: opaque to plug-ins.
typedef void* GFdrawContext;
// The target's texture callback: (target, texture description, out record) -> kind.
typedef int (*GFtextureCallback)(void* target, void* description, void* out);

// A fill picture handed back by the drawing context (slots 103, 104, 106).
// Kind 3: a series of drawing objects from fpNextObject; any other kind: the
// raster picture in image. The drawing context owns the record.
struct GFdcPicture {
    uint32_t nKind;
    uint32_t nReserved;
    void* pContext;           // the generator's own state (kind 3)
    _GFTPrasterImage image;   // 16 bytes into the record
    _GFTPobject* (*fpNextObject)(void* context, int32_t* pContinue);
};
static_assert(offsetof(GFdcPicture, image) == 16);

// Request record of the pattern service (slot 104): a pattern kind with its
// set (kinds 13 to 28) or its value (kind 6).
struct GFdcPatternRequest {
    int32_t nKind;
    int32_t nSet;
    int64_t llValue;
};

// Request record of the texture service (slot 106): the box's size in pixels.
struct GFdcTextureRequest {
    int32_t nWidthPx;
    int32_t nHeightPx;
};

// Texture description that the drawing context hands to the texture callback:
// a kind, then from the fifth 32-bit field on the attribute record that the
// callback passes on to GFtextureAttr.
struct GFtextureAttributes {
    uint64_t nPicture;
    uint32_t nFormat;
    uint32_t nReserved;
};
struct GFtextureDescription {
    uint32_t nKind;
    uint32_t aReserved[3];
    GFtextureAttributes attr;
};
static_assert(offsetof(GFtextureDescription, attr) == 16);
// Out record of the texture callback: 1 raster picture, 3 picture drawn over box.
struct GFtextureOut {
    uint32_t nKind;
    int32_t rcBox[4];
};

struct _GFTPgfifServices {
    // Libraries by file name ("depthmill.dll"), from the host's plug-in folder only.
    int (*GFloadLibrary)(_GFTPgfifServices* t, const char* fileName, void** handle);  // 0
    void* (*GFgetSymbol)(_GFTPgfifServices* t, void* handle, const char* symbol);     // 1
    void (*GFfreeLibrary)(_GFTPgfifServices* t, void* handle);                        // 2
    GFslot reserved3;
    void* (*GFmalloc)(_GFTPgfifServices* t, int64_t size);                  // 4
    void* (*GFcalloc)(_GFTPgfifServices* t, int64_t count, int64_t size);   // 5
    void* (*GFresize)(_GFTPgfifServices* t, void* block, int64_t size);     // 6
    // Like GFresize, but a failed resize frees the block: callers that keep only
    // the result lose nothing to a leak.
    void* (*GFrealloc)(_GFTPgfifServices* t, void* block, int64_t size);    // 7
    void (*GFfree)(_GFTPgfifServices* t, void* block);                      // 8
    GFslot reserved9;
    _GFTPobject* (*GFcreateObject)(_GFTPgfifServices* t, uint32_t id);     // 10
    void (*GFdestroyObject)(_GFTPgfifServices* t, _GFTPobject* object);    // 11
    // pos -1 appends to the list the link heads; pos n >= 0 makes the object the
    // n-th node from the link (a node's own address inserts right after it).
    int (*GFaddObjList)(_GFTPgfifServices* t, _GFTPobjList** head, _GFTPobject* object, int32_t pos);  // 12
    // Moves every node of the source list to the end (-1) or the front (0) of
    // the destination; the source head is emptied on success.
    int (*GFspliceObjList)(_GFTPgfifServices* t, _GFTPobjList** dest, _GFTPobjList** source, int32_t pos);  // 13
    // The node at the index without removing it; -1 gives the last node.
    _GFTPobjList* (*GFgetObjListNode)(_GFTPgfifServices* t, _GFTPobjList* list, int32_t index);       // 14
    _GFTPobject* (*GFremoveObjList)(_GFTPgfifServices* t, _GFTPobjList** head, int32_t pos);          // 15
    // A new list with a copy of every object of the list; null when a copy fails.
    _GFTPobjList* (*GFcopyObjList)(_GFTPgfifServices* t, _GFTPobjList* list);                         // 16
    void (*GFfreeObjList)(_GFTPgfifServices* t, _GFTPobjList** head);                                 // 17
    // Splits the text run of a node (ids 41 and 18): the node keeps what lies
    // before the split, a new node right after it gets the rest.
    int (*GFsplitTextObj)(_GFTPgfifServices* t, _GFTPobjList* node, int64_t chars, int64_t bytes);    // 18
    void* (*GFcreatePalette)(_GFTPgfifServices* t, int32_t entries);       // 19
    void* (*GFmapPalette)(_GFTPgfifServices* t, void* palette);            // 20
    void (*GFfreePalette)(_GFTPgfifServices* t, void* palette);            // 21
    _GFTPbezier* (*GFcreateBezier)(_GFTPgfifServices* t, int32_t segments);  // 22
    GFslot reserved23;
    void (*GFfreeBezier)(_GFTPgfifServices* t, _GFTPbezier* bezier);       // 24
    _GFTPptsList* (*GFcreatePtsList)(_GFTPgfifServices* t, int32_t count);  // 25
    _GFTPptsList* (*GFappendPtsList)(_GFTPgfifServices* t, const _GFTPptsList* list);  // 26: a copy
    void (*GFfreePtsList)(_GFTPgfifServices* t, _GFTPptsList* list);       // 27
    // Measures the text of a text object list and leaves its box in the first
    // object, a text start: (x0, y0) stay, x1 = x0 + width, y1 = y0 - height.
    // The text context is the chart record's first field. Non-zero on success.
    int (*GFtextListExtent)(void* textContext, _GFTPobjList* list, int32_t flags);  // 28
    GFslot reserved29_31[3];
    _GFTPIOobj* (*GFcreateIOobject)(tag_TPZAPIServices* gen, int32_t kind, const char* mode);  // 32
    // A read-only stream over a host heap block, which the stream takes over.
    _GFTPIOobj* (*GFcreateMemIOobject)(tag_TPZAPIServices* gen, void* buffer, int64_t size);  // 33
    GFslot reserved34_45[12];
    int (*GFtextureAttr)(_GFTPgfifServices* t, void* attributes, void* out, _GFTPobject* current);  // 46
    GFslot reserved47_49[3];
    // Flattens the Bezier payload; nSteps 0 lets the host choose the number of points.
    _GFTPptsList* (*GFbezierToPtsList)(_GFTPgfifServices* t, GFbezierPayload* payload, int32_t nSteps);  // 50
    GFslot reserved51_55[5];
    // The arc of an elliptical-arc payload whose start and end are offsets from
    // the centre, anticlockwise (y up) from start to end.
    _GFTPptsList* (*GFellArcToPtsList)(_GFTPgfifServices* t, const GFellArcPayload* arc);    // 56
    GFslot reserved57_62[6];
    _GFTPptsList* (*GFstarToPtsList)(_GFTPgfifServices* t, const GFstarParams* star);        // 63
    GFslot reserved64_68[5];
    _GFTPobject* (*GFellArcToPolyline)(GFdrawContext dc, _GFTPobject* copy);      // 69
    _GFTPobject* (*GFclsEllArcToPolygon)(GFdrawContext dc, _GFTPobject* copy);    // 70
    _GFTPobject* (*GFellipseToPolygon)(GFdrawContext dc, _GFTPobject* copy);      // 71
    GFslot reserved72_73[2];
    void (*GFcirArcToEllArc)(const GFcirArcPayload* arc, GFellArcParams* out);    // 74
    GFslot reserved75;
    void (*GFclsCirArcToEllArc)(const GFcirArcPayload* arc, GFellArcParams* out); // 76
    GFslot reserved77;
    _GFTPptsList* (*GFellAngArcToPtsList)(_GFTPgfifServices* t, const GFellAngArcParams* arc);  // 78
    GFslot reserved79;
    void (*GFmatrixIdentity)(TransformRecord* m);                                 // 80
    // Each composes the matrix with a further step applied after it.
    void (*GFmatrixRotate)(TransformRecord* m, double degrees);                   // 81
    void (*GFmatrixTranslate)(const _GFTPpoint* delta, TransformRecord* m);       // 82
    void (*GFmatrixScale)(TransformRecord* m, double sx, double sy);              // 83
    GFslot reserved84;
    void (*GFmatrixSet)(TransformRecord* m, double a, double b, double c, double d, double e, double f);  // 85
    void (*GFtransformPoint)(_GFTPpoint* point, const TransformRecord* m);        // 86
    GFslot reserved87_89[3];
    intptr_t nDrawContextWord;                                                   // 90
    int (*GFcreateDrawContext)(_GFTPprofile* profile, void* target);             // 91
    int (*GFdcSetup)(GFdrawContext dc, int32_t what, intptr_t word, _GFTPgfifServices* t);  // 92
    void (*GFdestroyDrawContext)(void* target);                                  // 93
    GFslot reserved94_96[3];
    int (*GFdcSetMode)(GFdrawContext dc, int32_t mode);                          // 97
    GFslot reserved98_101[4];
    int (*GFdcSetOption)(GFdrawContext dc, int32_t option, int32_t value);       // 102
    void* (*GFdcHatchPicture)(GFdrawContext dc, int64_t value, int32_t a, int32_t b);   // 103
    void* (*GFdcPatternPicture)(GFdrawContext dc, void* request, int32_t a, int32_t b); // 104
    int (*GFregisterTextureCallback)(GFdrawContext dc, GFtextureCallback callback);      // 105
    void* (*GFdcTexturePicture)(GFdrawContext dc, int64_t picture, void* target, void* request);  // 106
    GFslot reserved107;
    int (*GFdcSetLevel)(GFdrawContext dc, int32_t level);                        // 108
    GFslot reserved109;
    int (*GFdcBegin)(GFdrawContext dc);                                          // 110
    GFslot reserved111_112[2];
    int (*GFdcPrepareFills)(GFdrawContext dc);                                   // 113
    int (*GFdcPrepareText)(GFdrawContext dc);                                    // 114
    GFslot reserved115_116[2];
    GFslot GFvectorizeAvailable;                                                 // 117
    void* (*GFvectorize)(_GFTPgfifServices* t, void* readerHandle);              // 118
    void* pHostState;  // the host's own state, after the numbered slots
};

// A host option record.
struct HostOption {
    int32_t nOptionID;
    int32_t nOne;
    uint32_t nValue;
    uint8_t aZero[12];
};

// The host settings record: the data directory and the replacement byte.
struct GFHostSettings {
    const char* pszDataDir;
    uint8_t nReplacementChar;
};

// The export API's output stream record: a private word, then five operations
// that each take the record's address first.
struct OutputStream {
    void* pPrivate;
    int (*fpOpen)(OutputStream* stream, const char* mode);
    uint32_t (*fpWrite)(OutputStream* stream, const void* bytes, uint32_t length);
    int (*fpSeek)(OutputStream* stream, int64_t offset, int origin);
    int64_t (*fpTell)(OutputStream* stream);
    int (*fpClose)(OutputStream* stream);
};

// The file-format record of fpGetFileInfo and fpIdentifyIOObj (zeroed by the
// caller, llFirst -1, the stream and the services set before the call).
struct FileFormatInfo {
    int64_t llFirst;
    uint32_t nReserved8;
    uint32_t nClass;            // 4: raster picture
    uint32_t nFormatID;
    uint32_t nVersion;
    char szReaderName[32];
    uint32_t nProtection;
    uint32_t nRestriction;
    uint8_t aReserved64[184];
    _GFTPIOobj* pStream;        // 248
    tag_TPZAPIServices* pServices;  // 256
    uint64_t nReserved264;
};

// Classes and format identifiers the host's recognition reports.
constexpr uint32_t GF_CLASS_DOCUMENT = 1;
constexpr uint32_t GF_CLASS_VECTOR = 3;
constexpr uint32_t GF_CLASS_RASTER = 4;
constexpr uint32_t GF_FORMAT_PDF = 51;
constexpr uint32_t GF_FORMAT_OLE = 217;
constexpr uint32_t GF_FORMAT_PNG = 301;
constexpr uint32_t GF_FORMAT_JPEG = 302;
constexpr uint32_t GF_FORMAT_GIF = 303;
constexpr uint32_t GF_FORMAT_BMP = 304;
constexpr uint32_t GF_FORMAT_TIFF = 305;
constexpr uint32_t GF_FORMAT_EMF = 306;

// The record a host fills (converter callback 20) for fpCreateExtIOObj: the
// path of the external file to write.
struct GFExtIORecord {
    char* pszPath;
    uint32_t nKind;
    uint32_t nReserved;
    uint64_t nReserved2;
};
static_assert(sizeof(GFExtIORecord) == 24);

// Search terms for highlighting (services' pSearchTerms).
struct SearchTermRecord {
    uint8_t aReserved[16];
    char** ppTerms;             // 16
    int32_t nTerms;             // 24
    uint32_t nCharSet;          // 28
    char* pszHighlightStart;    // 32
    char* pszHighlightEnd;      // 40
    uint32_t bCaseSensitive;    // 48: 0 compares without case
    uint32_t nReserved52;
};

// A sub-allocator of fpCreatePool: its second slot allocates from the pool.
struct GFPool {
    void* pPrivate;
    void* (*fpAlloc)(GFPool* pool, int64_t size);
};

struct RevisionMarkRecord;

// Every operation takes the table first, except the heap slots (38 to 48), which
// take the heap context pHeapCtx, and fpTimeToFileTime.
struct tag_TPZAPIServices {
    GFslot reserved0_2[3];
    int (*fpLoadLibrary)(tag_TPZAPIServices* t, const char* fileName, void** handle);  // 3
    void* (*fpGetSymbol)(tag_TPZAPIServices* t, void* handle, const char* symbol);     // 4
    void (*fpFreeLibrary)(tag_TPZAPIServices* t, void* handle);                        // 5
    GFslot reserved6;
    int (*fpGetConfigValue)(tag_TPZAPIServices* t, const char* section, const char* key,
                            const char* defaultValue, char* buffer, int32_t size, int32_t flags);  // 7
    GFslot reserved8_24[17];
    _GFTPIOobj* (*fpCreateIOObjFromPath)(tag_TPZAPIServices* t, const char* path, const char* mode);  // 25
    GFslot reserved26_37[12];
    void* (*fpMalloc)(void* heap, int64_t size);                                  // 38
    void (*fpFree)(void* heap, void* block);                                      // 39
    void* (*fpRealloc)(void* heap, void* block, int64_t size);                    // 40
    void* (*fpCalloc)(void* heap, int64_t count, int64_t size);                   // 41
    GFslot reserved42_47[6];
    void* (*fpSafeRealloc)(void* heap, void* block, int64_t size);                // 48
    GFslot reserved49_93[45];
    // Converts text to UTF-16: in (zero-terminated, in the document's code page),
    // out buffer, code 63, big-endian flag; returns out or 0.
    uint16_t* (*fpXtoUNICODE)(tag_TPZAPIServices* t, const char* in, uint16_t* out, int32_t code,
                              int32_t bigEndian);  // 94
    // Two-call conversions into nOutCharSet (a null out->pcString measures).
    int (*fpUNICODEtoX)(tag_TPZAPIServices* t, tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out, uint32_t replacement,
                        uint32_t bigEndian);                                      // 95
    int (*fpYtoX)(tag_TPZAPIServices* t, uint32_t source, tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out,
                  uint32_t replacement);                                          // 96
    int (*fpIsLeadByte)(tag_TPZAPIServices* t, uint8_t byte, uint32_t charset);   // 97
    GFslot reserved98_99[2];
    // The character set (tagRQCharSet) and locale of a compound file opened
    // through the OLE storage library's table: non-zero on success.
    int (*fpGetOLEDocCodePage)(tag_TPZAPIServices* t, void* oleTable, void* oleDocument, uint32_t* locale,
                               uint32_t* charset);                                // 100
    GFslot reserved101_105[5];
    uint32_t nOutCharSet;        // 106: the target of every conversion service
    uint32_t bUnicodeBigEndian;  // two-byte Unicode input is big-endian
    GFslot reserved107_121[15];
    struct tm tmNow;             // +976: the host's "now", for fpFormatDateTime
    uint8_t aReservedAfterTmNow[1048 - 976 - sizeof(struct tm)];
    int (*fpFormatDateTime)(tag_TPZAPIServices* t, const void* time, uint32_t format, uint32_t charset,
                            uint32_t locale, tag_RQ_I18NSTR* out);                // 131
    GFslot reserved132_268[137];
    void (*fpTimeToFileTime)(int64_t timeValue, uint64_t* fileTime);              // 269
    GFslot reserved270_299[30];
    // fpSetOutputCharSet(t, 0) selects the host's default output set.
    void (*fpSetOutputCharSet)(tag_TPZAPIServices* t, uint32_t charset);          // 300
    // Escapes markup characters of 8-bit text into a new services-heap block
    // (out->pcString null) or into the caller's block of capacity out->nLength.
    int (*fpEscapeMarkup)(tag_TPZAPIServices* t, tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out, uint32_t flags);  // 301
    void (*fpGetFontName)(tag_TPZAPIServices* t, int32_t font, char* out);        // 302: at most 32 characters
    char* (*fpStrDup)(tag_TPZAPIServices* t, const char* text);                   // 303
    char* (*fpStrLower)(tag_TPZAPIServices* t, char* text);                       // 304: in place
    int (*fpGetTempFileName)(tag_TPZAPIServices* t, const char* prefix, char* out, uint32_t size);  // 305
    int (*fpIsNameFree)(tag_TPZAPIServices* t, const char* path, uint32_t flags);  // 306
    int (*fpGetFileInfo)(tag_TPZAPIServices* t, FileFormatInfo* info);            // 307
    int (*fpIdentifyIOObj)(tag_TPZAPIServices* t, FileFormatInfo* info, uint32_t out[2]);  // 308
    _GFTPIOobj* (*fpCreateExtIOObj)(tag_TPZAPIServices* t, void* record);          // 309
    _GFTPIOobj* (*fpCreateTempIOObj)(tag_TPZAPIServices* t, const char* path, const char* mode);  // 310
    _GFTPIOobj* (*fpCreateIOObjFromIOObj)(tag_TPZAPIServices* t, _GFTPIOobj* stream);  // 311
    GFPool* (*fpCreatePool)(tag_TPZAPIServices* t, uint32_t blockSize, uint32_t flags, uint32_t* error);  // 312
    void (*fpDestroyPool)(tag_TPZAPIServices* t, GFPool* pool);                   // 313
    void (*fpLogMessage)(tag_TPZAPIServices* t, const char* text);                // 314
    // Services of the export driver and the stand-alone exporters.
    struct RQReaderObject* (*fpCreateReaderObject)(tag_TPZAPIServices* t, _GFTPIOobj* input);         // 315
    // free 0 fetches the summary of the reader's document, 1 releases its elements.
    int (*fpGetSummaryInfo)(tag_TPZAPIServices* t, struct RQReaderObject* reader, struct tag_RQSummaryInfoEx* summary,
                            uint32_t free, FileFormatInfo* info);                                      // 316
    int (*fpConvertSummaryInfo)(tag_TPZAPIServices* t, struct tag_RQSummaryInfoEx* summary, void* record248,
                                uint32_t a, uint32_t b, uint32_t charset);                             // 317
    int (*fpFileToOutputStreamCreate)(tag_TPZAPIServices* t, const char* path, OutputStream* stream);  // 318
    int (*fpFileToOutputStreamFree)(tag_TPZAPIServices* t, OutputStream* stream);                      // 319
    // The input record is the address of a stream-object pointer.
    int (*fpFileToInputStreamCreate)(tag_TPZAPIServices* t, const char* path, void* record);           // 320
    int (*fpFileToInputStreamFree)(tag_TPZAPIServices* t, void* record);                               // 321
    void (*fpSetOpenValue)(tag_TPZAPIServices* t, uint32_t value);                                     // 322
    void (*fpSetOpenFlag)(tag_TPZAPIServices* t, uint8_t value);                                       // 323
    int (*fpGetHostOption)(tag_TPZAPIServices* t, HostOption* option);                                 // 324
    void (*fpResetConversion)(tag_TPZAPIServices* t);                                                  // 325
    void (*fpDestroyServices)(tag_TPZAPIServices* t);                                                  // 326
    GFslot reserved327_454[128];
    uint32_t nReserved3640;
    uint32_t nPGFlags;     // +3644: page-generation flags of the conversion
    GFslot reserved456_457[2];
    int (*fpSetHostOption)(tag_TPZAPIServices* t, const HostOption* option);      // 458
    // Data fields after the numbered slots.
    void* pHeapCtx;
    GFHostSettings* pHostSettings;
    uint32_t nLastError;
    char szPassword[256];
    // Shared state of the running conversion, set by the export driver's
    // configuration and read by the converters.
    SearchTermRecord* pSearchTerms;
    uint32_t bRevisionMarks;
    RevisionMarkRecord* pRevisionMarks;
    OutputStream RevisionStream;  // a null fpWrite means no revision summary
    uint32_t nRevisionSection;    // 1 document, 2 headers and footers, 3 notes, 0 none
    uint32_t bHiddenTextShown;
    uint32_t nOpacity;            // percent, for shown hidden text
    uint32_t bPicturePlaceholders;
    char* pszInstallDir;
    uint32_t nCharSetOverride;
    // Settings of the export driver's configuration for readers and exporters.
    char szConfigString[1024];
    uint32_t nConfigMode;         // 0 to 3
    uint32_t bConfigModeSet;
    char szToggleLabel[1024];     // label of the hidden-text toggle button
    uint32_t nWPFlags;            // 0x1 hidden text, 0x2 file-name codes, 0x4 date codes, 0x8 no comments
    void* pElementMap;            // the element map: an array of RQXInfo pointers
    uint32_t* pElementMapCount;
    // Custom document information takes every further key of a document's
    // information dictionary as well, not only the configured ones.
    uint32_t bAllDocumentInfo;
    void* pHostState;  // the host's own state
};

}  // extern "C"

#define GF_SLOT_INDEX(T, member) (offsetof(T, member) / sizeof(void*))
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFloadLibrary) == 0);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFgetSymbol) == 1);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFfreeLibrary) == 2);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFgetObjListNode) == 14);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFcopyObjList) == 16);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFtextListExtent) == 28);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFmalloc) == 4);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFcalloc) == 5);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFresize) == 6);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFfree) == 8);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFcreateObject) == 10);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFdestroyObject) == 11);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFaddObjList) == 12);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFrealloc) == 7);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFspliceObjList) == 13);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFremoveObjList) == 15);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFfreeObjList) == 17);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFsplitTextObj) == 18);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFcreatePalette) == 19);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFfreePalette) == 21);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFcreateBezier) == 22);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFfreeBezier) == 24);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFcreatePtsList) == 25);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFappendPtsList) == 26);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFfreePtsList) == 27);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFcreateIOobject) == 32);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFcreateMemIOobject) == 33);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFtextureAttr) == 46);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFbezierToPtsList) == 50);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFellArcToPtsList) == 56);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFstarToPtsList) == 63);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFellArcToPolyline) == 69);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFellipseToPolygon) == 71);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFcirArcToEllArc) == 74);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFclsCirArcToEllArc) == 76);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFellAngArcToPtsList) == 78);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFmatrixIdentity) == 80);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFmatrixRotate) == 81);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFmatrixTranslate) == 82);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFmatrixScale) == 83);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFmatrixSet) == 85);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFtransformPoint) == 86);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, nDrawContextWord) == 90);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFcreateDrawContext) == 91);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFdcSetup) == 92);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFdestroyDrawContext) == 93);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFdcSetMode) == 97);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFdcSetOption) == 102);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFdcHatchPicture) == 103);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFdcPatternPicture) == 104);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFregisterTextureCallback) == 105);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFdcTexturePicture) == 106);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFdcSetLevel) == 108);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFdcBegin) == 110);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFdcPrepareFills) == 113);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFdcPrepareText) == 114);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFvectorizeAvailable) == 117);
static_assert(GF_SLOT_INDEX(_GFTPgfifServices, GFvectorize) == 118);
static_assert(GF_SLOT_INDEX(tag_TPZAPIServices, fpLoadLibrary) == 3);
static_assert(GF_SLOT_INDEX(tag_TPZAPIServices, fpGetSymbol) == 4);
static_assert(GF_SLOT_INDEX(tag_TPZAPIServices, fpFreeLibrary) == 5);
static_assert(GF_SLOT_INDEX(tag_TPZAPIServices, fpGetConfigValue) == 7);
static_assert(GF_SLOT_INDEX(tag_TPZAPIServices, fpCreateIOObjFromPath) == 25);
static_assert(GF_SLOT_INDEX(tag_TPZAPIServices, fpMalloc) == 38);
static_assert(GF_SLOT_INDEX(tag_TPZAPIServices, fpFree) == 39);
static_assert(GF_SLOT_INDEX(tag_TPZAPIServices, fpCalloc) == 41);
static_assert(GF_SLOT_INDEX(tag_TPZAPIServices, fpRealloc) == 40);
static_assert(GF_SLOT_INDEX(tag_TPZAPIServices, fpSafeRealloc) == 48);
static_assert(offsetof(tag_TPZAPIServices, fpUNICODEtoX) == 760);
static_assert(offsetof(tag_TPZAPIServices, fpYtoX) == 768);
static_assert(offsetof(tag_TPZAPIServices, fpIsLeadByte) == 776);
static_assert(offsetof(tag_TPZAPIServices, fpGetOLEDocCodePage) == 800);
static_assert(offsetof(tag_TPZAPIServices, nOutCharSet) == 848);
static_assert(offsetof(tag_TPZAPIServices, fpFormatDateTime) == 1048);
static_assert(offsetof(tag_TPZAPIServices, tmNow) == 976);
static_assert(GF_SLOT_INDEX(tag_TPZAPIServices, fpSetOutputCharSet) == 300);
static_assert(GF_SLOT_INDEX(tag_TPZAPIServices, fpLogMessage) == 314);
static_assert(sizeof(OutputStream) == 48);
static_assert(sizeof(FileFormatInfo) == 272);
static_assert(offsetof(FileFormatInfo, nClass) == 12);
static_assert(offsetof(FileFormatInfo, pStream) == 248);
static_assert(offsetof(SearchTermRecord, ppTerms) == 16);
static_assert(offsetof(SearchTermRecord, pszHighlightEnd) == 40);
static_assert(GF_SLOT_INDEX(tag_TPZAPIServices, fpXtoUNICODE) == 94);
static_assert(GF_SLOT_INDEX(tag_TPZAPIServices, fpTimeToFileTime) == 269);
static_assert(offsetof(tag_TPZAPIServices, nPGFlags) == 3644);
static_assert(GF_SLOT_INDEX(tag_TPZAPIServices, fpSetHostOption) == 458);
static_assert(GF_SLOT_INDEX(tag_TPZAPIServices, fpCreateReaderObject) == 315);
static_assert(GF_SLOT_INDEX(tag_TPZAPIServices, fpDestroyServices) == 326);

// Error-word values shared by every plug-in.
enum GFErrorCode : uint32_t {
    GFERR_NONE = 0,
    GFERR_LIBRARY_MISSING = 1,
    GFERR_NO_MEMORY = 2,
    GFERR_MALFORMED = 4,
    GFERR_OUTPUT = 5,
    GFERR_INTERNAL = 6,
    GFERR_UNSUPPORTED = 7,
    GFERR_NOT_OPENABLE = 8,
    GFERR_NOTHING_FOUND = 12,
    GFERR_IO = 16,
    GFERR_RANGE = 20,
    GFERR_BAD_ARGUMENT = 34,
};
