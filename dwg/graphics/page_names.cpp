// Page names: each layout's name in page order, converted to the output
// character set, built once and handed out as the same array.
#include <cstring>

#include "dwg/bits/bitstream.h"
#include "dwg/graphics/graphics.h"
#include "dwg/text/text_emit.h"

namespace draftmoor {
namespace {

void* genAlloc(tag_TPZAPIServices* gen, uint64_t n) {
    // A size beyond the 32-bit range asks for what the heap refuses.
    return gen->fpMalloc(gen->pHeapCtx, n > 0x7FFFFFFF ? INT32_MIN : int32_t(n));
}

// The name converted; null on failure, with *status saying why.
char* convertName(GFTPDWGsGlobal* g, char* copy, uint32_t bytes, bool unicode, int* status) {
    *status = kBadArgument;
    tag_TPZAPIServices* gen = g->pGen;
    tag_RQ_I18NSTR in{copy, int32_t(bytes), 0}, out{nullptr, 0, 0};
    auto convert = [&]() {
        if (unicode)
            return gen->fpUNICODEtoX != nullptr &&
                   gen->fpUNICODEtoX(gen, &in, &out, '?', g->header.pProfile->bBigEndianUnicode) != 0;
        return gen->fpYtoX != nullptr && gen->fpYtoX(gen, g->nDocCharSet, &in, &out, '?') != 0;
    };
    // A conversion the host could not make for want of memory says so in the
    // error word; any other failed conversion is the name's.
    auto call = [&]() {
        gen->nLastError = 0;
        const bool ok = convert();
        if (!ok) *status = gen->nLastError == uint32_t(kNoMemory) ? kNoMemory : kBadArgument;
        return ok;
    };
    if (!call() || out.nLength <= 0 || out.pcString != nullptr) {
        ErrorLog("getPageNamesDWG(): ZAPI.fpYtoX() failed (1st call)");
        return nullptr;
    }
    const int32_t cap = out.nLength;
    auto* block = static_cast<char*>(genAlloc(gen, uint64_t(cap) + 2));
    if (block == nullptr) {
        *status = kNoMemory;
        return nullptr;
    }
    out.pcString = block;
    if (!call() || out.nLength < 0 || out.nLength > cap) {
        ErrorLog("getPageNamesDWG(): ZAPI.fpYtoX() failed (2nd call)");
        gen->fpFree(gen->pHeapCtx, block);
        return nullptr;
    }
    block[out.nLength] = 0;
    block[out.nLength + 1] = 0;
    return block;
}

}  // namespace

int dwgBuildPageNames(GFTPDWGsGlobal* g) {
    tag_TPZAPIServices* gen = g->pGen;
    const int32_t pages = g->header.pProfile->nPages;
    if (pages <= 0) return kOk;
    auto** names = static_cast<char**>(genAlloc(gen, uint64_t(pages) * sizeof(char*)));
    if (names == nullptr) return kNoMemory;
    for (int32_t i = 0; i < pages; ++i) names[i] = nullptr;
    g->rgpbPageNames = names;
    g->nPageNames = uint32_t(pages);
    for (int32_t p = 1; p <= pages; ++p) {
        const DwgLayout* L = nullptr;
        for (uint32_t i = 0; i < g->nLayouts && L == nullptr; ++i)
            if (g->pLayouts[i].page == p) L = &g->pLayouts[i];
        if (L == nullptr || L->name == nullptr) continue;
        auto* copy = static_cast<char*>(genAlloc(gen, uint64_t(L->nameLen) + 2));
        if (copy == nullptr) return kNoMemory;
        memcpy(copy, L->name, L->nameLen);
        copy[L->nameLen] = 0;
        copy[L->nameLen + 1] = 0;
        if (g->nDocCharSet == gen->nOutCharSet && !L->bUnicode) {
            names[p - 1] = copy;
            continue;
        }
        int status = kOk;
        char* converted = convertName(g, copy, L->nameLen, L->bUnicode != 0, &status);
        gen->fpFree(gen->pHeapCtx, copy);
        if (converted == nullptr) return status;
        names[p - 1] = converted;
    }
    return kOk;
}

}  // namespace draftmoor
