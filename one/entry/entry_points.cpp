// The exported entry points: the reader protocol and the container-reader
// interface. No exception leaves them.
#include <cstdint>
#include <new>

#include "common/container_reader.h"
#include "common/gf_services.h"
#include "common/summary_info.h"
#include "one/entry/one_ctx.h"
#include "one/util/status.h"

using jotbinder::ONECtx;

// Turns C calls from the host into calls on a ONECtx, checking arguments first and reporting
// caught exceptions as a status or null. A reader session begins with startSrcONE, which stores
// the other reader functions in the context; a container session begins with the table filled at
// the end and its init function. Both use the same context type and end by deleting it. They
// differ on failure: a failed reader start returns null, while a container init that cannot read
// its input still returns a context the caller must shut down.
#define JOTBINDER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// An unchecked cast, so a handle must be the address of a ONECtx. This also binds Init, whose
// handle startSrcONE returns to the host.
ONECtx* ctxOf(void* handle) { return static_cast<ONECtx*>(handle); }
bool heapUsable(const tag_RQCTNHeap* heap) {
    return heap != nullptr && heap->pAllocator != nullptr && heap->pAllocator->fpAlloc != nullptr;
}

}  // namespace

// Declared ahead because startSrcONE stores the addresses of these functions before they are
// defined.
JOTBINDER_EXPORT _GFTPobject* getObjectONE(void* handle);
JOTBINDER_EXPORT void shutDownONE(void* handle);
JOTBINDER_EXPORT int gotoPageONE(void* handle, int32_t page);
JOTBINDER_EXPORT int getSummaryInfoExONE(void* handle, tag_RQSummaryInfoEx* info, int32_t flag);
JOTBINDER_EXPORT int getPageNamesONE(void* handle, int32_t* count, unsigned char*** names);

JOTBINDER_EXPORT void* startSrcONE(_GFTPIOobj* io, _GFTPprofile* profile) {
    // Declared outside the try block so that the handler can free it. It is still null if the
    // constructor throws, and deleting null does nothing.
    ONECtx* ctx = nullptr;
    try {
        ctx = new (std::nothrow) ONECtx;
        if (ctx == nullptr) return nullptr;
        if (io == nullptr || profile == nullptr) {
            delete ctx;
            return nullptr;
        }
        // These fields are set before Init, so they are in place while it runs.
        ctx->signature = GF_SIGNATURE_ONE;
        ctx->io = io;
        ctx->profile = profile;
        ctx->getObject = getObjectONE;
        ctx->shutDown = shutDownONE;
        ctx->gotoPage = gotoPageONE;
        ctx->getSummaryInfoEx = getSummaryInfoExONE;
        ctx->getPageNames = getPageNamesONE;
        void* handle = nullptr;
        ctx->Init(io, profile, &handle);
        // A null handle is how Init reports failure. The context is freed here, so Init must not
        // delete it itself.
        if (handle == nullptr) delete ctx;
        return handle;
    } catch (...) {
        // A start that fails part-way frees the context and whatever it built.
        delete ctx;
        // Any exception is reported as lack of memory. The profile is tested again because the
        // constructor runs before the null check above.
        if (profile && profile->pGenServices) profile->pGenServices->nLastError = jotbinder::kNoMemory;
        return nullptr;
    }
}

JOTBINDER_EXPORT _GFTPobject* getObjectONE(void* handle) {
    if (handle == nullptr) return nullptr;
    try {
        ONECtx* ctx = ctxOf(handle);
        if (_GFTPobject* o = ctx->GetObject()) return o;
        // Past the end the page index steps on with every call; at the
        // largest page number it stays there.
        const int32_t page = ctx->GetCurrPage();
        if (page == INT32_MAX) return nullptr;
        // Moves on one page at most per call: if the next page yields nothing either, the host
        // gets null. The plus one cannot overflow, as the largest value has already returned.
        ctx->GotoPage(page + 1);
        return ctx->GetObject();
    } catch (...) {
        return nullptr;
    }
}

JOTBINDER_EXPORT int gotoPageONE(void* handle, int32_t page) {
    if (handle == nullptr) return 0;
    return ctxOf(handle)->GotoPage(page);
}

