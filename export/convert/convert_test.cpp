// Conversions through the loaded driver and the stand-in exporter: output,
// tables of contents, names of produced files, and failures of every slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "export/convert/options.h"
#include "export/testing/driver_fixture.h"

namespace outfitter::testing {
namespace {

// Template set shared by the HTML tests. Value initialisation leaves bSplit and the slots not
// filled here at zero, and each test then overrides only the slots it is about.
struct Templates {
    TemplateSet set{};
    Templates() {
        set.apszTemplates[0] = "<!DOCTYPE html>\n<html><head><title>$SUMMARY01</title></head><body>\n$TOC";
        set.apszTemplates[1] = "</body></html>\n";
        // The anchors in slots 2, 4 and 6 are what the links in slots 19 to 24 point at, since
        // both sides use the same $ANCHOR macro.
        for (int i : {2, 4, 6}) set.apszTemplates[i] = "<a id=\"$ANCHOR\"></a>";
        for (int i : {3, 5}) set.apszTemplates[i] = "<hr class=\"e\">\n";
        set.apszTemplates[7] = "<hr class=\"t7\">";
        // The loop also fills slot 12, which the next statement replaces, so the h$ANCHOR rule
        // stays in slots 8 to 11 only.
        for (int i = 8; i <= 12; ++i) set.apszTemplates[i] = "<hr class=\"h$ANCHOR\">";
        set.apszTemplates[12] = "<hr class=\"t12\">";
        set.apszTemplates[13] = "<ul>";
        for (int i = 14; i <= 18; ++i) set.apszTemplates[i] = "<li><ul>";
        // $TOCTE is used twice on purpose, once inside a quoted attribute and once as link text,
        // so that escaping is tested in both positions.
        for (int i = 19; i <= 24; ++i) set.apszTemplates[i] = "<li title=\"$TOCTE\"><a href=\"#$ANCHOR\">$TOCTE</a></li>";
        set.apszTemplates[25] = "</ul>\n";
        for (int i = 26; i <= 30; ++i) set.apszTemplates[i] = "</ul></li>";
    }
};

// Makes a context and checks that init reported no error. The check is an EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value. The caller passes the context
// to shutdown when done.
void* newContext(uint32_t flags) {
    uint32_t err = 0;
    void* ctx = driver().init(nullptr, binDir().c_str(), nullptr, &err, flags);
    EXPECT_EQ(err, 0u);
    return ctx;
}

// One document for most tests. It has a single page line, so two pages, with the opening and first
// runs before it and the second and deep runs after it. The headings have levels 1, 2 and 9, and
// the title and headings carry markup and quotation marks that must come out as text.
const char kDoc[] =
    "#!doc\n"
    "title Report <script>alert(1)</script> & \"q\"\n"
    "author A. Writer\n"
    "text opening run\n"
    "break\n"
    "heading 1 First &lt;b&gt; \"quoted\"\n"
    "text first run\n"
    "break\n"
    "page\n"
    "heading 2 Second <script>x</script>\n"
    "text second run\n"
    "break\n"
    "heading 9 Deep\n"
    "text deep run\n"
    "break\n";

TEST(ExportConvert, HeadedPagesThroughTheHtmlConverter) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    CallLog log;
    void* ctx = newContext(0x2001);
    std::string dir = tempDir("html");
    Templates t;
    RunResult r = convertText(ctx, kDoc, dir, "report", &t.set);
    ASSERT_NE(r.result, 0u) << r.error;
    // Exactly one occurrence per run shows that no text is lost or repeated at a heading or at the
    // page change.
    for (const char* run : {"opening run", "first run", "second run", "deep run"}) EXPECT_EQ(occurrences(r.output, run), 1u) << run;
    // Hostile titles and headings stay text: no element, no attribute.
    EXPECT_EQ(r.output.find("<script"), std::string::npos);
    // A raw quotation mark would end the title attribute in templates 19 to 24, so the quoted q of
    // the title may not appear unescaped.
    EXPECT_EQ(r.output.find("\"q\""), std::string::npos);
    EXPECT_NE(r.output.find("&lt;script&gt;"), std::string::npos);
    // The heading's text "&lt;b&gt;" is text, escaped as markup; the table of
    // contents decodes the title's entities and escapes the result again.
    EXPECT_EQ(r.output.find("<b>"), std::string::npos);
    // The closing angle bracket before First ties the match to the link text, because in the title
    // attribute the same text follows a quotation mark. The ampersands must be escaped once here,
    // neither left raw nor escaped twice.
    EXPECT_NE(r.output.find(">First &amp;lt;b&amp;gt; &quot;quoted&quot;</a>"), std::string::npos);
    // Template 7 frames level-1 headings; a level-9 heading is framed by
    // template 12 and gets mark word 7 (none set here: 0).
    EXPECT_EQ(occurrences(r.output, "<hr class=\"t7\">"), 2u);  // the level-1 heading and the last page's end
    // Only the level-9 heading uses this template, so one rule is expected although the document
    // has three headings.
    EXPECT_EQ(occurrences(r.output, "<hr class=\"t12\">"), 1u);
    // Block 1002 is the one that the next test expects with mark=1, once template 12 holds the
    // contents macro. Here that template is a plain rule, so the mark stays 0.
    EXPECT_NE(log.indexOf("soloword fpBeginBlock block=1002 mark=0"), size_t(-1));
    std::vector<std::string> names = listDir(dir);
    // bSplit is 0 in this set, so the main output has to be the only file in the folder and the
    // list of further files has to be empty.
    EXPECT_EQ(names, std::vector<std::string>{"report.htm"});
    EXPECT_TRUE(r.files.empty());
    EXPECT_TRUE(htmlParsesClean(dir + "/report.htm")) << r.output;
    d.shutdown(ctx);
}

// The marks depend on the template text alone: a slot that contains the contents macro makes the
// mark 1 for the blocks it frames. The two overridden slots cover the first page's block and a
// heading block.
TEST(ExportConvert, TocMarksReachTheExporter) {
    Driver& d = driver();
    CallLog log;
    void* ctx = newContext(0x2001);
    std::string dir = tempDir("marks");
    Templates t;
    t.set.apszTemplates[2] = "<a>$TOCE</a>";   // marks the first page's block
    t.set.apszTemplates[12] = "$tocte";      // marks level-6 headings (word 7), in any case
    RunResult r = convertText(ctx, kDoc, dir, "marks", &t.set);
    ASSERT_NE(r.result, 0u);
    EXPECT_NE(log.indexOf("soloword fpBeginBlock block=0 mark=1"), size_t(-1));
    EXPECT_NE(log.indexOf("soloword fpBeginBlock block=1002 mark=1"), size_t(-1));
    d.shutdown(ctx);
}

// Names are built as stem, process id and a running number, and a name that already exists is
// passed over. With stem report and id 4242 the first candidate is report42420.htm.
TEST(ExportConvert, NamesOfPageFilesExtraFileAndTakenNames) {
    Driver& d = driver();
    void* ctx = newContext(0x2000);
    // A fixed id makes the names predictable. It has to be set before the conversion, which builds
    // the names from it.
    ctxOf(ctx)->nProcessId = 4242;
    std::string dir = tempDir("names");
    // Occupies number 0, so the numbering must move on to 1.
    writeText(dir + "/report42420.htm", "taken");
    Templates t;
    t.set.bSplit = 1;
    // Slot 31 yields a further file of its own, which takes the number after the page files.
    t.set.apszTemplates[31] = "extra";
    RunResult r = convertText(ctx, kDoc, dir, "report", &t.set);
    ASSERT_NE(r.result, 0u) << r.error;
    // The order counts in this comparison: the two pages get numbers 1 and 2, then the extra file
    // gets 3. The taken number 0 may not be listed, since the conversion did not produce it.
    std::vector<std::string> want = {dir + "/report42421.htm", dir + "/report42422.htm", dir + "/report42423.htm"};
    EXPECT_EQ(r.files, want);
    std::vector<std::string> names = listDir(dir);
    // A directory listing has no fixed order, so it is sorted before the comparison. The dot sorts
    // before the digits, which puts report.htm first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"report.htm", "report42420.htm", "report42421.htm", "report42422.htm",
                                               "report42423.htm"}));
    EXPECT_EQ(readText(dir + "/report42423.htm"), "extra");
    // The opening run stands before the page line and the second run after it, so finding them in
    // files 1 and 2 shows that the split falls at the page change.
    EXPECT_NE(readText(dir + "/report42421.htm").find("opening run"), std::string::npos);
    EXPECT_NE(readText(dir + "/report42422.htm").find("second run"), std::string::npos);
    d.shutdown(ctx);
}

