#include "one/entry/one_ctx.h"

#include <cstring>
#include <new>

#include "common/gf_services.h"
#include "one/nodes/file_node_list.h"
#include "one/store/file_header.h"
#include "common/saturate.h"
#include "one/util/status.h"

namespace jotbinder {

namespace {
constexpr uint32_t kFormatNotebook = 62;
constexpr uint32_t kProfileWordOne = 1;
constexpr uint32_t kProfileColorFormat = 4;
constexpr uint32_t kSignatureOne = GF_SIGNATURE_ONE;
constexpr uint32_t kRequestVectorize = 1;
}  // namespace

uint32_t ONECtx::Init(_GFTPIOobj* stream, _GFTPprofile* p, void** handle) {
    *handle = nullptr;
    profile = p;
    signature = kSignatureOne;
    uint32_t status = kOk;
    tag_TPZAPIServices* gen = p->pGenServices;
    pContext.reset(new (std::nothrow) COneContext);
    if (!pContext) {
        status = kNoMemory;
    } else if ((status = pContext->Init(stream, p->pObjServices, gen)) == kOk && (status = Process()) == kOk) {
        float w = 0, h = 0;
        pContext->GetPageSize(&w, &h);
        p->nPages = pContext->GetPageNum();
        p->llHostReserved = 0;
        p->nSrcFlags = kProfileWordOne;
        p->nFormatID = kFormatNotebook;
        p->nColorFormat = kProfileColorFormat;
        p->nCharSet = 0;
        p->bBigEndianUnicode = 0;
        p->rcPage[0] = 0;
        p->rcPage[1] = 0;
        // Products in double precision from the file's floats, truncated and
        // saturated (huge or not-a-number sizes must not overflow).
        p->rcPage[2] = docsuite::SaturateCast<int32_t>(double(w) * kUnitsPerHalfInch);
        p->rcPage[3] = docsuite::SaturateCast<int32_t>(double(h) * kUnitsPerHalfInch);
        p->dPageWidth = double(w) * 0.5;
        p->dPageHeight = double(h) * 0.5;
        _GFTPgfifServices* obj = p->pObjServices;
        if (p->nRequest == kRequestVectorize && obj && obj->GFvectorizeAvailable && obj->GFvectorize)
            *handle = obj->GFvectorize(obj, this);
        else
            *handle = this;
    }
    if (gen) gen->nLastError = status;
    return status;
}

uint32_t ONECtx::InitEx(_GFTPIOobj64* input, tag_TPZAPIServices* gen, uint32_t flags) {
    auto* ctx = new (std::nothrow) COneContextEx;
    if (ctx == nullptr) return kNoMemory;
    pContext.reset(ctx);
    nFlags = flags;
    uint32_t status = ctx->Init(input, gen);
    if (status != kOk) return status;
    return Process();
}

uint32_t ONECtx::Process() {
    uint8_t header[kFileHeaderSize];
    if (pContext->ReadBlock(uint64_t(kFileHeaderSize), header) != kFileHeaderSize) return kMalformed;
    CFileHeader h;
    uint32_t status = h.Init(header, kFileHeaderSize);
    if (status != kOk) return status;
    E_DOCTYPE docType = h.GetDocType();
    if (docType == DOCTYPE_NONE) return kMalformed;
    status = ReadFileNodeList(pContext.get(), *h.GetReference(REF_ROOT_FILE_NODE_LIST));
    if (status != kOk) return status;
    return pContext->CreateStructure(docType);
}

_GFTPobject* ONECtx::GetObject() {
    if (nPage == -1) nPage = 1;
    return pContext ? pContext->GetObject(nPage) : nullptr;
}

int32_t ONECtx::GetSubFileNumber() const { return (pContext ? ex()->GetSubFileNumber() : 0) + int32_t(root()); }

namespace {

// A copy of text in the caller's heap; null when it cannot be had.
char* heapString(tag_RQCTNHeap* heap, const std::string& text) {
    // Sizes cross as signed 32-bit values: one that does not fit goes as the
    // most negative value, which the allocator refuses.
    int32_t size = text.size() + 1 > size_t(INT32_MAX) ? INT32_MIN : int32_t(text.size() + 1);
    auto* p = static_cast<char*>(heap->pAllocator->fpAlloc(heap->pAllocator, size));
    if (p != nullptr) std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

}  // namespace

uint32_t ONECtx::GetSubFileInfo(int32_t index, tag_RQSubFileInfo* record, tag_RQCTNHeap* heap) {
    const int32_t files = pContext ? ex()->GetSubFileNumber() : 0;
    if (root() == 1 && index == 0) {
        record->nChildren = uint32_t(files);
        if (files != 0) {
            int32_t bytes = files > INT32_MAX / 4 ? INT32_MIN : files * 4;
            auto* children = static_cast<uint32_t*>(heap->pAllocator->fpAlloc(heap->pAllocator, bytes));
            if (children == nullptr) return kNoMemory;
            for (int32_t i = 0; i < files; ++i) children[i] = uint32_t(i + 1);
            record->pChildren = children;
        }
        record->nParent = -1;
        record->nFlags = 0;
        record->nFlags2 = 0;
        auto* name = static_cast<char*>(heap->pAllocator->fpAlloc(heap->pAllocator, int32_t(sizeof kRootEntryName + 1)));
        if (name == nullptr) return kNoMemory;
        std::memcpy(name, kRootEntryName, sizeof kRootEntryName);
        name[sizeof kRootEntryName] = 0;
        record->pszName = name;
        record->nKind = RQSUBFILE_ROOT;
        return kOk;
    }
    const int64_t file = int64_t(index) - root();
    record->nParent = root() == 1 ? 0 : -1;
    std::string name = (root() == 1 ? std::string(kRootEntryName) : std::string()) +
                       (pContext ? ex()->GetSubFileName(file) : std::string());
    if (!name.empty()) {
        char* copy = heapString(heap, name);
        if (copy == nullptr) return kNoMemory;
        record->pszName = copy;
    }
    record->nKind = RQSUBFILE_OBJECT;
    record->nFlags |= RQSUBFILE_FLAG_EMBEDDED;
    record->bBigEndian = 1;
    record->llSize = pContext ? uint64_t(ex()->GetSubFileSize(file)) : 0;
    return kOk;
}

uint32_t ONECtx::ExtractSubFileToIOobj(int32_t index, _GFTPIOobj64* output, tag_RQSubFileExtractInfo* record,
                                       tag_RQCTNHeap* heap, uint32_t) {
    const int64_t file = int64_t(index) - root();
    std::string name = pContext ? ex()->GetSubFileName(file) : std::string();
    if (!name.empty()) {
        char* copy = heapString(heap, name);
        if (copy == nullptr) return kNoMemory;
        record->pszName = copy;
    }
    uint32_t status = pContext ? ex()->ExtractSubFileToIOobj(file, output) : kOk;
    if (output->qnCloseFunc) output->qnCloseFunc(output);
    return status;
}

}  // namespace jotbinder
