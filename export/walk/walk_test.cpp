// The page walk as a client sees it: progress reported to the continue
// callback, pages split into further files by the byte-counting stream and
// the exporter's fpSplit, the revision summary file, and the XML frame of
// page mode 3.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "export/testing/driver_fixture.h"

namespace outfitter::testing {
namespace {

// The word at place w of page p, with its blank: "p3w17 ". Built piece by
// piece: GCC 12 at -O3 reports a false overlap in a literal put before a
// string.
std::string pageWord(int p, int w) {
    std::string word(1, 'p');
    word += std::to_string(p);
    word += 'w';
    word += std::to_string(w);
    word += ' ';
    return word;
}

// A DOC text of the given pages, each with a heading and runs of words
// that name their page and place ("p3w17"), so every word is unique.
std::string pagesDoc(int pages, int wordsPerPage, int level = 1) {
    std::string doc = "#!doc\ntitle Walk\n";
    for (int p = 0; p < pages; ++p) {
        if (p) doc += "page\n";
        doc += "heading " + std::to_string(level) + " Page " + std::to_string(p) + "\n";
        std::string line;
        for (int w = 0; w < wordsPerPage; ++w) {
            line += pageWord(p, w);
            if (line.size() > 60) {
                doc += "text " + line + "\nbreak\n";
                line.clear();
            }
        }
        if (!line.empty()) doc += "text " + line + "\nbreak\n";
    }
    return doc;
}

int openDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

std::vector<uint32_t> gReports;
uint32_t gStopAt = 0;  // the report after which the callback answers 0; 0: never

uint32_t recordProgress(void*, uint32_t percent) {
    gReports.push_back(percent);
    return gStopAt && gReports.size() >= gStopAt ? 0 : 1;
}

TEST(ExportWalk, ProgressReportsRiseToOneHundred) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    struct Case {
        int pages;
        uint32_t stopAt;
    } cases[] = {{1, 0}, {3, 0}, {150, 0}, {3, 1}, {150, 5}};
    for (const Case& k : cases) {
        gReports.clear();
        gStopAt = k.stopAt;
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2001);
        ASSERT_NE(ctx, nullptr);
        ExportCallbacks cb{};
        cb.fpContinue = recordProgress;
        TemplateSet t{};
        t.apszTemplates[2] = t.apszTemplates[4] = t.apszTemplates[6] = "<a id=\"$ANCHOR\"></a>";
        std::string dir = tempDir("progress");
        RunResult r = convertText(ctx, pagesDoc(k.pages, 40), dir, "walk", &t, nullptr, &cb);
        const std::string what = std::to_string(k.pages) + " pages, stop at " + std::to_string(k.stopAt);
        ASSERT_FALSE(gReports.empty()) << what;
        if (k.stopAt) {
            // The answer 0 ends the conversion with error 3 at once.
            EXPECT_EQ(r.result, 0u) << what;
            EXPECT_EQ(r.error, 3u) << what;
            EXPECT_EQ(gReports.size(), size_t(k.stopAt)) << what;
        } else {
            EXPECT_NE(r.result, 0u) << what << ": " << r.error;
            EXPECT_EQ(gReports.back(), 100u) << what;
            for (size_t i = 0; i + 1 < gReports.size(); ++i) {
                EXPECT_LE(gReports[i], 99u) << what;
                if (i) {
                    EXPECT_GT(gReports[i], gReports[i - 1]) << what << " at " << i;
                }
            }
            if (k.pages > 100) {
                // One report per page at most, whole percentages up to 99.
                EXPECT_LE(gReports.size(), size_t(k.pages) + 1) << what;
                EXPECT_EQ(gReports[gReports.size() - 2], 99u) << what;
            } else if (k.pages > 1) {
                // The exporter's reports within the blocks come through.
                EXPECT_GT(gReports.size(), size_t(k.pages)) << what;
            }
        }
        d.shutdown(ctx);
    }
    gStopAt = 0;
}

