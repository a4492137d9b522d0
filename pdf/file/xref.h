// Cross-reference data and trailer values of a document.
#pragma once
#include <cstdint>

#include "pdf/syntax/string_buffer.h"

struct PDFContext;

// One classic entry: offset -1 = no entry yet, 0 = free.
struct PDFXrefRecord {
    int64_t nOffset;
    int32_t nGeneration;
    int32_t nReserved;
};

// One cross-reference stream entry; unused records have every field all ones.
struct PDFStmXrefRecord {
    uint32_t nObjNum;
    uint32_t nType;
    uint64_t nField2;   // offset (type 1) or object stream number (type 2)
    uint32_t nField3;   // generation (type 1) or index in the object stream (type 2)
    uint32_t nSequence; // reading order; lower = newer section
};

constexpr int PDF_VISITED_XREF_MAX = 100;
// Longest chain of cross-reference sections followed through /Prev.
constexpr int PDF_MAX_XREF_SECTIONS = 4096;
// Most objects a document may declare: a PDF object takes at least one byte
// of the file, and no real writer goes beyond this count.
constexpr int64_t PDF_MAX_OBJECTS = 8388607;

struct PDFXrefState {
    int64_t nXrefOffset;
    int64_t nXrefOverrun;
    int64_t aVisitedXref[PDF_VISITED_XREF_MAX];
    int32_t nVisitedLast;
    int32_t nXrefKind;      // 0 unknown, 1 classic, 2 streams, 3 hybrid
    int32_t bNeedTrailer;
    int32_t nRebuildState;  // failed lookups counted; -1 after a rebuild
    PDFXrefRecord* pXrefTable;
    int32_t nXrefRecords;   // records allocated in pXrefTable (at least nSize once it exists)
    int32_t nSize;
    PDFStmXrefRecord* pStmXref;
    int32_t nStmXrefUsed;
    int32_t nStmXrefCap;
    int32_t aXrefW[3];
    int32_t nRootObj;
    int32_t nInfoObj;       // -1: direct dictionary in strInfoDict
    int32_t nEncryptObj;
    uint8_t abDocID[500];
    int32_t nDocIDLen;
    int32_t nProducerPlatform;
    int32_t nPageCount;
    PDFStringBuffer strInfoDict;
    // Offsets of the sections already read, so that a /Prev chain that comes
    // back to one of them ends instead of looping.
    int64_t aChainSeen[PDF_MAX_XREF_SECTIONS];
    int32_t nChainSeen;
};

int CPDFInitTrailerInfo(PDFContext* ctx);
int CPDFFindLatestTrailer(PDFContext* ctx);
int CPDFGetPrev(PDFContext* ctx, int mode);
int CPDFGetTrailerInfo(PDFContext* ctx);
int CPDFGetCrossStm(PDFContext* ctx, int64_t offset);
struct PDFTagRequest;
int CPDFSetTrailerInfo(PDFContext* ctx, const PDFTagRequest& request);
struct PDFIndexPair { int64_t nFirst; int64_t nCount; };
int CPDFSetCrossRefStm(PDFContext* ctx, const PDFIndexPair* pairs, int32_t nPairs);
int64_t CPDFSetCrossRefTb(PDFContext* ctx, int64_t offset);

// Largest object count accepted for this file (see PDF_MAX_OBJECTS).
int64_t PDFMaxObjects(const PDFContext* ctx);
// Grows pXrefTable to at least `count` records (new ones unset) and raises
// nSize to count. 1 or 0.
int PDFGrowXrefTable(PDFContext* ctx, int64_t count);
// The classic record of an object, or null when the table has none for it.
PDFXrefRecord* PDFXrefEntry(PDFContext* ctx, int64_t objnum);
// Records a section offset as read; 0 when it was read before (a loop).
int PDFMarkSectionRead(PDFContext* ctx, int64_t offset);
// Orders and de-duplicates the stream entries (newest wins). 1 or 0.
int PDFSortStreamEntries(PDFContext* ctx);
