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

int32_t Logical(double dpi, double v) { return docsuite::SaturateCast<int32_t>(v * dpi); }

}  // namespace plancraft