// Page files split by size: the byte-counting stream asks the exporter to
// split (fpSplit), the exporter continues in the file the driver names, the
// table of contents lists each continuation through template 32, and every
// word of the document lands in exactly one file.
TEST(ExportWalk, ByteCountingSplitsPagesThroughTheExporter) {
    Driver& d = driver();
    struct Case {
        uint64_t size;
        int pages;
    } cases[] = {{1500, 3}, {1500, 1}, {100000, 2}};
    for (const Case& k : cases) {
        CallLog log;
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2001);
        ASSERT_NE(ctx, nullptr);
        TemplateSet t{};
        t.bSplit = 1;
        t.nSplitSize = k.size;
        t.apszTemplates[0] = "<html><body><ul>\n$TOC</ul>";
        t.apszTemplates[1] = "</body></html>\n";
        for (int i : {3, 5, 7}) t.apszTemplates[i] = "<a class=\"next\" href=\"$NEXT\">next</a>";
        for (int i = 19; i <= 24; ++i) t.apszTemplates[i] = "<li><a href=\"$ANCHOR\">$TOCTE</a></li>\n";
        t.pszTemplate32 = "<li class=\"more\"><a href=\"$ANCHOR\">more</a></li>\n";
        t.apszPageFile[0] = "<html><body>";
        t.apszPageFile[1] = "</body></html>";
        const int words = 700;
        std::string dir = tempDir("split");
        // Level-2 headings: template 7, the last page's end, frames level-1 ones.
        RunResult r = convertText(ctx, pagesDoc(k.pages, words, 2), dir, "split", &t);
        const std::string what = std::to_string(k.size) + " bytes, " + std::to_string(k.pages) + " pages";
        ASSERT_NE(r.result, 0u) << what << ": " << r.error;
        size_t splits = 0;
        for (const std::string& l : log.lines()) splits += l == "soloword fpSplit";
        // Every produced file is listed, and nothing else is in the folder.
        std::vector<std::string> names = listDir(dir), listed;
        for (const std::string& f : r.files) listed.push_back(f.substr(dir.size() + 1));
        listed.push_back("split.htm");
        std::sort(names.begin(), names.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(names, listed) << what;
        EXPECT_EQ(r.files.size(), size_t(k.pages) + splits) << what;
        if (k.size < 4096) {
            EXPECT_GE(splits, size_t(k.pages)) << what;
        } else {
            EXPECT_EQ(splits, 0u) << what;
        }
        // One table-of-contents entry per continuation, naming a listed file.
        EXPECT_EQ(occurrences(r.output, "class=\"more\""), splits) << what;
        for (size_t at = r.output.find("class=\"more\"><a href=\""); at != std::string::npos;
             at = r.output.find("class=\"more\"><a href=\"", at + 1)) {
            size_t from = at + 22;
            std::string target = r.output.substr(from, r.output.find('"', from) - from);
            EXPECT_TRUE(std::find(names.begin(), names.end(), target) != names.end()) << target;
        }
        std::string all;
        for (const std::string& f : r.files) {
            std::string text = readText(f);
            EXPECT_EQ(text.rfind("<html><body>", 0), 0u) << f;
            EXPECT_TRUE(text.ends_with("</body></html>")) << f << ": " << text.substr(text.size() > 80 ? text.size() - 80 : 0);
            // A file holds what was written up to the split size and one
            // more step of the exporter at most.
            if (k.size < 4096) {
                EXPECT_LT(text.size(), k.size + 4096 + 400) << f;
            }
            // The end template links every file to the next one.
            EXPECT_EQ(occurrences(text, "class=\"next\""), 1u) << f;
        }
        // Read in the order of those links, from the first page's file, the
        // files hold the document once; a split may fall inside a word, so
        // the files are joined without their head, tail and end template.
        std::string file = r.files.empty() ? "" : r.files[0].substr(dir.size() + 1);
        for (size_t n = 0; n < r.files.size(); ++n) {
            std::string text = readText(dir + "/" + file);
            size_t next = text.find("<a class=\"next\" href=\"");
            ASSERT_NE(next, std::string::npos) << file;
            all += text.substr(12, next - 12);
            size_t from = next + 22;
            file = text.substr(from, text.find('"', from) - from);
        }
        EXPECT_EQ(file, r.files[0].substr(dir.size() + 1)) << "the last file links to the first";
        for (int p = 0; p < k.pages; ++p)
            for (int w = 0; w < words; ++w) {
                std::string word = pageWord(p, w);
                ASSERT_EQ(occurrences(all, word), 1u) << what << ": " << word;
            }
        d.shutdown(ctx);
    }
}

