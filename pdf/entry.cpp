// The reader's exported entry points.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/content/object_queue.h"
#include "pdf/page/page_driver.h"
#include "pdf/syntax/lexer.h"

// C linkage keeps the exported names unmangled, and default visibility exports them even from a
// build that hides its symbols.
#define PDF_EXPORT extern "C" __attribute__((visibility("default")))

// Writes *out only for a positive number: a missing callback, an absent key, "0" or "abc" leaves
// the value it had.
static void ReadImageOption(PDFContext* ctx, const char* key, int32_t* out) {
    tag_TPZAPIServices* gen = ctx->pGenServices;
    if (gen->fpGetConfigValue == nullptr) return;
    char value[12] = {};
    if (gen->fpGetConfigValue(gen, "pdf_flags", key, "", value, sizeof value, 0) == 0) return;
    // The callback may fill all 12 bytes, so the last one is forced to zero and at most 11
    // characters count.
    value[sizeof value - 1] = '\0';
    if (!CPDFIsNumericString(value)) return;
    long v = atol(value);
    if (v > 0) *out = static_cast<int32_t>(v);
}

// Undoes a start that failed after the context was set up. The error code goes to the host's
// services, not the context, so the caller can still read it once the context is freed.
static void FailStart(PDFContext* ctx, _GFTPIOobj* input, uint32_t error) {
    ctx->pGenServices->nLastError = error;
    GFPDFFreeContext(ctx);
    ctx->hdr.nSignature = 0;
    if (input->qnCloseFunc != nullptr) input->qnCloseFunc(input);
    _GFTPgfifServices* t = ctx->pObjServices;
    t->GFfree(t, ctx);
}

static void* StartSource(_GFTPIOobj* input, _GFTPprofile* profile) {
    if (input == nullptr || profile == nullptr || profile->pObjServices == nullptr ||
        profile->pGenServices == nullptr)
        return nullptr;
    if (input->qnOpenFunc == nullptr || input->qnOpenFunc(input) == 0) return nullptr;
    _GFTPgfifServices* t = profile->pObjServices;
    auto* ctx = static_cast<PDFContext*>(t->GFmalloc(t, sizeof(PDFContext)));
    if (ctx == nullptr) return nullptr;
    // Fields that are set only under a condition, such as the image limits and the current page,
    // rely on starting at zero.
    memset(static_cast<void*>(ctx), 0, sizeof(PDFContext));
    ctx->hdr.nSignature = GF_SIGNATURE_PDF;
    ctx->hdr.pIOobj = input;
    ctx->hdr.pProfile = profile;
    // Lambdas without captures convert to the plain function pointers of the header; each casts
    // the handle back to the context.
    ctx->hdr.fpGetObject = [](void* h) { return PDFNextObject(static_cast<PDFContext*>(h)); };
    ctx->hdr.fpShutDown = [](void* h) { PDFShutDown(static_cast<PDFContext*>(h)); };
    ctx->hdr.fpGotoPage = [](void* h, int32_t page) { return PDFGotoPage(static_cast<PDFContext*>(h), page); };
    ctx->hdr.fpGetSummaryInfoEx = nullptr;
    ctx->hdr.fpGetPageNames = [](void* h, uint32_t* count, char*** names) {
        return PDFGetPageNames(static_cast<PDFContext*>(h), count, names);
    };
    ctx->pObjServices = t;
    ctx->pGenServices = profile->pGenServices;
    profile->nFormatID = PDF_FORMAT_ID;
    profile->nSrcFlags = 1;
    profile->nColorFormat = 4;
    profile->bBigEndianUnicode = 1;
    profile->nCharSet = PDF_CHARSET_UTF16;
    if (PDFAllocContextBuffers(ctx) == 0) {
        FailStart(ctx, input, GFERR_INTERNAL);
        return nullptr;
    }
    ReadImageOption(ctx, "process_images_with_min_height", &ctx->nMinImageHeight);
    ReadImageOption(ctx, "process_images_with_min_width", &ctx->nMinImageWidth);
    int r = GFPDFInitDoc(ctx, input);
    if (r != 1) {
        // Zero is an internal failure. With any other result, say -4, the refusal flag decides
        // between a document that may not be opened and a malformed one.
        uint32_t error = r == 0 ? GFERR_INTERNAL : (ctx->sec.bEncryptionRefused ? GFERR_NOT_OPENABLE : GFERR_MALFORMED);
        FailStart(ctx, input, error);
        return nullptr;
    }
    if (profile->nPages > 0) {
        ctx->nCurPage = 1;
        ctx->nActivePage = -1;
    }
    PDFComputePageGeometry(ctx);
    // For request 1 the handle returned is whatever GFvectorize makes of the context; without both
    // callbacks the caller gets the context itself.
    if (profile->nRequest == 1 && t->GFvectorizeAvailable != nullptr && t->GFvectorize != nullptr)
        return t->GFvectorize(t, ctx);
    return ctx;
}

// No exception may cross the C boundary, so one thrown while starting becomes null, which the
// caller cannot tell from an ordinary failure.
PDF_EXPORT void* startSrcPDF(_GFTPIOobj* input, _GFTPprofile* profile) {
    try {
        return StartSource(input, profile);
    } catch (...) {
        return nullptr;
    }
}

PDF_EXPORT _GFTPobject* getPDFobject(void* handle) {
    try {
        return handle ? PDFNextObject(static_cast<PDFContext*>(handle)) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

PDF_EXPORT int gotoPDFPage(void* handle, int32_t page) {
    try {
        return handle ? PDFGotoPage(static_cast<PDFContext*>(handle), page) : 0;
    } catch (...) {
        return 0;
    }
}

// With a null handle the result is 0 and count and names are left unwritten.
PDF_EXPORT int getPDFPageNames(void* handle, uint32_t* count, char*** names) {
    try {
        return handle ? PDFGetPageNames(static_cast<PDFContext*>(handle), count, names) : 0;
    } catch (...) {
        return 0;
    }
}

PDF_EXPORT void shutDownPDFsrc(void* handle) {
    try {
        if (handle) PDFShutDown(static_cast<PDFContext*>(handle));
    } catch (...) {
    }
}
