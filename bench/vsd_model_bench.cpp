// Loading documents of 1,000 to 100,000 shapes on one page, built with the
// model's test builder, and asking every shape's id, object, transform and
// geometry rows: the chunk walk and the child searches must stay close to
// linear (each stream's chunks are stepped once, each parent's children are
// indexed by type and id). Also the LZ77 decoder's output rate.
#include <benchmark/benchmark.h>

#include <random>

#include "vsd/data/uncompress.h"
#include "vsd/doc/vis_doc_ex.h"
#include "vsd/testing/stream_builder.h"

namespace {

using namespace plancraft;
using namespace plancraft::testing;

void BM_VsdLoadAndQueryShapes(benchmark::State& state) {
    const int shapes = int(state.range(0));
    const Bytes stream = SquaresDocument(shapes);
    for (auto _ : state) {
        CVisDocEx doc;
        if (!doc.Load(stream.data(), uint32_t(stream.size()))) {
            state.SkipWithError("load failed");
            return;
        }
        const CVisObj* page = doc.GetPage(doc.GetPageID(0, 0), nullptr);
        const uint32_t n = doc.cShapes(page);
        double sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const CVisObj* shape = doc.GetShape(page, doc.GetShapeID(page, int(i)));
            tagPOSSIZE pos;
            if (doc.GetShapePosSize(shape, 0, &pos)) sum += pos.x;
            VISGEOMETRY g;
            if (doc.GetShapeGeometry(shape, 0, &g)) sum += g.count;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * shapes);
}

void BM_VsdDecodeLz77(benchmark::State& state) {
    std::mt19937 rng(3);
    Bytes plain(8 << 20);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t((i / 64) % 7 == 0 ? rng() : i % 13);
    const Bytes z = Lz77Encode(plain);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (!UncompressObject(z.data(), unsigned(z.size()), 0x82, &out)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}

}  // namespace

BENCHMARK(BM_VsdLoadAndQueryShapes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VsdDecodeLz77)->Unit(benchmark::kMillisecond);
