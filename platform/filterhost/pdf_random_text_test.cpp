// Random text pages (pdf/testing/random_text_pdf.h) through `filterhost
// text` and pdftotext: each document's page words, compared as a multiset,
// must agree to a word F1 of at least its class's floor (plain upright
// pages: all of them). The documents are seeded (PDF_RANDOM_SEED picks
// another set, PDF_RANDOM_DOCS their number per class, PDF_RANDOM_KEEP a
// folder that keeps them with report.tsv, every page's F1 and features, for
// pdf/testing/random_text_classes.py); pdftotext reads each class's batch
// in one run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/testing/random_text_pdf.h"
#include "platform/testing/env_number.h"
#include "platform/testing/scratch_dir.h"

namespace {

// The lowest word F1 a document of the plain class may have against pdftotext.
constexpr double kMinF1 = 0.999;
// The floors of a document and of the mean where pages and text are turned.
constexpr double kMinF1All = 0.7, kMinMeanAll = 0.99;
// The floors where lines are drawn over: now and then a word of a line and
// one of the line drawn over it still join.
constexpr double kMinF1LaidOver = 0.95, kMinMeanLaidOver = 0.99;

uint64_t Seed() { return docsuite::testing::EnvSeed("PDF_RANDOM_SEED", 20261219); }
int Count() {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build runs the same pages for memory faults: fewer keep it quick.
    return docsuite::testing::EnvCount("PDF_RANDOM_DOCS", 40);
#else
    return docsuite::testing::EnvCount("PDF_RANDOM_DOCS", 100);
#endif
}

// Document i of a seed has a generator of its own, so that one document
// can be made again alone.
pdftest::RandomTextPdf Document(uint64_t seed, int i, const pdftest::RandomTextOptions& o) {
    return pdftest::RandomTextPdfWriter(seed + uint64_t(i) * 0x9E3779B97F4A7C15ull, o).make();
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Page words as "page<TAB>word" keys with their counts; pages end at form feeds.
std::map<std::string, int> PageWords(const std::string& text) {
    std::map<std::string, int> words;
    int page = 1;
    std::string w;
    auto flush = [&] {
        if (!w.empty()) ++words[std::to_string(page) + "\t" + w];
        w.clear();
    };
    for (char c : text) {
        if (c == '\f') {
            flush();
            ++page;
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v') {
            flush();
        } else {
            w += c;
        }
    }
    flush();
    return words;
}

std::map<std::string, int> PageWords(const std::vector<std::vector<std::string>>& pages) {
    std::string text;
    for (const auto& p : pages) {
        for (const std::string& w : p) text += w + " ";
        text += '\f';
    }
    return PageWords(text);
}

double F1(const std::map<std::string, int>& got, const std::map<std::string, int>& want, std::string* diff) {
    int ng = 0, nw = 0, common = 0;
    for (auto& [w, n] : got) ng += n;
    for (auto& [w, n] : want) {
        nw += n;
        auto it = got.find(w);
        const int g = it == got.end() ? 0 : it->second;
        common += std::min(g, n);
        if (g < n && diff) *diff += " -[" + w + "]";
    }
    for (auto& [w, n] : got) {
        auto it = want.find(w);
        if ((it == want.end() ? 0 : it->second) < n && diff) *diff += " +[" + w + "]";
    }
    if (ng == 0 && nw == 0) return 1;
    if (common == 0) return 0;
    const double p = double(common) / ng, r = double(common) / nw;
    return 2 * p * r / (p + r);
}

// The text of each page; pages end at form feeds.
std::vector<std::string> PageTexts(const std::string& text) {
    std::vector<std::string> pages{""};
    for (char c : text) {
        if (c == '\f') pages.emplace_back();
        else pages.back() += c;
    }
    return pages;
}

// The lines of a page's text, each with its words apart by one blank.
std::set<std::string> LinesOf(const std::string& page) {
    std::set<std::string> lines;
    std::istringstream in(page);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string w, joined;
        while (words >> w) {
            if (!joined.empty()) joined += ' ';
            joined += w;
        }
        lines.insert(joined);
    }
    return lines;
}

std::string Features(const std::set<std::string>& features) {
    std::string s;
    for (const std::string& f : features) s += (s.empty() ? "" : ",") + f;
    return s;
}

// The words of one page of a page-word multiset.
std::map<std::string, int> OnPage(const std::map<std::string, int>& words, size_t page) {
    std::map<std::string, int> out;
    const std::string key = std::to_string(page + 1) + "\t";
    for (auto& [w, n] : words)
        if (w.rfind(key, 0) == 0) out[w] = n;
    return out;
}

// The documents of one class of options: each document's F1 at least
// minF1, and their mean at least minMean. Against pdftotext, or, for a
// class pdftotext reads otherwise than written (asWritten), against the
// words as written.
void RunClass(const char* name, const pdftest::RandomTextOptions& options, double minF1, double minMean,
              bool asWritten = false) {
    if (system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    const uint64_t seed = Seed();
    const int count = Count();
    const char* keep = getenv("PDF_RANDOM_KEEP");
    const std::string dir =
        keep && *keep ? std::string(keep) + "/" + name : docsuite::testing::ScratchFolder(std::string("random-text-") + name);
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::vector<pdftest::RandomTextPdf> docs;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        docs.push_back(Document(seed, i, options));
        paths.push_back(dir + "/doc" + std::to_string(i) + ".pdf");
        std::ofstream(paths.back(), std::ios::binary) << docs.back().bytes;
    }
    // Each reader over the whole batch in one shell.
    std::string peer = "cd '" + dir + "' && for f in doc*.pdf; do pdftotext -q \"$f\" \"$f.ref\"; done";
    std::string ours = "cd '" + dir + "' && for f in doc*.pdf; do '" + std::string(FILTERHOST_EXE) +
                       "' text \"$f\" > \"$f.ours\" 2>/dev/null; done";
    ASSERT_EQ(system(peer.c_str()), 0);
    ASSERT_EQ(system(ours.c_str()), 0);

    double sum = 0;
    int perfect = 0, below = 0, peerOff = 0, turnedLines = 0, turnedApart = 0;
    std::string report, firstFailure, firstPeerOff, firstApart;
    for (int i = 0; i < count; ++i) {
        const pdftest::RandomTextPdf& d = docs[size_t(i)];
        const auto written = PageWords(d.pageWords);
        const auto want = asWritten ? written : PageWords(Read(paths[size_t(i)] + ".ref"));
        const auto got = PageWords(Read(paths[size_t(i)] + ".ours"));
        std::string diff, peerDiff;
        const double f1 = F1(got, want, &diff);
        // The page must read as written to the peer too, else the generator
        // wrote an ambiguous page.
        const double peerF1 = F1(want, written, &peerDiff);
        std::set<std::string> all;
        for (size_t p = 0; p < d.pageFeatures.size(); ++p) {
            all.insert(d.pageFeatures[p].begin(), d.pageFeatures[p].end());
            report += std::to_string(i) + "\t" + std::to_string(p + 1) + "\t" +
                      std::to_string(F1(OnPage(got, p), OnPage(want, p), nullptr)) + "\t" +
                      std::to_string(F1(OnPage(want, p), OnPage(written, p), nullptr)) + "\t" +
                      Features(d.pageFeatures[p]) + "\n";
        }
        // Each line of a turned block reads as one line of its page.
        const std::vector<std::string> pages = PageTexts(Read(paths[size_t(i)] + ".ours"));
        for (size_t p = 0; p < d.pageTurnedLines.size(); ++p) {
            const std::set<std::string> lines = p < pages.size() ? LinesOf(pages[p]) : std::set<std::string>{};
            for (const std::string& line : d.pageTurnedLines[p]) {
                ++turnedLines;
                if (lines.count(line)) continue;
                ++turnedApart;
                if (firstApart.empty())
                    firstApart = "document " + std::to_string(i) + " page " + std::to_string(p + 1) + " (features " +
                                 Features(d.pageFeatures[p]) + "): [" + line + "]";
            }
        }
        sum += f1;
        if (f1 == 1) ++perfect;
        // Where pdftotext reads the page otherwise than written (two
        // glyphs just at its word-break distance, read apart or together
        // in its text mode alone), reading it as written is no fault.
        const bool asPeerShould = peerF1 < 1 && F1(got, written, nullptr) >= minF1;
        if (f1 < minF1 && !asPeerShould) {
            ++below;
            if (firstFailure.empty())
                firstFailure = "document " + std::to_string(i) + " (F1 " + std::to_string(f1) + ", features " +
                               Features(all) + "): words missing -[] or extra +[] against pdftotext:" + diff;
        }
        if (peerF1 < 1) {
            ++peerOff;
            if (firstPeerOff.empty())
                firstPeerOff = "document " + std::to_string(i) + " (features " + Features(all) +
                               "): pdftotext against the words written:" + peerDiff;
        }
    }
    if (keep && *keep) std::ofstream(dir + "/report.tsv") << report;
    EXPECT_EQ(turnedApart, 0) << "seed " << seed << ": " << turnedApart << " of " << turnedLines
                              << " lines of turned blocks read otherwise than as one line, first " << firstApart;
    printf("pdf text %s seed %llu: %d documents, word F1 against %s mean %.4f, %d at 1.0, %d below %.3f; "
           "pdftotext reads %d as written\n",
           name, static_cast<unsigned long long>(seed), count, asWritten ? "the words written" : "pdftotext", sum / count, perfect, below, minF1, count - peerOff);
    EXPECT_GE(sum / count, minMean) << "seed " << seed;
    EXPECT_EQ(below, 0) << "seed " << seed << ", first " << firstFailure
                        << "\n(scripts/fuzz-pdf-text.sh " << count << " " << seed << " keeps the documents)";
    // A page pdftotext reads otherwise than written (rare: glyphs that fall
    // just at its word-break distance) says nothing of our reader.
    if (!asWritten) {
        EXPECT_LE(peerOff, count / 100) << "seed " << seed << ", first " << firstPeerOff;
    }
}

TEST(RandomTextPages, PlainPagesReadAsPdftotextReads) {
    pdftest::RandomTextOptions o;
    o.without = {"form-xobject"};
    o.rotatePages = o.turnText = false;
    RunClass("plain", o, kMinF1, kMinF1);
}

// Every feature: turned pages and text, forms (some leaving their resources
// to the page), blocks under cm. Words on turned pages are still joined or
// split now and then, so the floors here are what the reader reaches today.
TEST(RandomTextPages, AllFeatures) {
    pdftest::RandomTextOptions o;
    RunClass("all", o, kMinF1All, kMinMeanAll);
}

// Upright pages whose lines are now and then drawn over, from their start,
// by other words in another font: each text reads whole, as written.
// pdftotext joins words of the two texts where one ends just where the
// other's next starts, so the words as written are the reference here.
TEST(RandomTextPages, TextLaidOverTextReadsAsWritten) {
    pdftest::RandomTextOptions o;
    o.without = {"form-xobject"};
    o.rotatePages = o.turnText = false;
    o.laidOver = true;
    RunClass("laid-over", o, kMinF1LaidOver, kMinMeanLaidOver, true);
}

// Plain pages and a last page of form fields without appearance streams:
// text fields, combo boxes, list boxes, values inherited or by reference, in
// every string form. The reader draws each value itself, as pdftotext does.
TEST(RandomTextPages, FormFieldsReadAsPdftotextReads) {
    pdftest::RandomTextOptions o;
    o.without = {"form-xobject"};
    o.rotatePages = o.turnText = false;
    o.formFields = true;
    RunClass("forms", o, kMinF1, kMinF1);
}

// Upright pages with blocks of lines turned as a whole, by quarter turns
// or by other angles, across the page's other lines: every word reads as
// written and every turned line as one line. pdftotext reads text at other
// angles than quarter turns a few letters at a time, so the words as
// written are the reference here.
TEST(RandomTextPages, TurnedBlocksReadAsWritten) {
    pdftest::RandomTextOptions o;
    o.without = {"form-xobject"};
    o.rotatePages = o.turnText = false;
    o.turnedBlocks = true;
    RunClass("turned-blocks", o, kMinF1, kMinF1, true);
}

}  // namespace
