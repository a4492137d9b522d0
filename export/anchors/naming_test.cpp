// Names the driver gives what a conversion produces: picture names with the
// extension of their format, files, bookmarks and database anchors; names
// whose file exists are passed over; the client's naming callback sees ids 12
// to 15 shifted down by one in HTML output.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "export/anchors/callback.h"
#include "export/testing/driver_fixture.h"

namespace outfitter::testing {
namespace {

std::string named(Driver& d, void* ctx, uint32_t id) {
    char buffer[256] = {};
    if (!d.anchor(ctx, id, buffer, sizeof buffer)) return "(none)";
    return buffer;
}

TEST(ExportNaming, NamesByIdAndFormat) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    struct Case {
        uint32_t flags;  // rqxInit flags: 0x2000 HTML, 0x8 database, 0x1 process id 0
        uint32_t id, pictureFormat, vectorMode;
        const char* name;  // a regular expression of the whole name
    } cases[] = {
        {0x2001, 1, 0, 0, "pic0[0-9]+\\.gif"},   {0x2001, 1, 1, 0, "pic0[0-9]+\\.jpg"},
        {0x2001, 1, 2, 0, "pic0[0-9]+\\.png"},   {0x2001, 1, 3, 0, "pic0[0-9]+\\.cgm"},
        {0x2001, 1, 4, 0, "pic0[0-9]+\\.wmf"},   {0x2001, 1, 5, 0, "pic0[0-9]+\\.txt"},
        {0x2001, 1, 9, 0, "pic0[0-9]+"},         {0x2001, 0, 1, 4, "pic0[0-9]+\\.wmf"},
        {0x2001, 9, 1, 1, "pic0[0-9]+\\.gif"},   {0x2001, 14, 0, 0, "pic0[0-9]+\\.jpg"},
        {0x2001, 10, 0, 0, "file0[0-9]+\\.css"}, {0x2001, 11, 0, 0, "file0[0-9]+\\.xsl"},
        {0x2001, 8, 0, 0, "file0[0-9]+\\.htm"},  {0x0001, 8, 0, 0, "file0[0-9]+\\.xml"},
        {0x2001, 15, 0, 0, "file0[0-9]+\\.revsum\\.htm"},
        {0x2001, 13, 0, 0, "file\\.db"},         {0x2001, 2, 0, 0, "bmk[0-9]+"},
        {0x2001, 3, 0, 0, "bmk[0-9]+"},          {0x2001, 12, 0, 0, "bmk[0-9]+"},
        {0x2009, 2, 0, 0, "dobmk0"},             {0x2009, 7, 0, 0, "dobmk0"},
        {0x2009, 12, 0, 0, "bmk[0-9]+"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.flags) + " id " + std::to_string(k.id));
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, k.flags);
        ASSERT_NE(ctx, nullptr);
        std::string dir = tempDir("names");
        ExportOptions o{};
        o.pszOutputDir = const_cast<char*>(dir.c_str());
        ctxOf(ctx)->pExportOptions = &o;
        ctxOf(ctx)->StreamOptions.nPictureFormat = k.pictureFormat;
        ctxOf(ctx)->StreamOptions.nVectorMode = k.vectorMode;
        std::string name = named(d, ctx, k.id);
        EXPECT_TRUE(std::regex_match(name, std::regex(k.name))) << name;
        ctxOf(ctx)->pExportOptions = nullptr;
        d.shutdown(ctx);
    }
}

TEST(ExportNaming, TakenNamesArePassedOverAndSmallBuffersRefused) {
    Driver& d = driver();
    void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2001);
    ASSERT_NE(ctx, nullptr);
    std::string dir = tempDir("taken");
    ExportOptions o{};
    o.pszOutputDir = const_cast<char*>(dir.c_str());
    ctxOf(ctx)->pExportOptions = &o;
    ctxOf(ctx)->StreamOptions.nPictureFormat = 2;
    // The next two numbers' files exist already.
    writeText(dir + "/pic00.png", "x");
    writeText(dir + "/pic01.png", "x");
    EXPECT_EQ(named(d, ctx, 1), "pic02.png");
    EXPECT_EQ(named(d, ctx, 1), "pic03.png");
    // The database file is not passed over when it exists.
    writeText(dir + "/file.db", "x");
    EXPECT_EQ(named(d, ctx, 13), "file.db");
    // Bookmark names are never checked against files.
    writeText(dir + "/bmk0", "x");
    EXPECT_EQ(named(d, ctx, 3), "bmk0");
    // A name that does not fit is refused, not cut.
    char small[6] = {};
    EXPECT_EQ(d.anchor(ctx, 1, small, sizeof small), 0u);
    ctxOf(ctx)->pExportOptions = nullptr;
    d.shutdown(ctx);
}

struct Seen {
    std::vector<uint32_t> ids;
    uint32_t answer = 1;
};

uint32_t clientName(void* user, uint32_t id, char* buffer, uint32_t size, const char*, uint32_t) {
    auto* s = static_cast<Seen*>(user);
    s->ids.push_back(id);
    snprintf(buffer, size, "client%u", id);
    return s->answer;
}

TEST(ExportNaming, ClientNamesWithTheIdShiftOfHtml) {
    Driver& d = driver();
    for (uint32_t flags : {0x2001u, 0x0001u}) {
        SCOPED_TRACE(flags);
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, flags);
        ASSERT_NE(ctx, nullptr);
        Seen seen;
        ExportCallbacks cb{};
        cb.fpAnchorName = clientName;
        ctxOf(ctx)->pCallbacks = &cb;
        ctxOf(ctx)->pUserData = &seen;
        std::vector<uint32_t> expected;
        for (uint32_t id = 0; id <= 15; ++id) {
            char buffer[64] = {};
            EXPECT_EQ(rqxAnchorCallBack(ctx, id, buffer, sizeof buffer, "t", 1), 1u);
            expected.push_back((flags & 0x2000) && id >= 12 ? id - 1 : id);
            EXPECT_EQ(std::string(buffer), "client" + std::to_string(expected.back()));
        }
        EXPECT_EQ(seen.ids, expected);
        // The client's answer is the answer.
        seen.answer = 0;
        char buffer[64] = {};
        EXPECT_EQ(rqxAnchorCallBack(ctx, 3, buffer, sizeof buffer, nullptr, 0), 0u);
        // Without the callback the driver names it.
        ctxOf(ctx)->pCallbacks = nullptr;
        EXPECT_EQ(rqxAnchorCallBack(ctx, 3, buffer, sizeof buffer, nullptr, 0), 1u);
        EXPECT_EQ(std::string(buffer).rfind("bmk", 0), 0u) << buffer;
        ctxOf(ctx)->pUserData = nullptr;
        d.shutdown(ctx);
    }
}

}  // namespace
}  // namespace outfitter::testing
