// DWG reader, R2004 container: drawings of 1,000, 10,000 and 100,000 LINEs
// written by the fixture writer over many objects pages; start plus the
// text-only walk, and start plus the model page in graphics mode. 100,000
// should stay within 15 times 10,000 (sections built once, no page decoded
// twice, no linear map search).
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "dwg/testing/layout_drawing.h"
#include "dwg/testing/plugin_session.h"

namespace {

const std::vector<uint8_t>& LineDrawing(int n) {
    static std::map<int, std::vector<uint8_t>> cache;
    auto it = cache.find(n);
    if (it != cache.end()) return it->second;
    dwgtest::LayoutDrawing d("AC1018");
    d.writer.extMaxY = 50;
    d.layouts = {{"Model", 0, true, {0, 0, 100, 50}, {0, 0, 100, 50}}};
    for (int i = 0; i < n; ++i) {
        const double x = (i % 100) * 0.9, y = (i / 100 % 50) * 0.9;
        d.modelEntities.push_back({19, [=](dwgtest::BitWriter& b) { dwgtest::LineFields(b, x, y, x + 0.5, y + 0.5); }, {}});
    }
    return cache.emplace(n, d.build()).first->second;
}

void Run(benchmark::State& state, bool graphics) {
    const std::vector<uint8_t>& bytes = LineDrawing(int(state.range(0)));
    size_t objects = 0;
    for (auto _ : state) {
        dwgtest::PluginSession s;
        if (!s.OpenBytes(bytes, graphics)) {
            state.SkipWithError("start failed");
            return;
        }
        objects = s.Drain().size();
    }
    state.counters["objects"] = double(objects);
    state.counters["bytes"] = double(bytes.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_R2004TextOnlyWalk(benchmark::State& state) { Run(state, false); }
void BM_R2004ModelPage(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_R2004TextOnlyWalk)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_R2004ModelPage)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
