// Bookmarks, note areas and pictures of a document through the exporter:
// bookmark targets and links named by the driver (in one output, across page
// files, as database links), the note areas the note keywords write, and the
// picture records of the export database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "export/testing/driver_fixture.h"

namespace outfitter::testing {
namespace {

// Two pages: page one links to a target under page two's heading, page two
// links back to a target on page one.
const char kLinked[] =
    "#!doc\n"
    "title Links\n"
    "linkto far\n"
    "text to the far part\n"
    "/link\n"
    "break\n"
    "anchor near\n"
    "text near target\n"
    "break\n"
    "page\n"
    "heading 1 Second\n"
    "anchor far\n"
    "text far target\n"
    "break\n"
    "linkto near\n"
    "text back near\n"
    "/link\n"
    "break\n";

struct Link {
    std::string href;
    std::string file;  // the file that holds the link
};

// An attribute value with the character references the converter writes
// decoded.
std::string decoded(std::string v) {
    const std::pair<const char*, char> refs[] = {{"&#39;", '\''}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'},
                                                 {"&amp;", '&'}};
    for (const auto& [ref, ch] : refs)
        for (size_t at; (at = v.find(ref)) != std::string::npos;) v.replace(at, strlen(ref), 1, ch);
    return v;
}

std::vector<Link> linksOf(const std::string& text, const std::string& file) {
    std::vector<Link> out;
    std::regex href("<a href=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), href); it != std::sregex_iterator(); ++it)
        out.push_back({decoded((*it)[1].str()), file});
    return out;
}

TEST(ExportBookmarks, TargetsAndLinksInOneOutput) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    CallLog log;
    void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2001);
    TemplateSet t{};
    std::string dir = tempDir("bmk");
    RunResult r = convertText(ctx, kLinked, dir, "links", &t);
    ASSERT_NE(r.result, 0u) << r.error;
    std::vector<Link> links = linksOf(r.output, "links.htm");
    ASSERT_EQ(links.size(), 2u) << r.output;
    std::vector<std::string> names;
    for (const Link& l : links) {
        ASSERT_EQ(l.href[0], '#') << l.href;
        names.push_back(l.href.substr(1));
        // The target of each link is in the output once, under the driver's name.
        EXPECT_EQ(occurrences(r.output, "<a name=\"" + l.href.substr(1) + "\">"), 1u) << l.href << " in " << r.output;
    }
    EXPECT_NE(names[0], names[1]);
    // The link to the far part comes before its target, the link back after.
    EXPECT_LT(r.output.find("to the far part"), r.output.find("<a name=\"" + names[0] + "\">"));
    EXPECT_GT(r.output.find("back near"), r.output.find("<a name=\"" + names[1] + "\">"));
    EXPECT_TRUE(log.has("soloword fpSections get"));
    EXPECT_TRUE(log.has("soloword fpSections free"));
    d.shutdown(ctx);
}

TEST(ExportBookmarks, LinksAcrossPageFiles) {
    Driver& d = driver();
    void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2001);
    TemplateSet t{};
    t.bSplit = 1;
    std::string dir = tempDir("bmksplit");
    RunResult r = convertText(ctx, kLinked, dir, "links", &t);
    ASSERT_NE(r.result, 0u) << r.error;
    ASSERT_EQ(r.files.size(), 2u);
    std::vector<Link> links;
    for (const std::string& f : r.files) {
        std::vector<Link> l = linksOf(readText(f), f.substr(dir.size() + 1));
        links.insert(links.end(), l.begin(), l.end());
    }
    ASSERT_EQ(links.size(), 2u);
    for (const Link& l : links) {
        size_t hash = l.href.find('#');
        ASSERT_NE(hash, std::string::npos) << l.href;
        std::string file = l.href.substr(0, hash), name = l.href.substr(hash + 1);
        // Each link names the other page's file, which holds the target.
        EXPECT_NE(file, l.file) << l.href;
        ASSERT_FALSE(file.empty()) << l.href;
        EXPECT_EQ(occurrences(readText(dir + "/" + file), "<a name=\"" + name + "\">"), 1u) << l.href;
    }
    d.shutdown(ctx);
}

