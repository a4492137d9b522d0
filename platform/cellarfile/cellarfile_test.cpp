// The OLE storage library through its exported table, loaded by name through
// the host as the readers load it.
#include <dirent.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/ole_interface.h"
#include "platform/cellarfile/testing/compound_tree.h"
#include "platform/cellarfile/testing/compound_writer.h"
#include "platform/host/host.h"
#include "platform/testing/corpus_path.h"
#include "platform/testing/scratch_dir.h"

namespace {

using cellarfile::testing::CompoundWriter;
using Bytes = std::vector<uint8_t>;

Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7 + (i >> 8));
    return b;
}

class Cellarfile : public ::testing::Test {
protected:
    void SetUp() override {
        gfhost::HostOptions o;
        o.pluginDir = gfhost::executableDir();
        host_ = std::make_unique<gfhost::Host>(o);
        tag_TPZAPIServices* g = host_->genServices();
        // The readers spell the library's name with a capital, or without.
        ASSERT_TRUE(g->fpLoadLibrary(g, "Cellarfile.dll", &lib_));
        auto get = reinterpret_cast<GetOLEInterfaceFunc>(g->fpGetSymbol(g, lib_, "GetOLEInterface"));
        ASSERT_NE(get, nullptr);
        get(&ole_);
    }
    void TearDown() override {
        if (lib_) host_->genServices()->fpFreeLibrary(host_->genServices(), lib_);
    }
    void* open(const Bytes& file) {
        _GFTPIOobj* in = host_->memoryStream(file.data(), file.size());
        void* s = ole_.fpOpenStorage(in, nullptr);
        gfhost::Host::releaseStream(in);
        return s;
    }
    // The selected stream's bytes, read through its stream object as a reader does.
    Bytes readSelected(void* storage) {
        _GFTPIOobj* io = ole_.fpGetStreamIOobj(storage);
        if (!io) return {};
        EXPECT_TRUE(io->qnOpenFunc(io));
        EXPECT_TRUE(io->qnSeekFunc(io, 0, GFSEEK_END));
        int64_t size = io->qnTellFunc(io);
        EXPECT_EQ(size, io->llSize);
        EXPECT_TRUE(io->qnSeekFunc(io, 0, GFSEEK_SET));
        Bytes out;
        uint8_t buf[1000];
        int n;
        while ((n = io->qnReadFunc(io, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
        io->qnCloseFunc(io);
        ole_.fpReleaseStreamIOobj(storage);
        ole_.fpResetStorage(storage, 0);
        return out;
    }
    std::unique_ptr<gfhost::Host> host_;
    void* lib_ = nullptr;
    OLEInterface ole_{};
};

TEST_F(Cellarfile, StreamsOfBothSectorSizesReadBack) {
    for (uint32_t shift : {9u, 12u}) {
        SCOPED_TRACE(shift);
        CompoundWriter w(shift);
        Bytes small = pattern(100, 1), edge = pattern(4095, 2), big = pattern(100000, 3);
        w.add("\1CompObj", small);
        w.add("Contents", edge);
        w.add("Workbook", big);
        w.add("Empty", Bytes{});
        w.add("Inner", pattern(50, 4), "Sub");
        void* s = open(w.bytes());
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(ole_.fpFindStream(s, "\1CompObj"));
        EXPECT_EQ(readSelected(s), small);
        ASSERT_TRUE(ole_.fpFindStream(s, "Contents"));
        EXPECT_EQ(readSelected(s), edge);
        ASSERT_TRUE(ole_.fpFindStream(s, "Workbook"));
        EXPECT_EQ(readSelected(s), big);
        ASSERT_TRUE(ole_.fpFindStream(s, "Empty"));
        EXPECT_EQ(readSelected(s), Bytes{});
        // Only the root storage's own streams are found.
        EXPECT_FALSE(ole_.fpFindStream(s, "Inner"));
        EXPECT_FALSE(ole_.fpFindStream(s, "Sub"));
        ole_.fpCloseStorage(s);
    }
}

TEST_F(Cellarfile, NamesMatchWithoutCaseExceptControlNames) {
    CompoundWriter w;
    w.add("CONTENTS", std::string("a"));
    w.add("\1Ole10Native", std::string("b"));
    w.add("\6Primary", std::string("c"));
    void* s = open(w.bytes());
    ASSERT_NE(s, nullptr);
    struct Case {
        const char* name;
        bool found;
    } cases[] = {{"CONTENTS", true}, {"Contents", true}, {"contents", true}, {"CONTENT", false},
                 {"\1Ole10Native", true}, {"\1OLE10NATIVE", false}, {"\6Primary", true},
                 {"\6primary", false}, {"Ole10Native", false}, {"", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ole_.fpFindStream(s, c.name) != 0, c.found) << c.name;
        ole_.fpResetStorage(s, 0);
    }
    EXPECT_EQ(ole_.fpGetStreamIOobj(s), nullptr);  // nothing selected after a reset
    ole_.fpCloseStorage(s);
}

TEST_F(Cellarfile, StreamObjectKeepsItsBytesAcrossSelections) {
    CompoundWriter w;
    w.add("A", pattern(5000, 9));
    w.add("B", pattern(10, 5));
    void* s = open(w.bytes());
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(ole_.fpFindStream(s, "A"));
    _GFTPIOobj* io = ole_.fpGetStreamIOobj(s);
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(ole_.fpGetStreamIOobj(s), io);  // asked again: the same object
    ASSERT_TRUE(ole_.fpFindStream(s, "B"));
    uint8_t first[4];
    ASSERT_EQ(io->qnReadFunc(io, first, 4), 4);
    const Bytes a = pattern(5000, 9);
    EXPECT_EQ(Bytes(first, first + 4), Bytes(a.begin(), a.begin() + 4));
    ole_.fpCloseStorage(s);  // a stream object still out goes with its storage
}

// Streams whose sectors lie scattered through the file (and small ones
// scattered through the mini stream) read in place: reads of every size, from
// positions reached by seeks forwards and back, give the written bytes.
TEST_F(Cellarfile, ScatteredStreamsReadAtAnyPosition) {
    for (uint32_t shift : {9u, 12u}) {
        SCOPED_TRACE(shift);
        cellarfile::testing::TreeNode root;
        root.storage = true;
        const size_t sizes[] = {0, 1, 700, 4095, 4096, 5000, 70000};
        for (size_t i = 0; i < std::size(sizes); ++i) {
            cellarfile::testing::TreeNode n;
            n.name = u"S";
            n.name.push_back(char16_t(u'a' + i));
            n.data = pattern(sizes[i], uint8_t(i + 1));
            root.children.push_back(n);
        }
        cellarfile::testing::TreeLayout layout;
        layout.sectorShift = shift;
        layout.shuffleSeed = 11 + shift;
        layout.freeSectors = 5;
        void* s = open(cellarfile::testing::writeCompoundTree(root, layout));
        ASSERT_NE(s, nullptr);
        std::mt19937 rng(shift);
        for (size_t i = 0; i < std::size(sizes); ++i) {
            const Bytes want = pattern(sizes[i], uint8_t(i + 1));
            std::string name = "S";
            name.push_back(char('a' + i));
            ASSERT_TRUE(ole_.fpFindStream(s, name.c_str())) << name;
            _GFTPIOobj* io = ole_.fpGetStreamIOobj(s);
            ASSERT_NE(io, nullptr);
            EXPECT_EQ(io->llSize, int64_t(want.size()));
            ASSERT_TRUE(io->qnOpenFunc(io));
            // Whole, in reads of a few sizes.
            for (int chunk : {1, 63, 512, 4097, 100000}) {
                ASSERT_TRUE(io->qnSeekFunc(io, 0, GFSEEK_SET));
                Bytes got;
                std::vector<uint8_t> buf(static_cast<size_t>(chunk));
                int n;
                while ((n = io->qnReadFunc(io, buf.data(), chunk)) > 0) got.insert(got.end(), buf.begin(), buf.begin() + n);
                EXPECT_EQ(got, want) << name << " in reads of " << chunk;
            }
            // Pieces at random positions, some past the end.
            for (int k = 0; k < 50; ++k) {
                const size_t at = std::uniform_int_distribution<size_t>(0, want.size() + 10)(rng);
                const int count = std::uniform_int_distribution<int>(1, 9000)(rng);
                ASSERT_TRUE(io->qnSeekFunc(io, int64_t(at), GFSEEK_SET));
                std::vector<uint8_t> buf(static_cast<size_t>(count));
                const int n = io->qnReadFunc(io, buf.data(), count);
                const size_t expected = at >= want.size() ? 0 : std::min(size_t(count), want.size() - at);
                ASSERT_EQ(size_t(std::max(n, 0)), expected) << name << " at " << at;
                EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + n, want.begin() + ptrdiff_t(at))) << name << " at " << at;
                EXPECT_EQ(io->qnTellFunc(io), int64_t(at + expected));
            }
            io->qnCloseFunc(io);
            ole_.fpReleaseStreamIOobj(s);
            ole_.fpResetStorage(s, 0);
        }
        ole_.fpCloseStorage(s);
    }
}

TEST_F(Cellarfile, OpensStreamsOpenOrNot) {
    CompoundWriter w;
    w.add("VisioDocument", pattern(6000, 1));
    Bytes file = w.bytes();
    const docsuite::testing::ScratchDir dir("cellarfile");
    std::string name = dir / "compound-XXXXXX";
    const char* path = name.data();
    int fd = mkstemp(name.data());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, file.data(), file.size()), ssize_t(file.size()));
    close(fd);
    // Not yet open: opened, read and closed again.
    _GFTPIOobj* in = host_->fileStream(path, "rb");
    void* s = ole_.fpOpenStorage(in, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(in->qnSeekFunc(in, 0, GFSEEK_SET), 0);  // closed as it was found
    ole_.fpCloseStorage(s);
    // Open and moved on: read from offset 0, left open.
    ASSERT_TRUE(in->qnOpenFunc(in));
    ASSERT_TRUE(in->qnSeekFunc(in, 700, GFSEEK_SET));
    s = ole_.fpOpenStorage(in, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(ole_.fpFindStream(s, "VisioDocument"));
    EXPECT_EQ(readSelected(s), pattern(6000, 1));
    EXPECT_TRUE(in->qnSeekFunc(in, 0, GFSEEK_SET));
    ole_.fpCloseStorage(s);
    gfhost::Host::releaseStream(in);
    unlink(path);
}

TEST_F(Cellarfile, DamagedFilesAreRefusedOrReadSafely) {
    CompoundWriter w;
    w.add("Big", pattern(9000, 1));
    w.add("Small", pattern(300, 2));
    const Bytes good = w.bytes();
    auto set32 = [](Bytes* b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) (*b)[at + i] = uint8_t(v >> (8 * i));
    };
    // Not a compound file at all, or only its header.
    EXPECT_EQ(open(Bytes(good.begin(), good.begin() + 100)), nullptr);
    EXPECT_EQ(open(Bytes(600, 0)), nullptr);
    Bytes shift = good;
    shift[0x1E] = 40;
    EXPECT_EQ(open(shift), nullptr);
    Bytes fatCount = good;
    set32(&fatCount, 0x2C, 0x7FFFFFFF);
    EXPECT_EQ(open(fatCount), nullptr);
    Bytes dirStart = good;
    set32(&dirStart, 0x30, 0x00FFFFFF);
    EXPECT_EQ(open(dirStart), nullptr);
    // A FAT whose chain loops back on itself: the stream stops where it repeats.
    Bytes loop = good;
    set32(&loop, 512 + 4 * 4, 3);  // sector 4 points at sector 3
    set32(&loop, 512 + 3 * 4, 4);
    void* s = open(loop);
    if (s) {
        ole_.fpFindStream(s, "Big");
        ole_.fpFindStream(s, "Small");
        ole_.fpCloseStorage(s);
    }
    // A stream size larger than the file: what its chain holds, no over-read.
    Bytes size = good;
    for (size_t e = 0; e < 4; ++e) {
        size_t at = 512 + 512 + e * 128;  // directory right after the one FAT sector
        if (size[at] == 'B') set32(&size, at + 0x78, 0x7FFFFFF0);
    }
    s = open(size);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(ole_.fpFindStream(s, "Big"));
    Bytes big = readSelected(s);
    EXPECT_GE(big.size(), 9000u);
    EXPECT_LT(big.size(), good.size());
    EXPECT_EQ(Bytes(big.begin(), big.begin() + 9000), pattern(9000, 1));
    ASSERT_TRUE(ole_.fpFindStream(s, "Small"));
    EXPECT_EQ(readSelected(s), pattern(300, 2));
    ole_.fpCloseStorage(s);
    // Cut short everywhere: never a crash.
    for (size_t n = 0; n < good.size(); n += 97) {
        s = open(Bytes(good.begin(), good.begin() + ptrdiff_t(n)));
        if (s) {
            ole_.fpFindStream(s, "Big");
            ole_.fpFindStream(s, "Small");
            ole_.fpCloseStorage(s);
        }
    }
}

