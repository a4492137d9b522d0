// The dispatcher's commands against the entry points they stand for, with
// argument records laid out as a client lays them out; and the exporter
// callback's ids other than splitting and progress.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/summary_info.h"
#include "export/anchors/callback.h"
#include "export/testing/driver_fixture.h"

namespace outfitter::testing {
namespace {

// The client's argument records, fields in the dispatcher's order.
struct InitRecord {
    void* clientA;
    const char* directory;
    void* clientB;
    uint32_t* error;
    uint32_t flags;
    void* context;
};
struct ConvertRecord {
    void* user;
    _GFTPIOobj* input;
    OutputStream* output;
    TemplateSet* templates;
    ExportOptions* options;
    ExportCallbacks* callbacks;
    void** styles;
    uint32_t mode;
    uint32_t* error;
};
struct FileListRecord {
    uint32_t count;
    char** list;
};
struct StreamInfoRecord {
    _GFTPIOobj* input;
    StreamInfo* info;
};
struct AnchorRecord {
    uint32_t id;
    char* buffer;
    uint32_t size;
};
struct StreamRecord {
    const char* path;
    void* stream;
};
struct SummaryRecord {
    _GFTPIOobj* input;
    tag_RQSummaryInfoEx* summary;
    uint32_t free;
};
struct MappingRecord {
    StyleMapping* entries;
    uint32_t count;
    uint32_t copy;
};

TEST(ExportDispatch, CommandsReachTheEntryPoints) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    uint32_t err = 99;
    // 1: a context, in the record; the dispatcher's own context is not used.
    const std::string bin = binDir();
    InitRecord init{nullptr, bin.c_str(), nullptr, &err, 0x2000, nullptr};
    EXPECT_EQ(d.dispatch(reinterpret_cast<void*>(0x1), 1, &init), 0);
    void* ctx = init.context;
    ASSERT_NE(ctx, nullptr) << err;
    EXPECT_EQ(err, 0u);
    std::string dir = tempDir("dispatch");
    std::string inPath = dir + "/doc.doc", outPath = dir + "/doc.htm";
    writeText(inPath, "#!doc\ntitle Dispatched\ntext one page\nbreak\n");
    // 7 and 8: streams over files, made and freed.
    _GFTPIOobj* input = nullptr;
    StreamRecord in{inPath.c_str(), &input};
    d.dispatch(ctx, 7, &in);
    ASSERT_NE(input, nullptr);
    OutputStream out{};
    StreamRecord outRecord{outPath.c_str(), &out};
    d.dispatch(ctx, 8, &outRecord);
    ASSERT_NE(out.fpWrite, nullptr);
    // 5: what the input is.
    StreamInfo viaCommand{}, direct{};
    StreamInfoRecord info{input, &viaCommand};
    d.dispatch(ctx, 5, &info);
    EXPECT_EQ(d.streamInfo(ctx, input, &direct), 1u);
    EXPECT_EQ(viaCommand.nCharSet, direct.nCharSet);
    EXPECT_EQ(viaCommand.nCharSet, 53u);
    // 9: its summary, then freed through the same command.
    tag_RQSummaryInfoEx summary{};
    SummaryRecord sum{input, &summary, 0};
    d.dispatch(ctx, 9, &sum);
    tag_RQSummaryInfoEx directSummary{};
    d.summary(ctx, input, &directSummary, 0);
    EXPECT_EQ(summary.nElems, directSummary.nElems);
    sum.free = 1;
    d.dispatch(ctx, 9, &sum);
    d.summary(ctx, input, &directSummary, 1);
    // 16: a style mapping, copied.
    char name[] = "Title";
    StyleMapping m[1] = {{name, 5, 0, nullptr, 0, 0, nullptr, 0, 0, 0x2}};
    MappingRecord map{m, 1, 1};
    d.dispatch(ctx, 16, &map);
    ASSERT_NE(ctxOf(ctx)->pStyleMap, nullptr);
    EXPECT_NE(ctxOf(ctx)->pStyleMap, m);
    EXPECT_STREQ(ctxOf(ctx)->pStyleMap[0].pszName, "Title");
    // 3: a conversion; its result goes to the error variable only.
    TemplateSet t{};
    ExportOptions o{};
    std::string src = "doc.doc";
    o.pszSourceName = src.data();
    o.pszOutputDir = const_cast<char*>(dir.c_str());
    uint32_t convertError = 99;
    ConvertRecord convert{nullptr, input, &out, &t, &o, nullptr, nullptr, 0, &convertError};
    EXPECT_EQ(d.dispatch(ctx, 3, &convert), 0);
    EXPECT_EQ(convertError, 0u);
    // 4: the produced-file list, as the entry point gives it.
    FileListRecord list{77, nullptr};
    d.dispatch(ctx, 4, &list);
    uint32_t n = 0;
    char** directList = d.fileList(ctx, &n);
    EXPECT_EQ(list.count, n);
    EXPECT_EQ(list.list, directList);
    // 6: an anchor name into the caller's buffer.
    char buffer[64] = {};
    AnchorRecord anchor{3, buffer, sizeof buffer};
    d.dispatch(ctx, 6, &anchor);
    EXPECT_EQ(std::string(buffer).rfind("bmk", 0), 0u) << buffer;
    // 7 and 8 without a path free the streams.
    StreamRecord freeOut{nullptr, &out};
    d.dispatch(ctx, 8, &freeOut);
    StreamRecord freeIn{nullptr, &input};
    d.dispatch(ctx, 7, &freeIn);
    EXPECT_EQ(input, nullptr);
    EXPECT_NE(readText(outPath).find("one page"), std::string::npos);
    // 4100: a volume run, as rqxVolume answers; nothing without a record.
    EXPECT_EQ(d.dispatch(ctx, 4100, nullptr), d.volume(ctx, nullptr));
    // Records that are missing do nothing.
    for (int32_t cmd : {1, 3, 4, 5, 6, 7, 8, 9, 16}) EXPECT_EQ(d.dispatch(ctx, cmd, nullptr), 0) << cmd;
    // 2: the context ends.
    EXPECT_EQ(d.dispatch(ctx, 2, nullptr), 0);
}

std::vector<uint32_t> progressSeen;

uint32_t recordContinue(void*, uint32_t percent) {
    progressSeen.push_back(percent);
    return 1;
}

// The exporter's callback: the progress of id 2, the character-set map of id 3, the client
// pointers of ids 4 and 6, the produced-file list of id 5.
TEST(ExportCallback, CharacterSetsClientPointersAndFiles) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2000);
    ASSERT_NE(ctx, nullptr);
    const uint32_t out = ctxOf(ctx)->pServices->nOutCharSet;
    const struct {
        intptr_t in, out;
    } sets[] = {{25, 7}, {28, 7}, {33, 7}, {34, 7}, {36, 7}, {38, 7}, {50, 7}, {26, 8}, {29, 8}, {40, 8},
                {27, 12}, {30, 5}, {31, 6}, {39, 6}, {32, 9}, {35, 10}, {37, 11}, {51, out}, {54, out},
                {41, 41}, {7, 7}, {0, 0}, {73, 73}, {74, 0}, {80, 0}};
    for (const auto& s : sets) EXPECT_EQ(rqxCallBack(ctx, 3, 0, s.in), s.out) << s.in;
    int first = 0, second = 0;
    d.dispatch(ctx, 4097, &first);
    d.dispatch(ctx, 4098, &second);
    EXPECT_EQ(rqxCallBack(ctx, 4, 0, 0), reinterpret_cast<intptr_t>(&first));
    EXPECT_EQ(rqxCallBack(ctx, 6, 0, 0), reinterpret_cast<intptr_t>(&second));
    // The list keeps a copy of a file the exporter made (files that are gone
    // are left out when the client asks).
    const std::string made = tempDir("callback") + "/made-by-the-exporter.bin";
    writeText(made, "x");
    std::string added = made;
    EXPECT_EQ(rqxCallBack(ctx, 5, 0, reinterpret_cast<intptr_t>(added.c_str())), 1);
    added[0] = 'X';
    uint32_t n = 0;
    char** list = d.fileList(ctx, &n);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(list[0], made);
    for (int32_t id : {0, 7, -1}) EXPECT_EQ(rqxCallBack(ctx, id, 0, 25), 0) << id;
    // Id 2: a block's progress in percent of its share, reported once it grows.
    progressSeen.clear();
    ExportCallbacks cb{};
    cb.fpContinue = recordContinue;
    ctxOf(ctx)->pCallbacks = &cb;
    ctxOf(ctx)->nProgress = 0;
    ctxOf(ctx)->nBlockShare = 20;
    ctxOf(ctx)->nBlockDone = 0;
    EXPECT_EQ(rqxCallBack(ctx, 2, 0, 50), 1);
    EXPECT_EQ(ctxOf(ctx)->nProgress, 10u);
    EXPECT_EQ(rqxCallBack(ctx, 2, 0, 40), 1);
    EXPECT_EQ(progressSeen, (std::vector<uint32_t>{10}));
    ctxOf(ctx)->nProgress = 95;
    EXPECT_EQ(rqxCallBack(ctx, 2, 0, 100), 1);
    EXPECT_EQ(ctxOf(ctx)->nProgress, 99u);
    EXPECT_EQ(progressSeen, (std::vector<uint32_t>{10, 99}));
    ctxOf(ctx)->pCallbacks = nullptr;
    EXPECT_EQ(rqxCallBack(nullptr, 3, 0, 25), 0);
    d.shutdown(ctx);
}

}  // namespace
}  // namespace outfitter::testing

