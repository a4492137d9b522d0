// The R2004-family container on drawings of the fixture writer: sections
// built from pages that cut records apart, each page decompressed once, the
// damaged copies and their statuses.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dwg/context.h"
#include "dwg/entry.h"
#include "dwg/objects/object_record.h"
#include "dwg/testing/dwg_writer.h"
#include "dwg/testing/plugin_session.h"

namespace {

using dwgtest::PluginSession;
using dwgtest::R2000Writer;

// The order of the calls is the order in which the text is expected back, so this function and
// ExpectedText have to change together. The literal holds \P, a paragraph break, which is why one
// MTEXT gives two lines.
R2000Writer TextDrawing(int texts) {
    R2000Writer w;
    w.versionTag = "AC1018";
    for (int i = 0; i < texts; ++i) w.addText(1, "text " + std::to_string(i));
    w.addMtext("multi\\Pline");
    w.addXrecord({{1, "stored"}});
    return w;
}

// For one text the result is "[text 0]\p[multi]\p[line]\p[stored]\p": the MTEXT split at its
// paragraph break, then the string of the xrecord.
std::string ExpectedText(int texts) {
    std::string s;
    for (int i = 0; i < texts; ++i) s += "[text " + std::to_string(i) + "]\\p";
    return s + "[multi]\\p[line]\\p[stored]\\p";
}

TEST(R18Container, RecordsCutByPageBoundariesReadWhole) {
    // The expected text is the same for the three sizes. The small ones spread the same records
    // over many more pages, so the cuts fall at different places inside them.
    for (uint32_t pageSize : {0x7400u, 200u, 37u}) {
        SCOPED_TRACE(pageSize);
        R2000Writer w = TextDrawing(40);
        w.objectsPageSize = pageSize;
        PluginSession s;
        ASSERT_TRUE(s.OpenBytes(w.build())) << s.error();
        EXPECT_EQ(PluginSession::Text(s.Drain()), ExpectedText(40));
    }
}

// Pages packed with copies, as AutoCAD packs them: a record that packs
// smaller than the whole file (a long run of one letter) is read all the
// same, whatever the page size.
TEST(R18Container, RecordsLargerThanTheFileRead) {
    for (uint32_t pageSize : {0x7400u, 2000u}) {
        SCOPED_TRACE(pageSize);
        R2000Writer w;
        w.versionTag = "AC1018";
        w.compressPages = true;
        w.objectsPageSize = pageSize;
        const std::string text(30000, 'a');
        w.addText(1, "before");
        w.addText(1, text);
        w.addText(1, "after");
        const std::vector<uint8_t> bytes = w.build();
        // Without this the test could pass for the wrong reason: it matters only while the packed
        // file is shorter than the 30000 letters of one record, so that a limit taken from the
        // file size would refuse the record.
        ASSERT_LT(bytes.size(), text.size());
        PluginSession s;
        ASSERT_TRUE(s.OpenBytes(bytes)) << s.error();
        EXPECT_EQ(PluginSession::Text(s.Drain()), "[before]\\p[" + text + "]\\p[after]\\p");
    }
}

TEST(R18Container, SummaryDatesFromTheHeaderSection) {
    // Pins the time zone so that the expected date does not depend on the machine; tzset makes the
    // C library take up the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    R2000Writer w = TextDrawing(1);
    // A Julian day and the milliseconds since its midnight: day 2451545 with 43200000 ms is noon
    // on 1 January 2000.
    w.createDay = 2451545;
    w.createMs = 43200000;
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(w.build())) << s.error();
    PluginSession::Summary sum;
    s.FillSummary(&sum);
    ASSERT_EQ(sum.result, 1);
    ASSERT_EQ(sum.rec.pElems[11].nType, 3u);
    // The same noon as a FILETIME: 946728000 seconds since 1970 plus the 11644473600 seconds
    // between 1601 and 1970, in units of 100 ns.
    EXPECT_EQ(PluginSession::BlockValue(sum.rec.pElems[11]), (946728000ull + 11644473600ull) * 10000000ull);
    EXPECT_EQ(int64_t(sum.rec.pElems[0].uValue), 30);
}

// Through the reader's stages: how many pages were decoded.
TEST(R18Container, EachPageIsDecompressedOncePerOpen) {
    R2000Writer w = TextDrawing(300);
    w.objectsPageSize = 512;
    std::vector<uint8_t> bytes = w.build();
    gfhost::Host host(dwgtest::PluginHostOptions());
    _GFTPprofile profile = host.makeProfile(0);
    _GFTPIOobj* io = host.memoryStream(bytes.data(), bytes.size());
    // Calls the entry point directly because the test needs the counters in the global structure.
    // The stream is released after shutDownDWG, since the global works on it until then.
    auto* g = static_cast<draftmoor::GFTPDWGsGlobal*>(startSrcDWG(io, &profile));
    ASSERT_NE(g, nullptr) << host.genServices()->nLastError;
    uint32_t pages = 0;
    for (uint32_t i = 0; i < g->nSections; ++i) pages += g->pSections[i].nPageCount;
    // Guards the comparison below: with a handful of pages, equal counts would say little about
    // repeated decoding.
    ASSERT_GT(pages, 10u);
    EXPECT_EQ(g->nPagesDecoded, pages);
    // Walking every object again decodes no page.
    for (uint32_t i = 0; i < g->nObjects; ++i) draftmoor::dwgLoadObject(g, &g->pObjectMap[i]);
    EXPECT_EQ(g->nPagesDecoded, pages);
    draftmoor::shutDownDWG(g);
    gfhost::Host::releaseStream(io);
}

// A damage function gets both the writer and the finished bytes. It either sets a switch and
// builds again, replacing the bytes, or edits the bytes in place.
TEST(R18Container, DamagedCopies) {
    struct Case {
        const char* what;
        void (*damage)(R2000Writer&, std::vector<uint8_t>&);
        bool opens;
        uint32_t error;
    } cases[] = {
        {"gap entry with its bytes", [](R2000Writer& w, std::vector<uint8_t>& b) { w.pageMapGap = true; b = w.build(); },
         true, 0},
        {"file id", [](R2000Writer& w, std::vector<uint8_t>& b) { w.breakFileId = true; b = w.build(); }, false, 4},
        {"page map placed elsewhere",
         [](R2000Writer& w, std::vector<uint8_t>& b) { w.breakPageMapPlace = true; b = w.build(); }, false, 6},
        {"truncated", [](R2000Writer&, std::vector<uint8_t>& b) { b.resize(b.size() / 2); }, false, 4},
        // The first data page's literal length byte, now an opcode below 0x10.
        {"first page's stream", [](R2000Writer&, std::vector<uint8_t>& b) { b[0x100 + 32] = 0; b[0x100 + 33] = 0; },
         false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new writer and a new build for each case keep one damage from reaching the next.
        R2000Writer w = TextDrawing(5);
        std::vector<uint8_t> bytes = w.build();
        c.damage(w, bytes);
        PluginSession s;
        EXPECT_EQ(s.OpenBytes(bytes), c.opens);
        if (c.opens) {
            EXPECT_EQ(PluginSession::Text(s.Drain()), ExpectedText(5));
        } else {
            EXPECT_EQ(s.error(), c.error);
        }
    }
}

}  // namespace
