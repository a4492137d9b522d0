// The plot context and its four operations: the entry point binds the 3-D
// world, the define-view operation lays the chart out and builds its
// coordinate system, and the process operation hands out the world's objects,
// then the plot list's, then end objects.
#include <cstring>

#include "plotsmith.h"

namespace {

// Creation loads the 3-D world library through the host's services and yields a context only if
// that library gives a world. The context carries pointers to the operations below and shares the
// world, the plot list and the chart record among them. A view must be defined before processing:
// without one, processing skips the world and the series, draining only the plot list. Destruction
// runs in dependency order, with the world going before the library that holds its code and the
// context last.
constexpr const char* kWorldLibrary = "depthmill.dll";
constexpr const char* kWorldEntry = "create3Dworld";

// Clearing the handle makes a repeated call do nothing.
void releaseLibrary(GraphPlot* p) {
    if (p->hWorldLib) p->gfif->GFfreeLibrary(p->gfif, p->hWorldLib);
    p->hWorldLib = nullptr;
}

}  // namespace

GraphPlot* createGraphPlot(GraphHost* host, GraphChartRecord* chart, int* ok) {
    int dummy = 0;
    if (!ok) ok = &dummy;
    *ok = 0;
    if (!host || !chart || !host->services) return nullptr;
    _GFTPgfifServices* t = host->services;
    if (!t->GFcalloc || !t->GFloadLibrary || !t->GFgetSymbol || !t->GFfreeLibrary) return nullptr;
    auto* p = static_cast<GraphPlot*>(t->GFcalloc(t, 1, sizeof(GraphPlot)));
    if (!p) return nullptr;
    p->fpGetExtent = GraphPlotGetExtent;
    p->fpDefineView = GraphPlotDefineView;
    p->fpProcess = GraphPlotProcess;
    p->fpDestroy = GraphPlotDestroy;
    p->gfif = t;
    p->host = host;
    p->chart = chart;
    *ok = 1;
    bool bound = t->GFloadLibrary(t, kWorldLibrary, &p->hWorldLib) != 0 && p->hWorldLib;
    if (bound) {
        p->fpCreate3Dworld = reinterpret_cast<Graph3DCreateWorld>(t->GFgetSymbol(t, p->hWorldLib, kWorldEntry));
        bound = p->fpCreate3Dworld != nullptr;
    }
    if (bound) {
        // The status goes in as 1, so a creator that leaves it untouched counts as successful.
        p->world = p->fpCreate3Dworld(t, ok);
        // A world returned with status 0 is destroyed here, while its library is still loaded; the
        // failure path below only drops the pointer.
        if (p->world && !*ok && p->world->DestroyWorld) p->world->DestroyWorld(p->world);
        bound = p->world != nullptr && *ok;
    }
    if (!bound) {
        p->world = nullptr;
        releaseLibrary(p);
        t->GFfree(t, p);
        *ok = 0;
        return nullptr;
    }
    return p;
}

// Zero selects the plot area; any other value selects the view rectangle, which defining a view
// overwrites.
int GraphPlotGetExtent(GraphPlot* p, uint64_t which, GraphViewRect* out) {
    if (!p || !out) return 0;
    *out = which ? p->chart->viewRect : p->plotRect;
    return 1;
}

int GraphPlotDefineView(GraphPlot* p, const GraphViewRect* view) {
    if (!p || !view) return 0;
    GraphViewRect v = *view;
    rqgDefineView(p, &v);
    p->viewDefined = 1;
    p->chart->viewRect = v;
    rqgProcessCoordinates(p);
    return 1;
}

// Each call hands out one object, so the caller repeats it until the end object arrives.
_GFTPobject* GraphPlotProcess(GraphPlot* p) {
    if (!p) return nullptr;
    if (p->viewDefined) {
        if (_GFTPobject* o = p->world->GetNextObject(p->world, p->worldModeBefore)) return o;
        // Series are built only once the world's first mode has run dry, and their first object
        // can leave in this same call.
        if (!p->plotted) {
            rqgProcessPlot(p);
            if (_GFTPobject* o = p->world->GetNextObject(p->world, p->worldModeAfterPlot)) return o;
        }
    }
    if (_GFTPobject* o = p->gfif->GFremoveObjList(p->gfif, &p->objList, 0)) return o;
    // With the list empty, the caller gets an end object rather than a null from the list.
    return p->gfif->GFcreateObject(p->gfif, theEndObjID);
}

void GraphPlotDestroy(GraphPlot* p) {
    if (!p) return;
    _GFTPgfifServices* t = p->gfif;
    // The stacked-solid records are the world's point lists: freed while the
    // world still exists.
    freeStackedChartData(p);
    if (p->world && p->world->DestroyWorld) p->world->DestroyWorld(p->world);
    p->world = nullptr;
    releaseLibrary(p);
    freeList(p, &p->objList);
    // Addresses of the fields, not their values, so the loop can clear each pointer after freeing
    // it.
    int32_t** arrays[] = {&p->horzSeries, &p->vertSeries, &p->secondSeries, &p->barSeries,
                          &p->lineSeries, &p->areaSeries, &p->xSeries,    &p->ySeries};
    for (int32_t** a : arrays) {
        if (*a) t->GFfree(t, *a);
        *a = nullptr;
    }
    freeDataCache(p);
    t->GFfree(t, p);
}

void ErrorLog() {}