namespace outfitter::testing {
namespace {

// The summary of a document through the services, freed through the same
// entry point; what the services cannot read gives 0.
TEST(ExportSummary, ReadAndFreed) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2000);
    ASSERT_NE(ctx, nullptr);
    std::string dir = tempDir("summary");
    struct Case {
        const char* what;
        std::string text;
        uint32_t result;
        const char* title;   // null: no title element set
        const char* author;
    } cases[] = {
        {"title and author", "#!doc\ntitle Annual report\nauthor Ann\ntext x\nbreak\n", 1, "Annual report", "Ann"},
        {"title only", "#!doc\ntitle Only\ntext x\nbreak\n", 1, "Only", nullptr},
        {"neither", "#!doc\ntext x\nbreak\n", 1, nullptr, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::string path = dir + "/in.doc";
        writeText(path, k.text);
        _GFTPIOobj* in = nullptr;
        ASSERT_TRUE(d.inCreate(ctx, path.c_str(), &in));
        tag_RQSummaryInfoEx s{};
        EXPECT_EQ(d.summary(ctx, in, &s, 0), k.result);
        auto text = [&](int slot) -> std::string {
            if (slot >= s.nElems || !s.pElems || !s.pElems[slot].bSet) return "(unset)";
            return reinterpret_cast<const char*>(s.pElems[slot].uValue);
        };
        EXPECT_EQ(text(RQSLOT_TITLE), k.title ? k.title : "(unset)");
        EXPECT_EQ(text(RQSLOT_AUTHOR), k.author ? k.author : "(unset)");
        EXPECT_EQ(d.summary(ctx, nullptr, &s, 1), 1u);
        EXPECT_EQ(s.nElems, 0);
        EXPECT_EQ(s.pElems, nullptr);
        d.inFree(ctx, &in);
    }
    // Freeing an empty summary answers 1; no record, or no context, 0.
    tag_RQSummaryInfoEx empty{};
    EXPECT_EQ(d.summary(ctx, nullptr, &empty, 1), 1u);
    EXPECT_EQ(d.summary(ctx, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(d.summary(nullptr, nullptr, &empty, 0), 0u);
    d.shutdown(ctx);
}

}  // namespace
}  // namespace outfitter::testing