TEST_F(Cellarfile, CorpusDiagramsHoldTheirListedStreams) {
    std::string dir = docsuite::CorpusRoot() + "/vsd/";
    DIR* d = opendir(dir.c_str());
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (!d) GTEST_SKIP() << "no corpus";
    int files = 0;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() < 9 || name.compare(name.size() - 9, 9, ".vsd.json") != 0) continue;
        SCOPED_TRACE(name);
        std::ifstream jf(dir + name);
        nlohmann::json facts = nlohmann::json::parse(jf);
        std::ifstream df(dir + name.substr(0, name.size() - 5), std::ios::binary);
        Bytes file((std::istreambuf_iterator<char>(df)), std::istreambuf_iterator<char>());
        void* s = open(file);
        if (facts.contains("ole_error")) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        ++files;
        for (const auto& stream : facts["ole_streams"]) {
            std::string n = stream.get<std::string>();
            if (n.find('/') != std::string::npos) continue;
            EXPECT_TRUE(ole_.fpFindStream(s, n.c_str())) << n;
            ole_.fpResetStorage(s, 0);
        }
        if (facts.contains("visiodocument_header")) {
            ASSERT_TRUE(ole_.fpFindStream(s, "VisioDocument"));
            Bytes doc = readSelected(s);
            std::string header = facts["visiodocument_header"].get<std::string>();
            ASSERT_GE(doc.size(), header.size());
            EXPECT_EQ(std::string(doc.begin(), doc.begin() + ptrdiff_t(header.size())), header);
        }
        ole_.fpCloseStorage(s);
    }
    closedir(d);
    EXPECT_GT(files, 0);
}

}  // namespace
