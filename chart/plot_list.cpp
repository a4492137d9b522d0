// The plot list: the engine's own flat objects (tick marks, labels, titles,
// intercept lines, old-style bubbles), handed out after the world's objects
// in the order they were appended.
#include "plotsmith.h"

// The host's list service makes the first node of an empty list itself, so
// every node carries the host's own bookkeeping.
int AddToCoordObjList(GraphPlot* p, _GFTPobject* o) {
    if (!p || !o) return 0;
    return p->gfif->GFaddObjList(p->gfif, &p->objList, o, -1) != 0;
}

// The list is consumed: its objects move, in order, and its nodes are freed.
int AddNameListToCoordObjList(GraphPlot* p, _GFTPobjList* list) {
    _GFTPobjList* head = list;
    return moveToPlotList(p, &head) ? 1 : 0;
}

bool moveToPlotList(GraphPlot* p, _GFTPobjList** list) {
    _GFTPgfifServices* t = p->gfif;
    while (_GFTPobject* o = t->GFremoveObjList(t, list, 0)) {
        if (!AddToCoordObjList(p, o)) {
            t->GFdestroyObject(t, o);
            freeList(p, list);
            return false;
        }
    }
    return true;
}

void freeList(GraphPlot* p, _GFTPobjList** list) {
    if (list && *list) p->gfif->GFfreeObjList(p->gfif, list);
}