// A split value in the template set: with splitting on and template 32
// given, the pages go through the byte-counting stream and split at the
// split size as without it; a split size of 0 splits nothing. Without
// template 32, or with splitting off, the split size is cleared in the
// client's template set and no page is split; with splitting off there are
// no page files at all.
TEST(ExportWalk, SplitValueSplitsOnlyWithTemplate32AndASize) {
    Driver& d = driver();
    struct Case {
        uint32_t split;
        bool template32;
        uint64_t size;
        int pages;
        uint64_t sizeAfter;  // the template set's split size after the conversion
        bool splits;         // pages split into further files
    } cases[] = {
        {1, true, 1500, 3, 1500, true},  {1, true, 0, 2, 0, false}, {1, false, 1500, 2, 0, false},
        {0, true, 1500, 2, 0, false},    {0, false, 1500, 1, 0, false},
    };
    for (const Case& k : cases) {
        CallLog log;
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2001);
        ASSERT_NE(ctx, nullptr);
        TemplateSet t{};
        t.bSplit = k.split;
        t.nSplitValue = 1;
        t.nSplitSize = k.size;
        t.apszTemplates[0] = "<html><body><ul>\n$TOC</ul>";
        t.apszTemplates[1] = "</body></html>\n";
        for (int i : {3, 5, 7}) t.apszTemplates[i] = "<a class=\"next\" href=\"$NEXT\">next</a>";
        for (int i = 19; i <= 24; ++i) t.apszTemplates[i] = "<li><a href=\"$ANCHOR\">$TOCTE</a></li>\n";
        if (k.template32) t.pszTemplate32 = "<li class=\"more\"><a href=\"$ANCHOR\">more</a></li>\n";
        t.apszPageFile[0] = "<html><body>";
        t.apszPageFile[1] = "</body></html>";
        const int words = 700;
        std::string dir = tempDir("splitvalue");
        RunResult r = convertText(ctx, pagesDoc(k.pages, words, 2), dir, "sv", &t);
        const std::string what = "split " + std::to_string(k.split) + (k.template32 ? ", template 32, " : ", ") +
                                 std::to_string(k.size) + " bytes, " + std::to_string(k.pages) + " pages";
        ASSERT_NE(r.result, 0u) << what << ": " << r.error;
        EXPECT_EQ(t.nSplitSize, k.sizeAfter) << what;
        size_t splits = 0;
        for (const std::string& l : log.lines()) splits += l == "soloword fpSplit";
        if (k.splits) {
            EXPECT_GE(splits, size_t(k.pages)) << what;
        } else {
            EXPECT_EQ(splits, 0u) << what;
        }
        // The folder holds the client's output and the listed files only.
        std::vector<std::string> names = listDir(dir), listed;
        for (const std::string& f : r.files) listed.push_back(f.substr(dir.size() + 1));
        listed.push_back("sv.htm");
        std::sort(names.begin(), names.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(names, listed) << what;
        EXPECT_EQ(r.files.size(), k.split ? size_t(k.pages) + splits : 0u) << what;
        // Each continuation has its table-of-contents entry, naming a listed file.
        EXPECT_EQ(occurrences(r.output, "class=\"more\""), splits) << what;
        for (size_t at = r.output.find("class=\"more\"><a href=\""); at != std::string::npos;
             at = r.output.find("class=\"more\"><a href=\"", at + 1)) {
            size_t from = at + 22;
            std::string target = r.output.substr(from, r.output.find('"', from) - from);
            EXPECT_TRUE(std::find(names.begin(), names.end(), target) != names.end()) << what << ": " << target;
        }
        // Every page is in the table of contents twice: the page's entry,
        // titled by its first heading, and the heading's own.
        for (int p = 0; p < k.pages; ++p)
            EXPECT_EQ(occurrences(r.output, ">Page " + std::to_string(p) + "</a></li>"), 2u) << what << ": page " << p;
        // The page files, read along their "next" links from the first one,
        // hold every word of the document once; without page files the
        // client's output does.
        std::string all = r.output;
        if (!r.files.empty()) {
            all.clear();
            std::string file = r.files[0].substr(dir.size() + 1);
            for (size_t n = 0; n < r.files.size(); ++n) {
                std::string text = readText(dir + "/" + file);
                EXPECT_EQ(text.rfind("<html><body>", 0), 0u) << what << ": " << file;
                EXPECT_TRUE(text.ends_with("</body></html>")) << what << ": " << file;
                EXPECT_EQ(occurrences(text, "class=\"next\""), 1u) << what << ": " << file;
                if (k.splits) {
                    EXPECT_LT(text.size(), k.size + 4096 + 400) << what << ": " << file;
                }
                size_t next = text.find("<a class=\"next\" href=\"");
                ASSERT_NE(next, std::string::npos) << what << ": " << file;
                all += text.substr(12, next - 12);
                size_t from = next + 22;
                file = text.substr(from, text.find('"', from) - from);
            }
            EXPECT_EQ(file, r.files[0].substr(dir.size() + 1)) << what << ": the last file links to the first";
        }
        for (int p = 0; p < k.pages; ++p)
            for (int w = 0; w < words; ++w) {
                std::string word = pageWord(p, w);
                ASSERT_EQ(occurrences(all, word), 1u) << what << ": " << word;
            }
        d.shutdown(ctx);
    }
}

