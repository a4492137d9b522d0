// Calls to the 3-D world and the host that every series processor makes.
#include <cstring>

#include "plotsmith.h"

Graph3DPointList* newPoints(GraphPlot* p, int32_t n) {
    if (!p->world || !p->world->CreatePointList || n < 0) return nullptr;
    return p->world->CreatePointList(p->world, n);
}

void freePoints(GraphPlot* p, Graph3DPointList* list) {
    if (list && p->world && p->world->FreePointList) p->world->FreePointList(p->world, list);
}

bool pointFormat(GraphPlot* p, int series, int category, GraphPointFormat* out) {
    memset(out, 0, sizeof *out);
    if (!p->host->GetPointFormat) return false;
    return p->host->GetPointFormat(p->host, p->chart, series, category, out) != 0;
}
