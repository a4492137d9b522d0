// The export database of single conversions and volume runs, re-read by the
// struct reader in export/testing/db_reader.py.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "export/testing/driver_fixture.h"

namespace outfitter::testing {
namespace {

const char kHeadings[] =
    "#!doc\n"
    "title Levels\n"
    "author Ann &amp; Bo\n"
    "text intro\n"
    "break\n"
    "heading 1 One <b>bold</b>\n"
    "text a\n"
    "break\n"
    "heading 2 Two\n"
    "text b\n"
    "break\n"
    "heading 3 Three\n"
    "text c\n"
    "break\n"
    "heading 2 Two again\n"
    "text d\n"
    "break\n"
    "heading 1 Last\n"
    "text e\n"
    "break\n";

std::string setByte(std::string s, size_t at, char v) {
    if (at < s.size()) s.replace(at, 1, 1, v);
    return s;
}

TemplateSet simpleTemplates() {
    TemplateSet t{};
    t.apszTemplates[0] = "<html><body>";
    t.apszTemplates[1] = "</body></html>";
    return t;
}

TEST(ExportDatabase, SingleConversionRecordsPagesHeadingsAndAuthor) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    uint32_t err = 0;
    void* ctx = d.init(nullptr, binDir().c_str(), nullptr, &err, 0x2009);
    ASSERT_NE(ctx, nullptr);
    VolumeRecord volume{};
    d.dispatch(ctx, 4099, &volume);
    std::string dir = tempDir("db");
    TemplateSet t = simpleTemplates();
    RunResult r = convertText(ctx, kHeadings, dir, "levels", &t);
    ASSERT_NE(r.result, 0u) << r.error;
    EXPECT_EQ(r.files, std::vector<std::string>{dir + "/levels.db"});
    // The database markers stay in the output, one per page and heading.
    EXPECT_NE(r.output.find("\n<% dobmk0 %>\n"), std::string::npos);
    EXPECT_NE(r.output.find("\n<% dobmk5 %>\n"), std::string::npos);
    std::string json = readDatabase(dir + "/levels.db");
    // Headings of levels 1, 2, 3, 2, 1: their sub-heading counts are 3, 1, 0, 0, 0.
    EXPECT_NE(json.find("\"level\": 1, \"count\": 5"), std::string::npos) << json;
    for (const char* rec : {"\"level\": 1, \"count\": 3", "\"level\": 2, \"count\": 1", "\"level\": 3, \"count\": 0",
                            "\"level\": 2, \"count\": 0", "\"level\": 1, \"count\": 0"})
        EXPECT_NE(json.find(rec), std::string::npos) << rec;
    // Texts are cleaned: tags dropped, only blank entities decoded.
    EXPECT_NE(json.find("\"text\": \"One &lt;b&gt;bold&lt;/b&gt;\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"author\": \"Ann &amp; Bo\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"entries\": 1"), std::string::npos);
    d.shutdown(ctx);
}

TEST(ExportDatabase, FailedWriteIsReportedAndNoDatabaseWithoutVolume) {
    Driver& d = driver();
    uint32_t err = 0;
    void* ctx = d.init(nullptr, binDir().c_str(), nullptr, &err, 0x2009);
    ASSERT_NE(ctx, nullptr);
    // A database that cannot be written is an error, not a success.
    std::string dir = tempDir("dbfull");
    std::string blocker = dir + "/levels.db";
    mkdir(blocker.c_str(), 0755);  // a folder in the database's place cannot be opened for writing
    TemplateSet t = simpleTemplates();
    RunResult r = convertText(ctx, kHeadings, dir, "levels", &t);
    EXPECT_EQ(r.result, 0u);
    EXPECT_NE(r.error, 0u);
    d.shutdown(ctx);
}

// Documents of a volume run, handed out by the client's callback.
struct Volume {
    std::vector<std::string> paths, names;
    std::vector<VolumeDocument> docs;
    std::vector<uint32_t> asked;
    uint32_t failAt = 0xFFFFFFFEu;
    uint32_t failWith = 0;
    TemplateSet templates = simpleTemplates();
};

uint32_t fetch(void* user, uint32_t index, VolumeDocument* doc) {
    auto* v = static_cast<Volume*>(user);
    v->asked.push_back(index);
    if (index == v->failAt) return v->failWith;
    if (index >= v->paths.size()) return 0;
    memset(doc, 0, sizeof *doc);
    doc->pszPath = v->paths[index].data();
    doc->Templates = v->templates;
    doc->Options.pszSourceName = v->names[index].data();
    const char* name = v->names[index].c_str();
    memcpy(doc->ClientData2 + 24, &name, sizeof name);
    return 0;
}

int64_t runVolume(void* ctx, Volume* v, const std::string& out, const std::string& db, const char* old,
                  const char* volumeText, uint32_t* error = nullptr,
                  const std::function<void(VolumeRecord&)>& record = nullptr) {
    Driver& d = driver();
    VolumeArgs a{};
    a.pszDatabasePath = old;
    EXPECT_TRUE(d.outCreate(ctx, out.c_str(), &a.Output));
    EXPECT_TRUE(d.outCreate(ctx, db.c_str(), &a.Database));
    a.nDocuments = int32_t(v->paths.size());
    a.pUserData = v;
    a.fpFetchDocument = fetch;
    a.Volume.apszDNText[0] = const_cast<char*>(volumeText);
    if (record) record(a.Volume);
    int64_t r = d.volume(ctx, &a);
    if (error) *error = a.nError;
    d.outFree(ctx, &a.Output);
    d.outFree(ctx, &a.Database);
    return r;
}

TEST(ExportDatabase, VolumeRunsContinueADatabase) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready() && d.volume);
    uint32_t err = 0;
    void* ctx = d.init(nullptr, binDir().c_str(), nullptr, &err, 0x2009);
    ASSERT_NE(ctx, nullptr);
    std::string dir = tempDir("volume");
    Volume v;
    for (int i = 0; i < 2; ++i) {
        v.names.push_back("doc" + std::to_string(i) + ".doc");
        v.paths.push_back(dir + "/" + v.names.back());
        writeText(v.paths.back(), std::string(kHeadings).replace(std::string(kHeadings).find("Ann"), 3, i ? "Cy" : "Di"));
    }
    ASSERT_EQ(runVolume(ctx, &v, dir + "/one.htm", dir + "/one.db", nullptr, "x"), 0);
    EXPECT_EQ(v.asked, (std::vector<uint32_t>{0, 1, 0xFFFFFFFFu}));
    std::string first = readDatabase(dir + "/one.db");
    EXPECT_NE(first.find("\"entries\": 2"), std::string::npos) << first;
    // A longer volume option moves the documents' area: the taken-over
    // entries move with it, and their authors come along into the new blob area.
    Volume more = v;
    more.paths.resize(1);
    more.names.resize(1);
    more.asked.clear();
    ASSERT_EQ(runVolume(ctx, &more, dir + "/two.htm", dir + "/two.db", (dir + "/one.db").c_str(), "a longer option"), 0);
    std::string second = readDatabase(dir + "/two.db");
    EXPECT_NE(second.find("\"entries\": 3"), std::string::npos) << second;
    EXPECT_NE(second.find("\"author\": \"Di &amp; Bo\""), std::string::npos) << second;
    EXPECT_NE(second.find("\"author\": \"Cy &amp; Bo\""), std::string::npos) << second;
    // Bookmarks run on across runs.
    EXPECT_NE(second.find("\"first\": 12"), std::string::npos) << second;
    d.shutdown(ctx);
}

