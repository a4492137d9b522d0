// Preset-shape reader: startSrcSP plus draining getObjectSP over streams of
// 1,000, 10,000 and 100,000 mixed preset shapes, each with a text run holding
// line breaks (100,000 should stay within 12 times 10,000: appends to the
// pending list are O(1), the stream is read forward once).
#include <benchmark/benchmark.h>

#include <vector>

#include "shapes/testing/plugin_session.h"
#include "shapes/testing/stream_writer.h"

namespace {

void BM_Shapes(benchmark::State& state) {
    const std::vector<uint8_t> bytes = sptest::mixedStream(size_t(state.range(0)));
    gfhost::Host host(sptest::PluginHostOptions());
    const sptest::_Plugin& p = sptest::Plugin(host);
    if (!p.start) {
        state.SkipWithError("plug-in not found");
        return;
    }
    _GFTPgfifServices* t = host.objServices();
    size_t objects = 0;
    for (auto _ : state) {
        _GFTPprofile profile = host.makeProfile(0);
        _GFTPIOobj* stream = host.memoryStream(bytes.data(), bytes.size());
        void* h = p.start(stream, &profile);
        if (!h) {
            state.SkipWithError("start failed");
            gfhost::Host::releaseStream(stream);
            return;
        }
        objects = 0;
        while (_GFTPobject* o = p.get(h)) {
            t->GFdestroyObject(t, o);
            ++objects;
        }
        p.shutDown(h);
        gfhost::Host::releaseStream(stream);
    }
    state.counters["objects"] = double(objects);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Shapes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
