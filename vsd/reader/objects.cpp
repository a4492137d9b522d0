#include "vsd/reader/objects.h"

#include "common/saturate.h"

namespace plancraft {

_GFTPobject* NewObject(VsdContext* g, uint32_t id) { return g->gfif->GFcreateObject(g->gfif, id); }

int AddObject(VsdContext* g, _GFTPobjList** list, _GFTPobject* o, int32_t pos) {
    if (!g->gfif->GFaddObjList(g->gfif, list, o, pos)) {
        g->gfif->GFdestroyObject(g->gfif, o);
        return kVsdInternal;
    }
    return kVsdOk;
}

int AddEmpty(VsdContext* g, _GFTPobjList** list, uint32_t id, int32_t pos) {
    _GFTPobject* o = NewObject(g, id);
    if (!o) return kVsdMemory;
    return AddObject(g, list, o, pos);
}

int SpliceList(VsdContext* g, _GFTPobjList** dest, _GFTPobjList** source, int32_t pos) {
    if (!*source) return kVsdOk;
    if (!g->gfif->GFspliceObjList(g->gfif, dest, source, pos)) {
        FreeList(g, source);
        return kVsdInternal;
    }
    return kVsdOk;
}

void FreeList(VsdContext* g, _GFTPobjList** list) {
    if (*list) g->gfif->GFfreeObjList(g->gfif, list);
    *list = nullptr;
}

namespace {

// The link that ends the pending list. Objects leave the list only from its
// front, so its last node stays valid while the list is not empty.
_GFTPobjList** PendingEnd(VsdContext* g) {
    if (!g->pending) {
        g->pendingLast = nullptr;
        return &g->pending;
    }
    _GFTPobjList* n = g->pendingLast ? g->pendingLast : g->pending;
    while (n->pNext) n = n->pNext;
    g->pendingLast = n;
    return &n->pNext;
}

}  // namespace

int AddPending(VsdContext* g, _GFTPobject* o) {
    _GFTPobjList** end = PendingEnd(g);
    if (int r = AddObject(g, end, o)) return r;
    g->pendingLast = *end;
    return kVsdOk;
}

int AddPendingEmpty(VsdContext* g, uint32_t id) {
    _GFTPobject* o = NewObject(g, id);
    if (!o) return kVsdMemory;
    return AddPending(g, o);
}

int SplicePending(VsdContext* g, _GFTPobjList** source) {
    if (!*source) return kVsdOk;
    _GFTPobjList* last = *source;
    while (last->pNext) last = last->pNext;
    _GFTPobjList** end = PendingEnd(g);
    if (int r = SpliceList(g, end, source)) return r;
    g->pendingLast = last;
    return kVsdOk;
}

int32_t Logical(double dpi, double v) { return docsuite::SaturateCast<int32_t>(v * dpi); }

}  // namespace plancraft
