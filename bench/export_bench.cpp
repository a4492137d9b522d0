// The export driver's page walk and naming: 1,000 and 10,000 headed pages,
// each a page file of its own, exported into a folder that already holds
// 10,000 files named as the first page files would be. Anchors and page
// names must not cost more per page as pages and taken names grow.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/export_records.h"
#include "platform/host/host.h"

namespace {

// The driver's C entry points, looked up by name at run time. All of them stay null if the library
// cannot be loaded, and the benchmark tests convert before it uses any. The library is never
// closed, so the pointers stay valid for the whole process.
struct Api {
    void* lib = nullptr;
    void* (*init)(void*, const char*, void*, uint32_t*, uint32_t) = nullptr;
    void (*shutdown)(void*) = nullptr;
    uint32_t (*convert)(void*, void*, _GFTPIOobj*, OutputStream*, TemplateSet*, ExportOptions*, void**,
                        ExportCallbacks*, uint32_t, uint32_t*) = nullptr;
    int (*inCreate)(void*, const char*, void*) = nullptr;
    int (*inFree)(void*, void*) = nullptr;
    int (*outCreate)(void*, const char*, OutputStream*) = nullptr;
    int (*outFree)(void*, OutputStream*) = nullptr;
    Api() {
        // RTLD_NOW binds the library's symbols at load, so no lazy binding falls into the timed
        // conversion.
        lib = dlopen((gfhost::executableDir() + "/../bin/liboutfitter.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        init = reinterpret_cast<decltype(init)>(dlsym(lib, "rqxInit"));
        shutdown = reinterpret_cast<decltype(shutdown)>(dlsym(lib, "rqxShutdown"));
        convert = reinterpret_cast<decltype(convert)>(dlsym(lib, "rqxConvertStream"));
        inCreate = reinterpret_cast<decltype(inCreate)>(dlsym(lib, "rqxFileToInputStreamCreate"));
        inFree = reinterpret_cast<decltype(inFree)>(dlsym(lib, "rqxFileToInputStreamFree"));
        outCreate = reinterpret_cast<decltype(outCreate)>(dlsym(lib, "rqxFileToOutputStreamCreate"));
        outFree = reinterpret_cast<decltype(outFree)>(dlsym(lib, "rqxFileToOutputStreamFree"));
    }
};

std::string makeDir(const char* what) {
    std::string t = std::string("/tmp/outfitter-bench-") + what + "-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer with a
    // closing zero.
    std::vector<char> b(t.begin(), t.end());
    b.push_back(0);
    return mkdtemp(b.data()) ? b.data() : "/tmp";
}

void ExportHeadedPages(benchmark::State& state) {
    // Static, so both page counts share one load of the library.
    static Api api;
    if (!api.convert) {
        state.SkipWithError("cannot load liboutfitter.so");
        return;
    }
    const int pages = int(state.range(0));
    const std::string work = makeDir("work");
    const std::string doc = work + "/bench.doc";
    {
        // The inner scope closes the file, and so flushes it, before the driver opens it by name.
        std::ofstream f(doc);
        f << "#!doc\ntitle Bench\n";
        for (int p = 0; p < pages; ++p) {
            // The separator stands between pages, so the first has none: 1,000 pages give 999
            // separators and 2,000 headings, two on each page.
            if (p) f << "page\n";
            f << "heading 1 Page " << p << "\ntext body " << p << "\nbreak\nheading 2 Part " << p << "\ntext more\nbreak\n";
        }
    }
    // Zero-filled, so every template not set below is null.
    TemplateSet t{};
    t.apszTemplates[0] = "<html><body>$TOC";
    t.apszTemplates[1] = "</body></html>";
    for (int i : {2, 4, 6}) t.apszTemplates[i] = "<a id=\"$ANCHOR\"></a><a href=\"$NEXT\">next</a>";
    t.apszTemplates[19] = "<li><a href=\"$ANCHOR\">$TOCTE</a></li>";
    t.apszTemplates[20] = "<li>$TOCTE</li>";
    t.bSplit = 1;
    for (auto _ : state) {
        // Only the conversion is timed. Filling the folder, opening the streams and cleaning up
        // happen with the clock stopped.
        state.PauseTiming();
        const std::string out = makeDir("out");
        // Each temporary stream creates an empty file and closes it at once: k = 12 makes
        // bench012.htm. The output is bench.htm in the same folder, so names derived from it meet
        // those already taken.
        for (int k = 0; k < 10000; ++k) std::ofstream(out + "/bench0" + std::to_string(k) + ".htm");
        uint32_t err = 0;
        void* ctx = api.init(nullptr, gfhost::executableDir().append("/../bin").c_str(), nullptr, &err, 0x2001);
        _GFTPIOobj* in = nullptr;
        OutputStream o{};
        api.inCreate(ctx, doc.c_str(), &in);
        api.outCreate(ctx, (out + "/bench.htm").c_str(), &o);
        ExportOptions opt{};
        // The options keep raw pointers into src and out, so both strings must live until the
        // conversion returns.
        std::string src = "bench.doc";
        opt.pszSourceName = src.data();
        opt.pszOutputDir = const_cast<char*>(out.c_str());
        state.ResumeTiming();
        uint32_t r = api.convert(ctx, nullptr, in, &o, &t, &opt, nullptr, nullptr, 0, &err);
        state.PauseTiming();
        if (!r) state.SkipWithError("conversion failed");
        // The streams are freed through the context, so this has to come before its shutdown.
        api.outFree(ctx, &o);
        api.inFree(ctx, &in);
        api.shutdown(ctx);
        // The pages just written go too, so another pass would meet the same 10,000 taken names
        // and no more.
        std::string rm = "rm -rf '" + out + "'";
        if (system(rm.c_str()) != 0) state.SkipWithError("cannot clean up");
        // The pause at the top of the next pass expects a running clock, so the loop body must end
        // with it resumed.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * pages);
    std::string rm = "rm -rf '" + work + "'";
    if (system(rm.c_str()) != 0) state.SkipWithError("cannot clean up");
}
BENCHMARK(ExportHeadedPages)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