TEST(ExportConvert, StemsOfSourceNames) {
    struct Case {
        const char* source;
        bool noBlanks;
        const char* stem;
    };
    // The first two rows differ only in the blank handling and also show a backslash as folder
    // separator. In the third, the dot belongs to a folder and must not cut the name. In .profile
    // the last dot is the first character, so nothing is left, and a null source gives an empty
    // text too.
    const Case cases[] = {{"docs\\Report final.doc", true, "Reportfinal"},
                          {"docs\\Report final.doc", false, "Report final"},
                          {"/tmp/a.b/readme", false, "readme"},
                          {".profile", false, ""},
                          {nullptr, false, ""}};
    for (const Case& c : cases) {
        char out[64];
        stemOf(c.source, c.noBlanks, out, sizeof out);
        EXPECT_STREQ(out, c.stem) << (c.source ? c.source : "(null)");
    }
}

// Makes one exporter function fail per round and checks the error value the conversion reports.
// fpOpenDocument is the one slot answered with 4, the others give 6.
TEST(ExportConvert, EveryExporterSlotFailingInTurn) {
    Driver& d = driver();
    struct Case {
        const char* slot;
        uint32_t error;
    };
    const Case cases[] = {{"RQXSAGetInterface", 6}, {"fpOpenExporter", 6}, {"fpOpenDocument", 4},
                          {"fpGetPageInfo", 6},      {"fpBeginBlock", 6},   {"fpConvertStep", 6}};
    for (const Case& c : cases) {
        // Set before the context is made, so it is in force from the start. newContext still
        // expects init to succeed, which means that even a failing RQXSAGetInterface has to show
        // up in the conversion and not in init.
        setenv("SOLO_FAIL", c.slot, 1);
        void* ctx = newContext(0x2000);
        std::string dir = tempDir("fail");
        Templates t;
        // Splitting is on so that page files can already exist when a later slot fails, which
        // gives the leftover check below something to find.
        t.set.bSplit = 1;
        RunResult r = convertText(ctx, kDoc, dir, "fail", &t.set);
        EXPECT_EQ(r.result, 0u) << c.slot;
        EXPECT_EQ(r.error, c.error) << c.slot;
        // Whatever is left is the output and the files the list names.
        for (const std::string& f : listDir(dir)) {
            // The list holds full paths while listDir gives bare names, hence the folder put in
            // front before searching.
            bool listed = f == "fail.htm" || std::find(r.files.begin(), r.files.end(), dir + "/" + f) != r.files.end();
            EXPECT_TRUE(listed) << c.slot << ": " << f;
        }
        d.shutdown(ctx);
        // The environment belongs to the whole process, so a value left behind would make later
        // tests fail as well.
        unsetenv("SOLO_FAIL");
    }
}

