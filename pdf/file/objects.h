// Loading objects by number or by offset, object streams and the rebuild of
// the cross-reference table by scanning.
#pragma once
#include <cstdint>

#include "pdf/syntax/string_buffer.h"

struct PDFContext;
struct PDFStmXrefRecord;

struct PDFObjPair {
    int32_t nObjNum;
    int32_t nOffset;  // relative to the start of strData
};

struct PDFObjStmSlot {
    uint32_t nStmObj;  // all ones = empty
    int32_t nObjects;
    int32_t nFirst;
    PDFObjPair* pPairs;
    int32_t nPairsCap;
    PDFStringBuffer strData;
    int32_t* pByNumber;  // pair indices ordered by object number, made at the first wrong index
};

// Object streams that are being loaded at once (a stream whose own data or
// /Length lives in another object stream); more nesting is refused.
constexpr int PDF_MAX_OBJSTM_NESTING = 2;

// Read-ahead over the input: object lookups read small windows near each
// other, and one block read serves many of them. The blocks start at
// multiples of their size, and a few are kept (the least recently used one
// is read over), so that lookups that go back and forth between the objects
// of a page (its dictionary, content, forms, object streams) read each part
// of the file once.
constexpr int32_t PDF_READ_BLOCK = 65536;
constexpr int PDF_READ_SLOTS = 8;
struct PDFReadSlot {
    char* pBlock;      // PDF_READ_BLOCK bytes, allocated at the slot's first read
    int64_t nOffset;   // file offset of the block's first byte
    int32_t nLength;   // bytes held; 0 = empty
    uint32_t nUsed;    // the cache's clock at the slot's last use
};
struct PDFReadCache {
    PDFReadSlot aSlots[PDF_READ_SLOTS];
    uint32_t nClock;
};

struct PDFObjectState {
    PDFReadCache readCache;
    PDFStringBuffer strObject;
    int32_t bObjHasHeader;
    int64_t nObjShift;
    PDFStringBuffer strWindowCache;
    int64_t nWindowCacheOffset;  // -1 when no window is cached
    PDFObjStmSlot aObjStmCache[3];
    int32_t nObjStmNext;
    uint32_t aObjStmLoading[PDF_MAX_OBJSTM_NESTING];
    int32_t nObjStmLoading;
};

int CPDFGetObjInfo(PDFContext* ctx, int32_t objnum);
// Fills the lookups' object loader (ctx->text.loader) with this layer's
// object loading and generation numbers.
void PDFObjectLoaderInit(PDFContext* ctx);
int CPDFGetObjInfo2(PDFContext* ctx, int32_t objnum, int64_t length);
int CPDFGetObjByOffset(PDFContext* ctx, int64_t* offset, const char* type, int32_t* objnum);
int64_t CPDFFindObjStart(PDFContext* ctx, int64_t offset, int32_t* objnum);
int64_t CPDFFindObjEnd(PDFContext* ctx, int64_t start);
int64_t CPDFFindObjEnd2(PDFContext* ctx, int64_t start, int64_t length);
int64_t CPDFSearchUpTag(PDFContext* ctx, const char* keyword, int64_t from, int mode);
int64_t CPDFSearchDownTag(PDFContext* ctx, const char* keyword, int64_t from, int mode);
int CPDFGetStmObj(PDFContext* ctx, PDFStmXrefRecord* entry, int32_t objnum);
int CPDFGetObjStmContent(PDFContext* ctx, uint32_t stmobj, int32_t* slotOut);
int64_t CPDFSearchObjInfo(PDFContext* ctx, int32_t objnum);
int CPDFCreateCrossRef(PDFContext* ctx);
int CPDFCmpObj(const void* a, const void* b);

// Allocates or frees the object-stream slot buffers.
int PDFAllocObjStmCache(PDFContext* ctx);
void PDFFreeObjStmCache(PDFContext* ctx);
