// The chart layout engine on stacked area charts of 1,000 categories: the
// define-view operation and the drain of every object, for 50 and 500
// series. Stacked values come from per-category sums, so the time grows with
// the number of values, not with its square.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/filterhost/chart_spec.h"
#include "platform/host/host.h"

static void BM_StackedAreaLayout(benchmark::State& state) {
    gfhost::HostOptions o;
    o.pluginDir = gfhost::executableDir() + "/../bin";
    gfhost::Host host(o);
    gfhost::Library engine;
    std::string err;
    if (!engine.open(host.libraryPath("plotsmith"), &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    auto create = reinterpret_cast<GraphCreatePlotFn>(engine.symbol("createGraphPlot"));
    const int series = int(state.range(0)), categories = 1000;
    chartspec::ChartSpec spec;
    spec.areaGrouping = 1;
    for (int s = 0; s < series; ++s) {
        chartspec::SeriesSpec r;
        r.kind = 1;
        for (int c = 0; c < categories; ++c) r.values.push_back(double((s * 31 + c * 17) % 97) - 20);
        spec.series.push_back(std::move(r));
    }
    _GFTPgfifServices* t = host.objServices();
    chartspec::ChartRecords records(t);
    records.build(spec);
    for (auto _ : state) {
        int ok = 0;
        GraphPlot* plot = create(records.host(), records.chart(), &ok);
        plot->fpDefineView(plot, &records.view());
        for (;;) {
            _GFTPobject* obj = plot->fpProcess(plot);
            bool end = !obj || obj->objectID == theEndObjID;
            if (obj) t->GFdestroyObject(t, obj);
            if (end) break;
        }
        plot->fpDestroy(plot);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(series) * categories);
}
BENCHMARK(BM_StackedAreaLayout)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
