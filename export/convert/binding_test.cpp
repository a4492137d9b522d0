// The exporter a document goes to: by class and format, the PDF
// presentation route of the "HiFi" section, the PDF and format-210 exporters
// of rqxInit flag 0x10 with the word-processing exporter in their place when
// they are missing, and the heading templates a PDF document on the
// word-processing route leaves out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "export/testing/driver_fixture.h"

namespace outfitter::testing {
namespace {

// A plug-in folder of links to the build's libraries, without the ones named.
std::string pluginsWithout(const std::vector<std::string>& missing) {
    std::string dir = tempDir("plugins");
    for (const std::string& name : listDir(binDir())) {
        bool skip = false;
        for (const std::string& m : missing) skip = skip || name == m;
        if (skip) continue;
        EXPECT_EQ(symlink((binDir() + "/" + name).c_str(), (dir + "/" + name).c_str()), 0) << name;
    }
    return dir;
}

TEST(ExportBinding, ExporterByClassFormatAndRoute) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    struct Case {
        const char* what;
        const char* head;       // the DOC file's first line: what it poses as
        uint32_t flags;         // rqxInit flags besides HTML output
        uint32_t configBits;    // set through rqxExportConfig before the conversion
        const char* hifi;       // the "HiFi" entry for format 200, or null
        std::vector<std::string> missing;  // libraries left out of the plug-in folder
        const char* exporter;   // the exporter that opens the document, null: none
        uint32_t cls;           // the class it sees
        const char* reader;     // the reader name it sees
        uint32_t error;         // the conversion's error when no exporter opens it
    } cases[] = {
        {"word processing", "#!doc", 0, 0, nullptr, {}, "soloword", 1, "", 0},
        {"spreadsheet", "#!doc class=2", 0, 0, nullptr, {}, "sologrid", 2, "", 0},
        {"vector sheet", "#!doc class=3 format=144", 0, 0, nullptr, {}, "sologrid", 3, "", 0},
        {"other vector", "#!doc class=3 format=145", 0, 0, nullptr, {}, nullptr, 0, "", 7},
        {"presentation", "#!doc class=4", 0, 0, nullptr, {}, "soloslide", 4, "", 0},
        {"old presentation 294", "#!doc class=4 format=294 version=10", 0, 0, nullptr, {}, "soloword", 4, "", 0},
        {"new presentation 294", "#!doc class=4 format=294 version=11", 0, 0, nullptr, {}, "soloslide", 4, "", 0},
        {"class 10 format 374", "#!doc class=10 format=374", 0, 0, nullptr, {}, "soloword", 10, "", 0},
        {"unserved class", "#!doc class=12", 0, 0, nullptr, {}, nullptr, 0, "", 7},
        {"PDF, HiFi leafwright2", "#!doc format=200", 0, 0x1, "leafwright2", {}, "soloslide", 6, "PDF2", 0},
        {"PDF, HiFi other reader", "#!doc format=200", 0, 0x1, "other", {}, "soloslide", 6, "PDF", 0},
        {"PDF, HiFi without its bit", "#!doc format=200", 0, 0, "leafwright2", {}, "soloword", 1, "PDF", 0},
        {"PDF, bit without entry", "#!doc format=200", 0, 0x1, nullptr, {}, "soloword", 1, "PDF", 0},
        {"PDF, flag 0x10", "#!doc format=200", 0x10, 0, nullptr, {}, "sololeaf", 1, "PDF", 0},
        {"PDF, flag 0x10, no sololeaf", "#!doc format=200", 0x10, 0, nullptr, {"libsololeaf.so"}, "soloword", 1,
         "PDF", 0},
        {"format 210, flag 0x10", "#!doc format=210", 0x10, 0, nullptr, {}, "solomark", 1, "", 0},
        {"format 210 without the flag", "#!doc format=210", 0, 0, nullptr, {}, "soloword", 1, "", 0},
        {"format 210, no solomark", "#!doc format=210", 0x10, 0, nullptr, {"libsolomark.so"}, "soloword", 1, "", 0},
        {"no soloslide", "#!doc class=4", 0, 0, nullptr, {"libsoloslide.so"}, nullptr, 0, "", 1},
        // Protected documents: only PDF (format 200) is read; restricted ones
        // only in the formats allowed for them.
        {"protected", "#!doc protection=1", 0, 0, nullptr, {}, nullptr, 0, "", 7},
        {"protected PDF", "#!doc format=200 protection=1", 0, 0, nullptr, {}, "soloword", 1, "PDF", 0},
        {"restricted", "#!doc restriction=1", 0, 0, nullptr, {}, nullptr, 0, "", 8},
        {"restricted PDF", "#!doc format=200 restriction=1", 0, 0, nullptr, {}, nullptr, 0, "", 8},
        {"restricted, format 188", "#!doc format=188 restriction=1", 0, 0, nullptr, {}, "soloword", 1, "", 0},
        {"restricted, format 329", "#!doc format=329 restriction=1", 0, 0, nullptr, {}, "soloword", 1, "", 0},
    };
    for (const Case& k : cases) {
        CallLog log;
        std::string config = tempDir("hifi") + "/config.ini";
        writeText(config, k.hifi ? std::string("[HiFi]\n200=") + k.hifi + "\n" : std::string("[Other]\nx=1\n"));
        std::string plugins = k.missing.empty() ? binDir() : pluginsWithout(k.missing);
        uint32_t err = 0;
        void* ctx = d.init(const_cast<char*>(config.c_str()), plugins.c_str(), nullptr, &err, 0x2000 | k.flags);
        ASSERT_NE(ctx, nullptr) << k.what << ": " << err;
        if (k.configBits) {
            EXPECT_EQ(d.config(ctx, k.configBits, 1, nullptr), 0) << k.what;
        }
        std::string dir = tempDir("bind");
        ExportOptions o{};
        std::string src = "doc.doc";
        o.pszSourceName = src.data();
        o.pszOutputDir = const_cast<char*>(dir.c_str());
        RunResult r = convertText(ctx, std::string(k.head) + "\ntext body text\nbreak\n", dir, "doc", nullptr, &o);
        if (!k.exporter) {
            EXPECT_EQ(r.result, 0u) << k.what;
            EXPECT_EQ(r.error, k.error) << k.what;
        } else {
            EXPECT_NE(r.result, 0u) << k.what << ": " << r.error;
            EXPECT_NE(log.indexOf(std::string(k.exporter) + " fpOpenDocument mode=1"), size_t(-1)) << k.what;
            EXPECT_TRUE(log.has(std::string(k.exporter) + " document class=" + std::to_string(k.cls) +
                                " reader=" + k.reader))
                << k.what;
            EXPECT_NE(r.output.find("body text"), std::string::npos) << k.what;
        }
        // Only the chosen exporter was opened.
        int opened = 0;
        for (const std::string& l : log.lines()) opened += l.find(" fpOpenExporter") != std::string::npos;
        EXPECT_EQ(opened, k.exporter ? 1 : 0) << k.what;
        d.shutdown(ctx);
    }
}

// A PDF document on the word-processing route leaves the heading templates
// out unless configuration bit 0x8 asks for them; other documents keep them.
TEST(ExportBinding, HeadingTemplatesOfPdfOnTheWordRoute) {
    Driver& d = driver();
    struct Case {
        const char* head;
        uint32_t configBits;
        bool framed;
    } cases[] = {
        {"#!doc format=200", 0, false},
        {"#!doc format=200", 0x8, true},
        {"#!doc format=200", 0x9, true},  // bit 0x1 without a HiFi entry: still the word route
        {"#!doc", 0, true},
    };
    for (const Case& k : cases) {
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2000);
        ASSERT_NE(ctx, nullptr);
        if (k.configBits) {
            EXPECT_EQ(d.config(ctx, k.configBits, 1, nullptr), 0);
        }
        TemplateSet t{};
        t.apszTemplates[2] = "[page]";
        for (int i = 7; i <= 12; ++i) t.apszTemplates[i] = "[heading]";
        std::string dir = tempDir("pdfroute");
        ExportOptions o{};
        o.pszOutputDir = const_cast<char*>(dir.c_str());
        RunResult r = convertText(ctx, std::string(k.head) + "\nheading 2 Two\ntext under two\nbreak\n", dir, "pdf",
                                  &t, &o);
        ASSERT_NE(r.result, 0u) << k.head << ": " << r.error;
        EXPECT_NE(r.output.find("[page]"), std::string::npos);
        EXPECT_NE(r.output.find("under two"), std::string::npos);
        EXPECT_EQ(r.output.find("[heading]") != std::string::npos, k.framed) << k.head << " bits " << k.configBits;
        d.shutdown(ctx);
    }
}

}  // namespace
}  // namespace outfitter::testing
