// Opening a PDF and walking every page through the leafwright plug-in, on
// generated documents of 10 to 10,000 pages (each page its own content
// stream and resource dictionary, all pages sharing one font as documents
// do, under page-tree nodes of 100 kids).
// The documents are written to $TMPDIR/leafwright-bench-<pages>.pdf so that
// other tools can be timed on the same files (scripts/bench-pdf.sh).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/gf_services.h"
#include "bench/pdf_plugin.h"
#include "platform/host/host.h"

namespace {

// Appends objects to one string and notes where each begins, so the cross-reference table can be
// written last from those offsets. Numbers must run without gaps up to the highest, since a
// skipped one would keep offset 0 yet still be listed as in use.
std::string MakeDocument(int pages) {
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    auto obj = [&](int num, const std::string& body) {
        // Objects don't arrive in number order (the font comes before the page-tree nodes), so the
        // table grows to the highest number seen.
        if (static_cast<int>(offsets.size()) <= num) offsets.resize(num + 1, 0);
        offsets[num] = out.size();
        out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    const int perNode = 100;
    // Rounds up: 250 pages give (250 + 99) / 100 = 3 nodes, so the font is object 6 and the first
    // page object 7. The page at index 120 is then object 7 + 360 = 367, under node 3 + 1 = 4.
    int nodes = (pages + perNode - 1) / perNode;
    // 1 catalog, 2 root, 3.. nodes, the font, then three objects per page.
    int font = 3 + nodes;
    int firstPage = font + 1;
    obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string rootKids;
    for (int n = 0; n < nodes; ++n) rootKids += std::to_string(3 + n) + " 0 R ";
    obj(2, "<< /Type /Pages /Kids [" + rootKids + "] /Count " + std::to_string(pages) + " /MediaBox [0 0 612 792] >>");
    obj(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int n = 0; n < nodes; ++n) {
        std::string kids;
        int count = 0;
        // The last node may be short: with 250 pages the third gets 50 kids, and count follows.
        for (int p = n * perNode; p < pages && p < (n + 1) * perNode; ++p, ++count)
            kids += std::to_string(firstPage + 3 * p) + " 0 R ";
        obj(3 + n, "<< /Type /Pages /Parent 2 0 R /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
    }
    for (int p = 0; p < pages; ++p) {
        int page = firstPage + 3 * p;
        int node = 3 + p / perNode;
        obj(page, "<< /Type /Page /Parent " + std::to_string(node) + " 0 R /Resources " + std::to_string(page + 2) +
                      " 0 R /Contents " + std::to_string(page + 1) + " 0 R >>");
        std::string content = "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p + 1) +
                              ") Tj ET\n0 0 1 RG 2 w 72 700 m 540 700 l S\n1 0 0 rg 72 600 100 50 re f\n";
        // The length covers the content alone, not the line break before endstream.
        obj(page + 1, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        obj(page + 2, "<< /Font << /F1 " + std::to_string(font) + " 0 R >> >>");
    }
    // Taken before the table is appended, because startxref must give the offset of the xref
    // keyword itself.
    size_t xref = out.size();
    char line[32];
    out += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n";
    for (size_t n = 1; n < offsets.size(); ++n) {
        // A classic cross-reference entry is exactly 20 bytes, so the space before the line break
        // has to stay.
        snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[n]);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string DocumentPath(int pages) {
    // An empty TMPDIR counts as unset.
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/leafwright-bench-" + std::to_string(pages) + ".pdf";
    std::string bytes = MakeDocument(pages);
    FILE* f = fopen(path.c_str(), "wb");
    if (f != nullptr) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return path;
}

// The document is generated and the plug-in loaded before the loop, so the timing covers opening,
// walking and shutting down, not the setup.
void BM_OpenAndWalk(benchmark::State& state) {
    int pages = static_cast<int>(state.range(0));
    std::string path = DocumentPath(pages);
    bench::PdfPlugin plugin;
    if (!plugin.ok()) {
        state.SkipWithError(plugin.error.c_str());
        return;
    }
    gfhost::Host& host = plugin.host;
    auto start = plugin.start;
    auto get = plugin.get;
    auto shut = plugin.shut;
    _GFTPgfifServices* t = host.objServices();
    int64_t objects = 0;
    for (auto _ : state) {
        // Each iteration needs a fresh profile, as the page count checked below is read back from
        // it after start.
        _GFTPprofile profile = host.makeProfile(0);
        _GFTPIOobj* stream = host.fileStream(path, "rb");
        void* h = start(stream, &profile);
        if (h == nullptr || profile.nPages != pages) {
            state.SkipWithError("the document did not open with all its pages");
            gfhost::Host::releaseStream(stream);
            return;
        }
        while (_GFTPobject* o = get(h)) {
            ++objects;
            // Destroying objects as they come keeps a long document from piling up in memory, and
            // its cost is part of the timing.
            t->GFdestroyObject(t, o);
        }
        shut(h);
        gfhost::Host::releaseStream(stream);
    }
    state.counters["pages"] = pages;
    // The total runs over all iterations, so dividing gives the objects of one walk.
    state.counters["objects/iter"] = benchmark::Counter(static_cast<double>(objects) / state.iterations());
}

// The arguments are page counts: 10 and 100 fit one page-tree node, 1000 takes 10 and 10000 takes
// 100.
BENCHMARK(BM_OpenAndWalk)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
