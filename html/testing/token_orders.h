// Token orders that ordinary documents have, through either markup
// converter in every style-sheet mode, the attribute mode and every output
// encoding, each output read back by a real consumer (html5lib for HTML,
// xmllint for XML, check_batch.py for both) with each text run once in its
// text. Random documents (random_doc.h) and the smallest documents that
// once failed share the runner; a failing random document is cut down to
// its smallest failing form for the report.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "html/testing/random_doc.h"
#include "platform/filterhost/converter_host.h"
#include "platform/filterhost/markup_command.h"
#include "platform/testing/env_number.h"
#include "platform/testing/scratch_dir.h"

namespace markuptest {

struct Encoding {
    uint32_t id;
    const char* declared;  // the name in an XML declaration
    const char* codec;     // Python's codec
};
inline const std::vector<Encoding>& encodings() {
    static const std::vector<Encoding> e = {
        {53, "utf-8", "utf-8"}, {54, "utf-7", "utf-7"}, {7, "windows-1252", "cp1252"}, {14, "iso-8859-1", "latin-1"}};
    return e;
}

struct Mode {
    std::string name;
    std::string css = "none";
    bool attributes = false;
    Encoding encoding = encodings()[0];
};

// Every style-sheet mode and the attribute mode in UTF-8, and each other
// encoding in the plain mode.
inline std::vector<Mode> modes(const std::string& kind) {
    std::vector<Mode> m;
    for (const char* css : {"none", "inline", "external"}) {
        if (kind == "xml" && std::string(css) == "inline") continue;  // the XML writer has no inline sheet
        m.push_back({std::string("css-") + css, css});
    }
    m.push_back({"attributes", "none", true});
    for (size_t i = 1; i < encodings().size(); ++i) m.push_back({encodings()[i].declared, "none", false, encodings()[i]});
    return m;
}

inline std::string pluginDir() {
    const char* b = getenv("DOCSUITE_BUILD");
    return b ? std::string(b) + "/bin" : std::string("build/bin");
}
inline std::string sourceDir() {
    const char* s = getenv("DOCSUITE_SOURCE");
    return s ? s : ".";
}

// The seed of the random documents: MARKUP_RANDOM_SEED, else the fixed one;
// their number: MARKUP_RANDOM_DOCS, else 200.
inline uint64_t randomSeed() { return docsuite::testing::EnvSeed("MARKUP_RANDOM_SEED", 20261219); }
inline int randomCount() { return docsuite::testing::EnvCount("MARKUP_RANDOM_DOCS", 200); }

// DOC text through the plug-in with one mode's options; the body (HTML:
// the whole page) as a consumer reads it. XML is framed in a root element
// after a declaration of its encoding, as the export driver frames it.
inline bool convertDoc(const std::string& kind, const std::string& doc, const Mode& mode, const std::string& outPath,
                       std::string* result, std::string* error) {
    filterhost::DocModel model;
    int line = 0;
    if (!filterhost::parseDoc(doc, &model, &line, error)) return false;
    gfhost::HostOptions ho;
    ho.pluginDir = pluginDir();
    gfhost::Host host(ho);
    filterhost::MarkupOptions mo;
    mo.kind = kind;
    mo.out = outPath;
    mo.css = mode.css;
    mo.attributes = mode.attributes;
    mo.encoding = mode.encoding.id;
    tag_RQXSAOpenStreamOptions o;
    std::vector<std::string> keep;
    filterhost::buildStreamOptions(mo, &o, &keep);
    host.genServices()->nOutCharSet = mo.encoding;
    filterhost::ConverterHost ch(host, model, outPath);
    if (!ch.loadPlugin(kind == "xml" ? "tagloom" : "webloom", error)) return false;
    if (!ch.convert(&o, kind == "html", 0, error, &line)) return false;
    if (kind == "xml")
        *result = std::string("<?xml version=\"1.0\" encoding=\"") + mode.encoding.declared + "\"?>\n" +
                  "<r xmlns:xlink=\"http://www.w3.org/1999/xlink\">" + ch.output() + "</r>\n";
    else
        *result = ch.output();
    return true;
}

struct Output {
    std::string label;  // document and mode
    std::string doc;
    std::vector<std::string> runs;
    std::string path;
    Mode mode;
    std::string docPath;  // the DOC file, for the structure check
    bool exported = false;  // through the export driver: its table of contents is not the document's
};

struct Verdict {
    std::string problems;  // empty when the output reads clean and keeps each run once
    std::string text;
    bool parsed = false;  // the consumer read it without an error
    bool placed = false;  // parsed, and each run sits where its tokens put it
};

inline size_t occurrences(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); !needle.empty() && at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

// check_batch.py over every output; one verdict per output, in order.
inline std::vector<Verdict> checkAll(const std::string& kind, const std::vector<Output>& outs, const std::string& folder) {
    const std::string list = folder + "/list.txt", report = folder + "/report.txt";
    {
        std::ofstream l(list, std::ios::binary);
        for (const Output& o : outs)
            l << kind << '\t' << o.path << '\t' << o.mode.encoding.codec << '\t' << o.docPath << '\t'
              << (o.exported ? "export" : "") << '\n';
    }
    const std::string cmd = std::string(MARKUP_PYTHON) + " '" + sourceDir() + "/html/testing/check_batch.py' '" + list +
                            "' > '" + report + "' 2>&1";
    std::vector<Verdict> v(outs.size());
    if (system(cmd.c_str()) != 0) {
        std::ifstream r(report);
        std::stringstream ss;
        ss << r.rdbuf();
        for (Verdict& x : v) x.problems = "check_batch.py failed: " + ss.str();
        return v;
    }
    std::ifstream r(report, std::ios::binary);
    std::string line;
    size_t i = 0;
    while (std::getline(r, line) && i < outs.size()) {
        const size_t a = line.find('\t'), b = line.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        Verdict& x = v[i];
        x.problems = line.substr(a + 1, b - a - 1);
        x.text = line.substr(b + 1);
        x.parsed = x.problems.empty() || x.problems.rfind("structure ", 0) == 0;
        x.placed = x.problems.empty();
        for (const std::string& run : outs[i].runs)
            if (size_t n = occurrences(x.text, run); n != 1)
                x.problems += (x.problems.empty() ? "" : " | ") + ("\"" + run + "\" " + std::to_string(n) + " times");
        ++i;
    }
    return v;
}

// Converts every document in every mode into folder and checks the outputs.
// Conversion failures are verdicts too.
inline std::vector<Verdict> runAll(const std::string& kind, const std::vector<std::pair<std::string, RandomDoc>>& docs,
                                   const std::string& folder, std::vector<Output>* outs) {
    outs->clear();
    std::vector<std::string> failed;
    for (const auto& [name, doc] : docs) {
        const std::string docPath = folder + "/" + name + ".doc";
        std::ofstream(docPath, std::ios::binary) << doc.text;
        for (const Mode& m : modes(kind)) {
            Output o{name + " " + m.name, doc.text, doc.runs, folder + "/" + name + "-" + m.name + "." + (kind == "xml" ? "xml" : "htm"), m, docPath};
            std::string body, error;
            if (!convertDoc(kind, doc.text, m, o.path, &body, &error)) {
                failed.push_back(o.label + ": conversion failed: " + error);
                continue;
            }
            std::ofstream(o.path, std::ios::binary) << body;
            outs->push_back(o);
        }
    }
    std::vector<Verdict> v = checkAll(kind, *outs, folder);
    for (const std::string& f : failed) v.push_back({f, ""});
    return v;
}

// The routes of the export driver: `filterhost export` (HTML), and
// `export --xml --frame`.
inline const char* exportRoute(const std::string& kind) { return kind == "xml" ? "export --xml --frame" : "export"; }

// Every document as a DOC file through the export driver into folder; each
// that exports is an output to check, each that does not a verdict of its
// own (with what filterhost said).
inline std::vector<Verdict> exportAll(const std::string& kind, const std::vector<std::pair<std::string, RandomDoc>>& docs,
                                      const std::string& folder, std::vector<Output>* outs) {
    outs->clear();
    std::vector<std::string> failed;
    for (const auto& [name, doc] : docs) {
        const std::string dir = folder + "/" + name, docPath = dir + ".doc";
        std::ofstream(docPath, std::ios::binary) << "#!doc\n" << doc.text;
        const std::string said = dir + ".said";
        const std::string cmd = "mkdir -p '" + dir + "' && '" + std::string(FILTERHOST_EXE) + "' " + exportRoute(kind) +
                                " '" + docPath + "' '" + dir + "' > '" + said + "' 2>&1";
        if (system(cmd.c_str()) != 0) {
            std::ifstream in(said);
            std::stringstream ss;
            ss << in.rdbuf();
            failed.push_back(name + " " + exportRoute(kind) + ": does not export: " + ss.str());
            continue;
        }
        Mode m{exportRoute(kind)};
        m.encoding.codec = "-";
        Output o{name + " " + m.name, doc.text, doc.runs, dir + "/" + name + (kind == "xml" ? ".xml" : ".htm"), m, docPath,
                 true};
        outs->push_back(o);
    }
    std::vector<Verdict> v = checkAll(kind, *outs, folder);
    for (const std::string& f : failed) v.push_back({f, ""});
    return v;
}

// The lines of a DOC text, and for each opening line the index of its
// closing line (table, list, zone and link pairs), -1 for the others.
inline std::vector<int> pairsOf(const std::vector<std::string>& lines) {
    std::vector<int> match(lines.size(), -1);
    std::vector<std::pair<std::string, size_t>> open;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string k = lines[i].substr(0, lines[i].find(' '));
        if (k == "table" || k == "list" || k == "zone" || k == "link") {
            open.emplace_back(k, i);
        } else if (!k.empty() && k[0] == '/') {
            for (size_t j = open.size(); j-- > 0;)
                if (open[j].first == k.substr(1)) {
                    match[open[j].second] = int(i);
                    open.resize(j);
                    break;
                }
        }
    }
    return match;
}

