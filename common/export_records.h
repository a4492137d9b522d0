// Records of the export API exchanged between clients, the export driver, the
// stand-alone exporters and the extraction library. They cross library
// boundaries, so their byte layout is fixed (little-endian, 8-byte pointers).
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/container_reader.h"
#include "common/gf_services.h"
#include "common/stream_options.h"
#include "common/summary_info.h"

extern "C" {

// A document reader object that the services make for an input stream; the
// stand-alone exporter reads the document through it.
struct RQReaderObject {
    void (*fpRelease)(RQReaderObject* reader);
    _GFTPIOobj* pStream;            // the input, not owned
    tag_TPZAPIServices* pServices;
    void* pPrivate;                 // the services' own state
};

// The exporter's callback into the driver: (driver context, id, a, b).
typedef intptr_t (*RQXCallBack)(void* context, int32_t id, intptr_t a, intptr_t b);

// The page list an exporter fills: the count at 0, the page array at 1032.
struct RQXHeading {
    int32_t nLevel;        // 1 the highest; above 6 counts as 6
    uint32_t nBlock;       // 0xFFFFFFFF: not written
    char* pszTitle;
    uint32_t nTitleLen;
    uint32_t nPad20;
    uint64_t nDbValue1;    // 24
    uint64_t nDbValue2;    // 32
};
struct RQXPage {
    int32_t nHeadings;
    uint32_t nPad4;
    RQXHeading* pHeadings;  // 8, may be null
    uint32_t nBlock;        // 16; 0xFFFFFFFF: the page has no block of its own
    uint32_t nPad20;
    char* pszTitle;         // 24, may be null
    uint32_t nTitleLen;     // 32
    uint32_t nPad36;
    uint64_t nDbValue1;     // 40
    uint64_t nDbValue2;     // 48
};
struct RQXPageInfo {
    uint32_t nPages;
    uint8_t aExporter[1028];
    RQXPage* pPages;        // 1032
};

// Sections with bookmark ids, filled by the exporter's fpSections.
struct RQXSection {
    uint32_t nPageBlock;
    uint32_t nOwnBlock;
    uint32_t nBookmarkIds;
    uint32_t nPad;
    uint32_t* pBookmarkIds;
};
struct RQXSections {
    int32_t nSections;
    uint32_t nPad;
    RQXSection* pSections;
};

// Pictures of a document in database mode.
struct RQXPictureItem {
    uint16_t nValue1;
    uint16_t nPad2;
    uint16_t nValue2;   // 4
    uint16_t nPad6;
    char* pszName;      // 8
    uint32_t nNameLen;  // 16
    uint32_t nPad20;
    uint64_t nNameOffset;  // 24
};
struct RQXPictureInfo {
    uint32_t nPictures;
    uint32_t nPad;
    RQXPictureItem* pItems;
};

// The stand-alone exporter's table, filled by RQXSAGetInterface (18 slots).
struct ExporterInterface {
    void* (*fpOpenExporter)(void* context, void* context2, uint32_t* error, RQXCallBack callback);            // 0
    void (*fpCloseExporter)(void* handle);                                                                 // 1
    int (*fpOpenDocument)(void* handle, RQReaderObject* reader, FileFormatInfo* info, uint32_t mode,
                          tag_RQXSAOpenStreamOptions* options, void** styles, uint32_t* error);           // 2
    int (*fpSummaryInfo)(void* handle, void* record248, uint32_t free);                                    // 3
    int (*fpWriteNoteArea)(void* handle, OutputStream* out, uint32_t block, uint32_t kind);                // 4
    uint32_t (*fpGetCharSet)(void* handle);                                                                // 5
    int (*fpGetPageInfo)(void* handle, RQXPageInfo* info, void* context);                                  // 6
    void (*fpFreePageInfo)(void* handle, RQXPageInfo* info);                                               // 7
    int (*fpSections)(void* handle, RQXSections* sections, uint32_t free);                                 // 8
    void* reserved9;                                                                                       // 9
    void* (*fpBeginBlock)(void* handle, uint32_t block, OutputStream* out, uint32_t mark, uint32_t share);  // 10
    int (*fpConvertStep)(void* handle, void* block, uint32_t* stop);                                       // 11
    void (*fpEndBlock)(void* handle, void* block);                                                         // 12
    int (*fpPictureInfo)(void* handle, RQXPictureInfo* info, uint32_t free);                               // 13
    void* reserved14_16[3];                                                                                // 14
    void (*fpSplit)(void* handle, void* block);                                                            // 17
};
typedef int (*RQXSAGetInterfaceFunc)(ExporterInterface* table);

// The client's options of one conversion (280 bytes).
struct ExportOptions {
    uint32_t bDocType;              // 0
    uint32_t nPad4;
    char* pszDtdPrefix;             // 8
    uint32_t nStyleSheetKind;       // 16
    uint32_t bKindStyleSheet;       // 20
    char* pszStyleSheetHref;        // 24
    uint32_t nReserved32;           // 32
    uint32_t bNoStyleSheetPI;       // 36
    uint32_t nOutputEncoding;       // 40
    uint32_t bOutputEncoding;       // 44
    uint32_t nDocCharSet;           // 48
    uint32_t bDocCharSet;           // 52
    uint32_t nOpenValue;            // 56
    uint32_t bColours;              // 60
    uint32_t bFontMarkup;           // 64
    uint32_t bFontFace;             // 68
    uint32_t bFontSizes;            // 72
    int32_t anFontSizes[7];         // 76
    uint32_t bRelativeFontSizes;    // 104
    uint32_t nExporterValue1;       // 108
    uint32_t bFillEmptyCells;       // 112
    uint32_t nTableBorderMode;      // 116
    int32_t nTableBorderWidth;      // 120
    uint32_t nPad124;
    char* pszBase;                  // 128
    char* pszSourceName;            // 136
    char* pszOutputDir;             // 144
    char* pszPicDir;                // 152
    char* pszPicUrlPrefix;          // 160
    char* pszAppletCodeBase;        // 168
    char* pszAppletArchive;         // 176
    uint32_t bStemNoBlanks;         // 184
    uint32_t nExporterValue2;       // 188
    uint32_t nPictureFormat;        // 192
    uint32_t nVectorMode;           // 196
    int32_t nRasterWidth;           // 200
    int32_t nRasterHeight;          // 204
    uint32_t nExporterValue3;       // 208
    uint32_t bEmailLinks;           // 212
    uint64_t nMaxOutput;            // 216
    uint8_t nOpenFlag;              // 224
    uint8_t cHiddenChar;            // 225
    uint8_t aPad226[2];
    uint32_t nExporterValue4;       // 228
    uint32_t nXmlPageMode;          // 232
    uint32_t bKeepTabText;          // 236
    uint8_t anExporterValues[16];   // 240
    uint32_t nExporterValue5;       // 256
    uint32_t nExporterValue6;       // 260
    uint32_t nExporterValue7;       // 264
    uint32_t nExporterValue8;       // 268
    uint32_t nExporterValue9;       // 272
    uint32_t nPad276;
};

// The client's templates and split settings (384 bytes).
struct TemplateSet {
    const char* apszTemplates[32];   // 0: templates 0 to 31
    const char* apszExtra[2];        // 256: templates 36 and 37
    const char* apszPageFile[2];     // 272: templates 33 and 34
    uint32_t bSplit;                 // 288
    uint32_t nSplitValue;            // 292
    uint64_t nSplitSize;             // 296
    uint64_t nOption104;             // 304
    uint32_t nOption112;             // 312
    uint32_t nPad316;
    const char* pszTemplate32;       // 320
    const char* pszTemplate35;       // 328
    const char* apszLeaf[6];         // 336: templates 38 to 43
};

// The client's callbacks; each may be null and receives the user data first.
struct ExportCallbacks {
    uint32_t (*fpContinue)(void* user, uint32_t percent);
    uint32_t (*fpAnchorName)(void* user, uint32_t id, char* buffer, uint32_t size, const char* title, uint32_t titleLen);
    uint32_t (*fpAuxOutput)(void* user, uint32_t id, const char* name, OutputStream* stream);
    void (*fpUserMacro)(void* user, const char* argument, OutputStream* out, void* zero, OutputStream* out2);
};

// One style mapping entry (56 bytes).
struct StyleMapping {
    char* pszName;
    int32_t nNameLen;
    uint32_t nPad12;
    char* pszSecond;
    int32_t nSecondLen;
    uint32_t nPad28;
    char* pszThird;
    int32_t nThirdLen;
    uint32_t nPad44;
    uint64_t nFlags;
};

// Stream information (four 64-bit words).
struct StreamInfo {
    uint32_t nCharSet;
    uint32_t nPad4;
    uint32_t nDetection;  // 8
    uint32_t nPad12;
    uint64_t aReserved[2];
};

// One element-map entry.
struct RQXInfo {
    uint32_t nId;
    uint32_t nPad;
    char* apszText[6];
};

// The extraction library's table and records.
struct RQXExtractRecordHeader {
    uint16_t nTag;     // 0x27EC
    uint16_t nSize;
    uint8_t aZero[12];
};
struct RQXExtractOpen {
    RQXExtractRecordHeader header;
    uint64_t nReserved16;
    _GFTPIOobj* pInput;        // 24
    const char* pszName;       // 32: a nested container's file
    const char* pszDirectory;  // 40: where extracted files go
    uint8_t aZero[16];
};
struct RQXExtractRequest {
    RQXExtractRecordHeader header;
    uint32_t nIndex;           // 16
    uint32_t nPad20;
    uint64_t nReserved24;
    uint32_t nRequest;         // 32: 11
    uint32_t nPad36;
    const char* pszName;       // 40
    uint8_t aZero[32];
};
struct RQXExtractResult {
    RQXExtractRecordHeader header;
    char* pszPath;             // 16
    char* pszName;             // 24
    uint32_t nFlags;           // 32: 0x8 not usable
    uint32_t nPad36;
    uint32_t nRole;            // 40: 1 main body, 8 nested container
    uint32_t nFormat;          // 44
};
struct ExtractInterface {
    RQXExtractRecordHeader header;
    uint32_t (*fpOpen)(void* context, RQXExtractOpen* open, void** container);                         // 16
    uint32_t (*fpClose)(void* container);                                                              // 24
    uint32_t (*fpGetContainerInfo)(void* container, int32_t* count);                                   // 32
    uint32_t (*fpGetSubFileInfo)(void* container, int32_t index, tag_RQSubFileInfo** info);            // 40
    uint32_t (*fpGetMetadata)(void* container, int32_t index, void* request, void** result);           // 48
    uint32_t (*fpExtract)(void* container, RQXExtractRequest* request, RQXExtractResult** result);      // 56
    void (*fpFreeRecord)(void* container, void* record);                                               // 64
};
typedef uint32_t (*RQGetExtractInterfaceFunc)(void* context, ExtractInterface* table);

// The volume record of command 4099 (136 bytes).
struct VolumeRecord {
    uint32_t nDNWord1;          // 0
    uint32_t nDNWord2;          // 4
    uint32_t nDNWord4;          // 8
    uint32_t nPad12;
    uint64_t nDNLong;           // 16
    char* apszDNText[8];        // 24
    char* pszVolumeText;        // 88
    char* pszTemplate44;        // 96
    char* pszTemplate45;        // 104
    int32_t nSourceNames;       // 112
    uint32_t nPad116;
    char** ppszSourceNames;     // 120
    uint32_t bDNFlag;           // 128
    uint32_t nDNWord3;          // 132
};

// One document of a volume run (1,240 bytes).
struct VolumeDocument {
    char* pszPath;              // 0
    TemplateSet Templates;      // 8
    ExportOptions Options;      // 392
    void* apStyles[7];          // 672
    uint8_t ClientData1[152];   // 728
    uint8_t ClientData2[56];    // 880
    uint32_t nStyleMap;         // 936
    uint32_t nPad940;
    StyleMapping* pStyleMap;    // 944
    uint8_t aClient[288];
};

// The argument record of command 4100.
struct VolumeArgs {
    uint64_t nReserved0;
    const char* pszDatabasePath;    // 8
    OutputStream Output;            // 16
    OutputStream Database;          // 64
    uint64_t bDropPreBlock;         // 112
    int32_t nDocuments;             // 120
    uint32_t nPad124;
    void* pUserData;                // 128
    ExportCallbacks Callbacks;      // 136
    VolumeRecord Volume;            // 168
    uint32_t nCharSet;              // 304
    uint32_t nOpenValue;            // 308
    uint8_t nOpenFlag;              // 312
    uint8_t aPad313[7];
    uint32_t (*fpFetchDocument)(void* user, uint32_t index, VolumeDocument* document);  // 320
    uint32_t nError;                // 328
    uint32_t nPad332;
};

}  // extern "C"

