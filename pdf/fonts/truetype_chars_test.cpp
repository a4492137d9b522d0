// Characters of an embedded TrueType font's glyphs: the cmap subtables
// ranked and inverted, post names for glyphs the cmap leaves out, and fonts
// whose tables lie about their sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/fonts/truetype_chars.h"
#include "pdf/testing/truetype_builder.h"

namespace {

using pdftest::CmapFormat12;
using pdftest::CmapFormat4;
using pdftest::CmapTable;
using pdftest::CodeRun;
using pdftest::MaxpTable;
using pdftest::PostTable;
using pdftest::TrueTypeFont;

std::vector<uint32_t> CharsOf(const std::string& font, bool* ok = nullptr) {
    std::vector<uint32_t> chars;
    bool r = PDFTrueTypeGlyphChars(reinterpret_cast<const uint8_t*>(font.data()), font.size(), &chars);
    if (ok != nullptr) *ok = r;
    return chars;
}

std::string WithCmap(const std::string& cmap, uint32_t glyphs = 10) {
    return TrueTypeFont({{"maxp", MaxpTable(glyphs)}, {"cmap", cmap}});
}

using Pe = std::pair<uint32_t, uint32_t>;

TEST(TrueTypeChars, SubtablesTable) {
    const std::string latin4 = CmapFormat4({{'A', 'C', 1}});     // A B C -> 1 2 3
    const std::string other4 = CmapFormat4({{'x', 'z', 1}});     // x y z -> 1 2 3
    const std::string wide12 = CmapFormat12({{0x1F600, 0x1F601, 4}, {'a', 'a', 1}});
    struct Case {
        const char* what;
        std::string cmap;
        std::vector<std::pair<uint32_t, uint32_t>> expect;  // glyph, character
    };
    const Case cases[] = {
        {"format 4", CmapTable({{Pe{3, 1}, latin4}}), {{0, 0}, {1, 'A'}, {3, 'C'}, {4, 0}}},
        {"format 12", CmapTable({{Pe{3, 10}, wide12}}), {{1, 'a'}, {4, 0x1F600}, {5, 0x1F601}}},
        {"Windows Unicode before Macintosh", CmapTable({{Pe{1, 0}, other4}, {Pe{3, 1}, latin4}}), {{1, 'A'}}},
        {"Unicode platform before Macintosh", CmapTable({{Pe{1, 0}, other4}, {Pe{0, 3}, latin4}}), {{1, 'A'}}},
        {"full repertoire before the basic plane", CmapTable({{Pe{3, 1}, latin4}, {Pe{3, 10}, wide12}}), {{1, 'a'}, {2, 0}}},
        {"symbol subtable not used", CmapTable({{Pe{3, 0}, latin4}, {Pe{1, 0}, other4}}), {{1, 'x'}}},
        {"smallest code of a glyph", CmapTable({{Pe{3, 1}, CmapFormat4({{'b', 'b', 2}, {'a', 'a', 2}})}}), {{2, 'a'}}},
        {"codes past the last glyph", CmapTable({{Pe{3, 10}, CmapFormat12({{'a', 'z', 8}})}}), {{8, 'a'}, {9, 'b'}}},
        // A subtable that reads past the table gives way to the next one.
        {"truncated format 4", CmapTable({{Pe{1, 0}, other4}, {Pe{3, 1}, latin4.substr(0, 20)}}), {{1, 'x'}}},
        {"format 12 counting more groups than it holds",
         CmapTable({{Pe{3, 10}, CmapFormat12({{'a', 'a', 1}}, 0x7FFFFFFF)}, {Pe{3, 1}, latin4}}), {{1, 'A'}}},
        {"group past the last character",
         CmapTable({{Pe{3, 10}, CmapFormat12({{0x10FFFF, 0x110000, 1}})}, {Pe{3, 1}, latin4}}), {{1, 'A'}}},
    };
    for (const auto& c : cases) {
        bool ok = false;
        auto chars = CharsOf(WithCmap(c.cmap), &ok);
        ASSERT_TRUE(ok) << c.what;
        ASSERT_EQ(chars.size(), 10u) << c.what;
        for (auto [glyph, ch] : c.expect) EXPECT_EQ(chars[glyph], ch) << c.what << " glyph " << glyph;
    }
}

// Format 4 whose idRangeOffset points into the glyph array, inside the
// table and past it.
TEST(TrueTypeChars, GlyphArrayOfFormat4) {
    auto build = [](uint32_t rangeOffset, uint32_t arrayGlyph) {
        std::string s;
        pdftest::Put16(s, 4), pdftest::Put16(s, 0), pdftest::Put16(s, 0);
        pdftest::Put16(s, 4);  // two segments
        pdftest::Put16(s, 0), pdftest::Put16(s, 0), pdftest::Put16(s, 0);
        pdftest::Put16(s, 'B'), pdftest::Put16(s, 0xFFFF), pdftest::Put16(s, 0);
        pdftest::Put16(s, 'A'), pdftest::Put16(s, 0xFFFF);
        pdftest::Put16(s, 0), pdftest::Put16(s, 1);
        pdftest::Put16(s, rangeOffset), pdftest::Put16(s, 0);
        pdftest::Put16(s, arrayGlyph), pdftest::Put16(s, arrayGlyph + 1);
        return s;
    };
    // From the first idRangeOffset: 4 bytes to the array after the second.
    auto inside = CharsOf(WithCmap(CmapTable({{Pe{3, 1}, build(4, 6)}})));
    ASSERT_EQ(inside.size(), 10u);
    EXPECT_EQ(inside[6], 'A');
    EXPECT_EQ(inside[7], 'B');
    bool ok = true;
    CharsOf(WithCmap(CmapTable({{Pe{3, 1}, build(0xFFF0, 6)}})), &ok);
    EXPECT_FALSE(ok);
}

// Hostile fonts: every size is checked, and overlapping segments stop at a
// bound on the work.
TEST(TrueTypeChars, HostileFonts) {
    std::vector<CodeRun> overlapping(4000, CodeRun{0, 0xFFFE, 1});
    std::vector<CodeRun> groups(2000, CodeRun{0, 0x10FFFF, 0});
    std::string good = WithCmap(CmapTable({{Pe{3, 1}, CmapFormat4({{'A', 'C', 1}})}}));
    std::string badDirectory = good;
    badDirectory[12 + 16 + 8] = '\x7F';  // the cmap record's offset far past the data
    std::string manyTables = good;
    manyTables[4] = '\xFF';
    const struct {
        const char* what;
        std::string font;
    } cases[] = {
        {"empty", ""},
        {"directory only", good.substr(0, 12)},
        {"table count past the data", manyTables},
        {"table offset past the data", badDirectory},
        {"table cut short", good.substr(0, good.size() - 8)},
        {"overlapping format 4 segments", WithCmap(CmapTable({{Pe{3, 1}, CmapFormat4(overlapping)}}))},
        {"overlapping format 12 groups", WithCmap(CmapTable({{Pe{3, 10}, CmapFormat12(groups)}}), 65535)},
        {"cmap records past the table", WithCmap(std::string("\0\0\xFF\xFF", 4))},
        {"subtable offset past the table",
         WithCmap(std::string("\0\0\0\1\0\3\0\1\xFF\xFF\xFF\xF0", 12))},
        {"no glyphs", WithCmap(CmapTable({{Pe{3, 1}, CmapFormat4({{'A', 'C', 1}})}}), 0)},
    };
    for (const auto& c : cases) {
        bool ok = true;
        auto chars = CharsOf(c.font, &ok);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_TRUE(chars.empty()) << c.what;
    }
    // Every prefix of a good font reads without overreading (the sanitizers
    // watch this).
    for (size_t n = 0; n < good.size(); ++n) CharsOf(good.substr(0, n));
}

TEST(TrueTypeChars, PostNamesWhereTheCmapIsSilent) {
    std::string font = TrueTypeFont({{"maxp", MaxpTable(5)},
                                     {"cmap", CmapTable({{Pe{3, 1}, CmapFormat4({{'A', 'A', 1}})}})},
                                     {"post", PostTable({"", "B", "uni0416", "germandbls", "nosuchname"})}});
    auto chars = CharsOf(font);
    ASSERT_EQ(chars.size(), 5u);
    EXPECT_EQ(chars[0], 0u);
    EXPECT_EQ(chars[1], static_cast<uint32_t>('A'));  // the cmap holds
    EXPECT_EQ(chars[2], 0x0416u);
    EXPECT_EQ(chars[3], 0x00DFu);
    EXPECT_EQ(chars[4], 0u);
    // A post table alone; a name running past the table is left out.
    std::string post = PostTable({"", "a", "b"});
    post.back() = 'c';
    post += '\x40';
    auto only = CharsOf(TrueTypeFont({{"maxp", MaxpTable(3)}, {"post", post}}));
    ASSERT_EQ(only.size(), 3u);
    EXPECT_EQ(only[1], static_cast<uint32_t>('a'));
    EXPECT_EQ(only[2], static_cast<uint32_t>('c'));
}

// Indices below 258 and a format 1 table give the standard Macintosh names,
// which subset fonts use for their Latin glyphs.
TEST(TrueTypeChars, StandardMacintoshPostNames) {
    auto indexed = CharsOf(TrueTypeFont(
        {{"maxp", MaxpTable(7)}, {"post", PostTable({"", "#3", "#36", "#68", "#192", "#257", "mine.sc"})}}));
    const std::vector<uint32_t> want = {0, ' ', 'A', 'a', 0xFB01, 0x0111, 0};
    EXPECT_EQ(indexed, want);
    auto standard = CharsOf(TrueTypeFont({{"maxp", MaxpTable(300)}, {"post", pdftest::PostTableStandard()}}));
    ASSERT_EQ(standard.size(), 300u);
    EXPECT_EQ(standard[0], 0u);
    EXPECT_EQ(standard[36], static_cast<uint32_t>('A'));
    EXPECT_EQ(standard[98], 0x00C4u);   // Adieresis
    EXPECT_EQ(standard[239], 0x2212u);  // minus
    EXPECT_EQ(standard[258], 0u);       // no standard name beyond 257
}

}  // namespace
