// The container-reader interface of the plug-in: listing and extracting the
// embedded files of notebooks written in code.
#include <gtest/gtest.h>

#include <cstring>

#include "one/testing/notebook_writer.h"
#include "one/testing/plugin_session.h"
#include "one/util/status.h"

namespace {

using namespace jotbinder;
using namespace jotbinder::testing;

// Drives the plug-in's container-reader table the way a host would: the tests build a file in
// memory, open it through the fixture and check the records and bytes that come back. The fixture
// holds one stream and one context at a time, so open must run before count, info or extract,
// which all work on that context. Payload bytes depend on their position (3, 10, 17 and so on,
// repeating after 256), so data read from a slightly wrong offset does not compare equal.
Bytes pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 3);
    return b;
}

class OneContainer : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here still runs TearDown, which is why the context and stream start as null and
        // are tested before they are released.
        if (!plugin_.loaded() || !plugin_.fillContainer) GTEST_SKIP() << "jotbinder not built: " << plugin_.error();
        plugin_.fillContainer(&table_);
        // The heap handed to the table's calls carries the host's services as well as an
        // allocator, so this is set before a test passes the heap on.
        pool_.heap()->pServices = plugin_.host().genServices();
    }
    void TearDown() override {
        // The context goes first because it was opened over the stream. Shutting it down does not
        // close the stream, which is released separately.
        if (ctx_) table_.fpShutdown(ctx_);
        if (input_) gfhost::Host::releaseStream(input_);
    }
    void open(const Bytes& file, uint32_t flags = 0) {
        // A test may open several notebooks in turn, as RootEntry does, so the previous context
        // and stream are dropped before their pointers are overwritten.
        if (ctx_) table_.fpShutdown(ctx_);
        if (input_) gfhost::Host::releaseStream(input_);
        input_ = plugin_.host().memoryStream(file.data(), file.size());
        ctx_ = table_.fpInit(input_, plugin_.host().genServices(), flags, nullptr, nullptr, &error_);
    }
    tag_RQSubFileInfo info(int32_t i, uint32_t* status) {
        tag_RQSubFileInfo r{};
        // The caller states the record's signature and size before the call. The rest starts
        // zeroed, so a field the call leaves alone reads as 0 or null.
        r.header = {kRQRecordSignature, sizeof r, 0};
        *status = table_.fpGetSubFileInfo(ctx_, i, &r, pool_.heap());
        return r;
    }
    // Returns whatever reached the stream, even when the status is an error. The local record
    // stands in when the caller wants none, because the entry point refuses a null record.
    Bytes extract(int32_t i, uint32_t* status, tag_RQSubFileExtractInfo* record = nullptr) {
        tag_RQSubFileExtractInfo r{};
        _GFTPIOobj* out = plugin_.host().outputMemoryStream();
        *status = table_.fpExtractSubFile(ctx_, i, out, record ? record : &r, pool_.heap(), 0);
        Bytes b = gfhost::Host::streamBytes(out);
        gfhost::Host::releaseStream(out);
        return b;
    }
    // The three fixed words are checked with every count. They use EXPECT, so a mismatch fails the
    // test but the count is still returned.
    int32_t count() {
        tag_RQContainerInfo info{};
        EXPECT_EQ(table_.fpGetContainerInfo(ctx_, &info, pool_.heap()), kOk);
        EXPECT_EQ(info.nWord48, 0u);
        EXPECT_EQ(info.nWord52, 1u);
        EXPECT_EQ(info.nWord56, 1u);
        return info.nSubFiles;
    }
    OnePlugin plugin_;
    ContainerReaderInterface table_{};
    TestPool pool_;
    _GFTPIOobj* input_ = nullptr;
    void* ctx_ = nullptr;
    // Starts at a value no test expects, so an init that never writes its error shows up.
    uint32_t error_ = 99;
};

Bytes twoFiles() {
    PageSpec page;
    page.files = {EmbeddedFileSpec{u"report.pdf", pattern(10000)}, EmbeddedFileSpec{u"\u4E2D.txt", pattern(5)}};
    return NotebookFixture({page});
}

