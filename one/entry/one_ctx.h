// The reader context: the handle the host gets from startSrcONE (its first
// fields are the reader-handle header), and the context of the container
// interface. It owns one notebook context.
#pragma once
#include <cstdint>
#include <memory>

#include "common/container_reader.h"
#include "common/gf_stream.h"
#include "one/context/one_context.h"

struct tag_RQSummaryInfoEx;

namespace jotbinder {

// Interface index 0 is a synthetic root entry when the root flag was given.
constexpr uint32_t kRootEntryFlag = RQINIT_FLAG_ROOT;
constexpr char kRootEntryName[] = "root/";

class ONECtx {
public:
    // The reader-handle header, in the host's order.
    uint32_t signature = 0;
    _GFTPIOobj* io = nullptr;
    _GFTPprofile* profile = nullptr;
    _GFTPobject* (*getObject)(void*) = nullptr;
    void (*shutDown)(void*) = nullptr;
    int (*gotoPage)(void*, int32_t) = nullptr;
    int (*getSummaryInfoEx)(void*, tag_RQSummaryInfoEx*, int32_t) = nullptr;
    int (*getPageNames)(void*, int32_t*, unsigned char***) = nullptr;
    // The reader's own fields.
    int32_t nPage = -1;
    uint32_t nFlags = 0;
    std::unique_ptr<COneContext> pContext;

    uint32_t Init(_GFTPIOobj* io, _GFTPprofile* profile, void** handle);
    uint32_t InitEx(_GFTPIOobj64* input, tag_TPZAPIServices* gen, uint32_t flags);
    uint32_t Process();
    _GFTPobject* GetObject();
    int GotoPage(int32_t page) {
        nPage = page;
        return 1;
    }
    int GotoPageEx(int32_t page) {
        nPage = page;
        return 0;
    }
    int32_t GetCurrPage() const { return nPage; }
    int GetPageNames() const { return 0; }
    int GetSummaryInfo(tag_RQSummaryInfoEx*) const { return 0; }

    // Container path.
    int32_t GetSubFileNumber() const;
    uint32_t GetSubFileInfo(int32_t index, tag_RQSubFileInfo* record, tag_RQCTNHeap* heap);
    uint32_t ExtractSubFileToIOobj(int32_t index, _GFTPIOobj64* output, tag_RQSubFileExtractInfo* record,
                                   tag_RQCTNHeap* heap, uint32_t flags);

private:
    COneContextEx* ex() const { return static_cast<COneContextEx*>(pContext.get()); }
    uint32_t root() const { return (nFlags & kRootEntryFlag) ? 1 : 0; }
};

static_assert(offsetof(ONECtx, signature) == offsetof(SourceHandle, nSignature));
static_assert(offsetof(ONECtx, io) == offsetof(SourceHandle, pIOobj));
static_assert(offsetof(ONECtx, profile) == offsetof(SourceHandle, pProfile));
static_assert(offsetof(ONECtx, getObject) == offsetof(SourceHandle, fpGetObject));
static_assert(offsetof(ONECtx, getPageNames) == offsetof(SourceHandle, fpGetPageNames));

}  // namespace jotbinder