// The revision summary file: named with id 15 (".revsum" before the output's
// extension), listed, holding the head and tail templates of the revision-mark
// record; closed whatever the conversion's end.
TEST(ExportWalk, RevisionSummaryFile) {
    Driver& d = driver();
    struct Case {
        uint32_t flags;
        const char* fail;  // exporter slot made to fail
        const char* name;
    } cases[] = {{0x2001, nullptr, "rev00.revsum.htm"}, {0x0001, nullptr, "rev00.revsum.xml"},
                 {0x2001, "fpConvertStep", "rev00.revsum.htm"}};
    for (const Case& k : cases) {
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, k.flags);
        ASSERT_NE(ctx, nullptr);
        RevisionMarkRecord rm{};
        rm.nRecSize = sizeof rm;
        rm.bRevisionSummary = 1;
        std::string head = "<h1>Revisions of $MAINURL</h1>", tail = "<p>end of revisions</p>";
        rm.pszRevisionHeadTemplate = head.data();
        rm.pszRevisionTailTemplate = tail.data();
        ASSERT_EQ(d.config(ctx, 0x400, 1, &rm), 0);
        TemplateSet t{};
        t.apszTemplates[0] = "<main>";
        if (k.fail) setenv("SOLO_FAIL", k.fail, 1);
        std::string dir = tempDir("revsum");
        const int before = openDescriptors();
        RunResult r = convertText(ctx, pagesDoc(2, 10), dir, "rev", &t, nullptr, nullptr, k.flags & 0x2000 ? ".htm" : ".xml");
        const int after = openDescriptors();
        unsetenv("SOLO_FAIL");
        EXPECT_EQ(after, before) << k.name << (k.fail ? " failing" : "");
        const std::string path = dir + "/" + k.name;
        EXPECT_TRUE(std::find(r.files.begin(), r.files.end(), path) != r.files.end()) << k.name;
        std::string text = readText(path);
        if (k.fail) {
            EXPECT_EQ(r.result, 0u);
            EXPECT_EQ(text.find("end of revisions"), std::string::npos);
        } else {
            ASSERT_NE(r.result, 0u) << r.error;
            EXPECT_EQ(text, "<h1>Revisions of rev.doc</h1><p>end of revisions</p>");
        }
        d.shutdown(ctx);
    }
}

// The templates a conversion processed, in order: each template hands its
// own name to the user-macro callback.
std::vector<std::string> gTemplatesRun;