TEST_F(OneContainer, ListsAndExtractsEmbeddedFiles) {
    EXPECT_EQ(table_.fpGetSubFileMetadata, nullptr);
    open(twoFiles());
    ASSERT_NE(ctx_, nullptr);
    EXPECT_EQ(error_, 0u);
    ASSERT_EQ(count(), 2);
    uint32_t status = 0;
    tag_RQSubFileInfo a = info(0, &status);
    EXPECT_EQ(status, kOk);
    EXPECT_STREQ(a.pszName, "report.pdf");
    EXPECT_EQ(a.nKind, uint32_t(RQSUBFILE_OBJECT));
    EXPECT_EQ(a.nFlags & 1u, 1u);
    EXPECT_EQ(a.bBigEndian, 1u);
    EXPECT_EQ(a.nParent, -1);
    EXPECT_EQ(a.llSize, 10000u);
    tag_RQSubFileInfo b = info(1, &status);
    // Names come out as UTF-8: the single unit U+4E2D becomes the three bytes E4 B8 AD.
    EXPECT_STREQ(b.pszName, "\xE4\xB8\xAD.txt");
    EXPECT_EQ(b.llSize, 5u);
    tag_RQSubFileExtractInfo record{};
    Bytes data = extract(0, &status, &record);
    EXPECT_EQ(status, kOk);
    EXPECT_EQ(data, pattern(10000));
    EXPECT_STREQ(record.pszName, "report.pdf");
    // Past the last file: no range test, nothing read outside the list.
    tag_RQSubFileInfo past = info(7, &status);
    EXPECT_EQ(status, kOk);
    EXPECT_EQ(past.nKind, uint32_t(RQSUBFILE_OBJECT));
    EXPECT_EQ(past.llSize, 0u);
    EXPECT_EQ(past.pszName, nullptr);
    EXPECT_TRUE(extract(7, &status).empty());
    EXPECT_EQ(status, kOk);
}

// The sub-files are the files the pages hold: a file node that no node of
// its page lists (a later revision took it off the page) is not offered.
TEST_F(OneContainer, OnlyTheFilesOnThePagesAreListed) {
    PageSpec page;
    EmbeddedFileSpec gone{u"gone.bin", pattern(40)};
    gone.onPage = false;
    page.files = {EmbeddedFileSpec{u"kept.bin", pattern(30)}, gone, EmbeddedFileSpec{u"also.bin", pattern(20)}};
    open(NotebookFixture({page}));
    // The file off the page leaves no gap in the numbering: also.bin is third in the notebook but
    // has index 1, and extraction uses the same numbering as the listing.
    ASSERT_EQ(count(), 2);
    uint32_t status = 0;
    EXPECT_STREQ(info(0, &status).pszName, "kept.bin");
    EXPECT_STREQ(info(1, &status).pszName, "also.bin");
    EXPECT_EQ(extract(1, &status), pattern(20));
}

TEST_F(OneContainer, RootEntry) {
    open(twoFiles(), RQINIT_FLAG_ROOT);
    // The flag puts a root entry at index 0 and moves each file up by one, so two files give a
    // count of 3 and the root's children are 1 and 2. Names gain the root/ prefix and the files'
    // parent becomes 0 instead of -1.
    ASSERT_EQ(count(), 3);
    uint32_t status = 0;
    tag_RQSubFileInfo root = info(0, &status);
    EXPECT_EQ(status, kOk);
    EXPECT_STREQ(root.pszName, "root/");
    EXPECT_EQ(root.nKind, uint32_t(RQSUBFILE_ROOT));
    ASSERT_EQ(root.nChildren, 2u);
    EXPECT_EQ(root.pChildren[0], 1u);
    EXPECT_EQ(root.pChildren[1], 2u);
    EXPECT_EQ(root.nParent, -1);
    tag_RQSubFileInfo first = info(1, &status);
    EXPECT_STREQ(first.pszName, "root/report.pdf");
    EXPECT_EQ(first.nParent, 0);
    tag_RQSubFileExtractInfo record{};
    // Extracting the root is a success that writes no bytes and leaves the record's name null.
    EXPECT_TRUE(extract(0, &status, &record).empty());
    EXPECT_EQ(status, kOk);
    EXPECT_EQ(record.pszName, nullptr);
    EXPECT_EQ(extract(2, &status).size(), 5u);

    // With no embedded files the root is still listed, and its child array is null rather than an
    // array of length zero.
    open(NotebookFixture({PageSpec{}}), RQINIT_FLAG_ROOT);
    ASSERT_EQ(count(), 1);
    tag_RQSubFileInfo lone = info(0, &status);
    EXPECT_EQ(lone.nChildren, 0u);
    EXPECT_EQ(lone.pChildren, nullptr);
}