TEST(ExportConvert, NoInputAndNoOutput) {
    Driver& d = driver();
    void* ctx = newContext(0x2000);
    uint32_t err = 0;
    // A valid context without input or output is refused with 4. The null context further down is
    // refused with 6, and since err still holds 4 from this call, that check also proves that the
    // value is written again.
    EXPECT_EQ(d.convert(ctx, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &err), 0u);
    EXPECT_EQ(err, 4u);
    EXPECT_EQ(d.convert(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &err), 0u);
    EXPECT_EQ(err, 6u);
    d.shutdown(ctx);
}

}  // namespace
}  // namespace outfitter::testing

namespace outfitter::testing {
namespace {

// The XML frame: the declaration with the output's encoding, the style-sheet
// instruction (the output folder cut from the front of the reference), the
// document type line and the root elements, closed at the end of the output.
TEST(ExportXmlFrame, PrologAndClosing) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    // One row per frame. A null href or dtdPrefix reaches the options record as a null pointer,
    // not as an empty text.
    struct Case {
        const char* what;
        bool options;
        uint32_t styleSheetKind;
        bool kindStyleSheet;
        const char* href;  // "DIR/" stands for the output folder
        bool docType;
        const char* dtdPrefix;
        // Compared byte for byte, empty lines included. A frame without a style-sheet instruction
        // has an empty line after the declaration, except for the document type with a prefix,
        // which follows the declaration directly.
        std::string prolog;  // the output's beginning
    } cases[] = {
        {"no options", false, 0, false, nullptr, false, nullptr, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n\n"
                                                                "<PelvanXMLExport><WP>\n"},
        {"a plain frame", true, 0, false, nullptr, false, nullptr,
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n\n<PelvanXMLExport><WP>\n"},
        {"an XSL sheet in the output folder", true, 4, false, "DIR/view.xsl", false, nullptr,
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<?xml-stylesheet href=\"view.xsl\" type=\"text/xsl\"?>"
         "\n<PelvanXMLExport><WP>\n"},
        {"a CSS sheet by its name", true, 3, false, "s.css", false, nullptr,
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<?xml-stylesheet href=\"s.css\" "
         "type=\"text/css\"?>\n<PelvanXMLExport><WP>\n"},
        {"a sheet of another kind", true, 2, false, "s.css", false, nullptr,
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n\n<PelvanXMLExport><WP>\n"},
        {"the kind's own sheet", true, 4, true, nullptr, false, nullptr,
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<?xml-stylesheet href=\"WP.xsl\" type=\"text/xsl\"?>"
         "\n<PelvanXMLExport><WP>\n"},
        {"a document type with a prefix", true, 0, false, nullptr, true, "http://example.com/dtd/",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE PelvanXMLExport SYSTEM "
         "\"http://example.com/dtd/Pelvan.dtd\">\n<PelvanXMLExport><WP>\n"},
        {"a document type", true, 0, false, nullptr, true, nullptr,
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n\n<!DOCTYPE PelvanXMLExport SYSTEM \"Pelvan.dtd\">\n"
         "<PelvanXMLExport><WP>\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x4001);
        ASSERT_NE(ctx, nullptr);
        // The output set is fixed by hand before the conversion, and each expected prolog names
        // utf-8.
        ctxOf(ctx)->pServices->nOutCharSet = 53;
        // The folder ends in a separator here, so a reference made from it starts with exactly the
        // text in pszOutputDir, and cutting that off leaves just view.xsl.
        std::string dir = tempDir("frame") + "/";
        std::string src = "doc.doc", href = k.href ? k.href : "";
        // A find from the back limited to position 0 is a prefix test. The four characters of the
        // marker are replaced by the real folder.
        if (href.rfind("DIR/", 0) == 0) href = dir + href.substr(4);
        std::string prefix = k.dtdPrefix ? k.dtdPrefix : "";
        ExportOptions o{};
        // The record only points into these local strings, so they have to live until convertText
        // has returned.
        o.pszSourceName = src.data();
        o.pszOutputDir = const_cast<char*>(dir.c_str());
        o.nStyleSheetKind = k.styleSheetKind;
        o.bKindStyleSheet = k.kindStyleSheet;
        o.pszStyleSheetHref = k.href ? href.data() : nullptr;
        o.bDocType = k.docType;
        o.pszDtdPrefix = k.dtdPrefix ? prefix.data() : nullptr;
        TemplateSet t{};
        RunResult r = convertText(ctx, "#!doc\ntext framed body\nbreak\n", dir, "doc", &t, k.options ? &o : nullptr,
                                  nullptr, ".xml");
        ASSERT_NE(r.result, 0u) << r.error;
        EXPECT_EQ(r.output.substr(0, k.prolog.size()), k.prolog) << r.output.substr(0, 300);
        EXPECT_NE(r.output.find("framed body"), std::string::npos);
        const std::string closing = "\n</WP></PelvanXMLExport>";
        // The subtraction in the next check is unsigned, and substr throws for a start beyond the
        // end, so a short output has to stop the test here.
        ASSERT_GE(r.output.size(), closing.size());
        EXPECT_EQ(r.output.substr(r.output.size() - closing.size()), closing);
        d.shutdown(ctx);
    }
}

}  // namespace
}  // namespace outfitter::testing

namespace outfitter::testing {
namespace {

// The options record of a conversion without the client's options: the
// defaults, and no configuration bits, even those rqxExportConfig set; a
// conversion with options after it has them only when they are set again.
TEST(ExportOptionsRecord, DefaultsWithoutClientOptions) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2001);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(d.config(ctx, 0x8, 1, nullptr), 0);
    // Proves that the bit really was set, without which finding zero after the conversion would
    // show nothing.
    ASSERT_EQ(ctxOf(ctx)->StreamOptions.nConfigBits & 0x8, 0x8u);
    std::string dir = tempDir("noopts");
    std::string in = dir + "/doc.doc", outPath = dir + "/doc.htm";
    writeText(in, "#!doc\ntext plain\nbreak\n");
    // The driver is called directly here because convertText supplies an options record when it is
    // given none. That shows below, where bit 0x8 survives it, while rqxInitOptions clears the
    // bits for a null record.
    _GFTPIOobj* input = nullptr;
    ASSERT_TRUE(d.inCreate(ctx, in.c_str(), &input));
    OutputStream out{};
    ASSERT_TRUE(d.outCreate(ctx, outPath.c_str(), &out));
    TemplateSet t{};
    uint32_t err = 0;
    EXPECT_NE(d.convert(ctx, nullptr, input, &out, &t, nullptr, nullptr, nullptr, 0, &err), 0u) << err;
    // The output is released before the file is read back.
    d.outFree(ctx, &out);
    d.inFree(ctx, &input);
    EXPECT_NE(readText(outPath).find("plain"), std::string::npos);
    // The expected values are those written by the branch of rqxInitOptions for a null record. A
    // default changed there has to be changed here too.
    const tag_RQXSAOpenStreamOptions& so = ctxOf(ctx)->StreamOptions;
    EXPECT_EQ(so.nConfigBits, 0u);
    EXPECT_EQ(so.nMaxOutput, uint64_t(0x7FFFFFFFFFFFFFFF));
    EXPECT_EQ(so.nPictureFormat, 1u);
    EXPECT_EQ(so.nVectorMode, 1u);
    const uint32_t sizes[] = {8, 10, 12, 14, 18, 24, 36};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(so.anFontSizes[i], sizes[i]) << i;
    // The bits stay cleared for a conversion with options, until set again.
    RunResult r = convertText(ctx, "#!doc\ntext again\nbreak\n", dir, "again", &t);
    ASSERT_NE(r.result, 0u) << r.error;
    // With options given, rqxInitOptions leaves nConfigBits alone, so the zero from the conversion
    // before is still there. For the same reason the bit set below survives its conversion.
    EXPECT_EQ(ctxOf(ctx)->StreamOptions.nConfigBits & 0x8, 0u);
    EXPECT_EQ(d.config(ctx, 0x8, 1, nullptr), 0);
    r = convertText(ctx, "#!doc\ntext set again\nbreak\n", dir, "set", &t);
    ASSERT_NE(r.result, 0u) << r.error;
    EXPECT_EQ(ctxOf(ctx)->StreamOptions.nConfigBits & 0x8, 0x8u);
    d.shutdown(ctx);
}

// What a conversion writes back into the client's options record (an open
// value out of range becomes 0, no output limit the largest one), and the
// output character set: the client's when it is one (1 to 100), else the
// exporter's document set through rqxCallBack id 3 (53 for the stand-in).
TEST(ExportOptionsRecord, ClientValuesAndOutputCharacterSet) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    constexpr uint64_t kNoLimit = 0x7FFFFFFFFFFFFFFF;
    // Rows 1 and 2 sit on both sides of the limit: 28 becomes 0 and 27 stays. An output limit of 0
    // becomes the largest value, while 1 is kept as a real limit. Encoding 101 is out of range and
    // 7 without its flag is not asked for, so both give 53; only 7 with the flag is used.
    struct Case {
        uint32_t openValue;
        uint64_t maxOutput;
        uint32_t encoding, encodingSet;
        uint32_t openAfter;
        uint64_t maxAfter;
        uint32_t outCharSet;
    } cases[] = {
        {28, 0, 53, 1, 0, kNoLimit, 53},
        {27, 1000, 7, 1, 27, 1000, 7},
        {0, 0, 101, 1, 0, kNoLimit, 53},
        {1, 1, 7, 0, 1, 1, 53},
    };
    for (const Case& k : cases) {
        // The open value differs in each row, so it is enough to name the failing case.
        SCOPED_TRACE(k.openValue);
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2001);
        ASSERT_NE(ctx, nullptr);
        std::string dir = tempDir("clientopts");
        std::string src = "doc.doc";
        ExportOptions o{};
        o.pszSourceName = src.data();
        o.pszOutputDir = const_cast<char*>(dir.c_str());
        o.nOpenValue = k.openValue;
        o.nMaxOutput = k.maxOutput;
        o.nOutputEncoding = k.encoding;
        o.bOutputEncoding = k.encodingSet;
        TemplateSet t{};
        RunResult r = convertText(ctx, "#!doc\ntext plain\nbreak\n", dir, "doc", &t, &o);
        ASSERT_NE(r.result, 0u) << r.error;
        // The driver works on the client's own record and not on a copy, which is why the
        // corrected values can be read from o.
        EXPECT_EQ(o.nOpenValue, k.openAfter);
        EXPECT_EQ(o.nMaxOutput, k.maxAfter);
        EXPECT_EQ(ctxOf(ctx)->pServices->nOutCharSet, k.outCharSet);
        d.shutdown(ctx);
    }
}