TEST(ExportBookmarks, DatabaseLinksNameTheirPageAndHeading) {
    Driver& d = driver();
    void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2009);
    VolumeRecord volume{};
    d.dispatch(ctx, 4099, &volume);
    TemplateSet t{};
    std::string dir = tempDir("bmkdb");
    RunResult r = convertText(ctx, kLinked, dir, "links", &t);
    ASSERT_NE(r.result, 0u) << r.error;
    // The markers name the page and heading anchors in order.
    std::vector<std::string> markers;
    std::regex marker("<% (dobmk[0-9]+) %>");
    for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), marker); it != std::sregex_iterator(); ++it)
        markers.push_back((*it)[1].str());
    ASSERT_GE(markers.size(), 3u) << r.output;
    auto number = [](const std::string& a) { return a.substr(5); };
    std::vector<Link> links = linksOf(r.output, "links.htm");
    ASSERT_EQ(links.size(), 2u) << r.output;
    // The link to the target under page two's level-1 heading: page two's
    // number, its parent (the page) and the heading's number; the link to
    // the target of page one's own block: page one's number three times.
    const std::string far = "javascript:Bmk(" + number(markers[1]) + ",%20" + number(markers[1]) + ",%20" +
                            number(markers[2]) + ",%20'";
    const std::string near = "javascript:Bmk(" + number(markers[0]) + ",%20" + number(markers[0]) + ",%20" +
                             number(markers[0]) + ",%20'";
    EXPECT_EQ(links[0].href.rfind(far, 0), 0u) << links[0].href;
    EXPECT_EQ(links[1].href.rfind(near, 0), 0u) << links[1].href;
    for (const Link& l : links) {
        size_t q = l.href.find('\'');
        std::string name = l.href.substr(q + 1, l.href.find('\'', q + 1) - q - 1);
        EXPECT_EQ(occurrences(r.output, "<a name=\"" + name + "\">"), 1u) << l.href;
    }
    d.shutdown(ctx);
}

// The note keywords write the exporter's note areas: those of the current
// page, or of the whole document with the ALL forms; the endnote and
// footnote keywords ask the exporter for note areas when it opens.
TEST(ExportNotes, NoteAreasOfPagesAndOfTheDocument) {
    Driver& d = driver();
    const char doc[] =
        "#!doc\n"
        "note header First header\n"
        "note footnote First footnote\n"
        "text page one\n"
        "break\n"
        "page\n"
        "note header Second header\n"
        "note footer Second footer\n"
        "note endnote Second endnote\n"
        "text page two\n"
        "break\n";
    struct Case {
        const char* begin;  // begin template of every page
        const char* end;    // end template of every page
        const char* closing;
        std::vector<std::string> want;  // in order
        uint32_t noteAreas;
    } cases[] = {
        {"[H:$HEADER]", "[F:$FOOTER]", "",
         {"[H:", "First header", "page one", "[F:", "[H:", "Second header", "page two", "[F:", "Second footer"}, 0},
        {"", "[N:$FOOTNOTE][E:$ENDNOTE]", "",
         {"page one", "[N:", "First footnote", "[E:", "page two", "[N:", "[E:", "Second endnote"}, 1},
        {"", "", "[ALL:$HEADERALL|$FOOTERALL|$ENDNOTEALL]",
         {"[ALL:", "First header", "Second header", "|", "Second footer", "|", "Second endnote", "]"}, 1},
        {"", "", "[none:$FOOTNOTE]", {"[none:]"}, 1},
    };
    for (const Case& k : cases) {
        CallLog log;
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2001);
        TemplateSet t{};
        for (int i : {2, 4, 6}) t.apszTemplates[i] = k.begin;
        for (int i : {3, 5, 7}) t.apszTemplates[i] = k.end;
        t.apszTemplates[1] = k.closing;
        std::string dir = tempDir("notes");
        RunResult r = convertText(ctx, doc, dir, "notes", &t);
        ASSERT_NE(r.result, 0u) << k.begin << k.end << k.closing << ": " << r.error;
        size_t at = 0;
        for (const std::string& w : k.want) {
            size_t p = r.output.find(w, at);
            ASSERT_NE(p, std::string::npos) << w << " after " << at << " in " << r.output;
            at = p + w.size();
        }
        // Each note text appears as often as a keyword asked for it.
        if (std::string(k.begin).empty() && std::string(k.closing).empty()) {
            EXPECT_EQ(r.output.find("header"), std::string::npos) << r.output;
        }
        EXPECT_TRUE(log.has("soloword options noteAreas=" + std::to_string(k.noteAreas))) << k.end << k.closing;
        d.shutdown(ctx);
    }
}

// Pictures in database mode: a record per picture (the exporter's two values
// and the picture's name) after the document's text block, and the u16 at
// offset 16 of the client's second data block as the entry's picture value.
TEST(ExportDatabase, PictureRecordsOfTheExporter) {
    Driver& d = driver();
    const char doc[] =
        "#!doc\n"
        "text before\n"
        "break\n"
        "picture 1440 720 pictures/first.png\n"
        "break\n"
        "page\n"
        "heading 1 Two\n"
        "picture 720 720 C:\\\\art\\\\second.gif\n"
        "break\n"
        "picture 720 720 third.jpg\n"
        "break\n";
    struct Case {
        bool clientData;
        std::string doc;
        const char* pictures;  // the reader's picture list
        const char* value;
    } cases[] = {
        {true, doc,
         "\"picture_list\": [{\"values\": [1, 1], \"name\": \"first.png\"}, {\"values\": [2, 2], \"name\": "
         "\"second.gif\"}, {\"values\": [2, 3], \"name\": \"third.jpg\"}]",
         "\"picture_value\": 4660"},
        {false, doc, "\"values\": [2, 3], \"name\": \"third.jpg\"}]", "\"picture_value\": 0"},
        {true, "#!doc\ntext none\nbreak\n", "\"picture_list\": []", "\"picture_value\": 4660"},
    };
    for (const Case& k : cases) {
        CallLog log;
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2009);
        VolumeRecord volume{};
        d.dispatch(ctx, 4099, &volume);
        uint8_t client[64] = {};
        client[16] = 0x34;
        client[17] = 0x12;
        if (k.clientData) d.dispatch(ctx, 4098, client);
        TemplateSet t{};
        std::string dir = tempDir("dbpic");
        RunResult r = convertText(ctx, k.doc, dir, "pics", &t);
        ASSERT_NE(r.result, 0u) << r.error;
        std::string json = readDatabase(dir + "/pics.db");
        EXPECT_NE(json.find(k.pictures), std::string::npos) << json;
        EXPECT_NE(json.find(k.value), std::string::npos) << json;
        EXPECT_TRUE(log.has("soloword fpPictureInfo get"));
        EXPECT_TRUE(log.has("soloword fpPictureInfo free"));
        d.shutdown(ctx);
    }
}

}  // namespace
}  // namespace outfitter::testing