// Neither the context nor the record is touched; the answer depends only on the flag, so 0 gives 0
// and 7 gives 1.
JOTBINDER_EXPORT int getSummaryInfoExONE(void*, tag_RQSummaryInfoEx*, int32_t flag) { return flag != 0 ? 1 : 0; }

// Leaves the count and the names unwritten, so a caller must not read them after the 0.
JOTBINDER_EXPORT int getPageNamesONE(void*, int32_t*, unsigned char***) { return 0; }

JOTBINDER_EXPORT void shutDownONE(void* handle) {
    // The input stream is the host's: it stays open.
    delete ctxOf(handle);
}

// Container-reader interface.

JOTBINDER_EXPORT void* oneInitEx(_GFTPIOobj64* input, tag_TPZAPIServices* gen, uint32_t flags, void*, void*,
                                 uint32_t* error) {
    ONECtx* ctx = nullptr;
    try {
        ctx = new (std::nothrow) ONECtx;
        if (ctx == nullptr) {
            if (error) *error = jotbinder::kNoMemory;
            return nullptr;
        }
        uint32_t status = ctx->InitEx(input, gen, flags);
        // A failed status does not discard the context. The error pointer is optional, and a
        // caller that passes null cannot tell an unreadable input from a good one by the result.
        if (error) *error = status;
        return ctx;
    } catch (...) {
        delete ctx;
        if (error) *error = jotbinder::kNoMemory;
        return nullptr;
    }
}

JOTBINDER_EXPORT void oneShutdownEx(void* context) { shutDownONE(context); }

JOTBINDER_EXPORT uint32_t oneGetContainerInfo(void* context, tag_RQContainerInfo* info, tag_RQCTNHeap* heap) {
    // The heap only has to be present: nothing is allocated here, so one without an allocator is
    // accepted.
    if (context == nullptr || info == nullptr || heap == nullptr) return jotbinder::kBadArgument;
    info->nWord48 = 0;
    info->nWord52 = 1;
    info->nWord56 = 1;
    info->nSubFiles = ctxOf(context)->GetSubFileNumber();
    return jotbinder::kOk;
}

JOTBINDER_EXPORT uint32_t oneGetSubFileInfo(void* context, int32_t index, tag_RQSubFileInfo* record,
                                            tag_RQCTNHeap* heap) {
    // Only negative indexes are refused here; one past the last file goes on to the context.
    if (context == nullptr || record == nullptr || index < 0 || !heapUsable(heap)) return jotbinder::kBadArgument;
    try {
        return ctxOf(context)->GetSubFileInfo(index, record, heap);
    } catch (...) {
        return jotbinder::kNoMemory;
    }
}

JOTBINDER_EXPORT uint32_t oneExtractSubFileToIOobj(void* context, int32_t index, _GFTPIOobj64* output,
                                                   tag_RQSubFileExtractInfo* record, tag_RQCTNHeap* heap,
                                                   uint32_t flags) {
    if (context == nullptr || index < 0 || !heapUsable(heap) || record == nullptr || output == nullptr)
        return jotbinder::kBadArgument;
    // The order matters: each function pointer is tested before it is called, and the stream is
    // opened before it is rewound to 0. Writing is not tried yet, only its pointer is checked.
    // This must follow the argument test, which rules out a null output.
    if (output->qnOpenFunc == nullptr || output->qnOpenFunc(output) == 0 || output->qnSeekFunc == nullptr ||
        output->qnSeekFunc(output, 0, GFSEEK_SET) == 0 || output->qnWriteFunc == nullptr)
        return jotbinder::kIoFailure;
    try {
        return ctxOf(context)->ExtractSubFileToIOobj(index, output, record, heap, flags);
    } catch (...) {
        return jotbinder::kNoMemory;
    }
}

JOTBINDER_EXPORT void oneGetContainerReaderInterfaceEx(ContainerReaderInterface* table) {
    if (table == nullptr) return;
    table->fpInit = oneInitEx;
    table->fpShutdown = oneShutdownEx;
    table->fpExtractSubFile = oneExtractSubFileToIOobj;
    table->fpGetSubFileInfo = oneGetSubFileInfo;
    // Null marks the function as not offered, so a caller has to test this slot before using it.
    table->fpGetSubFileMetadata = nullptr;
    table->fpGetContainerInfo = oneGetContainerInfo;
}
