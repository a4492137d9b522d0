// The converter host: DOC lines into tokens and chunks, the walk of a chunk,
// and filterhost markup as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/filterhost/converter_host.h"

#include "platform/testing/run_command.h"
#include "platform/testing/scratch_dir.h"

namespace {

using filterhost::DocModel;

// A converter whose handlers record the identifiers they see.
std::string g_seen;
// Notes the identifier and returns the token's own size field, so the walk goes on right behind
// the token.
uint32_t record(void*, const uint8_t* t) {
    g_seen += std::to_string(t[0]) + ",";
    return cnvU32(t + 1);
}
// Records the value after the five header bytes, which shows what the walk left in the token by
// the time the handler ran.
uint32_t charset(void*, const uint8_t* t) {
    g_seen += "cs" + std::to_string(cnvU32(t + 5)) + ",";
    return cnvU32(t + 1);
}
uint32_t failing(void*, const uint8_t*) { return CNV_TOKEN_FAILED; }
// Claims 20 bytes more than the token has: the 5-byte token in the test below yields an advance of
// 25.
uint32_t overshoot(void*, const uint8_t* t) { return cnvU32(t + 1) + 20; }

// Fills in only the handler table and the identifier count; every other member stays zero.
ClpbrdCnvInterface probe(CnvTokenHandler* table) {
    ClpbrdCnvInterface c{};
    c.afpTokenHandlers = table;
    c.nTokenIds = CNV_TOKEN_IDS;
    return c;
}

// Clears g_seen first, so a check after the call sees that walk alone. The bytes are taken by
// value because walkChunk may rewrite a charset token in place; 53 is the default set it writes
// there.
uint32_t walk(std::vector<uint8_t> bytes, CnvTokenHandler* table, std::string* pass = nullptr, size_t* at = nullptr) {
    g_seen.clear();
    std::string reason, p;
    size_t where = 0;
    uint32_t r = filterhost::walkChunk(probe(table), nullptr, bytes.data(), bytes.size(), 53, pass ? pass : &p, &where, &reason);
    if (at) *at = where;
    return r;
}

TEST(ChunkWalk, TokensAreCheckedBeforeTheyAreRead) {
    CnvTokenHandler table[CNV_HANDLER_SLOTS] = {};
    table[3] = record;
    table[27] = charset;
    table[46] = overshoot;
    table[8] = failing;
    // Identifier 11 moves on by a single byte without a size field, and the table has no handler
    // for it, so nothing is recorded.
    EXPECT_EQ(walk({11, 11, 11}, table), 0u);
    EXPECT_EQ(g_seen, "");
    EXPECT_EQ(walk({3, 5, 0, 0, 0, 3, 5, 0, 0, 0}, table), 0u);
    EXPECT_EQ(g_seen, "3,3,");
    struct Bad {
        std::vector<uint8_t> bytes;
        size_t at;
    } bad[] = {
        {{3, 5, 0, 0}, 0},                      // header cut off
        {{11, 3, 9, 0, 0, 0, 1}, 1},            // token longer than the chunk
        {{20, 0, 0, 0, 0}, 0},                  // size 0
        {{3, 4, 0, 0, 0}, 0},                   // smaller than its header
        {{39, 14, 0, 0, 0, 9, 0, 0, 0, 1}, 0},  // pass-through payload past the end
        {{8, 5, 0, 0, 0}, 0},                   // a failing handler
        {{46, 5, 0, 0, 0}, 0},                  // an advance past the end (a field's filler)
        {{50, 5, 0, 0, 0, 3, 2, 0, 0, 0}, 5},   // unhandled ids skip by size
    };
    for (const Bad& b : bad) {
        size_t at = 99;
        EXPECT_EQ(walk(b.bytes, table, nullptr, &at), uint32_t(GFERR_MALFORMED));
        EXPECT_EQ(at, b.at);
    }
    // A charset token of 0 gets the host's default; pass-through bytes go out.
    std::string pass;
    // The first token is 9 bytes: header and a set of 0. The second is 11: a 5-byte header, a
    // 4-byte payload length of 2, and the two payload bytes.
    EXPECT_EQ(walk({27, 9, 0, 0, 0, 0, 0, 0, 0, 39, 11, 0, 0, 0, 2, 0, 0, 0, 'h', 'i'}, table, &pass), 0u);
    EXPECT_EQ(g_seen, "cs53,");
    EXPECT_EQ(pass, "hi");
}

TEST(DocFormat, LinesBecomeTokensAndChunks) {
    DocModel d;
    int line = 0;
    std::string err;
    ASSERT_TRUE(filterhost::parseDoc("title T\\x41\\n\\\\z\\q\n# comment\n\nfont 2 14\non bold\ntext a b\nbreak\n"
                                     "para center\ntext c\npage\nheader\ntext h\n",
                                     &d, &line, &err))
        << err;
    EXPECT_STREQ(d.fact("title"), "TA\n\\z\\q");
    ASSERT_EQ(d.chunks.size(), 3u);
    // The font line opened this chunk before "on bold" was read, so boldness first shows in the
    // attributes of the next chunk.
    EXPECT_EQ(d.chunks[0].attributes, 0u);
    EXPECT_EQ(d.chunks[1].attributes, CNV_ATTR_BOLD);
    EXPECT_EQ(d.chunks[1].font, 2);
    EXPECT_EQ(d.chunks[1].size, 14);
    EXPECT_TRUE(d.chunks[1].endsPage);
    EXPECT_EQ(d.chunks[2].zone, 1u);
    EXPECT_EQ(d.chunks[2].align, 2);
    const auto& b = d.chunks[0].bytes;
    // font, mode, charset, text, paragraph break
    ASSERT_EQ(b.size(), 13u + 9 + 9 + 12 + 5);
    EXPECT_EQ(b[0], setFontTokenID);
    EXPECT_EQ(b[13], modeTokenID);
    // The mode token starts at 13, so its payload is at 18: 0x8000 for "on" plus 1 for bold.
    EXPECT_EQ(cnvU32(&b[18]), 0x8001u);
    EXPECT_EQ(b[22], charSetTokenID);
    EXPECT_EQ(b[31], textTokenID);
    EXPECT_EQ(cnvU32(&b[36]), 3u);
    EXPECT_EQ(d.chunks[0].lineAt(31), 6);
    // The token file reads back as the same chunks.
    std::string ser = filterhost::serializeChunks(d.chunks);
    std::vector<filterhost::DocChunk> back;
    ASSERT_TRUE(filterhost::parseChunks(reinterpret_cast<const uint8_t*>(ser.data()), ser.size(), &back));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].bytes, d.chunks[1].bytes);
    EXPECT_EQ(back[2].zone, 1u);
    // With one byte missing, the last chunk's stated size exceeds what is left, and the parse has
    // to refuse it.
    EXPECT_FALSE(filterhost::parseChunks(reinterpret_cast<const uint8_t*>(ser.data()), ser.size() - 1, &back));
}

