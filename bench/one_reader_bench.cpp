// The notebook reader plug-in, loaded by file name: start plus draining every
// page of sections of 10 to 1,000 pages (ten paragraphs and one small table
// each), and extraction of embedded files of 1 and 10 MiB through the
// container-reader interface. Both must grow linearly: pages are found through
// ordered maps and file data is copied in fixed blocks.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/container_reader.h"
#include "one/testing/notebook_writer.h"
#include "platform/host/host.h"

namespace {

using jotbinder::testing::Bytes;

// Plug-ins sit in build/bin, beside build/bench where the benchmarks run.
gfhost::HostOptions benchHost() {
    gfhost::HostOptions o;
    o.pluginDir = gfhost::executableDir() + "/../bin";
    return o;
}

struct Plugin {
    gfhost::Host host{benchHost()};
    gfhost::Library lib;
    void* (*start)(_GFTPIOobj*, _GFTPprofile*) = nullptr;
    ContainerReaderInterface table{};
    Plugin() {
        std::string error;
        if (!lib.open(host.libraryPath("jotbinder"), &error)) return;
        start = reinterpret_cast<void* (*)(_GFTPIOobj*, _GFTPprofile*)>(lib.symbol("startSrcONE"));
        auto fill = reinterpret_cast<void (*)(ContainerReaderInterface*)>(lib.symbol("oneGetContainerReaderInterfaceEx"));
        if (fill) fill(&table);
    }
};

Plugin& plugin() {
    static Plugin* p = new Plugin;
    return *p;
}

// An output stream that counts what it is given and keeps nothing: the
// extraction's own work is measured, not the growth of a memory buffer.
struct CountingSink {
    _GFTPIOobj io{};
    int64_t written = 0;
    CountingSink() {
        io.qnOpenFunc = [](_GFTPIOobj*) { return 1; };
        io.qnSeekFunc = [](_GFTPIOobj*, int64_t, int) { return 1; };
        io.qnCloseFunc = [](_GFTPIOobj*) { return 1; };
        io.qnWriteFunc = [](_GFTPIOobj* s, const void*, int n) {
            reinterpret_cast<CountingSink*>(s)->written += n;
            return n;
        };
    }
};

Bytes section(size_t pages) {
    std::vector<jotbinder::testing::PageSpec> specs(pages);
    for (size_t i = 0; i < pages; ++i) {
        jotbinder::testing::OutlineSpec o;
        for (int k = 0; k < 10; ++k) o.paragraphs.push_back(u"A paragraph of the page, with some words in it.");
        o.tables = {jotbinder::testing::TableSpec{{{u"a1", u"b1"}, {u"a2", u"b2"}}}};
        specs[i].title = {u"Page title"};
        specs[i].outlines = {o};
    }
    return jotbinder::testing::NotebookFixture(specs);
}

void BM_OneStartAndDrain(benchmark::State& state) {
    Plugin& p = plugin();
    if (!p.start) {
        state.SkipWithError("jotbinder not built");
        return;
    }
    const size_t pages = size_t(state.range(0));
    const Bytes file = section(pages);
    _GFTPgfifServices* objects = p.host.objServices();
    for (auto _ : state) {
        _GFTPIOobj* in = p.host.memoryStream(file.data(), file.size());
        _GFTPprofile profile = p.host.makeProfile(0);
        auto* handle = static_cast<SourceHandle*>(p.start(in, &profile));
        if (!handle || profile.nPages != int32_t(pages)) {
            state.SkipWithError("start failed");
            return;
        }
        size_t n = 0;
        while (_GFTPobject* o = handle->fpGetObject(handle)) {
            objects->GFdestroyObject(objects, o);
            ++n;
        }
        handle->fpShutDown(handle);
        gfhost::Host::releaseStream(in);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pages));
}

void BM_OneExtractEmbeddedFile(benchmark::State& state) {
    Plugin& p = plugin();
    if (!p.table.fpInit) {
        state.SkipWithError("jotbinder not built");
        return;
    }
    const size_t bytes = size_t(state.range(0)) << 20;
    jotbinder::testing::PageSpec page;
    page.files = {jotbinder::testing::EmbeddedFileSpec{u"data.bin", Bytes(bytes, 0x5A)}};
    // The notebook as a host meets it: a file read through a file stream.
    const Bytes file = jotbinder::testing::NotebookFixture({page});
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("one_reader_bench_" + std::to_string(getpid()) + ".one")).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    _GFTPIOobj* in = p.host.fileStream(path, "rb");
    uint32_t error = 0;
    void* ctx = p.table.fpInit(in, p.host.genServices(), 0, nullptr, nullptr, &error);
    tag_RQAllocator allocator{};
    allocator.fpAlloc = [](tag_RQAllocator*, int32_t size) -> void* { return size < 0 ? nullptr : std::malloc(size_t(size)); };
    tag_RQCTNHeap heap{p.host.genServices(), &allocator};
    for (auto _ : state) {
        tag_RQSubFileExtractInfo record{};
        record.header = {kRQRecordSignature, sizeof record, 0};
        CountingSink out;
        uint32_t status = p.table.fpExtractSubFile(ctx, 0, &out.io, &record, &heap, 0);
        std::free(record.pszName);
        if (status != 0 || out.written != int64_t(bytes)) {
            state.SkipWithError("extraction failed");
            break;
        }
    }
    p.table.fpShutdown(ctx);
    gfhost::Host::releaseStream(in);
    std::filesystem::remove(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

}  // namespace

BENCHMARK(BM_OneStartAndDrain)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneExtractEmbeddedFile)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