namespace outfitter::testing {
namespace {

// The optional slots failing in turn: the conversion goes on without what
// they give (bookmarks under the document's own names, no note area, no
// picture records), and a database written meanwhile reads back whole.
TEST(ExportOptionalSlots, FailingInTurnLeaveTheConversion) {
    Driver& d = driver();
    const std::string doc = std::string(kLinked) + "note header The header\npicture 720 720 a.png\nbreak\n";
    struct Case {
        const char* slot;
        uint32_t flags;
        const char* absent;   // what the output lacks
        const char* present;  // what it holds
    } cases[] = {
        {"fpSections", 0x2001, "href=\"#bmk", "href=\"#far\""},
        {"fpWriteNoteArea", 0x2001, "The header", "far target"},
        {"fpPictureInfo", 0x2009, "no such text", "far target"},
    };
    for (const Case& k : cases) {
        setenv("SOLO_FAIL", k.slot, 1);
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, k.flags);
        VolumeRecord volume{};
        if (k.flags & 0x8) d.dispatch(ctx, 4099, &volume);
        TemplateSet t{};
        t.apszTemplates[2] = t.apszTemplates[6] = "[$HEADER]";
        std::string dir = tempDir("optional");
        RunResult r = convertText(ctx, doc, dir, "opt", &t);
        unsetenv("SOLO_FAIL");
        EXPECT_NE(r.result, 0u) << k.slot << ": " << r.error;
        EXPECT_EQ(r.output.find(k.absent), std::string::npos) << k.slot << ": " << r.output;
        EXPECT_NE(r.output.find(k.present), std::string::npos) << k.slot << ": " << r.output;
        if (k.flags & 0x8) {
            std::string json = readDatabase(dir + "/opt.db");
            EXPECT_NE(json.find("\"picture_list\": []"), std::string::npos) << json;
        }
        d.shutdown(ctx);
    }
}

// Anchors written by symmetric templates (an anchor in every page and heading
// template): no id twice, in one output and in database mode, whatever the
// pages; template 7 ends the last page and opens its level-1 headings.
TEST(ExportAnchors, EveryIdOnce) {
    const std::string page = "text a page\nbreak\n";
    const std::string headed = "heading 1 One\ntext one\nbreak\nheading 2 Two\ntext two\nbreak\n";
    struct Case {
        const char* what;
        std::string doc;
        size_t ids;  // anchors written
    } cases[] = {
        {"one page", "#!doc\n" + page, 1},
        {"two pages", "#!doc\n" + page + "page\n" + page, 3},
        {"three pages, headings on the last", "#!doc\n" + page + "page\n" + page + "page\n" + page + headed, 6},
        {"headings on every page", "#!doc\n" + headed + "page\n" + headed, 6},
    };
    for (uint32_t flags : {0x2001u, 0x2009u}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.what) + (flags & 0x8 ? ", database" : ""));
            Driver& d = driver();
            void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, flags);
            VolumeRecord volume{};
            if (flags & 0x8) d.dispatch(ctx, 4099, &volume);
            TemplateSet t{};
            for (int i = 2; i <= 12; ++i) t.apszTemplates[i] = i == 3 || i == 5 ? "\n" : "<a id=\"$ANCHOR\"></a>\n";
            std::string dir = tempDir("ids");
            RunResult r = convertText(ctx, k.doc, dir, "ids", &t);
            ASSERT_NE(r.result, 0u) << r.error;
            std::regex id("<a id=\"([^\"]*)\"");
            std::vector<std::string> ids;
            for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), id); it != std::sregex_iterator(); ++it)
                ids.push_back((*it)[1].str());
            EXPECT_GE(ids.size(), k.ids) << r.output;
            std::vector<std::string> sorted = ids;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << r.output;
            for (const std::string& v : ids) EXPECT_FALSE(v.empty()) << r.output;
            d.shutdown(ctx);
        }
    }
}

}  // namespace
}  // namespace outfitter::testing
