// DWG reader, text-only mode: start plus draining every page of R2000
// drawings of 1,000, 10,000 and 100,000 TEXT entities written by the fixture
// writer (100,000 should stay within 15 times 10,000: no linear map search,
// no per-object copying of the map), and one MTEXT of 100,000 characters with
// 10,000 formatting codes through the text emitter (linear in its length; a
// drawing's string counts are 16-bit, so the string is handed to the emitter
// directly).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "dwg/testing/dwg_writer.h"
#include "dwg/testing/plugin_session.h"
#include "dwg/text/text_emit.h"

namespace {

std::vector<uint8_t> TextDrawing(int n) {
    dwgtest::R2000Writer w;
    for (int i = 0; i < n; ++i) w.addText(1, "text number " + std::to_string(i));
    return w.build();
}

std::string LongMtext(int chars, int codes) {
    std::string s;
    const int run = chars / codes;
    for (int i = 0; i < codes; ++i) {
        s += std::string(size_t(run - 6), char('a' + i % 26));
        s += (i % 2) ? "\\Fa;\\P" : "{\\H2;}";
    }
    return s;
}

void Drain(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    size_t objects = 0;
    for (auto _ : state) {
        dwgtest::PluginSession s;
        if (!s.OpenBytes(bytes)) {
            state.SkipWithError("start failed");
            return;
        }
        objects = s.Drain().size();
    }
    state.counters["objects"] = double(objects);
}

void BM_TextEntities(benchmark::State& state) {
    std::vector<uint8_t> bytes = TextDrawing(int(state.range(0)));
    Drain(state, bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TextEntities)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LongMtext(benchmark::State& state) {
    const std::string text = LongMtext(int(state.range(0)), int(state.range(0) / 10));
    gfhost::Host host(dwgtest::PluginHostOptions());
    _GFTPgfifServices* t = host.objServices();
    for (auto _ : state) {
        auto* block = static_cast<uint8_t*>(t->GFmalloc(t, int64_t(text.size()) + 2));
        memcpy(block, text.data(), text.size());
        _GFTPobjList* list = nullptr;
        draftmoor::dwgSaveText(host.genServices(), t, &list, &block, uint32_t(text.size()), 1, 7);
        t->GFfreeObjList(t, &list);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LongMtext)->Arg(10000)->Arg(20000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
