// The diagram reader through its entry point on documents built with the
// model's test builder: pages of 1,000 and 10,000 shapes, and one shape of
// 10,000 and 100,000 characters with a line break every tenth character.
// Ten times the shapes or the text should take at most about ten times as
// long (every page drawn once, text split without copying tails). The
// objects are destroyed as they come, as a streaming host does, so the
// figures are the reader's and not a copy kept by the harness. Also the
// corpus's version 11 files, for comparison with vsd2raw.
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "platform/testing/corpus_path.h"
#include "vsd/testing/plugin_session.h"
#include "vsd/testing/stream_builder.h"

namespace {

using namespace plancraft::testing;

std::vector<uint8_t> LongText(int chars) {
    DocumentSpec d;
    PageSpec p;
    p.name = u"Text";
    ShapeSpec s;
    s.id = 1;
    std::u16string t;
    for (int i = 0; i < chars; ++i) t += (i % 10 == 9) ? u'\n' : char16_t(u'a' + i % 26);
    s.text = t;
    p.shapes = {s};
    d.pages = {p};
    return WrapStream(BuildDocument(d));
}

void Drain(benchmark::State& state, const std::vector<uint8_t>& file) {
    for (auto _ : state) {
        PluginSession s;
        if (!s.OpenBytes(file)) {
            state.SkipWithError("start failed");
            return;
        }
        benchmark::DoNotOptimize(s.Count());
    }
}

void BM_VsdReaderShapes(benchmark::State& state) {
    const auto file = WrapStream(SquaresDocument(int(state.range(0)), u"shape"));
    Drain(state, file);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_VsdReaderText(benchmark::State& state) {
    const auto file = LongText(int(state.range(0)));
    Drain(state, file);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_VsdReaderCorpus(benchmark::State& state) {
    std::vector<std::string> files;
    const std::string dir = docsuite::CorpusRoot() + "/vsd/";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.substr(n.size() - 4) == ".vsd") files.push_back(dir + n);
        }
        closedir(d);
    }
    if (files.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    for (auto _ : state) {
        for (const auto& f : files) {
            PluginSession s;
            if (s.OpenFile(f)) benchmark::DoNotOptimize(s.Drain().size());
        }
    }
}

}  // namespace

BENCHMARK(BM_VsdReaderShapes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VsdReaderText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VsdReaderCorpus)->Unit(benchmark::kMillisecond);
