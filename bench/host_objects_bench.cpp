// The host's object creation and list operations, the per-object cost every
// reader and target pays.
#include <benchmark/benchmark.h>

#include "platform/host/host.h"

// One iteration takes n objects through their whole life. The drain removes index 0 until it gets
// null, so every object is destroyed and none carries over to the next iteration.
static void BM_CreateQueueDrainDestroy(benchmark::State& state) {
    gfhost::Host host(gfhost::HostOptions{});
    _GFTPgfifServices* t = host.objServices();
    const int n = int(state.range(0));
    for (auto _ : state) {
        _GFTPobjList* head = nullptr;
        for (int i = 0; i < n; ++i) {
            _GFTPobject* o = t->GFcreateObject(t, polylineObjID);
            // The four-point list puts a second creation call into the cost of each object.
            o->u.polyline.pPoints = t->GFcreatePtsList(t, 4);
            t->GFaddObjList(t, &head, o, -1);
        }
        while (_GFTPobject* o = t->GFremoveObjList(t, &head, 0)) t->GFdestroyObject(t, o);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CreateQueueDrainDestroy)->Arg(16)->Arg(256);

static void BM_BezierToPoints(benchmark::State& state) {
    gfhost::Host host(gfhost::HostOptions{});
    _GFTPgfifServices* t = host.objServices();
    // The curve is made once, outside the timing, and only read in the loop.
    GFbezierPayload b{t->GFcreateBezier(t, 1)};
    b.pBezier->seg[0] = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}};
    for (auto _ : state) {
        _GFTPptsList* l = t->GFbezierToPtsList(t, &b, 0);
        benchmark::DoNotOptimize(l);
        // Freed in each iteration, so its release is timed as well and memory does not grow.
        t->GFfreePtsList(t, l);
    }
    t->GFfree(t, b.pBezier);
}
BENCHMARK(BM_BezierToPoints);
