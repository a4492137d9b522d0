// The mail container reader plug-in, loaded by file name: opening, listing and
// extracting every attachment of generated TNEF messages of 100 and 10,000
// attachments (records are found through an index, so the work grows
// linearly), and the compressed-RTF decompression in MB/s.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mail/render/lzfu.h"
#include "mail/testing/mail_session.h"
#include "mail/testing/tnef_builder.h"

namespace {

using mailtest::Bytes;

// Plug-ins sit in build/bin, beside build/bench where the benchmarks run.
struct Plugin {
    // Zeroed, so fpInit stays null when the library or its entry point is not found. The benchmark
    // tests that to skip.
    ContainerReaderInterface table{};
    std::unique_ptr<gfhost::Host> host;
    Plugin() {
        gfhost::HostOptions o;
        o.pluginDir = gfhost::executableDir() + "/../bin";
        host = std::make_unique<gfhost::Host>(o);
        // The handle is never closed, because the table's functions live in this library.
        void* lib = dlopen((o.pluginDir + "/libwrapsack.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        auto fill = lib ? reinterpret_cast<GetContainerReaderInterfaceFunc>(dlsym(lib, "tnefGetContainerReaderInterfaceEx"))
                        : nullptr;
        if (fill) fill(&table);
    }
};

Plugin& plugin() {
    // Made on first use and never deleted, so the host and the table stay usable until the process
    // ends.
    static Plugin* p = new Plugin;
    return *p;
}

Bytes message(int attachments) {
    mailtest::TnefBuilder b;
    b.messageProps(mailtest::PropertyBlock().str8(0x0037001E, "Weekly figures").str8(0x001A001E, "IPM.Note"));
    b.body("The figures are attached.\r\n");
    Bytes data(64);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
    // Each attachment carries the same 64 bytes under its own name, so the message grows only with
    // their number.
    for (int i = 0; i < attachments; ++i) b.file("figures-" + std::to_string(i) + ".csv", data);
    return b.bytes();
}

// An output stream that counts what it is given and keeps nothing.
struct CountingSink {
    // Must stay the first member: the callbacks receive a pointer to io and cast it to the whole
    // sink.
    _GFTPIOobj io{};
    int64_t written = 0, at = 0;
    CountingSink() {
        io.qnOpenFunc = [](_GFTPIOobj*) { return 1; };
        io.qnCloseFunc = [](_GFTPIOobj*) { return 1; };
        io.qnSeekFunc = [](_GFTPIOobj* s, int64_t off, int origin) {
            auto* k = reinterpret_cast<CountingSink*>(s);
            // Origin 1 counts from the current position and any other value but GFSEEK_END from
            // the start. With 100 bytes written, an offset of -10 from the end moves to 90.
            k->at = origin == GFSEEK_END ? k->written + off : origin == 1 ? k->at + off : off;
            return 1;
        };
        io.qnTellFunc = [](_GFTPIOobj* s) { return reinterpret_cast<CountingSink*>(s)->at; };
        io.qnWriteFunc = [](_GFTPIOobj* s, const void*, int n) {
            auto* k = reinterpret_cast<CountingSink*>(s);
            k->at += n;
            // The total is the furthest position reached, so bytes written over are not counted
            // twice: 100 bytes, a seek to 0 and 4 more still give 100.
            k->written = std::max(k->written, k->at);
            return n;
        };
    }
};

void BM_MailListAndExtract(benchmark::State& state) {
    Plugin& p = plugin();
    if (!p.table.fpInit) {
        state.SkipWithError("wrapsack not built");
        return;
    }
    const int attachments = int(state.range(0));
    // The message as an extraction component meets it: a file read through a
    // file stream; what is extracted is counted, not kept.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("mail_container_bench_" + std::to_string(getpid()) + ".tnef")).string();
    {
        const Bytes file = message(attachments);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the first iteration opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    for (auto _ : state) {
        _GFTPIOobj* input = p.host->fileStream(path, "rb");
        mailtest::CountingAllocator allocator;
        tag_RQCTNHeap heap{p.host->genServices(), &allocator.table};
        uint32_t error = 0;
        void* ctx = p.table.fpInit(input, p.host->genServices(), 0, nullptr, nullptr, &error);
        tag_RQContainerInfo info{};
        // Each record passed to the reader has its signature and its own size filled in before the
        // call.
        info.header = {kRQRecordSignature, sizeof info, 0};
        // The tests run left to right, so the container is queried only with a context and no
        // error, and a non-zero result counts as failure. One sub-file more than the attachments
        // is expected: 101 for 100.
        if (!ctx || error || p.table.fpGetContainerInfo(ctx, &info, &heap) || info.nSubFiles != attachments + 1) {
            state.SkipWithError("open failed");
            // A break, not a return, so the temporary file is still removed below.
            break;
        }
        size_t bytes = 0;
        for (int32_t i = 0; i < info.nSubFiles; ++i) {
            tag_RQSubFileInfo sub{};
            sub.header = {kRQRecordSignature, sizeof sub, 0};
            p.table.fpGetSubFileInfo(ctx, i, &sub, &heap);
            // The reader is given this allocator through heap, and the name and child list are
            // handed back to it for each sub-file.
            allocator.table.fpFree(&allocator.table, sub.pszName);
            allocator.table.fpFree(&allocator.table, sub.pChildren);
            // A new sink for each sub-file, so its count starts at 0.
            CountingSink out;
            tag_RQSubFileExtractInfo record{};
            record.header = {kRQRecordSignature, sizeof record, 0};
            p.table.fpExtractSubFile(ctx, i, &out.io, &record, &heap, 0);
            bytes += size_t(out.written);
        }
        p.table.fpShutdown(ctx);
        gfhost::Host::releaseStream(input);
        benchmark::DoNotOptimize(bytes);
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(int64_t(state.iterations()) * attachments);
}

// Compressed RTF made by a greedy matcher over the format's 4,096-byte
// window (references of 2 to 17 bytes, the standard dictionary in front).
Bytes compressRtf(const Bytes& rtf) {
    // The dictionary and the text lie in one buffer with the dictionary at index 0, so a position
    // modulo 4096 is also its place in the format's ring, and a match may reach back into the
    // dictionary with no special case.
    Bytes window;
    {
        std::vector<uint8_t> probe;
        // The decompressor's own dictionary: what it yields for no input.
        const char* dict =
            "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript \\fdecor MS Sans "
            "SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
        window.assign(dict, dict + wrapsack::kLzfuDictionary);
    }
    const size_t base = window.size();
    window.insert(window.end(), rtf.begin(), rtf.end());
    // Holds the latest position for each hash, or -1. Older positions are overwritten, so each
    // step tries one candidate and the work stays linear.
    std::vector<int64_t> last(1 << 16, -1);
    // Reads three bytes, so each caller first checks that i + 2 is inside the window.
    auto hash = [&](size_t i) { return (window[i] * 131u + window[i + 1] * 31u + window[i + 2]) & 0xFFFF; };
    for (size_t i = 0; i + 2 < base; ++i) last[hash(i)] = int64_t(i);
    Bytes out(wrapsack::kLzfuHeader, 0);
    size_t w = base;
    while (w < window.size()) {
        size_t controlAt = out.size();
        // Reserves the control byte for the next eight tokens. It is later reached by index, since
        // growing the vector can move its storage.
        out.push_back(0);
        for (int bit = 0; bit < 8 && w < window.size(); ++bit) {
            size_t best = 0;
            int64_t from = -1;
            if (w + 2 < window.size()) {
                int64_t cand = last[hash(w)];
                // A candidate 4,096 or more bytes back has already been overwritten in the ring.
                if (cand >= 0 && w - size_t(cand) < 4096) {
                    size_t len = 0;
                    while (len < 17 && w + len < window.size() && window[size_t(cand) + len] == window[w + len]) ++len;
                    // Different bytes can share a hash, so a length of 0 or 1 is possible and is
                    // dropped. Lengths are stored less 2, so 2 to 17 fit in four bits.
                    if (len >= 2) best = len, from = cand;
                }
                // Stored after the lookup, or the position would find itself as its own match.
                last[hash(w)] = int64_t(w);
            }
            if (best) {
                out[controlAt] |= uint8_t(1u << bit);
                // Twelve bits of ring offset and four of length make two bytes. A match of 10
                // bytes at position 5000 has offset 904, or 0x388, and gives 0x38 and 0x88.
                size_t offset = size_t(from) % 4096;
                out.push_back(uint8_t(offset >> 4));
                out.push_back(uint8_t(((offset & 15) << 4) | (best - 2)));
                // Positions inside the match are entered too, so later text can refer to them. It
                // starts at 1 because w itself is already in.
                for (size_t k = 1; k < best && w + k + 2 < window.size(); ++k) last[hash(w + k)] = int64_t(w + k);
                w += best;
            } else {
                // The control bit stays 0, which marks a literal.
                out.push_back(window[w++]);
            }
        }
    }
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    // The sizes are known only now, so the header is filled in last, low byte first. The first
    // field does not count its own four bytes.
    put(0, uint32_t(out.size() - 4));
    put(4, uint32_t(rtf.size()));
    put(8, wrapsack::kLzfuMagic);
    return out;
}

void BM_LzfuDecompress(benchmark::State& state) {
    std::string text = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 ";
    // Grows the text to at least 4 MiB. The changing row number keeps the lines from being exact
    // copies.
    for (int i = 0; text.size() < (4u << 20); ++i)
        text += "\\par Row " + std::to_string(i) + " of the weekly figures: {\\b totals} and {\\i notes}, as agreed.";
    text += "}";
    const Bytes rtf(text.begin(), text.end());
    const Bytes compressed = compressRtf(rtf);
    std::vector<uint8_t> out;
    // One checked round trip before the timing, so a stream that does not unpack to the same text
    // is never measured.
    wrapsack::decompressRtf(compressed.data(), compressed.size(), &out);
    if (out != rtf) {
        state.SkipWithError("round trip failed");
        return;
    }
    for (auto _ : state) {
        wrapsack::decompressRtf(compressed.data(), compressed.size(), &out);
        benchmark::DoNotOptimize(out.data());
    }
    // The rate counts unpacked bytes, not the compressed input.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rtf.size()));
    state.counters["ratio"] = double(rtf.size()) / double(compressed.size());
}

}  // namespace

BENCHMARK(BM_MailListAndExtract)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzfuDecompress)->Unit(benchmark::kMillisecond);
