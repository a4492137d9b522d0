// The table of GDI object indexes of one EMF file, and the records that select
// and delete objects.
#include "emf/writer.h"

namespace {
constexpr int32_t kHandleGrowth = 64;
constexpr uint32_t EMR_SELECTOBJECT = 37;
constexpr uint32_t EMR_DELETEOBJECT = 40;
}  // namespace

void EMFtInitGDIhandles(EMFtTarget* t) {
    t->pHandleFlags = nullptr;
    t->nHandles = 0;
    t->nHandleCap = 0;
}

// Hands out the lowest free index from 1 up and lengthens the table only when none is free. Index
// 0 is skipped because EMF reserves it for the metafile itself.
uint32_t EMFtGetGDIhandle(EMFtTarget* t) {
    for (int32_t i = 1; i < t->nHandles; ++i) {
        if (t->pHandleFlags[i] == 0) {
            t->pHandleFlags[i] = 1;
            return uint32_t(i);
        }
    }
    int32_t index = t->nHandles > 0 ? t->nHandles : 1;
    // The last index given is 0xFFFE, which makes nHandles 0xFFFF, the most 16 bits can hold.
    if (index >= 0xFFFF) {
        // The header keeps the count in 16 bits; no file needs more indexes.
        if (t->pGenServices) t->pGenServices->nLastError = GFERR_NO_MEMORY;
        return EMFT_NO_HANDLE;
    }
    // Growth comes before any flag or count changes, so a refused allocation leaves nHandles and
    // nHandleCap as they were.
    if (index >= t->nHandleCap) {
        _GFTPgfifServices* T = t->pObjServices;
        int64_t bytes = int64_t(t->nHandleCap + kHandleGrowth) * 4;
        void* grown = t->pHandleFlags ? T->GFresize(T, t->pHandleFlags, bytes) : T->GFmalloc(T, bytes);
        if (!grown) {
            if (t->pGenServices) t->pGenServices->nLastError = GFERR_NO_MEMORY;
            return EMFT_NO_HANDLE;
        }
        bool first = t->pHandleFlags == nullptr;
        t->pHandleFlags = static_cast<uint32_t*>(grown);
        for (int32_t i = t->nHandleCap; i < t->nHandleCap + kHandleGrowth; ++i) t->pHandleFlags[i] = 0;
        t->nHandleCap += kHandleGrowth;
        if (first) t->pHandleFlags[0] = 0;
    }
    t->pHandleFlags[index] = 1;
    t->nHandles = index + 1;
    return uint32_t(index);
}

// nHandles stays put on release: the header has to count the highest index ever used, not those in
// use now.
int32_t EMFtReleaseGDIhandle(EMFtTarget* t, uint32_t index) {
    if (index >= uint32_t(t->nHandles) || !t->pHandleFlags) return 0;
    t->pHandleFlags[index] = 0;
    return 1;
}

void EMFtTermGDIhandles(EMFtTarget* t) {
    if (t->pHandleFlags) t->pObjServices->GFfree(t->pObjServices, t->pHandleFlags);
    EMFtInitGDIhandles(t);
}

int32_t EMFtSelectObjectOut(EMFtTarget* t, uint32_t index) {
    // The 4 is the payload alone; the 8 bytes of type and size are not part of it.
    if (!EMFtOutHeader(t, EMR_SELECTOBJECT, 4)) return 0;
    EMFtPutU32(t, index);
    return t->bStreamFailed ? 0 : 1;
}

int32_t EMFtDeleteObjectOut(EMFtTarget* t, uint32_t index) {
    if (!EMFtOutHeader(t, EMR_DELETEOBJECT, 4)) return 0;
    EMFtPutU32(t, index);
    return t->bStreamFailed ? 0 : 1;
}

// Stops at the first failed write, with the flags of the unwritten deletions still set. hPen and
// hBrush are not touched, so a caller that goes on must reset them.
int32_t EMFtDeleteAllObjects(EMFtTarget* t) {
    for (int32_t i = 0; i < t->nHandles; ++i) {
        if (t->pHandleFlags[i]) {
            if (!EMFtDeleteObjectOut(t, uint32_t(i))) return 0;
            t->pHandleFlags[i] = 0;
        }
    }
    return 1;
}
