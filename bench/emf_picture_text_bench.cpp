// The EMF writer plug-in, loaded by file name as a host loads it, writing a
// 4000 x 4000 24-bit picture (MB/s of picture bytes) and a page of 10,000 text
// runs (records per second).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/host.h"

namespace {

using StartFn = void* (*)(_GFTPIOobj*, _GFTPprofile*, int (*)(void*));

// Members are built in declaration order, so host exists before t is taken from it, and they are
// destroyed in reverse, so lib goes before the host. Call open() first: start stays null until it
// succeeds.
struct Writer {
    gfhost::Host host{[] {
        gfhost::HostOptions o;
        o.pluginDir = gfhost::executableDir() + "/../bin";
        return o;
    }()};
    gfhost::Library lib;
    StartFn start = nullptr;
    _GFTPgfifServices* t = host.objServices();

    // On false the state already carries the skip message, so the caller only has to return. A
    // library that loads but lacks the entry point fails the same way as one that does not load.
    bool open(benchmark::State& state) {
        std::string err;
        if (!lib.open(host.libraryPath("metascribe"), &err)) {
            state.SkipWithError(("metascribe not built: " + err).c_str());
            return false;
        }
        start = reinterpret_cast<StartFn>(lib.symbol("startTrgEMF"));
        if (!start) state.SkipWithError("no startTrgEMF");
        return start != nullptr;
    }
    _GFTPprofile profile() {
        _GFTPprofile p = host.makeProfile(36);
        // The page is given in 1/1440 inch here and in inches below, and the two must agree: 8.5 x
        // 1440 = 12240 and 11 x 1440 = 15840.
        p.rcPage[2] = p.rcPageCopy[2] = 12240;
        p.rcPage[3] = p.rcPageCopy[3] = 15840;
        p.dPageWidth = p.dOutWidth = 8.5;
        p.dPageHeight = p.dOutHeight = 11.0;
        p.nColorFormat = 4;
        return p;
    }
    // The benchmarks do not touch or destroy an object once it has been put, so fill in every
    // field first.
    void put(TargetHandle* target, _GFTPobject* o) { target->fpPutObject(target, o); }
};

// Records in an EMF file: the walk over their size fields.
int64_t recordCount(const std::vector<uint8_t>& f) {
    int64_t n = 0;
    // Each record keeps its size at byte 4, so 8 bytes must remain to read it. A size below 8 ends
    // the walk, as a zero would never advance. Records of 108, 12 and 20 bytes give at = 108, 120,
    // 140 and a count of 3.
    for (size_t at = 0; at + 8 <= f.size();) {
        uint32_t size;
        memcpy(&size, f.data() + at + 4, 4);
        if (size < 8) break;
        at += size;
        ++n;
    }
    return n;
}

// A picture source: the same prepared line for every scan line.
struct Lines {
    std::vector<uint8_t> line;
};
// The whole prepared line is copied without a look at the buffer's size, so the line's length must
// equal the image's nBytesPerLine. It returns 1 on each call and keeps no position, so it never
// signals an end of picture.
uint32_t nextLine(_GFTPrasterImage* img, uint8_t* out) {
    const auto* l = static_cast<const Lines*>(img->pUserData);
    memcpy(out, l->line.data(), l->line.size());
    return 1;
}

void BM_EmfPicture24(benchmark::State& state) {
    Writer w;
    if (!w.open(state)) return;
    const uint32_t side = uint32_t(state.range(0));
    Lines lines;
    lines.line.resize(size_t(side) * 3);
    // Since 7 is odd, the bytes run through all 256 values before they repeat, so the line is not
    // one flat colour.
    for (size_t i = 0; i < lines.line.size(); ++i) lines.line[i] = uint8_t(i * 7);
    for (auto _ : state) {
        _GFTPprofile profile = w.profile();
        // The output is discarded, which keeps disk speed out of the figure.
        _GFTPIOobj* out = w.host.fileStream("/dev/null", "wb");
        auto* target = static_cast<TargetHandle*>(w.start(out, &profile, nullptr));
        if (!target) {
            state.SkipWithError("startTrgEMF failed");
            gfhost::Host::releaseStream(out);
            return;
        }
        _GFTPobject* o = w.t->GFcreateObject(w.t, rasterObjID);
        _GFTPrasterImage& img = o->u.raster;
        img.rcFrame[1] = 1000;
        img.rcFrame[2] = 11000;
        img.ptTopLeft = {1000, 11000};
        img.nWidth = side;
        img.nHeight = int32_t(side);
        img.nBitsPerPixel = 24;
        img.nBytesPerLine = int32_t(side * 3);
        img.nLineOrder = 2;
        img.fpGetScanLine = nextLine;
        // The object holds a bare pointer, so lines is declared outside the loop and outlives each
        // target that reads from it.
        img.pUserData = &lines;
        w.put(target, o);
        // The end object goes in before the shutdown, and the stream is released last because the
        // target was started on it.
        w.put(target, w.t->GFcreateObject(w.t, theEndObjID));
        target->fpShutDown(target);
        gfhost::Host::releaseStream(out);
    }
    // A side of 4000 gives 48,000,000 bytes, reported as 48 MB per iteration since the counter
    // divides by 1e6. Doubles keep a larger side from overflowing 32 bits.
    const double bytes = double(side) * side * 3;
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
    state.counters["MB_per_second"] =
        benchmark::Counter(bytes * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmfPicture24)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmfTextRuns(benchmark::State& state) {
    Writer w;
    if (!w.open(state)) return;
    const int64_t runs = state.range(0);
    const std::u16string word = u"Benchmark run";
    int64_t records = 0;
    for (auto _ : state) {
        _GFTPprofile profile = w.profile();
        // A memory stream, unlike the picture's null device, lets the records be counted
        // afterwards.
        _GFTPIOobj* out = w.host.outputMemoryStream();
        auto* target = static_cast<TargetHandle*>(w.start(out, &profile, nullptr));
        if (!target) {
            state.SkipWithError("startTrgEMF failed");
            gfhost::Host::releaseStream(out);
            return;
        }
        _GFTPobject* att = w.t->GFcreateObject(w.t, textAttObjID);
        att->u.textAtt.nHeight = 200;
        // Zeroed memory leaves the other font fields at 0. It comes from the host's allocator
        // because the attribute object carries it away.
        auto* font = static_cast<TextFontRecord*>(w.t->GFcalloc(w.t, 1, sizeof(TextFontRecord)));
        strcpy(font->szFaceName, "Arial");
        att->u.textAtt.pFont = font;
        w.put(target, att);
        for (int64_t i = 0; i < runs; ++i) {
            _GFTPobject* o = w.t->GFcreateObject(w.t, textObjID);
            GFtextPayload& p = o->u.text;
            // The length is in bytes, without a terminator: 13 UTF-16 units make 26.
            const int64_t n = int64_t(word.size() * 2);
            p.nKind = 1;
            p.pText = static_cast<uint8_t*>(w.t->GFmalloc(w.t, n));
            memcpy(p.pText, word.data(), size_t(n));
            p.llLength = n;
            p.nCharSet = 51;
            // Runs fill 8 columns and 70 rows, then start over on top of the first after 560. Run
            // 9 lands at x = 1900, y = 14800. The last column ends at 10300 + 1300 = 11600, inside
            // the page width of 12240.
            const int32_t x = int32_t(500 + (i % 8) * 1400), y = int32_t(15000 - (i / 8) % 70 * 200);
            p.rcBox[0] = x;
            p.rcBox[1] = y;
            p.rcBox[2] = x + 1300;
            p.rcBox[3] = y + 200;
            w.put(target, o);
        }
        w.put(target, w.t->GFcreateObject(w.t, theEndObjID));
        target->fpShutDown(target);
        // The shutdown is still timed, while the walk over the finished bytes is not.
        state.PauseTiming();
        records = recordCount(gfhost::Host::streamBytes(out));
        gfhost::Host::releaseStream(out);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * runs);
    // The count comes from the last iteration and is multiplied by the iterations, which holds
    // because each one writes the same page.
    state.counters["records_per_second"] =
        benchmark::Counter(double(records) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["records_per_page"] = double(records);
}
BENCHMARK(BM_EmfTextRuns)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
