// Text through the leafwright plug-in.
//
// BM_TextOfCorpusFile walks every page of the largest text-heavy corpus file
// (tex-pdftex-objstm-311p.pdf: 311 pages of TeX text in object streams) and
// reports pages per second and the text objects the host receives.
//
// BM_SharedFont and BM_FontPerPage open generated 1,000-page documents whose
// pages each show text in one font with a long /Widths array, a
// /Differences encoding and a ToUnicode map. In the first every page names
// the same font object, in the second each page has its own copy. A font
// read once and then taken from the cache makes the shared document
// markedly cheaper per page; reading it again on every page would make both
// cost the same. Compare their pages_per_s counters.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/gf_objects.h"
#include "common/gf_services.h"
#include "bench/pdf_plugin.h"
#include "platform/host/host.h"
#include "platform/testing/corpus_path.h"

namespace {

struct Plugin : bench::PdfPlugin {
    using bench::PdfPlugin::PdfPlugin;

    // Opens path, walks every object of every page. Returns the page count
    // (-1 when the document does not open) and adds the text objects to *texts.
    int walk(const std::string& path, int64_t* texts) {
        _GFTPgfifServices* t = host.objServices();
        _GFTPprofile profile = host.makeProfile(0);
        _GFTPIOobj* stream = host.fileStream(path, "rb");
        void* h = start(stream, &profile);
        if (h == nullptr) {
            gfhost::Host::releaseStream(stream);
            return -1;
        }
        while (_GFTPobject* o = get(h)) {
            if (o->objectID == textObjID || o->objectID == appendTextObjID) ++*texts;
            t->GFdestroyObject(t, o);
        }
        shut(h);
        gfhost::Host::releaseStream(stream);
        return profile.nPages;
    }
};

gfhost::HostOptions Options() { return bench::PluginHostOptions(); }

std::string CorpusFile(const char* name) {
    return docsuite::CorpusPdfDir() + name;
}

void BM_TextOfCorpusFile(benchmark::State& state) {
    Plugin p(Options());
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    const std::string path = CorpusFile("tex-pdftex-objstm-311p.pdf");
    int64_t pages = 0, texts = 0;
    for (auto _ : state) {
        int n = p.walk(path, &texts);
        if (n < 1) {
            state.SkipWithError(("the corpus file did not open: " + path).c_str());
            return;
        }
        pages += n;
    }
    state.counters["pages_per_s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
    state.counters["texts_per_page"] = double(texts) / double(pages);
}

// A font dictionary with the parts that cost something to read.
std::string FontBody(int tounicode) {
    std::string widths, diffs = "[32";
    for (int c = 32; c < 256; ++c) widths += std::to_string(250 + (c * 37) % 500) + " ";
    for (int c = 32; c < 127; ++c) diffs += " /g" + std::to_string(c);
    diffs += "]";
    return "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /FirstChar 32 /LastChar 255 /Widths [" + widths +
           "] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences " + diffs +
           " >> /ToUnicode " + std::to_string(tounicode) + " 0 R >>";
}

std::string ToUnicodeBody() {
    std::string map =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Bench def "
        "1 begincodespacerange <00> <FF> endcodespacerange\n";
    for (int block = 0; block < 2; ++block) {
        map += "100 beginbfchar\n";
        for (int i = 0; i < 100; ++i) {
            char line[40];
            int code = 32 + block * 100 + i;
            snprintf(line, sizeof line, "<%02X> <%04X>\n", code, 0x41 + (code * 7) % 26);
            map += line;
        }
        map += "endbfchar\n";
    }
    map += "endcmap CMapName currentdict /CMap defineresource pop end end";
    return "<< /Length " + std::to_string(map.size()) + " >>\nstream\n" + map + "\nendstream";
}

// 1 catalog, 2 page tree, 3.. page-tree nodes of 100 kids; then per page the
// page, its content and (with a font per page) its font and ToUnicode map.
std::string MakeFontDocument(int pages, bool fontPerPage) {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    auto obj = [&](int num, const std::string& body) {
        if (int(offsets.size()) <= num) offsets.resize(num + 1, 0);
        offsets[num] = out.size();
        out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    const int perNode = 100;
    const int nodes = (pages + perNode - 1) / perNode;
    const int sharedFont = 3 + nodes, sharedMap = sharedFont + 1;
    const int firstPage = sharedMap + 1;
    const int perPage = fontPerPage ? 4 : 2;
    obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string rootKids;
    for (int n = 0; n < nodes; ++n) rootKids += std::to_string(3 + n) + " 0 R ";
    obj(2, "<< /Type /Pages /Kids [" + rootKids + "] /Count " + std::to_string(pages) + " /MediaBox [0 0 612 792] >>");
    obj(sharedFont, FontBody(sharedMap));
    obj(sharedMap, ToUnicodeBody());
    for (int n = 0; n < nodes; ++n) {
        std::string kids;
        int count = 0;
        for (int p = n * perNode; p < pages && p < (n + 1) * perNode; ++p, ++count)
            kids += std::to_string(firstPage + perPage * p) + " 0 R ";
        obj(3 + n, "<< /Type /Pages /Parent 2 0 R /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
    }
    for (int p = 0; p < pages; ++p) {
        const int page = firstPage + perPage * p;
        const int font = fontPerPage ? page + 2 : sharedFont;
        obj(page, "<< /Type /Page /Parent " + std::to_string(3 + p / perNode) + " 0 R /Resources << /Font << /F1 " +
                      std::to_string(font) + " 0 R >> >> /Contents " + std::to_string(page + 1) + " 0 R >>");
        const std::string content = "BT /F1 11 Tf 72 720 Td (Page " + std::to_string(p + 1) +
                                    " of the font benchmark) Tj 0 -14 Td (in one font) Tj ET";
        obj(page + 1, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        if (fontPerPage) {
            obj(page + 2, FontBody(page + 3));
            obj(page + 3, ToUnicodeBody());
        }
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t n = 1; n < offsets.size(); ++n) {
        snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[n]);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string WriteFontDocument(int pages, bool fontPerPage) {
    const char* tmp = getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/leafwright-bench-font" +
                             (fontPerPage ? "-per-page-" : "-shared-") + std::to_string(pages) + ".pdf";
    const std::string bytes = MakeFontDocument(pages, fontPerPage);
    FILE* f = fopen(path.c_str(), "wb");
    if (f != nullptr) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return path;
}

void FontDocument(benchmark::State& state, bool fontPerPage) {
    const int pages = int(state.range(0));
    const std::string path = WriteFontDocument(pages, fontPerPage);
    Plugin p(Options());
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    int64_t texts = 0;
    for (auto _ : state) {
        if (p.walk(path, &texts) != pages) {
            state.SkipWithError("the document did not open with all its pages");
            return;
        }
    }
    state.counters["pages_per_s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["texts_per_page"] = double(texts) / double(state.iterations()) / double(pages);
}

void BM_SharedFont(benchmark::State& state) { FontDocument(state, false); }
void BM_FontPerPage(benchmark::State& state) { FontDocument(state, true); }

BENCHMARK(BM_TextOfCorpusFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SharedFont)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FontPerPage)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