// A volume head (rqxInit flag 0x20): the "dobmk0" marker and anchor, then
// template 44 of the volume record, before each document's pages; the
// volume text first in each text block and as each document's first index
// record; the run's source names in the database.
TEST(ExportDatabase, VolumeHeadAndSourceNames) {
    Driver& d = driver();
    uint32_t err = 0;
    void* ctx = d.init(nullptr, binDir().c_str(), nullptr, &err, 0x2029);
    ASSERT_NE(ctx, nullptr);
    std::string dir = tempDir("volhead");
    Volume v;
    for (int i = 0; i < 2; ++i) {
        v.names.push_back("part" + std::to_string(i) + ".doc");
        v.paths.push_back(dir + "/" + v.names.back());
        writeText(v.paths.back(), kHeadings);
    }
    char volumeText[] = "The Volume", head[] = "[HEAD44]";
    char one[] = "src/one.doc", two[] = "src/two.doc";
    char* sources[] = {one, two};
    ASSERT_EQ(runVolume(ctx, &v, dir + "/vol.htm", dir + "/vol.db", nullptr, "x", nullptr,
                        [&](VolumeRecord& r) {
                            r.pszVolumeText = volumeText;
                            r.pszTemplate44 = head;
                            r.nSourceNames = 2;
                            r.ppszSourceNames = sources;
                        }),
              0);
    std::string out = readText(dir + "/vol.htm");
    EXPECT_EQ(occurrences(out, "\n<% dobmk0 %>\n<A NAME=\"dobmk0\"></A>[HEAD44]"), 2u) << out.substr(0, 400);
    std::string db = readDatabase(dir + "/vol.db");
    EXPECT_NE(db.find("\"sources\": [\"src/one.doc\", \"src/two.doc\"]"), std::string::npos) << db;
    // Each document's first index record is the volume text.
    size_t at = 0;
    for (int i = 0; i < 2; ++i) {
        at = db.find("\"records\": [{", at);
        ASSERT_NE(at, std::string::npos) << db;
        size_t close = db.find('}', at);
        std::string first = db.substr(at, close - at);
        EXPECT_NE(first.find("\"level\": 1"), std::string::npos) << first;
        EXPECT_NE(first.find("\"count\": 0"), std::string::npos) << first;
        EXPECT_NE(first.find("\"text\": \"The Volume\""), std::string::npos) << first;
        at = close;
    }
    d.shutdown(ctx);
}