// The smallest document of valid structure that still fails: whole pairs
// with what they hold, the pair lines alone, or single other lines are cut
// while the fault stays.
inline std::string shrink(const std::string& kind, std::string doc, const Mode& mode, const std::string& folder) {
    auto fails = [&](const std::string& text) {
        RandomDoc d{text, {}};
        std::istringstream in(text);
        std::string l;
        while (std::getline(in, l)) {
            if (l.rfind("text ", 0) == 0) d.runs.push_back(filterhost::unescapeDocText(l.substr(5)));
            if (l.rfind("heading ", 0) == 0) d.runs.push_back(l.substr(l.find(' ', 8) + 1));
        }
        Output o{"shrink", text, d.runs, folder + "/shrink." + (kind == "xml" ? "xml" : "htm"), mode, folder + "/shrink.doc"};
        std::ofstream(o.docPath, std::ios::binary) << text;
        std::string body, error;
        if (!convertDoc(kind, text, mode, o.path, &body, &error)) return true;
        std::ofstream(o.path, std::ios::binary) << body;
        return !checkAll(kind, {o}, folder)[0].problems.empty();
    };
    auto join = [](const std::vector<std::string>& ls) {
        std::string s;
        for (const std::string& l : ls) s += l + "\n";
        return s;
    };
    std::vector<std::string> lines;
    std::istringstream in(doc);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    for (bool cut = true; cut;) {
        cut = false;
        const std::vector<int> match = pairsOf(lines);
        for (size_t i = 0; i < lines.size() && !cut; ++i) {
            if (lines[i].rfind("title", 0) == 0 || lines[i].rfind("fontname", 0) == 0) continue;
            std::vector<std::vector<std::string>> tries;
            if (match[i] >= 0) {
                std::vector<std::string> whole(lines.begin(), lines.begin() + long(i));
                whole.insert(whole.end(), lines.begin() + match[i] + 1, lines.end());
                tries.push_back(whole);
                // A table's cells stay inside it.
                if (lines[i].rfind("table", 0) != 0) {
                    std::vector<std::string> inner = lines;
                    inner.erase(inner.begin() + match[i]);
                    inner.erase(inner.begin() + long(i));
                    tries.push_back(inner);
                }
            } else if (lines[i][0] != '/') {
                std::vector<std::string> one = lines;
                one.erase(one.begin() + long(i));
                tries.push_back(one);
            }
            for (const auto& t : tries)
                if (fails(join(t))) {
                    lines = t;
                    cut = true;
                    break;
                }
        }
    }
    return join(lines);
}

