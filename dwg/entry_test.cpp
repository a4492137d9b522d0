// The plug-in through its exported entry point on drawings written by the
// fixture writer: version sniffing, text-only pages, summary information and
// the statuses of damaged files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dwg/testing/dwg_writer.h"
#include "dwg/testing/plugin_session.h"

namespace {

using dwgtest::PluginSession;
using dwgtest::R2000Writer;

// Writes drawings with the fixture writer, opens them through PluginSession and compares the
// object stream, the profile or the error with fixed expectations. This one drawing serves several
// tests: it mixes text-bearing objects with a line that has no text. In the expected strings each
// text run stands in brackets, with \p for a paragraph end and \t for a tab. Error 4 stands for a
// malformed file, 7 for an unsupported version and 6 for a page request that cannot be met.
std::vector<uint8_t> TextDrawing() {
    R2000Writer w;
    w.addText(1, "Hello");
    w.addLine(0, 0, 1, 1);
    w.addText(2, "value", "TAG");
    w.addText(3, "default", "TAG2", "Prompt?");
    w.addMtext("a\tb");
    w.addXrecord({{10, ""}, {1, "stored"}, {40, ""}});
    return w.build();
}

TEST(Entry, TextOnlyPageCarriesEveryTextInMapOrder) {
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(TextDrawing())) << s.error();
    EXPECT_EQ(s.profile.nFormatID, 49u);
    EXPECT_EQ(s.profile.nPages, 1);
    EXPECT_EQ(s.profile.nCharSet, 7u);
    EXPECT_DOUBLE_EQ(s.profile.dPageWidth, 8.5);
    EXPECT_EQ(s.profile.rcPage[2], 25319);
    // Page names are offered in graphics mode only.
    EXPECT_EQ(s.handle->fpGetPageNames, nullptr);
    auto objs = s.Drain();
    ASSERT_GE(objs.size(), 7u);
    EXPECT_EQ(objs[0].id, filledAreaAttObjID);
    EXPECT_EQ(objs[1].id, rectangleObjID);
    EXPECT_EQ(objs[2].id, textStartObjID);
    EXPECT_EQ(objs[objs.size() - 2].id, textEndObjID);
    EXPECT_EQ(objs.back().id, theEndObjID);
    // Tags and prompts are left out by default and the line adds nothing. The tab splits the MTEXT
    // into two runs, and of the three xrecord values only the string in group 1 appears.
    EXPECT_EQ(PluginSession::Text(objs), "[Hello]\\p[value]\\p[default]\\p[a]\\t[b]\\p[stored]\\p");
    // After the end object the next call fails with error 6.
    EXPECT_EQ(s.handle->fpGetObject(s.handle), nullptr);
    EXPECT_EQ(s.error(), 6u);
    // A page that has been read cannot be read again.
    EXPECT_EQ(s.handle->fpGotoPage(s.handle, 1), 0);
    EXPECT_EQ(s.error(), 6u);
}

TEST(Entry, MoreTextFlagAddsTagsAndPrompts) {
    // With this flag the same drawing also gives TAG, TAG2 and the prompt, each as a paragraph of
    // its own after the value it belongs to.
    PluginSession s(0x10);
    ASSERT_TRUE(s.OpenBytes(TextDrawing())) << s.error();
    EXPECT_EQ(PluginSession::Text(s.Drain()),
              "[Hello]\\p[value]\\p[TAG]\\p[default]\\p[TAG2]\\p[Prompt?]\\p[a]\\t[b]\\p[stored]\\p");
}

TEST(Entry, DrawingWithoutTextGivesOneUnframedPage) {
    R2000Writer w;
    w.addLine(0, 0, 1, 1);
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(w.build())) << s.error();
    auto objs = s.Drain();
    // With no text found the page has no start object, only the text end and the end of the
    // document.
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_EQ(objs[0].id, textEndObjID);
    EXPECT_EQ(objs[1].id, theEndObjID);
}