// Documents of a volume run whose name ends in ".pdf" (lower case, four
// characters at least) go to the exporter as PDF (format 200) without
// recognition and without an input object, which the stand-in exporter
// cannot read (-31); other names are recognised and converted.
TEST(ExportDatabase, PdfNamesInAVolumeRun) {
    Driver& d = driver();
    struct Case {
        const char* name;
        bool pdf;
    } cases[] = {{"report.pdf", true}, {"a.pdf", true}, {"REPORT.PDF", false}, {".pdf", true}, {"pdf", false},
                 {"report.doc", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CallLog log;
        uint32_t err = 0;
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, &err, 0x2009);
        ASSERT_NE(ctx, nullptr);
        std::string dir = tempDir("volpdf");
        Volume v;
        v.names.push_back(k.name);
        v.paths.push_back(dir + "/in.doc");
        writeText(v.paths.back(), kHeadings);
        EXPECT_EQ(runVolume(ctx, &v, dir + "/vol.htm", dir + "/vol.db", nullptr, "x"), k.pdf ? -31 : 0);
        EXPECT_EQ(log.has("soloword fpOpenDocument mode=2 format=200"), k.pdf);
        EXPECT_EQ(log.has("soloword fpOpenDocument mode=2 format=500"), !k.pdf);
        EXPECT_EQ(readText(dir + "/vol.htm").find("Two again") != std::string::npos, !k.pdf);
        d.shutdown(ctx);
    }
}

TEST(ExportDatabase, OldDatabasesThatCannotBeTakenOver) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready() && d.volume);
    uint32_t err = 0;
    void* ctx = d.init(nullptr, binDir().c_str(), nullptr, &err, 0x2009);
    ASSERT_NE(ctx, nullptr);
    std::string dir = tempDir("olddb");
    Volume v;
    v.names = {"a.doc"};
    v.paths = {dir + "/a.doc"};
    writeText(v.paths[0], kHeadings);
    ASSERT_EQ(runVolume(ctx, &v, dir + "/base.htm", dir + "/base.db", nullptr, nullptr), 0);
    const std::string good = readText(dir + "/base.db");
    struct Case {
        const char* what;
        std::function<std::string(std::string)> damage;
        int64_t result;
    };
    const Case cases[] = {
        {"cut in the header", [](std::string s) { return s.substr(0, 20); }, -106},
        {"older layout", [](std::string s) { return setByte(s, 0, 0); }, -106},
        {"entry table past the end", [](std::string s) { return setByte(s, 12, 0x7F); }, 1},
        {"entry count too large", [](std::string s) { return setByte(s, 8, 0x10); }, 1},
        {"blob area past the end", [](std::string s) { return setByte(s, 20, 0x7F); }, 1},
        {"cut before the entry table", [](std::string s) { return s.substr(0, s.size() - 60); }, 1},
    };
    for (const Case& c : cases) {
        std::string old = dir + "/old.db";
        writeText(old, c.damage(good));
        v.asked.clear();
        uint32_t error = 0;
        EXPECT_EQ(runVolume(ctx, &v, dir + "/out.htm", dir + "/new.db", old.c_str(), nullptr, &error), c.result) << c.what;
        EXPECT_EQ(error, 4u) << c.what;
        EXPECT_TRUE(v.asked.empty()) << c.what;
    }
    uint32_t error = 0;
    EXPECT_EQ(runVolume(ctx, &v, dir + "/out.htm", dir + "/new.db", (dir + "/none.db").c_str(), nullptr, &error), -100);
    // Continuing a database into itself is refused, and the old file stays whole.
    EXPECT_EQ(runVolume(ctx, &v, dir + "/out.htm", dir + "/base.db", (dir + "/base.db").c_str(), nullptr), -100);
    EXPECT_EQ(readText(dir + "/base.db"), good);
    // A fetch failure ends the run with its value; the database is still readable.
    v.failAt = 0;
    v.failWith = 7;
    v.asked.clear();
    EXPECT_EQ(runVolume(ctx, &v, dir + "/out.htm", dir + "/seven.db", (dir + "/base.db").c_str(), nullptr), 7);
    EXPECT_EQ(v.asked, (std::vector<uint32_t>{0, 0xFFFFFFFFu}));
    EXPECT_NE(readDatabase(dir + "/seven.db").find("\"entries\": 1"), std::string::npos);
    d.shutdown(ctx);
}

}  // namespace
}  // namespace outfitter::testing
