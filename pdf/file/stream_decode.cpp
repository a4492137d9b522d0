/*
 * Connects the stream filters with the object layer. PDFStreamDecodeInit registers hooks with
 * ctx->filt and must run before PDFDecodeStream; while decoding, the filters call back to load an
 * object's text or to decrypt data in place. Loaded text passes through ctx->objs.strObject, so
 * what was there before is lost. PDFObjectGeneration gives the decryption hook the generation
 * number that belongs to an object.
 */
#include "pdf/file/stream_decode.h"

#include <cstddef>
#include <cstdlib>

#include "pdf/context.h"
#include "pdf/file/objects.h"
#include "pdf/file/xref.h"

int32_t PDFObjectGeneration(PDFContext* ctx, int32_t objnum) {
    PDFXrefState& x = ctx->xref;
    PDFXrefRecord* rec = objnum > 0 ? PDFXrefEntry(ctx, objnum) : nullptr;
    // A classic record with a real offset goes before the stream entries. A negative generation
    // means not recorded and counts as 0.
    if (rec != nullptr && rec->nOffset > 0) return rec->nGeneration < 0 ? 0 : rec->nGeneration;
    if (x.pStmXref != nullptr && x.nStmXrefUsed > 0) {
        PDFStmXrefRecord key{};
        key.nObjNum = static_cast<uint32_t>(objnum);
        // A binary search, so the entries must already be in the order PDFSortStreamEntries makes.
        auto* e = static_cast<PDFStmXrefRecord*>(
            bsearch(&key, x.pStmXref, x.nStmXrefUsed, sizeof(PDFStmXrefRecord), CPDFCmpObj));
        if (e != nullptr) {
            if (e->nType == 2) return PDF_NONE;
            // For entries of type 1 the third field is the generation; for type 2, handled above,
            // it is a position inside an object stream.
            if (e->nType == 1) return static_cast<int32_t>(e->nField3);
        }
    }
    return 0;
}

// The text of a large stream object is handed to the filters rather than
// copied (strObject gets an empty block): it is then held once while the
// stream is decoded. Both buffers live on the general services heap.
constexpr int32_t kHandOverBytes = 65536;
constexpr int32_t kObjectBlockBytes = 4096;

// Moves the block instead of copying it: out's old block is freed and the new one then belongs to
// out.
static int32_t HandOverObject(PDFContext* ctx, PDFFilterBuffer* out) {
    PDFStringBuffer& o = ctx->objs.strObject;
    PDFFilterBufferFree(&ctx->filt, out);
    out->pBase = o.pBase;
    out->pData = o.pData;
    out->nLength = o.nLength;
    out->nCapacity = o.nCapacity;
    // Cleared before the allocation, so that a failure leaves strObject empty and not pointing at
    // a block that out now owns.
    o = PDFStringBuffer{};
    return CPDFStringMemAlloc(ctx, &o, kObjectBlockBytes) ? 1 : 0;
}

// Filter hook that loads an object's whole text into out. Up to 65536 bytes are copied; a longer
// text is moved by HandOverObject, which leaves a fresh 4096-byte block in strObject.
static int32_t HookLoadObject(void* user, uint32_t objnum, PDFFilterBuffer* out) {
    auto* ctx = static_cast<PDFContext*>(user);
    if (objnum > INT32_MAX) return PDF_MALFORMED;
    PDFStringBuffer& o = ctx->objs.strObject;
    // The load replaces strObject's text anyway: a large one (often this very
    // object, read for its dictionary) goes first, so that it is not held
    // beside the new read.
    if (o.nCapacity > kHandOverBytes) {
        CPDFStringMemFree(ctx, &o);
        if (!CPDFStringMemAlloc(ctx, &o, kObjectBlockBytes)) return 0;
    }
    int r = CPDFGetObjInfo(ctx, static_cast<int32_t>(objnum));
    if (r != 1) return r == 0 ? 0 : PDF_MALFORMED;
    if (o.nLength > kHandOverBytes && o.nCapacity > 0) return HandOverObject(ctx, out);
    return PDFFilterBufferAssign(&ctx->filt, out, o.pData, o.nLength) ? 1 : 0;
}

// Like HookLoadObject, but passes a size on to the loader and copies the result whatever its
// length.
static int32_t HookLoadObjectBytes(void* user, uint32_t objnum, int64_t size, PDFFilterBuffer* out) {
    auto* ctx = static_cast<PDFContext*>(user);
    if (objnum > INT32_MAX) return PDF_MALFORMED;
    int r = CPDFGetObjInfo2(ctx, static_cast<int32_t>(objnum), size);
    if (r != 1) return r == 0 ? 0 : PDF_MALFORMED;
    PDFStringBuffer& o = ctx->objs.strObject;
    return PDFFilterBufferAssign(&ctx->filt, out, o.pData, o.nLength) ? 1 : 0;
}

// Decrypts in place and writes the new length back, as the plain text may be shorter than the
// encrypted data.
static int32_t HookDecrypt(void* user, uint8_t* data, int32_t* length, uint32_t objnum, int32_t isMetadata) {
    auto* ctx = static_cast<PDFContext*>(user);
    if (!ctx->sec.bDecrypt || *length <= 0) return 1;
    // An object inside an object stream has no generation of its own (-1) and is passed on with 0.
    int32_t gen = PDFObjectGeneration(ctx, static_cast<int32_t>(objnum));
    uint32_t len = static_cast<uint32_t>(*length);
    int32_t r = PDFDecryptStream(&ctx->sec, data, &len, objnum, gen < 0 ? 0 : static_cast<uint32_t>(gen),
                                  isMetadata ? kPDFStreamMetadata : kPDFStreamOrdinary, nullptr);
    *length = static_cast<int32_t>(len);
    return r == PDF_MALFORMED ? PDF_MALFORMED : 1;
}

static int32_t HookDecrypts(void* user, int32_t) {
    return static_cast<PDFContext*>(user)->sec.bDecrypt ? 1 : 0;
}

void PDFStreamDecodeInit(PDFContext* ctx) {
    PDFFilterHooks hooks{};
    // The hooks get this pointer back as user and cast it to PDFContext, so it must be the context
    // itself.
    hooks.pUser = ctx;
    hooks.fnLoadObject = HookLoadObject;
    hooks.fnLoadObjectBytes = HookLoadObjectBytes;
    hooks.fnDecrypt = HookDecrypt;
    hooks.fnDecrypts = HookDecrypts;
    hooks.fnUnknownFilter = nullptr;
    PDFFilterInit(&ctx->filt, ctx->pGenServices, &hooks, ctx->nFileSize);
}

int PDFDecodeStream(PDFContext* ctx, int32_t objnum, PDFStringBuffer* out, int mode) {
    if (objnum < 0) return PDF_MALFORMED;
    const char* text = nullptr;
    int32_t length = 0;
    // In mode 1 the filters are given strObject's text directly, without a copy; in mode 0 they
    // get null and fetch the object through the hook.
    if (mode == 1) {
        text = ctx->objs.strObject.pData;
        length = ctx->objs.strObject.nLength;
    }
    return CPDFProcessFilter(&ctx->filt, static_cast<uint32_t>(objnum), PDFAsFilterBuffer(out), mode, text, length);
}