TEST(Entry, LongTextIsCutIntoPages) {
    R2000Writer w;
    // 250 texts make 500 lines, and six pages of them fit a limit of 84 to 99 lines a page.
    for (int i = 0; i < 250; ++i) w.addText(1, "line " + std::to_string(i));
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(w.build())) << s.error();
    // Each text counts two lines (its string and its paragraph end).
    EXPECT_EQ(s.profile.nPages, 6);
    auto objs = s.Drain();
    int nextPages = 0, ends = 0;
    for (auto& o : objs) {
        nextPages += o.id == nxtPageObjID;
        ends += o.id == theEndObjID;
    }
    // Six pages have five breaks between them, and the end object comes once for the document, not
    // once a page.
    EXPECT_EQ(nextPages, 5);
    EXPECT_EQ(ends, 1);
}

struct RefusalCase {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t error;
};

// Takes the bytes by value, so the caller's good drawing stays whole for the next case.
std::vector<uint8_t> WithByte(std::vector<uint8_t> b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
}

TEST(Entry, SignatureVersionAndDamageStatuses) {
    std::vector<uint8_t> good = TextDrawing();
    auto tagged = [&](const char* tag) {
        R2000Writer w;
        w.versionTag = tag;
        w.addText(1, "x");
        return w.build();
    };
    R2000Writer crc;
    crc.addText(1, "x");
    crc.breakLocatorCrc = true;
    R2000Writer sentinel;
    sentinel.breakHeaderEndSentinel = true;
    R2000Writer three;
    three.locatorCount = 3;
    std::vector<uint8_t> threeAsFive = three.build();
    // A locator table of 3 records whose CRC was made for 5.
    {
        // The table starts at 0x19 and three records of 9 bytes take 27, so the CRC sits right
        // after them, low byte first. XOR with 0xA598 takes off the mask for three records and XOR
        // with 0x3CC4 puts on the one for five.
        uint16_t stored = uint16_t(threeAsFive[0x19 + 27] | (threeAsFive[0x19 + 28] << 8));
        stored = uint16_t(stored ^ 0xA598 ^ 0x3CC4);
        threeAsFive[0x19 + 27] = uint8_t(stored);
        threeAsFive[0x19 + 28] = uint8_t(stored >> 8);
    }
    const RefusalCase cases[] = {
        {"byte 12 of 2", WithByte(good, 12, 2), 4},
        {"not AC", WithByte(good, 0, 'B'), 4},
        {"dot in the digits", WithByte(good, 3, '.'), 4},
        {"byte 7 set", WithByte(good, 7, 1), 4},
        {"AC1009", tagged("AC1009"), 7},
        {"AC1032", tagged("AC1032"), 7},
        {"locator CRC", crc.build(), 4},
        {"CRC of the wrong record count", threeAsFive, 4},
        {"header end sentinel", sentinel.build(), 4},
        {"too short", std::vector<uint8_t>(good.begin(), good.begin() + 20), 4},
    };
    for (const RefusalCase& c : cases) {
        PluginSession s;
        EXPECT_FALSE(s.OpenBytes(c.bytes)) << c.what;
        EXPECT_EQ(s.error(), c.error) << c.what;
    }
    // Byte 12 may be 0, 1 or 3, so 3 opens where the 2 in the table above is refused.
    R2000Writer three12;
    three12.byte12 = 3;
    PluginSession accepted;
    EXPECT_TRUE(accepted.OpenBytes(three12.build())) << accepted.error();
    // AC1500 maps to the same version code as AC1015, so an R2000 body opens under it.
    PluginSession alias;
    EXPECT_TRUE(alias.OpenBytes(tagged("AC1500"))) << alias.error();
}

TEST(Entry, DamagedRecordsAndMapBlocks) {
    // A broken object CRC drops that object only.
    R2000Writer w;
    w.breakFirstObjectCrc = true;
    w.addText(1, "first");
    w.addText(1, "second");
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(w.build())) << s.error();
    EXPECT_EQ(PluginSession::Text(s.Drain()), "[second]\\p");
    // A broken map CRC is only logged in text-only mode.
    R2000Writer m;
    m.addText(1, "kept");
    m.breakMapCrc = true;
    PluginSession t;
    ASSERT_TRUE(t.OpenBytes(m.build())) << t.error();
    EXPECT_EQ(PluginSession::Text(t.Drain()), "[kept]\\p");
    // A broken classes CRC leaves the class table empty; the file opens.
    R2000Writer c;
    c.classNames = {"LAYOUT"};
    c.breakClassesCrc = true;
    c.addText(1, "still");
    PluginSession u;
    ASSERT_TRUE(u.OpenBytes(c.build())) << u.error();
    EXPECT_EQ(PluginSession::Text(u.Drain()), "[still]\\p");
}

