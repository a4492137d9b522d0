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

// The hostile stores: a fragment chain that loops, two child-list nodes
// naming the same list at each of 500 levels, a property set nested a
// million deep. Each is refused (4) well within a second.
void BM_OneHostileStores(benchmark::State& state) {
    using namespace jotbinder::testing;
    const Bytes file = state.range(0) == 0   ? FragmentLoopFixture()
                       : state.range(0) == 1 ? FanOutFixture(500)
                                             : DeepPropertySetFixture(1000000);
    gfhost::Host host(gfhost::HostOptions{});
    for (auto _ : state) {
        RecordingContext context(&file, host.genServices());
        if (context.ReadFile() != 4) {
            state.SkipWithError("not refused");
            return;
        }
    }
}

}  // namespace

BENCHMARK(BM_OneHostileStores)->ArgName("loop0_fanout1_deep2")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneReadAllLists)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
