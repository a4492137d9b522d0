// The markup converters' costs that grow with the document: escaping markup-
// heavy text (UTF-8 and Shift_JIS), style-state captures against 1,000
// distinct states, and whole conversions of many paragraphs in external-sheet
// mode through the HTML and the XML plug-in. Ten times the input should
// take at most about ten times the time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/pdf_plugin.h"
#include "common/markup/markup_escape.h"
#include "html/operations.h"
#include "platform/filterhost/converter_host.h"
#include "platform/filterhost/doc_format.h"

namespace {

// Markup-heavy text of `size` bytes: a markup character every few bytes.
std::string utf8Text(size_t size) {
    static const char unit[] = "a<b>&c \"d\" 'e' \xC3\xA9 f\t";
    std::string s;
    s.reserve(size + sizeof unit);
    while (s.size() < size) s += unit;
    s.resize(size);
    return s;
}

// Shift_JIS text: double-byte characters (some with a second byte that is
// an ASCII markup byte value range) between markup characters.
std::string shiftJisText(size_t size) {
    static const char unit[] = "\x82\xA0<\x83\x41&\x88\x9F\"x\x95\x5C'>";
    std::string s;
    s.reserve(size + sizeof unit);
    while (s.size() < size) s += unit;
    s.resize(size);
    return s;
}

void escape(benchmark::State& state, const std::string& text, uint32_t charset, uint32_t outputEncoding) {
    gfhost::Host host(gfhost::HostOptions{});
    tag_TPZAPIServices* g = host.genServices();
    g->nOutCharSet = charset;
    tag_RQXSAOpenStreamOptions o;
    rqDefaultStreamOptions(&o);
    o.bOutputEncoding = 1;
    o.nOutputEncoding = outputEncoding;
    for (auto _ : state) {
        tag_RQ_I18NSTR in{const_cast<char*>(text.data()), int32_t(text.size()), 0}, out{};
        if (!xmlConvertText(g, &o, &in, &out, charset, 1)) {
            state.SkipWithError("conversion failed");
            return;
        }
        benchmark::DoNotOptimize(out.pcString);
        g->fpFree(&g->pHeapCtx, out.pcString);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_EscapeUtf8(benchmark::State& state) {
    escape(state, utf8Text(size_t(state.range(0)) << 20), 53, 53);
}
BENCHMARK(BM_EscapeUtf8)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_EscapeShiftJis(benchmark::State& state) {
    escape(state, shiftJisText(size_t(state.range(0)) << 20), 1, 1);
}
BENCHMARK(BM_EscapeShiftJis)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Captures of 1,000 distinct paragraph states, each seen many times.
int captureSink(void*, uint32_t code, void*, uint64_t) { return code == cbWrite || code == cbGetBreakInfo ? 1 : 0; }

void BM_CaptureStates(benchmark::State& state) {
    gfhost::Host host(gfhost::HostOptions{});
    const std::string css = std::string(P_tmpdir) + "/markup-bench-captures.css";
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        remove(css.c_str());
        tag_RQXSAOpenStreamOptions o;
        rqDefaultStreamOptions(&o);
        o.nStyleSheetKind = 2;
        o.pszCssPath = const_cast<char*>(css.c_str());
        CnvStreamState st{};
        st.nTextEnd = CNV_TEXT_END_OF_RUN;
        TAG_HTMLCnv* ctx = htmInitCnv(nullptr, captureSink, nullptr, &st, host.genServices(), 0, &o, 0);
        if (!ctx || !htmInitChunk(ctx, 0, 0, 12, 0, 0, 0)) {
            state.SkipWithError("no context");
            return;
        }
        state.ResumeTiming();
        for (int i = 0; i < n; ++i) {
            ctx->ParaState.nSpaceBefore = (i % 1000) * 20;
            ctx->ParaState.nAlignment = uint32_t(i % 4);
            if (!HTM_CaptureState(ctx, "p")) state.SkipWithError("capture failed");
        }
        state.PauseTiming();
        htmDoneCnv(ctx, 0);
        state.ResumeTiming();
    }
    remove(css.c_str());
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_CaptureStates)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Whole conversions: paragraphs of 1,000 distinct states (alignment, space
// and indents), every tenth run all blanks in the HTML documents.
std::string paragraphsDoc(int n, bool blankRuns) {
    static const char* const align[] = {"left", "right", "center", "justify"};
    std::string doc = "fontname 1 Arial\nfont 1 11\n";
    char line[128];
    for (int i = 0; i < n; ++i) {
        int s = i % 1000;
        snprintf(line, sizeof line, "para %s %d 0 %d\nspace %d 0\n", align[s % 4], (s / 4) % 25 * 144, s % 10 * 36,
                 s / 100 * 20);
        doc += line;
        doc += blankRuns && i % 10 == 9 ? "text                \n" : "text Paragraph <text> & more words of it\n";
        if (blankRuns && i % 50 == 49) doc += "break\n";
        doc += "break\n";
    }
    return doc;
}

// One converter over the paragraphs, its style sheet written anew each time:
// webloom with an external CSS file, tagloom in class mode.
void convertParagraphs(benchmark::State& state, const char* plugin) {
    const bool xml = std::string(plugin) == "tagloom";
    gfhost::Host host(bench::PluginHostOptions());
    filterhost::DocModel model;
    int line = 0;
    std::string err;
    if (!filterhost::parseDoc(paragraphsDoc(int(state.range(0)), !xml), &model, &line, &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    const std::string css = std::string(P_tmpdir) + "/markup-bench-" + plugin + ".css";
    const std::string out = std::string(P_tmpdir) + "/markup-bench-" + plugin + (xml ? ".xml" : ".htm");
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        remove(css.c_str());
        tag_RQXSAOpenStreamOptions o;
        rqDefaultStreamOptions(&o);
        o.bOutputEncoding = 1;
        o.nOutputEncoding = 53;
        o.nStyleSheetKind = xml ? 3 : 2;
        o.pszStyleSheetPath = o.pszCssPath = const_cast<char*>(css.c_str());
        filterhost::ConverterHost ch(host, model, out);
        if (!ch.loadPlugin(plugin, &err)) {
            state.SkipWithError(err.c_str());
            return;
        }
        state.ResumeTiming();
        if (!ch.convert(&o, !xml, 0, &err, &line)) state.SkipWithError(err.c_str());
        bytes = ch.output().size();
    }
    remove(css.c_str());
    state.counters["output_bytes"] = double(bytes);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_ConvertParagraphs(benchmark::State& state) { convertParagraphs(state, "webloom"); }
BENCHMARK(BM_ConvertParagraphs)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_XmlConvertParagraphs(benchmark::State& state) { convertParagraphs(state, "tagloom"); }
BENCHMARK(BM_XmlConvertParagraphs)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