// The faults that ordinary documents once showed, each in its smallest
// document.
struct TokenOrderCase {
    const char* name;
    const char* doc;
};
inline const std::vector<TokenOrderCase>& faultFixtures() {
    static const std::vector<TokenOrderCase> c = {
        {"zone around a whole list", "zone A\nlist bullet\ntext ta.\n/list\n/zone\ntext tb.\n"},
        {"two zones in one paragraph", "zone A\ntext tx.\n/zone\nzone B\ntext ty.\n/zone\nbreak\n"},
        {"colour across a cell and a merge", "table 1440 1440 1440\ncolor FF0000\ntext ta.\ncell\nmerge 1\ntext tb.\ncell\n/table\n"},
        {"list with an empty first item", "list bullet\nbreak\ntext ta.\nbreak\n/list\ntext tb.\n"},
        {"empty first item in a cell", "table 1440 1440\nlist number\nbreak\ntext ta.\n/list\ncell\ntext tb.\n/table\n"},
        {"table nested in a cell", "table 2880 2880\ntext ta.\ntable 1440 1440\ntext tb.\ncell\ntext tc.\n/table\ntext td.\ncell\ntext te.\n/table\ntext tf.\n"},
        {"merge after a nested table", "table 2880 2880 2880\ntext ta.\ntable 1440 1440\ntext tb.\n/table\nmerge 1\ntext tc.\ncell\ncell\ntext td.\n/table\n"},
        {"zone around a table", "zone A\ntable 1440\ntext ta.\n/table\n/zone\ntext tb.\n"},
        {"modes left on across cells", "table 1440 1440\non bold\non underline\ntext ta.\ncell\non sub\ntext tb.\n/table\ntext tc.\n"},
        {"modes left on across items and tables", "list bullet\non bold\ntext ta.\nbreak\non underline\ntext tb.\n/list\ntable 1440\ntext tc.\n/table\ntext td.\n"},
        {"list with an empty item in a one-cell table", "table 1440\nlist bullet\nbreak\ntext ta.\n/list\n/table\n"},
        {"centred paragraph running into a table", "para center 0 0 0\ntext ta.\ntable 1440 1440\ntext tb.\ncell\ntext tc.\n/table\ntext td.\n"},
        {"indented paragraph running into a table", "para justify 360 360 0\ntext ta.\ntable 1440 720\ntext tb.\ncell\ntext tc.\n/table\n"},
        {"lists left open around a table", "list number\nlist bullet\ntable 1440\nlist number\ntext ta.\ncell\ncell\n/list\n/table\n"},
        {"list around a table", "list number\ntable 1440 1440\ntext ta.\ncell\nbreak\ntext tb.\n/table\ntext tc.\nbreak\ntext td.\n/list\n"},
        {"empty table in a list", "list number\nbreak\ntable 2520 1800\n/table\ntext ta.\n/list\n"},
        {"merged cell starting with a break after a list", "table 1440 1440\nbreak\nlist number\ntext ta.\nbreak\n/list\ncell\ntext tb.\ncell\nmerge 1\nbreak\ntext tc.\n/table\n"},
        {"merge and a break at a table's start", "table 1440 1440 1440\nmerge 1\nbreak\ntext tc.\n/table\n"},
        {"break at a table's start", "table 1440 1440 720 2520\nbreak\ncell\ncell\ntext ta.\ncell\ntext tb.\n/table\n"},
        {"list in a later cell", "table 1440 1440\ncell\nlist bullet\nbreak\ntext ta.\n/list\n/table\n"},
        {"list at a row's start", "table 1440 1440\ncell\ncell\nlist bullet\ntext ta.\n/list\n/table\n"},
        {"zone in a cell after a list", "table 2160 1080\nlist bullet\nzone Z1\ntext ta.\n/zone\nbreak\nzone Z2\ntext tb.\n/zone\nbreak\n/list\ntext tc.\n/table\n"},
        {"list after a page", "page\nlist number\nbreak\ntext ta.\n/list\n"},
        {"list after a list in one paragraph", "list number\ntext ta.\n/list\nlist bullet\ntext tb.\n/list\ntext tc.\n"},
        {"page at a table's start", "table 1080 2160 1080 720\npage\ncell\ncell\ncell\ntext ta.\ncell\ntext tb.\n/table\n"},
    };
    return c;
}

