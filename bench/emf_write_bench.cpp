// Writing many short polylines through the EMF writer plug-in, loaded by file
// name as a host loads it. Writing must stay linear in the object count and
// reuse its GDI handles.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/host/host.h"

namespace {

using StartFn = void* (*)(_GFTPIOobj*, _GFTPprofile*, int (*)(void*));

// Each iteration starts a target, feeds it n three-point polylines and shuts it down, so start and
// shutdown are part of the time and weigh most at the smallest n.
void BM_EmfShortPolylines(benchmark::State& state) {
    gfhost::HostOptions opts;
    opts.pluginDir = gfhost::executableDir() + "/../bin";
    gfhost::Host host(opts);
    gfhost::Library lib;
    std::string err;
    if (!lib.open(host.libraryPath("metascribe"), &err)) {
        state.SkipWithError(("metascribe not built: " + err).c_str());
        return;
    }
    auto start = reinterpret_cast<StartFn>(lib.symbol("startTrgEMF"));
    _GFTPgfifServices* t = host.objServices();
    const int64_t n = state.range(0);
    for (auto _ : state) {
        // The profile is made anew for each start, which receives it through a non-const pointer.
        _GFTPprofile profile = host.makeProfile(36);
        profile.rcPage[2] = 12240;
        profile.rcPage[3] = 15840;
        profile.nColorFormat = 4;
        _GFTPIOobj* out = host.fileStream("/dev/null", "wb");
        auto* target = static_cast<TargetHandle*>(start(out, &profile, nullptr));
        if (!target) {
            state.SkipWithError("startTrgEMF failed");
            gfhost::Host::releaseStream(out);
            return;
        }
        for (int64_t i = 0; i < n; ++i) {
            if (i % 64 == 0) {
                // A colour change now and then, so pens are made and released.
                _GFTPobject* a = t->GFcreateObject(t, polylineAttObjID);
                a->u.lineAtt.nStyle = 1;
                a->u.lineAtt.nWidth = 20;
                // The change number is cut to a byte, so neighbouring colours differ but no more
                // than 256 occur. Object 640 gets 10, and object 16384 is back at 0. A million
                // polylines bring 15,625 changes.
                a->u.lineAtt.color = {uint8_t(i / 64), 0, 0, 0};
                target->fpPutObject(target, a);
            }
            _GFTPobject* o = t->GFcreateObject(t, polylineObjID);
            _GFTPptsList* l = t->GFcreatePtsList(t, 3);
            // Start points move one unit right and wrap to the next row after 12,000: object
            // 25,000 starts at x = 1000, y = 2. The rightmost point is 11999 + 200 = 12199, still
            // within the page width.
            int32_t x = int32_t(i % 12000), y = int32_t((i / 12000) % 15000);
            l->pts[0] = {x, y};
            l->pts[1] = {x + 100, y + 50};
            l->pts[2] = {x + 200, y};
            // The list now travels with the object and is not freed here.
            o->u.polyline.pPoints = l;
            target->fpPutObject(target, o);
        }
        _GFTPobject* end = t->GFcreateObject(t, theEndObjID);
        target->fpPutObject(target, end);
        target->fpShutDown(target);
        gfhost::Host::releaseStream(out);
    }
    state.SetItemsProcessed(state.iterations() * n);
    // The rate counts polylines, leaving out the attribute objects and the end object.
    state.counters["records_per_second"] = benchmark::Counter(double(state.iterations() * n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmfShortPolylines)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
