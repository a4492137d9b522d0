// The encoding of a CFF font program: the standard and expert encodings,
// the font's own encodings of formats 0 and 1 with supplements, names from
// the standard strings and from the font's string INDEX, and damaged data.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "pdf/fonts/cff_encoding.h"
#include "pdf/testing/cff_builder.h"

namespace {

using pdftest::CffFont;
using pdftest::CffProgram;

struct Read {
    bool ok = false;
    bool standard = false;
    std::array<std::string, 256> names;
};

Read ReadOf(const std::string& program) {
    Read r;
    r.ok = PDFCffEncoding(reinterpret_cast<const uint8_t*>(program.data()), program.size(), &r.names, &r.standard);
    return r;
}

TEST(CffEncoding, EncodingsTable) {
    CffFont own;
    own.glyphs = {"fi", "Euro", "a", "b"};
    own.codes = {0x41, 0x42, 0x61, 0x62};
    own.supplements = {{0x5A, "Euro"}, {0x30, "fl"}};
    CffFont ranges;
    ranges.glyphs = {"a", "b", "c", "ff", "ae"};
    ranges.ranges = {{0x61, 2}, {0xF0, 1}};
    CffFont standard;
    standard.glyphs = {"a"};
    standard.encoding = 0;
    CffFont expert;
    expert.glyphs = {"a"};
    expert.encoding = 1;
    struct Case {
        const char* what;
        CffFont font;
        bool standard;
        std::vector<std::pair<int, const char*>> names;  // code, name ("" none)
    } cases[] = {
        {"format 0 with supplements", own, false,
         {{0x41, "fi"}, {0x42, "Euro"}, {0x61, "a"}, {0x62, "b"}, {0x5A, "Euro"}, {0x30, "fl"}, {0x43, ""}}},
        {"format 1 ranges", ranges, false,
         {{0x61, "a"}, {0x62, "b"}, {0x63, "c"}, {0x64, ""}, {0xF0, "ff"}, {0xF1, "ae"}, {0xF2, ""}}},
        {"standard encoding", standard, true, {{0x41, ""}}},
        {"expert encoding", expert, false, {{0x41, "asuperior"}, {0x57, "fi"}, {0x61, "Asmall"}, {0xBD, "onehalf"}}},
    };
    for (const Case& c : cases) {
        const Read r = ReadOf(CffProgram(c.font));
        ASSERT_TRUE(r.ok) << c.what;
        EXPECT_EQ(r.standard, c.standard) << c.what;
        for (const auto& [code, name] : c.names) EXPECT_EQ(r.names[code], name) << c.what << " code " << code;
    }
}

// A CID-keyed font has no encoding; damaged data reads as no font, within
// its bounds.
TEST(CffEncoding, NoEncoding) {
    CffFont cid;
    cid.glyphs = {"a"};
    cid.cidKeyed = true;
    EXPECT_FALSE(ReadOf(CffProgram(cid)).ok);
    EXPECT_FALSE(ReadOf("").ok);
    EXPECT_FALSE(ReadOf("OTTO\0\0\0\0").ok);

    CffFont own;
    own.glyphs = {"fi", "Euro", "a"};
    own.codes = {0x41, 0x42, 0x61};
    own.supplements = {{0x5A, "Euro"}};
    const std::string whole = CffProgram(own);
    ASSERT_TRUE(ReadOf(whole).ok);
    // A program cut short anywhere before its private DICT (the last three
    // bytes) reads as no font.
    for (size_t n = 0; n + 3 < whole.size(); ++n) EXPECT_FALSE(ReadOf(whole.substr(0, n)).ok) << n;
    // Every byte changed to 0xFF in turn: no read beyond the data (checked
    // by the sanitizer build) and no crash.
    for (size_t i = 0; i < whole.size(); ++i) {
        std::string bad = whole;
        bad[i] = '\xFF';
        ReadOf(bad);
    }
}

}  // namespace
