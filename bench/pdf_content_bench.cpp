// The content interpreter of the leafwright plug-in, loaded by file name:
// generated one-page documents whose content grows from 1,000 to 100,000
// operators (path operators, form Do's, q/Q pairs, one long path, one fill
// of many subpaths), and every page of the largest corpus files. Each run
// reports objects and operators per second; the Complexity fit over the
// sizes shows whether the time grows linearly with the content.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/gf_services.h"
#include "bench/pdf_plugin.h"
#include "platform/host/host.h"
#include "platform/testing/corpus_path.h"

namespace {

// The plug-in, loaded once for every benchmark.
struct Plugin : bench::PdfPlugin {
    // Opens the bytes, drains every object; the object count, -1 when the
    // document did not open.
    int64_t Drain(const std::string& bytes) {
        _GFTPprofile profile = host.makeProfile(0);
        _GFTPIOobj* stream = host.memoryStream(bytes.data(), bytes.size());
        void* h = start(stream, &profile);
        if (h == nullptr) {
            gfhost::Host::releaseStream(stream);
            return -1;
        }
        _GFTPgfifServices* t = host.objServices();
        int64_t n = 0;
        while (_GFTPobject* o = get(h)) {
            ++n;
            t->GFdestroyObject(t, o);
        }
        shut(h);
        gfhost::Host::releaseStream(stream);
        return n;
    }
};

Plugin& ThePlugin() {
    static Plugin* p = new Plugin();
    return *p;
}

// One 612 x 792 page with the given content and resources; object 5 is a
// Helvetica font, further streams from number 10. Offsets are written as the
// objects are.
std::string OnePage(const std::string& content, const std::string& resources,
                    const std::vector<std::pair<int, std::pair<std::string, std::string>>>& streams = {}) {
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    auto obj = [&](int num, const std::string& body) {
        if (static_cast<int>(offsets.size()) <= num) offsets.resize(num + 1, 0);
        offsets[num] = out.size();
        out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    auto stream = [&](int num, const std::string& dict, const std::string& data) {
        obj(num, "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    };
    obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
    obj(3, "<< /Type /Page /Parent 2 0 R /Resources " + resources + " /Contents 4 0 R >>");
    stream(4, "", content);
    obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (auto& s : streams) stream(s.first, s.second.first, s.second.second);
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size()) + "\n";
    char line[32];
    for (size_t n = 0; n < offsets.size(); ++n) {
        if (offsets[n] == 0) snprintf(line, sizeof line, "%010d %05d f \n", 0, n == 0 ? 65535 : 0);
        else snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[n]);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string Num(int v) { return std::to_string(v); }

// n path operators: strokes of three operators each (m, l, S), spread over
// the page.
std::string StrokesPage(int n) {
    std::string c = "0 0 1 RG 0.5 w\n";
    for (int i = 0; i < n / 3; ++i) {
        int x = i % 600, y = (i / 600) % 780;
        c += Num(x) + " " + Num(y) + " m " + Num(x + 5) + " " + Num(y + 7) + " l S\n";
    }
    return OnePage(c, "<< >>");
}

// One path of n segments, stroked once.
std::string LongPathPage(int n) {
    std::string c = "0 0 m\n";
    for (int i = 1; i < n; ++i) c += Num(i % 600) + " " + Num((i * 7) % 780) + " l\n";
    c += "S\n";
    return OnePage(c, "<< >>");
}

// n rectangles as the subpaths of one fill (the hole test's worst case).
std::string ManySubpathsPage(int n) {
    std::string c = "1 0 0 rg\n";
    for (int i = 0; i < n; ++i) c += Num((i * 3) % 600) + " " + Num((i * 5) % 780) + " 2 2 re\n";
    c += "f\n";
    return OnePage(c, "<< >>");
}

const std::string kFormContent = "0 0 m 10 10 l S\n";

// n Do's of one form XObject, each under its own small shift.
std::string SameFormPage(int n) {
    std::string c;
    for (int i = 0; i < n; ++i) c += "1 0 0 1 0.01 0.01 cm /Fm0 Do\n";
    return OnePage(c, "<< /XObject << /Fm0 10 0 R >> >>",
                   {{10, {"/Type /XObject /Subtype /Form /BBox [0 0 20 20]", kFormContent}}});
}

// n Do's of n different forms, all named in the page's resources.
std::string DistinctFormsPage(int n) {
    std::string c, names;
    std::vector<std::pair<int, std::pair<std::string, std::string>>> forms;
    for (int i = 0; i < n; ++i) {
        c += "/Fm" + Num(i) + " Do\n";
        names += "/Fm" + Num(i) + " " + Num(10 + i) + " 0 R ";
        forms.push_back({10 + i, {"/Type /XObject /Subtype /Form /BBox [0 0 20 20]", kFormContent}});
    }
    return OnePage(c, "<< /XObject << " + names + ">> >>", forms);
}

// n q/Q pairs around a change of the CTM, with a font set, so that every q
// saves a state with a font in it.
std::string SaveRestorePage(int n) {
    std::string c = "BT /F1 12 Tf ET\n";
    for (int i = 0; i < n; ++i) c += "q 1 0 0 1 1 1 cm Q\n";
    return OnePage(c, "<< /Font << /F1 5 0 R >> >>");
}

// n q/Q pairs, each with a clip inside, so that every Q restores a clip.
std::string ClippedSaveRestorePage(int n) {
    std::string c;
    for (int i = 0; i < n; ++i) c += "q " + Num(i % 500) + " 10 50 50 re W n Q\n";
    return OnePage(c, "<< >>");
}

void RunGenerated(benchmark::State& state, std::string (*make)(int), int operatorsPerUnit) {
    Plugin& p = ThePlugin();
    if (!p.ok()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    const int n = static_cast<int>(state.range(0));
    const std::string bytes = make(n);
    int64_t objects = 0;
    for (auto _ : state) {
        int64_t got = p.Drain(bytes);
        if (got < 0) {
            state.SkipWithError("the document did not open");
            return;
        }
        objects += got;
    }
    state.SetComplexityN(n);
    state.counters["objects/s"] = benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsRate);
    state.counters["operators/s"] = benchmark::Counter(static_cast<double>(n) * operatorsPerUnit,
                                                       benchmark::Counter::kIsIterationInvariantRate);
    state.counters["objects/page"] = static_cast<double>(objects) / static_cast<double>(state.iterations());
}

void BM_PathOperators(benchmark::State& s) { RunGenerated(s, StrokesPage, 1); }
void BM_OneLongPath(benchmark::State& s) { RunGenerated(s, LongPathPage, 1); }
void BM_FillOfManySubpaths(benchmark::State& s) { RunGenerated(s, ManySubpathsPage, 1); }
void BM_DoOfOneForm(benchmark::State& s) { RunGenerated(s, SameFormPage, 2); }
void BM_DoOfDistinctForms(benchmark::State& s) { RunGenerated(s, DistinctFormsPage, 1); }
void BM_SaveRestorePairs(benchmark::State& s) { RunGenerated(s, SaveRestorePage, 3); }
void BM_SaveRestoreWithClip(benchmark::State& s) { RunGenerated(s, ClippedSaveRestorePage, 5); }

#define CONTENT_SIZES(name) \
    BENCHMARK(name)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity()
CONTENT_SIZES(BM_PathOperators);
CONTENT_SIZES(BM_OneLongPath);
CONTENT_SIZES(BM_FillOfManySubpaths);
CONTENT_SIZES(BM_DoOfOneForm);
CONTENT_SIZES(BM_DoOfDistinctForms);
CONTENT_SIZES(BM_SaveRestorePairs);
CONTENT_SIZES(BM_SaveRestoreWithClip);

// Every page of a corpus file; skipped when the corpus is not there.
void BM_CorpusFile(benchmark::State& state, const char* name) {
    Plugin& p = ThePlugin();
    if (!p.ok()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    std::string path = docsuite::CorpusPdfDir() + name;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        state.SkipWithError(("no corpus file " + path).c_str());
        return;
    }
    std::string bytes;
    char buf[65536];
    for (size_t got; (got = fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, got);
    fclose(f);
    int64_t objects = 0;
    for (auto _ : state) {
        int64_t got = p.Drain(bytes);
        if (got < 0) {
            state.SkipWithError("the document did not open");
            return;
        }
        objects += got;
    }
    state.counters["objects/s"] = benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsRate);
    state.counters["objects"] = static_cast<double>(objects) / static_cast<double>(state.iterations());
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(BM_CorpusFile, pdftex_311p, "tex-pdftex-objstm-311p.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CorpusFile, dvipdfmx_41p, "tex-dvipdfmx-type3-cjk-41p.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CorpusFile, reportlab_134p, "reportlab-userguide-134p.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CorpusFile, distiller_31p, "distiller4-ccitt-type1c-31p.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CorpusFile, pdfetex_42p, "tex-pdfetex-jpeg-textannot-42p.pdf")->Unit(benchmark::kMillisecond);

}  // namespace
