// Reading revision stores of 1,000 to 100,000 declared objects (each with a
// small property set, spread over fragments and revisions) through every file
// node list into object sets. Reading must stay close to linear: the objects
// are kept in ordered maps and nothing is read twice.
#include <benchmark/benchmark.h>

#include "one/testing/fixtures.h"
#include "one/testing/recording_context.h"
#include "platform/host/host.h"

namespace {

void BM_OneReadAllLists(benchmark::State& state) {
    const uint32_t objects = uint32_t(state.range(0));
    const jotbinder::testing::Bytes file = jotbinder::testing::SectionFixture(objects, 10, 64);
    gfhost::Host host(gfhost::HostOptions{});
    for (auto _ : state) {
        jotbinder::testing::RecordingContext context(&file, host.genServices());
        if (context.ReadFile() != 0) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(context.Revisions().size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * objects);
}

}  // namespace

BENCHMARK(BM_OneReadAllLists)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