// The style sheet a word-processing conversion names for itself: the
// driver's name for id 10 in the output folder, joined with one separator.
TEST(ExportOptionsRecord, StyleSheetFileNames) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    // The folder is given once without and once with a final separator, and both must give the
    // same path. A doubled or missing separator would fail the comparison.
    for (const char* sep : {"", "/"}) {
        SCOPED_TRACE(sep);
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2001);
        ASSERT_NE(ctx, nullptr);
        std::string dir = tempDir("sheet");
        std::string outDir = dir + sep, src = "doc.doc";
        ExportOptions o{};
        o.pszSourceName = src.data();
        o.pszOutputDir = outDir.data();
        // No reference is given, so with this kind the driver has to ask for a file name itself.
        o.nStyleSheetKind = 2;
        TemplateSet t{};
        // The macro puts the link into the page, where the last check looks for it.
        t.apszTemplates[0] = "<html><head>$STYLESHEET</head><body>";
        RunResult r = convertText(ctx, "#!doc\ntext styled\nbreak\n", dir, "doc", &t, &o);
        ASSERT_NE(r.result, 0u) << r.error;
        ASSERT_FALSE(r.files.empty()) << r.output.substr(0, 300);
        // The stem, the process id (0 here) and the file number.
        EXPECT_EQ(r.files[0], dir + "/doc00.css");
        // The link is the bare file name, while the file list holds the path with the folder.
        EXPECT_NE(r.output.find("href=\"doc00.css\""), std::string::npos) << r.output.substr(0, 300);
        d.shutdown(ctx);
    }
}

}  // namespace
}  // namespace outfitter::testing