constexpr uint32_t RQX_NO_BLOCK = 0xFFFFFFFFu;
constexpr uint16_t RQX_RECORD_TAG = 0x27EC;

static_assert(sizeof(RQXHeading) == 40);
static_assert(sizeof(RQXPage) == 56);
static_assert(offsetof(RQXPageInfo, pPages) == 1032);
static_assert(sizeof(RQXSection) == 24);
static_assert(offsetof(RQXSections, pSections) == 8);
static_assert(sizeof(RQXPictureItem) == 32);
static_assert(sizeof(ExporterInterface) == 18 * sizeof(void*));
static_assert(sizeof(ExportOptions) == 280);
static_assert(offsetof(ExportOptions, nTableBorderWidth) == 120);
static_assert(offsetof(ExportOptions, pszBase) == 128);
static_assert(offsetof(ExportOptions, bStemNoBlanks) == 184);
static_assert(offsetof(ExportOptions, nMaxOutput) == 216);
static_assert(offsetof(ExportOptions, nOpenFlag) == 224);
static_assert(offsetof(ExportOptions, nExporterValue4) == 228);
static_assert(offsetof(ExportOptions, anExporterValues) == 240);
static_assert(offsetof(ExportOptions, nExporterValue9) == 272);
static_assert(sizeof(TemplateSet) == 384);
static_assert(offsetof(TemplateSet, bSplit) == 288);
static_assert(offsetof(TemplateSet, pszTemplate32) == 320);
static_assert(sizeof(StyleMapping) == 56);
static_assert(sizeof(StreamInfo) == 32);
static_assert(sizeof(ExportCallbacks) == 32);
static_assert(sizeof(RQXExtractOpen) == 64);
static_assert(sizeof(RQXExtractRequest) == 80);
static_assert(offsetof(RQXExtractResult, nRole) == 40);
static_assert(sizeof(ExtractInterface) == 72);
static_assert(sizeof(VolumeRecord) == 136);
static_assert(offsetof(VolumeRecord, pszVolumeText) == 88);
static_assert(offsetof(VolumeRecord, ppszSourceNames) == 120);
static_assert(sizeof(VolumeDocument) == 1240);
static_assert(offsetof(VolumeDocument, Options) == 392);
static_assert(offsetof(VolumeDocument, ClientData2) == 880);
static_assert(offsetof(VolumeDocument, pStyleMap) == 944);
static_assert(offsetof(VolumeArgs, Output) == 16);
static_assert(offsetof(VolumeArgs, Database) == 64);
static_assert(offsetof(VolumeArgs, Callbacks) == 136);
static_assert(offsetof(VolumeArgs, Volume) == 168);
static_assert(offsetof(VolumeArgs, nCharSet) == 304);
static_assert(offsetof(VolumeArgs, fpFetchDocument) == 320);
static_assert(offsetof(VolumeArgs, nError) == 328);