// Counts of one run over documents: outputs that read clean and keep each
// run once, outputs the consumer reads without an error, outputs read
// without an error whose runs all sit where their tokens put them, all
// outputs.
struct Tally {
    int clean = 0, parsed = 0, placed = 0, total = 0;
    struct Counts {
        int total = 0, unparsed = 0, misplaced = 0;
    };
    std::map<std::string, Counts> byMode;  // the same by mode

    // One line per mode: outputs, those that fail to parse, those parsed
    // with a run out of place.
    std::string byModeText(const std::string& prefix) const {
        std::string s;
        for (const auto& [mode, c] : byMode)
            s += prefix + " " + mode + ": " + std::to_string(c.total) + " outputs, " + std::to_string(c.unparsed) +
                 " not well-formed, " + std::to_string(c.misplaced) + " with a run out of place\n";
        return s;
    }
};

// A new empty folder of this test process's own, removed when the process ends.
inline std::string scratchFolder(const std::string& kind, const std::string& name) {
    return docsuite::testing::NewScratchFolder(kind + "-orders-" + name);
}

// Runs documents through one converter in every mode and reports the first
// ten failing outputs; with `cut`, the first failing document is cut down to
// its smallest failing form in the report.
// With `exported` the documents go through the export driver instead (and
// are not cut down).
inline Tally expectClean(const std::string& kind, const std::vector<std::pair<std::string, RandomDoc>>& docs,
                         const std::string& name, bool cut, bool exported = false) {
    const std::string folder = scratchFolder(kind, name);
    std::vector<Output> outs;
    std::vector<Verdict> v = exported ? exportAll(kind, docs, folder, &outs) : runAll(kind, docs, folder, &outs);
    if (exported) cut = false;
    Tally t;
    std::map<std::string, bool> cutDone;
    int reported = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        ++t.total;
        if (v[i].parsed) ++t.parsed;
        if (v[i].placed) ++t.placed;
        Tally::Counts& c = t.byMode[i < outs.size() ? outs[i].mode.name : std::string("not converted")];
        ++c.total;
        if (!v[i].parsed) ++c.unparsed;
        else if (!v[i].placed) ++c.misplaced;
        if (v[i].problems.empty()) {
            ++t.clean;
            continue;
        }
        if (reported++ >= 10) continue;
        std::string smallest;
        if (cut && i < outs.size() && cutDone.empty()) {
            cutDone[outs[i].mode.name] = true;
            smallest = "\nsmallest failing document:\n" + shrink(kind, outs[i].doc, outs[i].mode, folder);
        } else if (!cut && i < outs.size()) {
            smallest = "\ndocument:\n" + outs[i].doc;
        }
        ADD_FAILURE() << (i < outs.size() ? outs[i].label + " (" + outs[i].path + ")" : std::string()) << ": "
                      << v[i].problems.substr(0, 2000) << smallest;
    }
    return t;
}

