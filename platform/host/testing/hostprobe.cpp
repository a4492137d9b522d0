// A minimal plug-in used by the host's tests: it reaches the host only
// through the tables of the start record, as every real plug-in does.
#include <cstring>

#include "common/gf_services.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

// Allocates through both heaps, builds a list of three objects, takes them off
// again, reads "probe/value" into out (size bytes) and sets the error word to 7.
// Returns the number of objects taken back off the list, or -1 on failure.
PROBE_EXPORT int probeRun(_GFTPprofile* profile, char* out, int size) {
    if (!profile || !profile->pObjServices || !profile->pGenServices) return -1;
    _GFTPgfifServices* t = profile->pObjServices;
    tag_TPZAPIServices* g = profile->pGenServices;
    void* a = t->GFmalloc(t, 64);
    void* b = g->fpCalloc(&g->pHeapCtx, 4, 16);
    if (!a || !b) return -1;
    b = g->fpSafeRealloc(&g->pHeapCtx, b, 4096);
    if (!b) return -1;
    t->GFfree(t, a);
    g->fpFree(&g->pHeapCtx, b);

    _GFTPobjList* head = nullptr;
    for (int i = 0; i < 3; ++i) {
        _GFTPobject* o = t->GFcreateObject(t, polylineObjID);
        if (!o) return -1;
        o->u.polyline.pPoints = t->GFcreatePtsList(t, 2);
        if (!t->GFaddObjList(t, &head, o, -1)) {
            t->GFdestroyObject(t, o);
            return -1;
        }
    }
    int taken = 0;
    while (_GFTPobject* o = t->GFremoveObjList(t, &head, 0)) {
        t->GFdestroyObject(t, o);
        ++taken;
    }
    if (!g->fpGetConfigValue(g, "probe", "value", "", out, size, 0)) out[0] = 0;
    g->nLastError = 7;
    return taken;
}