void recordTemplate(void*, const char* argument, OutputStream*, void*, OutputStream*) {
    std::string a = argument ? argument : "";
    while (!a.empty() && a.back() == ' ') a.pop_back();
    gTemplatesRun.push_back(a);
}

// Which templates frame which page and heading, and where template 0 runs:
// the first page takes 2 and 3, the last of two or more 6 and 7, the others
// 4 and 5; template 7 also frames the last page's level-1 headings, a level
// above 6 takes template 12; in split-file mode (template 32 given)
// template 0 follows the walk, otherwise it comes before it.
TEST(ExportWalk, TemplatesByPlaceAndOrder) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    const std::string one = "#!doc\ntext a\nbreak\n";
    const std::string two = one + "page\ntext b\nbreak\n";
    const std::string three = two + "page\ntext c\nbreak\n";
    struct Case {
        const char* what;
        std::string doc;
        bool split, template32;
        std::vector<std::string> run;
    } cases[] = {
        {"one page", one, false, false, {"t0", "b2", "e3", "t1"}},
        {"two pages", two, false, false, {"t0", "b2", "e3", "b6", "e7", "t1"}},
        {"three pages", three, false, false, {"t0", "b2", "e3", "b4", "e5", "b6", "e7", "t1"}},
        {"a level-1 heading on the last page", one + "page\nheading 1 H\ntext b\nbreak\n", false, false,
         {"t0", "b2", "e3", "b6", "e7", "e7", "t1"}},
        {"a level-2 heading on a middle page", two + "page\nheading 2 H\ntext c\nbreak\n" + "page\ntext d\nbreak\n",
         false, false, {"t0", "b2", "e3", "b4", "e5", "b4", "h8", "e5", "b6", "e7", "t1"}},
        {"a level-9 heading", "#!doc\nheading 9 Deep\ntext a\nbreak\n", false, false, {"t0", "b2", "h12", "e3", "t1"}},
        {"split pages without template 32", two, true, false, {"t0", "b2", "e3", "b6", "e7", "t1"}},
        {"split pages with template 32", two, true, true, {"b2", "e3", "b6", "e7", "t0", "t1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2001);
        ASSERT_NE(ctx, nullptr);
        TemplateSet t{};
        const char* names[] = {"$USERCB t0", "$USERCB t1", "$USERCB b2", "$USERCB e3", "$USERCB b4",
                               "$USERCB e5", "$USERCB b6", "$USERCB e7", "$USERCB h8", "$USERCB h9",
                               "$USERCB h10", "$USERCB h11", "$USERCB h12"};
        for (int i = 0; i <= 12; ++i) t.apszTemplates[i] = names[i];
        t.bSplit = k.split;
        if (k.template32) t.pszTemplate32 = "<li>more</li>";
        ExportCallbacks cb{};
        cb.fpUserMacro = recordTemplate;
        gTemplatesRun.clear();
        std::string dir = tempDir("places");
        RunResult r = convertText(ctx, k.doc, dir, "places", &t, nullptr, &cb);
        ASSERT_NE(r.result, 0u) << r.error;
        EXPECT_EQ(gTemplatesRun, k.run);
        // Split pages go to files of their own.
        EXPECT_EQ(r.files.size(), k.split ? size_t(std::count(k.run.begin(), k.run.end(), "b6")) + 1 : 0u);
        d.shutdown(ctx);
    }
}

// The client's output caught in memory. A write that holds "<fail>" fails, so
// a template with that text fails where it stands; every other write goes on.
struct RefusingOutput {
    std::string bytes;
    OutputStream stream{this, open, write, nullptr, tell, nullptr};
    static int open(OutputStream*, const char*) { return 1; }
    static uint32_t write(OutputStream* s, const void* b, uint32_t n) {
        std::string_view v(static_cast<const char*>(b), n);
        if (v.find("<fail>") != std::string_view::npos) return 0;
        static_cast<RefusingOutput*>(s->pPrivate)->bytes.append(v);
        return n;
    }
    static int64_t tell(OutputStream* s) { return int64_t(static_cast<RefusingOutput*>(s->pPrivate)->bytes.size()); }
};

uint32_t keepGoing(void*, uint32_t) { return 1; }

// Which template failures end the walk: a failing begin or end template
// does not (in thumbnail mode, where the per-page report of a long document
// keeps the walk going, a failing end template ends it after its page); a
// failing heading template ends it before the heading's block.
TEST(ExportWalk, FailingTemplatesThatEndTheWalkAndThoseThatDoNot) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    // Three pages; the middle one's heading is framed by template 9, the
    // others' by template 8.
    const std::string three =
        "#!doc\nheading 2 Page 0\ntext p0w0\nbreak\npage\nheading 3 Page 1\ntext p1w0\nbreak\n"
        "page\nheading 2 Page 2\ntext p2w0\nbreak\n";
    const std::string many = pagesDoc(150, 1, 2);
    struct Case {
        const char* what;
        const std::string& doc;
        int fail;          // the template slot whose text cannot be written; -1 none
        bool thumbnail;    // thumbnail mode, with a continue callback
        uint32_t result;   // 0 or non-zero
        std::vector<const char*> present, absent;
    } cases[] = {
        {"no failure", three, -1, false, 1, {"<b2>", "p0w0", "<e3>", "<b4>", "p1w0", "<e5>", "<b6>", "p2w0", "<e7>"}, {}},
        {"the first page's end template", three, 3, false, 1, {"p0w0", "<b4>", "p1w0", "<e5>", "p2w0", "<e7>"}, {}},
        {"a middle page's end template", three, 5, false, 1, {"p1w0", "<b6>", "p2w0", "<e7>"}, {}},
        {"the last page's end template", three, 7, false, 1, {"p0w0", "p1w0", "p2w0"}, {}},
        {"the first page's begin template", three, 2, false, 1, {"p0w0", "<e3>", "p1w0", "p2w0", "<e7>"}, {}},
        {"the heading template of the first page", three, 8, false, 0, {}, {"p0w0", "<e3>", "<b4>", "p1w0"}},
        {"the heading template of the middle page", three, 9, false, 0, {"p0w0", "<e3>", "<b4>"},
         {"p1w0", "<e5>", "<b6>", "p2w0"}},
        {"thumbnail mode, no failure", many, -1, true, 1, {"p0w0", "p1w0", "p149w0"}, {}},
        {"thumbnail mode, the first page's end template", many, 3, true, 1, {"p0w0"}, {"p1w0", "<b4>"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2001);
        ASSERT_NE(ctx, nullptr);
        ctxOf(ctx)->bThumbnail = k.thumbnail ? 1 : 0;
        TemplateSet t{};
        const char* marks[] = {nullptr, nullptr, "<b2>", "<e3>", "<b4>", "<e5>", "<b6>", "<e7>", "<h8>", "<h9>"};
        for (int i = 2; i <= 9; ++i) t.apszTemplates[i] = i == k.fail ? "<fail>" : marks[i];
        ExportCallbacks cb{};
        cb.fpContinue = keepGoing;
        std::string in = tempDir("failing") + "/walk.doc";
        writeText(in, k.doc);
        _GFTPIOobj* input = nullptr;
        ASSERT_TRUE(d.inCreate(ctx, in.c_str(), &input));
        RefusingOutput out;
        std::string src = "walk.doc";
        ExportOptions o{};
        o.pszSourceName = src.data();
        o.bOutputEncoding = 1;
        o.nOutputEncoding = 53;
        uint32_t err = 0;
        uint32_t result =
            d.convert(ctx, nullptr, input, &out.stream, &t, &o, nullptr, k.thumbnail ? &cb : nullptr, 0, &err);
        d.inFree(ctx, &input);
        unlink(in.c_str());
        if (k.result) {
            EXPECT_NE(result, 0u) << err;
        } else {
            EXPECT_EQ(result, 0u);
            EXPECT_EQ(err, 6u);
        }
        for (const char* p : k.present) EXPECT_NE(out.bytes.find(p), std::string::npos) << p << " in " << out.bytes;
        for (const char* a : k.absent) EXPECT_EQ(out.bytes.find(a), std::string::npos) << a << " in " << out.bytes;
        d.shutdown(ctx);
    }
}

// A revision summary head (template 46) that fails: in split-file mode the
// run stops; otherwise template 0's result takes its place. The head fails
// through its table of contents, whose end template (25) holds one again.
TEST(ExportWalk, FailingRevisionHeadStopsOnlySplitFileRuns) {
    Driver& d = driver();
    struct Case {
        bool splitFile;
        uint32_t result;  // 0 or non-zero
    } cases[] = {{false, 1}, {true, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.splitFile ? "split-file mode" : "one output");
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2001);
        ASSERT_NE(ctx, nullptr);
        RevisionMarkRecord rm{};
        rm.nRecSize = sizeof rm;
        rm.bRevisionSummary = 1;
        std::string head = "<h1>$TOC</h1>";
        rm.pszRevisionHeadTemplate = head.data();
        ASSERT_EQ(d.config(ctx, 0x400, 1, &rm), 0);
        TemplateSet t{};
        t.apszTemplates[0] = "<main>";
        t.apszTemplates[25] = "$TOC";
        t.bSplit = k.splitFile;
        if (k.splitFile) t.pszTemplate32 = "<li>more</li>";
        std::string dir = tempDir("revhead");
        RunResult r = convertText(ctx, pagesDoc(2, 10), dir, "rev", &t);
        if (k.result) {
            EXPECT_NE(r.result, 0u) << r.error;
            EXPECT_NE(r.output.find("<main>"), std::string::npos);
        } else {
            EXPECT_EQ(r.result, 0u);
            EXPECT_EQ(r.error, 6u);
        }
        d.shutdown(ctx);
    }
}