inline std::vector<std::pair<std::string, RandomDoc>> randomDocs(uint64_t seed, int count) {
    std::vector<std::pair<std::string, RandomDoc>> docs;
    RandomDocWriter w(seed);
    for (int i = 0; i < count; ++i) docs.emplace_back("doc" + std::to_string(i), w.make());
    return docs;
}

// The random documents of the seed through one converter in every mode, or
// through its export route: the counts by mode are printed (scripts/
// fuzz-markup.sh reports them), and every output must read clean.
inline void expectRandomDocsClean(const std::string& kind, bool exported) {
    const uint64_t seed = randomSeed();
    Tally t = expectClean(kind, randomDocs(seed, randomCount()), exported ? "export" : "random", !exported, exported);
    printf("%s%s seed %llu: %d of %d outputs parse without an error, %d of them put each text run where its tokens put "
           "it, %d also keep each text run once\n",
           kind.c_str(), exported ? " export" : "", static_cast<unsigned long long>(seed), t.parsed, t.total, t.placed,
           t.clean);
    printf("%s", t.byModeText(kind).c_str());
    EXPECT_EQ(t.clean, t.total);
}

inline std::vector<std::pair<std::string, RandomDoc>> fixtureDocs() {
    std::vector<std::pair<std::string, RandomDoc>> docs;
    int n = 0;
    for (const TokenOrderCase& c : faultFixtures()) {
        RandomDoc d{std::string("title Fixture\n") + c.doc, {}};
        // (each run starts with a word of its own, "t" and a letter, that the
        // structure check finds it by)
        std::istringstream in(c.doc);
        for (std::string l; std::getline(in, l);)
            if (l.rfind("text ", 0) == 0) d.runs.push_back(l.substr(5));
        docs.emplace_back("case" + std::to_string(n++), d);
    }
    return docs;
}

}  // namespace markuptest