TEST_F(OneContainer, DataLongerThanItsChunkIsClamped) {
    PageSpec page;
    // The first file claims 1,048,576 bytes but stores 100. Both the listed size and the extracted
    // data must stop at 100, without running on into what follows in the notebook.
    page.files = {EmbeddedFileSpec{u"a", pattern(100), 1u << 20}, EmbeddedFileSpec{u"b", pattern(50)}};
    open(NotebookFixture({page}));
    ASSERT_EQ(count(), 2);
    uint32_t status = 0;
    EXPECT_EQ(info(0, &status).llSize, 100u);
    Bytes data = extract(0, &status);
    EXPECT_EQ(data, pattern(100));
}

// An output stream whose writes fail.
int failingWrite(_GFTPIOobj*, const void*, int) { return 0; }

TEST_F(OneContainer, ArgumentsAndOutputFailures) {
    open(twoFiles());
    ASSERT_NE(ctx_, nullptr);
    tag_RQContainerInfo ci{};
    tag_RQSubFileInfo si{};
    tag_RQSubFileExtractInfo ei{};
    EXPECT_EQ(table_.fpGetContainerInfo(nullptr, &ci, pool_.heap()), kBadArgument);
    EXPECT_EQ(table_.fpGetContainerInfo(ctx_, nullptr, pool_.heap()), kBadArgument);
    EXPECT_EQ(table_.fpGetSubFileInfo(ctx_, -1, &si, pool_.heap()), kBadArgument);
    // A heap with services but no allocator: calls that need to allocate must refuse it.
    tag_RQCTNHeap noAllocator{plugin_.host().genServices(), nullptr};
    EXPECT_EQ(table_.fpGetSubFileInfo(ctx_, 0, &si, &noAllocator), kBadArgument);
    EXPECT_EQ(table_.fpGetContainerInfo(ctx_, &ci, &noAllocator), kOk);  // needs only the record
    _GFTPIOobj* out = plugin_.host().outputMemoryStream();
    EXPECT_EQ(table_.fpExtractSubFile(ctx_, -1, out, &ei, pool_.heap(), 0), kBadArgument);
    EXPECT_EQ(table_.fpExtractSubFile(ctx_, 0, out, nullptr, pool_.heap(), 0), kBadArgument);
    EXPECT_EQ(table_.fpExtractSubFile(ctx_, 0, nullptr, &ei, pool_.heap(), 0), kBadArgument);
    auto write = out->qnWriteFunc;
    out->qnWriteFunc = failingWrite;
    // The stream still has a write function here, so it passes the entry point's checks and the
    // failure has to come back from the extraction itself. With the null pointer below, the call
    // fails before extraction begins.
    EXPECT_EQ(table_.fpExtractSubFile(ctx_, 0, out, &ei, pool_.heap(), 0), kIoFailure);
    out->qnWriteFunc = nullptr;
    EXPECT_EQ(table_.fpExtractSubFile(ctx_, 0, out, &ei, pool_.heap(), 0), kIoFailure);
    out->qnWriteFunc = write;
    gfhost::Host::releaseStream(out);
}

TEST_F(OneContainer, NotANotebookStillGivesAContext) {
    open(Bytes(400, 7));
    // Init returns a context even for a file it cannot read, and that context must answer calls
    // and still be shut down.
    ASSERT_NE(ctx_, nullptr);
    EXPECT_EQ(error_, kMalformed);
    EXPECT_EQ(count(), 0);
}

// File data references from 2 GiB on are refused: the reader reads files up
// to 2^31 - 1 bytes and would otherwise take other bytes of the notebook for
// the file's. Such a file has size 0 and extracts nothing; the others are whole.
TEST_F(OneContainer, DataPositionsFrom2GiBReadNothing) {
    PageSpec page;
    // 0x80000000 is the first refused position. The larger ones would look harmless if cut to 32
    // bits: 0x100000010 would become 16, and 1 << 62 would become 0.
    for (uint64_t at : {0x80000000ull, 0xFFFFFFFFull, 0x100000010ull, 1ull << 62})
        page.files.push_back(EmbeddedFileSpec{u"far", pattern(64), UINT64_MAX, at});
    page.files.push_back(EmbeddedFileSpec{u"near", pattern(64)});
    open(NotebookFixture({page}));
    ASSERT_EQ(error_, 0u);
    ASSERT_EQ(count(), 5);
    uint32_t status = 0;
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(info(i, &status).llSize, 0u);
        EXPECT_EQ(status, kOk);
        EXPECT_TRUE(extract(i, &status).empty());
        EXPECT_EQ(status, kOk);
    }
    EXPECT_EQ(extract(4, &status), pattern(64));
}

}  // namespace