// XML page mode 3 with the XML frame: a word-processing document's body sits
// in a Page element that the opening and closing texts of the frame hold;
// other modes and other kinds of document have none.
TEST(ExportWalk, XmlFrameOfPageMode) {
    Driver& d = driver();
    struct Case {
        const char* head;
        uint32_t mode;
        const char* open;
        const char* close;
    } cases[] = {
        {"#!doc", 3, "<PelvanXMLExport><WP>\n<Page id=\"page1\">\n", "\n</Page>\n</WP></PelvanXMLExport>"},
        {"#!doc", 0, "<PelvanXMLExport><WP>\n", "\n</WP></PelvanXMLExport>"},
        {"#!doc class=2", 3, "<PelvanXMLExport><SS>\n", "\n</SS></PelvanXMLExport>"},
        {"#!doc class=4", 3, "<PelvanXMLExport><PG>\n", "\n</PG></PelvanXMLExport>"},
    };
    for (const Case& k : cases) {
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x4001);
        ASSERT_NE(ctx, nullptr);
        TemplateSet t{};
        t.apszTemplates[0] = "<Contents/>";
        std::string dir = tempDir("pagemode");
        ExportOptions o{};
        o.pszOutputDir = const_cast<char*>(dir.c_str());
        o.bOutputEncoding = 1;
        o.nOutputEncoding = 53;
        o.nXmlPageMode = k.mode;
        o.bNoStyleSheetPI = 1;
        RunResult r = convertText(ctx, std::string(k.head) + "\ntext framed text\nbreak\n", dir, "pm", &t, &o, nullptr,
                                  ".xml");
        ASSERT_NE(r.result, 0u) << k.head << " mode " << k.mode << ": " << r.error;
        EXPECT_EQ(r.output.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n", 0), 0u) << r.output.substr(0, 80);
        EXPECT_NE(r.output.find(k.open), std::string::npos) << k.head << " mode " << k.mode << ": " << r.output;
        EXPECT_TRUE(r.output.ends_with(k.close)) << k.head << " mode " << k.mode << ": " << r.output;
        EXPECT_EQ(occurrences(r.output, "<Page "), k.mode == 3 && std::string(k.head) == "#!doc" ? 1u : 0u);
        EXPECT_NE(r.output.find("framed text"), std::string::npos);
        std::string lint = "xmllint --noout '" + dir + "/pm.xml'";
        EXPECT_EQ(system(lint.c_str()), 0) << r.output;
        d.shutdown(ctx);
    }
}

}  // namespace
}  // namespace outfitter::testing
