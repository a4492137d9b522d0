// The R2007 container on drawings of the fixture writer: Reed-Solomon coded
// pages (wrong bytes corrected up to what the code reaches), CRC-64 checks,
// sections from several pages, text from the records' string streams.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dwg/testing/plugin_session.h"
#include "dwg/testing/r2007_writer.h"

namespace {

using dwgtest::PluginSession;
using dwgtest::R2007Drawing;

// The numbering must match Expected, which writes out the same strings.
R2007Drawing Texts(int n) {
    R2007Drawing d;
    for (int i = 0; i < n; ++i) d.texts.push_back("text " + std::to_string(i));
    return d;
}

// Takes the low byte of each UTF-16 unit, which is enough for the ASCII texts used here, and ends
// each text object with a bar. Other objects are passed over. A wrong character set is reported
// without stopping the loop.
std::string Utf16Text(const std::vector<dwgtest::DrawnObject>& objs) {
    std::string s;
    for (const auto& o : objs) {
        if (o.id != textStringObjID) continue;
        EXPECT_EQ(o.charSet, 51u);
        for (size_t i = 0; i + 1 < o.text.size(); i += 2) s.push_back(o.text[i]);
        s.push_back('|');
    }
    return s;
}

std::string Expected(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "text " + std::to_string(i) + "|";
    return s;
}

TEST(R21Container, TextFromStringStreamsAcrossPages) {
    // With 64-byte pages the thirty records are spread over many pages, yet the text must come out
    // as with the large size.
    for (uint32_t pageSize : {0x7400u, 64u}) {
        SCOPED_TRACE(pageSize);
        R2007Drawing d = Texts(30);
        d.objectsPageSize = pageSize;
        PluginSession s;
        ASSERT_TRUE(s.OpenBytes(d.build())) << s.error();
        EXPECT_EQ(Utf16Text(s.Drain()), Expected(30));
    }
}

// A record's first string is its text even when it is empty: the tag that
// follows an empty attribute value shows only when more text is asked for.
TEST(R21Container, OnlyTheFirstStringOfARecordIsItsText) {
    R2007Drawing d;
    d.texts = {"plain"};
    d.attributes = {{"", "TAG"}, {"value", "TAG2"}};
    const struct {
        uint32_t flags;
        // With flags 0 the empty value leaves no trace, not even a bar, and its tag must not take
        // its place. With 0x10 the tags appear as well, in record order.
        const char* text;
    } rows[] = {{0, "plain|value|"}, {0x10, "plain|TAG|value|TAG2|"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.flags);
        PluginSession s(row.flags);
        ASSERT_TRUE(s.OpenBytes(d.build())) << s.error();
        EXPECT_EQ(Utf16Text(s.Drain()), row.text);
    }
}

TEST(R21Container, SummaryFromTheHeaderSection) {
    // Set before the drawing is opened, so that the machine's time zone cannot shift the date.
    setenv("TZ", "UTC", 1);
    tzset();
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(Texts(1).build())) << s.error();
    PluginSession::Summary sum;
    s.FillSummary(&sum);
    ASSERT_EQ(sum.result, 1);
    ASSERT_EQ(sum.rec.pElems[11].nType, 3u);
    // Noon on 1 January 2000 as a FILETIME. The test sets no date itself, so this relies on the
    // writer's default.
    EXPECT_EQ(PluginSession::BlockValue(sum.rec.pElems[11]), (946728000ull + 11644473600ull) * 10000000ull);
}

TEST(R21Container, CodedPagesAndTheirChecks) {
    // The data code has four check bytes in a codeword, so two wrong bytes can be corrected and
    // three cannot. The last two cases leave the coding intact and break one CRC each.
    struct Case {
        const char* what;
        int wrongBytes;
        bool headerCrc, pageCrc;
        bool opens;
    } cases[] = {
        {"two wrong bytes in every codeword are corrected", 2, false, false, true},
        {"three are beyond the data code: the page CRC fails", 3, false, false, false},
        {"a wrong page CRC", 0, false, true, false},
        {"a wrong header record CRC", 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        R2007Drawing d = Texts(5);
        d.wrongBytesPerCodeword = c.wrongBytes;
        d.breakHeaderRecordCrc = c.headerCrc;
        d.breakPageCrc = c.pageCrc;
        PluginSession s;
        EXPECT_EQ(s.OpenBytes(d.build()), c.opens);
        if (c.opens) {
            EXPECT_EQ(Utf16Text(s.Drain()), Expected(5));
        } else {
            // The failing cases share one status, so this does not tell which of the checks
            // refused the file.
            EXPECT_EQ(s.error(), 4u);
        }
    }
}

TEST(R21Container, CutCopiesFail) {
    std::vector<uint8_t> bytes = Texts(5).build();
    // The cuts fall inside the file header, which runs from 0x80 to 0x480, exactly at its end, and
    // near the end of the file. In the last case the header is whole, but the file size it records
    // no longer matches.
    for (size_t keep : {size_t(0x100), size_t(0x480), bytes.size() - 100}) {
        SCOPED_TRACE(keep);
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(keep));
        PluginSession s;
        EXPECT_FALSE(s.OpenBytes(cut));
        EXPECT_EQ(s.error(), 4u);
    }
}

}  // namespace