TEST(Entry, FieldsAfterAGraphicsBlockAreReadAtTheNextBit) {
    R2000Writer w;
    // These bytes come before the entity's own fields, so resuming at a wrong bit would garble
    // both strings.
    w.entityGraphics = {1, 2, 3};
    w.addText(1, "after a preview");
    w.addMtext("mtext too");
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(w.build())) << s.error();
    EXPECT_EQ(PluginSession::Text(s.Drain()), "[after a preview]\\p[mtext too]\\p");
}

TEST(Entry, GraphicsModeNeedsTheBlockControlObject) {
    // The drawing's header names no block control object: nothing to draw from.
    PluginSession s;
    // The second argument asks for graphics; the same bytes open in text mode in the first test.
    EXPECT_FALSE(s.OpenBytes(TextDrawing(), true));
    EXPECT_EQ(s.error(), 6u);
}

TEST(Entry, SummaryHoldsCodePageAndDates) {
    // A fixed zone keeps the expected times the same on machines set to other zones.
    setenv("TZ", "UTC", 1);
    tzset();
    R2000Writer w;
    w.createDay = 2451545;  // 1 January 2000
    // 43200000 ms is 12 hours, counted here from midnight.
    w.createMs = 43200000;  // 12:00
    w.editDays = 1;
    w.editMs = 0;
    w.addText(1, "x");
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(w.build()));
    PluginSession::Summary sum;
    s.FillSummary(&sum);
    ASSERT_EQ(sum.result, 1);
    ASSERT_GE(sum.rec.nElems, 43);
    const RQSumInfoElemEx* e = sum.rec.pElems;
    EXPECT_EQ(e[0].nType, 2u);
    EXPECT_EQ(int64_t(e[0].uValue), 30);
    EXPECT_STREQ(e[0].pcType, "DWGCODEPAGE");
    // Elements of type 3 carry a pointer to an 8-byte time, unlike the type 2 code page above,
    // whose value is held in the element itself.
    ASSERT_EQ(e[11].nType, 3u);
    uint64_t ft;
    // 946728000 is the Unix time in seconds, 11644473600 the seconds from 1601 to 1970, and
    // 10000000 the number of 100 ns units in a second.
    memcpy(&ft, reinterpret_cast<void*>(uintptr_t(e[11].uValue)), 8);
    // 2000-01-01 12:00 UTC as a FILETIME.
    EXPECT_EQ(ft, (946728000ull + 11644473600ull) * 10000000ull);
    EXPECT_STREQ(e[11].pcType, "TDCREATE");
    ASSERT_EQ(e[9].nType, 3u);
    memcpy(&ft, reinterpret_cast<void*>(uintptr_t(e[9].uValue)), 8);
    // One day of editing: 86400 seconds times 10000000 units.
    EXPECT_EQ(ft, 864000000000ull);
    EXPECT_STREQ(e[12].pcType, "TDUPDATE");
    // The release flag does nothing.
    tag_RQSummaryInfoEx untouched{0, nullptr};
    // The call reports success and must leave the record as it was.
    EXPECT_EQ(s.handle->fpGetSummaryInfoEx(s.handle, &untouched, 1), 1);
    EXPECT_EQ(untouched.nElems, 0);
}

TEST(Entry, LongClassNamesDoNotLoseClasses) {
    R2000Writer w;
    w.classNames = {"ACDBDICTIONARYWDFLT", "XRECORD_LIKE"};
    // A 300-character name lengthens the class section; the drawing must still open and its text
    // be found.
    w.longAppName = std::string(300, 'A');
    w.addText(1, "after");
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(w.build())) << s.error();
    EXPECT_EQ(PluginSession::Text(s.Drain()), "[after]\\p");
}

}  // namespace
