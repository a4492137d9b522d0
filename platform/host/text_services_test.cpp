// The general services the markup converters and the mail reader call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/host/host.h"

namespace {

// Calls the services through the function pointers of the table, as their users do. Google Test
// builds a new fixture for each test, so an output character set, font name or log entry set in
// one does not reach the next. The conversion tests call first for the length and then for the
// text, and the pool test compares the host's live block count before and after.
class Services : public ::testing::Test {
protected:
    gfhost::Host host{gfhost::HostOptions{}};
    tag_TPZAPIServices* g = host.genServices();
};

TEST_F(Services, ConversionsFollowTheTwoCallProtocol) {
    char latin[] = "caf\xE9";
    tag_RQ_I18NSTR in{latin, 4, 0}, out{nullptr, 0, 0};
    g->nOutCharSet = 53;
    ASSERT_EQ(g->fpYtoX(g, 14, &in, &out, '?'), 1);
    EXPECT_EQ(out.nLength, 5);
    char buf[8] = {};
    // The measured length, 5, stays in out.nLength and serves as the buffer size of the second
    // call: 0xE9 becomes the two bytes C3 A9.
    out.pcString = buf;
    ASSERT_EQ(g->fpYtoX(g, 14, &in, &out, '?'), 1);
    EXPECT_EQ(std::string(buf, 5), "caf\xC3\xA9");
    out.nLength = 3;  // too small a block fails instead of overrunning it
    EXPECT_EQ(g->fpYtoX(g, 14, &in, &out, '?'), 0);
    // An unconvertible character becomes the replacement character.
    char euro[] = "\xE2\x82\xAC!";
    // The first three of the four input bytes are one character, so they give one '?' and not
    // three.
    tag_RQ_I18NSTR ein{euro, 4, 0}, eout{buf, 8, 0};
    g->nOutCharSet = 14;
    ASSERT_EQ(g->fpYtoX(g, 53, &ein, &eout, '?'), 1);
    EXPECT_EQ(std::string(buf, size_t(eout.nLength)), "?!");
    // Big-endian two-byte text into host order, in place.
    char wide[] = {0, 'A', 0, 'B'};
    // One record is both input and output: 00 41 00 42 becomes 41 00 42 00.
    tag_RQ_I18NSTR w{wide, 4, 0};
    g->nOutCharSet = 51;
    ASSERT_EQ(g->fpUNICODEtoX(g, &w, &w, '?', 1), 1);
    EXPECT_EQ(std::string(wide, 4), std::string("A\0B\0", 4));
}

TEST_F(Services, DefaultOutputCharSetAndLeadBytes) {
    g->nOutCharSet = 0;
    g->fpSetOutputCharSet(g, 0);
    EXPECT_EQ(g->nOutCharSet, 53u);
    EXPECT_TRUE(g->fpIsLeadByte(g, 0x82, 1));
    EXPECT_FALSE(g->fpIsLeadByte(g, 0x41, 1));
    EXPECT_FALSE(g->fpIsLeadByte(g, 0x82, 53));
}

TEST_F(Services, EscapeMarkupGivesXmlSafeReferences) {
    char text[] = "<a href=\"x\">&'\x01";
    tag_RQ_I18NSTR in{text, int32_t(strlen(text)), 0}, out{nullptr, 0, 0};
    ASSERT_EQ(g->fpEscapeMarkup(g, &in, &out, 0), 1);
    EXPECT_EQ(std::string(out.pcString, size_t(out.nLength)), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
    // The service allocated this text because out.pcString was null, so it goes back through the
    // table's own free.
    g->fpFree(&g->pHeapCtx, out.pcString);
    char small[4];
    tag_RQ_I18NSTR fixed{small, 4, 0};
    EXPECT_EQ(g->fpEscapeMarkup(g, &in, &fixed, 0), 0);
}

TEST_F(Services, FontNamesAreCutTo32Characters) {
    host.setFontName(3, std::string(40, 'f'));
    char name[48];
    g->fpGetFontName(g, 3, name);
    EXPECT_EQ(strlen(name), 32u);
    // The buffer still holds the previous name, which shows that a failed lookup clears it.
    g->fpGetFontName(g, 4, name);
    EXPECT_STREQ(name, "");
}

TEST_F(Services, TempFilesStreamsAndRecognition) {
    char path[256];
    ASSERT_EQ(g->fpGetTempFileName(g, "web/loom", path, sizeof path), 1);
    // Getting a name also creates the file, so the name counts as taken until the unlink.
    EXPECT_EQ(g->fpIsNameFree(g, path, 0), 0);
    EXPECT_EQ(strchr(strrchr(path, '/'), '\\'), nullptr);
    unlink(path);
    EXPECT_EQ(g->fpIsNameFree(g, path, 0), 1);

    _GFTPIOobj* t = g->fpCreateTempIOObj(g, nullptr, "a+");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->qnOpenFunc(t), 1);
    const char png[] = "\x89PNG\r\n\x1a\n....";
    ASSERT_EQ(t->qnWriteFunc(t, png, 12), 12);
    FileFormatInfo info{};
    info.llFirst = -1;
    info.pStream = t;
    info.pServices = g;
    ASSERT_EQ(g->fpGetFileInfo(g, &info), 1);
    EXPECT_EQ(info.nClass, GF_CLASS_RASTER);
    uint32_t ids[2] = {};
    EXPECT_EQ(g->fpIdentifyIOObj(g, &info, ids), 1);
    EXPECT_EQ(ids[1], GF_FORMAT_PNG);
    _GFTPIOobj* second = g->fpCreateIOObjFromIOObj(g, t);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->qnOpenFunc(second), 1);
    char back[4] = {};
    EXPECT_EQ(second->qnReadFunc(second, back, 4), 4);
    EXPECT_EQ(memcmp(back, png, 4), 0);
    // Copied now because the name cannot be read from the stream once it is released.
    std::string tpath = t->pszFileName;
    second->qnReleaseFunc(second);
    t->qnReleaseFunc(t);
    EXPECT_NE(access(tpath.c_str(), F_OK), 0);  // a host temporary file goes with its stream
}

TEST_F(Services, PoolsFreeEverythingTogether) {
    int64_t before = host.liveBlocks();
    // Starts nonzero so that the zero written on success is noticed.
    uint32_t err = 1;
    GFPool* p = g->fpCreatePool(g, 4096, 0, &err);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(err, 0u);
    for (int i = 0; i < 10; ++i) ASSERT_NE(p->fpAlloc(p, 100), nullptr);
    g->fpDestroyPool(g, p);
    EXPECT_EQ(host.liveBlocks(), before);
    g->fpLogMessage(g, "oleExtract failed");
    ASSERT_EQ(host.loggedMessages().size(), 1u);
}

}  // namespace