TEST(DocFormat, ErrorsNameTheLine) {
    struct Case {
        const char* doc;
        int line;
    } cases[] = {{"text a\nbogus\n", 2}, {"\n\npara sideways\n", 3}, {"font x 1\n", 1}, {"raw 0g\n", 1}, {"/table\n", 1}};
    for (const Case& c : cases) {
        DocModel d;
        int line = 0;
        std::string err;
        EXPECT_FALSE(filterhost::parseDoc(c.doc, &d, &line, &err)) << c.doc;
        EXPECT_EQ(line, c.line) << c.doc;
    }
}

using CmdRun = docsuite::testing::CommandRun;

// Standard error is merged into the output, so the exact comparisons below cover the error
// messages too.
CmdRun run(const std::string& args) {
    return docsuite::testing::RunCommand(std::string(FILTERHOST_EXE) + " " + args + " 2>&1");
}

// A file that cannot be opened reads as an empty string, so the check on the token file below also
// fails when the file was never written.
std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(MarkupCommand, ConvertsAndReportsTheFailingLine) {
    std::string dir = docsuite::testing::ProcessScratch().path();
    // The stream is a temporary that is closed at the end of the statement, so the text is on disk
    // before the command starts.
    std::ofstream(dir + "/ok.doc") << "title Hi & bye\ntext x\n";
    CmdRun ok = run("markup html --tokens " + dir + "/ok.tok " + dir + "/ok.doc " + dir + "/ok.htm");
    EXPECT_EQ(ok.status, 0) << ok.out;
    std::string html = slurp(dir + "/ok.htm");
    EXPECT_NE(html.find("<title>Hi &amp; bye</title>"), std::string::npos) << html;
    EXPECT_NE(html.find("</body>\n</html>"), std::string::npos);
    EXPECT_FALSE(slurp(dir + "/ok.tok").empty());

    std::ofstream(dir + "/bad.doc") << "text a\n\nraw 03 FF 00 00 00\n";
    CmdRun bad = run("markup html " + dir + "/bad.doc " + dir + "/bad.htm");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "filterhost: " + dir + "/bad.doc:3: token passes the end of its chunk\n");

    // An unknown target format is a usage error with status 2, kept apart from the status 1 of a
    // failed conversion.
    CmdRun usage = run("markup pdf a b");
    EXPECT_EQ(usage.status, 2);
    CmdRun missing = run("markup html " + dir + "/none.doc " + dir + "/none.htm");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "filterhost: " + dir + "/none.doc: cannot open file\n");
}

}  // namespace
