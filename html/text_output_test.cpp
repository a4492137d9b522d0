// Long runs in pieces, white space, blanks, highlighting, width texts.
#include <gtest/gtest.h>

#include <vector>

#include "html/testing/cnv_fixture.h"

namespace {

using webloomtest::Fixture;

// Each write of the callback, in order.
struct Pieces : webloomtest::Recorder {
    // One entry per cbWrite call; other codes go to the base recorder without being counted.
    std::vector<size_t> sizes;
    static int cb(void* self, uint32_t code, void* buffer, uint64_t length) {
        auto* p = static_cast<Pieces*>(self);
        if (code == cbWrite) p->sizes.push_back(size_t(length));
        return Recorder::callback(self, code, buffer, length);
    }
};

// Also checks that the pieces joined together give the run back unchanged. The sizes are returned
// after htmDoneCnv, so a write made on closing would show up as an extra piece.
std::vector<size_t> pieces(const std::string& run) {
    gfhost::Host host{gfhost::HostOptions{}};
    Pieces rec;
    CnvStreamState st{};
    TAG_HTMLCnv* c = htmInitCnv(&rec, Pieces::cb, nullptr, &st, host.genServices(), 0, nullptr, 0);
    EXPECT_EQ(HTM_WriteData(c, reinterpret_cast<const uint8_t*>(run.data()), int32_t(run.size())), 1);
    EXPECT_EQ(rec.out, run);
    htmDoneCnv(c, 0);
    return rec.sizes;
}

TEST(TextOutput, LongRunsAreCutAtBlanks) {
    EXPECT_EQ(pieces(std::string(200, 'a')), std::vector<size_t>{200});
    std::string r100(100, 'a');
    r100[50] = ' ';
    EXPECT_EQ(pieces(r100), (std::vector<size_t>{51, 49}));
    EXPECT_EQ(pieces(std::string(79, 'b')), std::vector<size_t>{79});
    // Exactly 80 characters, with the blank at 79 as the follower. It wins over the one at 10, so
    // the cut falls at 79 and not at 11.
    std::string r80(80, 'c');
    r80[10] = ' ';
    r80[79] = ' ';
    EXPECT_EQ(pieces(r80), (std::vector<size_t>{79, 1}));
}

TEST(TextOutput, PreTagNeedsFourBlanksAndFourMore) {
    Fixture f;
    TAG_HTMLCnv* c = f.open();
    auto pre = [&](const char* t) { return HTM_PRETag(c, reinterpret_cast<const uint8_t*>(t), int32_t(strlen(t))); };
    EXPECT_EQ(pre("a    bcde"), 1);
    EXPECT_EQ(pre("a    bcd"), 0);
    // The two leading blanks do not count towards the four, because the letter resets the run.
    EXPECT_EQ(pre("  a    bcde"), 1);
    EXPECT_EQ(pre(""), 0);
}

TEST(TextOutput, AllBlanks) {
    Fixture f;
    TAG_HTMLCnv* c = f.open();
    for (auto [text, want] : std::vector<std::pair<const char*, int>>{{"", 1}, {"   ", 1}, {" a", 0}}) {
        // The converter holds one text at a time, so the previous one is freed before it is
        // replaced.
        htmFree(c, c->pText);
        c->pText = htm_strdup(c, text);
        EXPECT_EQ(HTM_CheckTextForAllBlanks(c), want) << '"' << text << '"';
    }
}

TEST(TextOutput, WidthValues) {
    struct Case {
        // A point is 20 twips, so 1pt drops to 15, 10pt stays 200 and 4.5pt lands exactly on the
        // step of 90.
        const char* text;
        uint32_t twips;
    } cases[] = {{"thin", 15}, {"medium", 30}, {"thick", 45}, {"1pt", 15}, {"2pt", 30}, {"10pt", 200},
                 {"0", 0},     {"3px", 0},     {"auto", 15},  {"-1in", 15}, {"4.5pt", 90}};
    for (const Case& c : cases) EXPECT_EQ(HTM_WidthValue(c.text), c.twips) << c.text;
}

// Returns the text with each recorded match in square brackets. The text must fit into
// pHighlightBuf, as its size is not checked here.
std::string highlight(std::vector<std::string> terms, const std::string& text, bool noCase) {
    Fixture f;
    std::vector<char*> t;
    for (auto& s : terms) {
        char* c = static_cast<char*>(f.g->fpMalloc(&f.g->pHeapCtx, int64_t(s.size()) + 1));
        memcpy(c, s.c_str(), s.size() + 1);
        t.push_back(c);
    }
    SearchTermRecord r{};
    r.ppTerms = t.data();
    r.nTerms = int32_t(t.size());
    r.pszHighlightStart = const_cast<char*>("[");
    r.pszHighlightEnd = const_cast<char*>("]");
    r.bCaseSensitive = noCase ? 0 : 1;
    // The terms are set before the converter is opened, and r is a local record, so the pointer is
    // cleared again before returning.
    f.g->pSearchTerms = &r;
    TAG_HTMLCnv* c = f.open();
    EXPECT_NE(c, nullptr);
    memcpy(c->pHighlightBuf, text.data(), text.size());
    c->nHighlightLen = int32_t(text.size());
    EXPECT_EQ(htmWriteHighlightData(c), 0);
    std::string out = f.take();
    htmDoneCnv(c, 0);
    // htmDoneCnv has already closed this converter, so the fixture must not keep pointing to it.
    f.ctx = nullptr;
    for (char* p : t) f.g->fpFree(&f.g->pHeapCtx, p);
    f.g->pSearchTerms = nullptr;
    return out;
}

TEST(Highlight, OverlappingMatchesAreNotRecorded) {
    // The shorter term ends first inside the longer one, and only its match is marked.
    EXPECT_EQ(highlight({"cat", "concatenate"}, "concatenate", false), "con[cat]enate");
    EXPECT_EQ(highlight({"ab"}, "xx", false), "xx");  // shorter than the shortest term
    EXPECT_EQ(highlight({"AB"}, "ab Ab", true), "[ab] [Ab]");
}

TEST(Highlight, NoMatchInsideAReference) {
    EXPECT_EQ(highlight({"amp"}, "a &amp; amp", false), "a &amp; [amp]");
    // A match may begin right behind the semicolon that ends the reference.
    EXPECT_EQ(highlight({"lt"}, "&#60;lt", false), "&#60;[lt]");
}

}  // namespace
