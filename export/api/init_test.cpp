// Creating contexts, the dispatcher and the small services, through the
// entry points of the loaded driver.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include "export/testing/driver_fixture.h"

namespace outfitter::testing {
namespace {

// The log of calls shows what the driver handed to the services library, and the context shows
// what it kept. The failing case must give a null context and its error code, with nothing to shut
// down.
TEST(ExportInit, LibraryPathsFlagsAndFailures) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready()) << dlerror();
    struct Case {
        std::string dir;
        uint32_t flags;
        const char* expectLog;   // the services library's creation call
        uint32_t expectError;
    };
    const std::string bin = binDir();
    const Case cases[] = {
        {bin, 0x2000, nullptr, 0},
        {bin + "/", 0x2008, nullptr, 0},
        {"/nonexistent-folder", 0x2000, nullptr, 1},
    };
    for (const Case& c : cases) {
        // Opened before init, so that the creation call is among the recorded lines.
        CallLog log;
        uint32_t err = 99;
        void* ctx = d.init(nullptr, c.dir.c_str(), nullptr, &err, c.flags);
        EXPECT_EQ(err, c.expectError) << c.dir;
        if (c.expectError) {
            EXPECT_EQ(ctx, nullptr);
            continue;
        }
        ASSERT_NE(ctx, nullptr);
        // With and without a final slash the prefix is the same; the database
        // flag reaches the services library with 0x1 added, the context keeps its own.
        char want[1200];
        // The format adds the single slash itself, so the case with a trailing slash also proves
        // that none is doubled. For 0x2008 the expected flags are 0x2009; for 0x2000 they are
        // unchanged.
        snprintf(want, sizeof want, "hubcore RQSACreateZAPIServicesEx zero=0 prefix=%s/ clientB=0 flags=0x%x",
                 bin.c_str(), c.flags | ((c.flags >> 3) & 1));
        EXPECT_TRUE(log.has(want)) << want;
        // The stored flags are the client's, without the added 0x1.
        EXPECT_EQ(ctxOf(ctx)->nInitFlags, c.flags);
        EXPECT_EQ(ctxOf(ctx)->nProcessId, int32_t(getpid()));
        d.shutdown(ctx);
        EXPECT_TRUE(log.has("hubcore fpDestroyServices"));
    }
    uint32_t err = 0;
    // Flag 0x1 given by the client itself keeps the process id out of the context, which then
    // holds 0.
    void* quiet = d.init(nullptr, bin.c_str(), nullptr, &err, 0x2001);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(ctxOf(quiet)->nProcessId, 0);
    d.shutdown(quiet);
    // Shutting down no context is allowed and does nothing.
    d.shutdown(nullptr);
}

// Each value is written for two keys that land in different flag words, so one round checks both.
// "TRUE" counts in any case and "1" exactly; other texts leave the bits clear.
TEST(ExportInit, OptionsKeysSetDisplayBits) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    struct Case {
        const char* value;
        bool set;
    };
    const Case cases[] = {{"TRUE", true}, {"tRuE", true}, {"1", true}, {"yes", false}, {"2", false}, {"", false}};
    for (const Case& c : cases) {
        std::string ini = tempDir("ini") + "/options.ini";
        writeText(ini, std::string("[Options]\nWP_SHOWHIDDENTEXT=") + c.value + "\nShowSlideNotes=" + c.value + "\n");
        uint32_t err = 0;
        // The client's first pointer is handed on to the services library, and here it carries the
        // path of the options file.
        void* ctx = d.init(const_cast<char*>(ini.c_str()), binDir().c_str(), nullptr, &err, 0x2000);
        ASSERT_NE(ctx, nullptr);
        tag_TPZAPIServices* g = ctxOf(ctx)->pServices;
        EXPECT_EQ((g->nWPFlags & 0x1) != 0, c.set) << c.value;
        EXPECT_EQ((g->nPGFlags & 0x4) != 0, c.set) << c.value;
        d.shutdown(ctx);
    }
}

TEST(ExportInit, DispatcherCommandsAndInterfaceTable) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    uint32_t err = 0;
    void* ctx = d.init(nullptr, binDir().c_str(), nullptr, &err, 0x2000);
    ASSERT_NE(ctx, nullptr);
    // Thirteen slots, 0 to 12; the first, the last and one between are compared with the addresses
    // the fixture looked up, which catches a table that has shifted.
    void* table[13] = {};
    EXPECT_NE(d.getInterface(table), 0);
    EXPECT_EQ(table[0], reinterpret_cast<void*>(d.init));
    EXPECT_EQ(table[2], reinterpret_cast<void*>(d.convert));
    EXPECT_EQ(table[12], reinterpret_cast<void*>(d.validate));
    // Numbers just beside the valid ones, with no record: an unknown command answers 0 and does
    // not fail.
    for (int32_t cmd : {-1, 0, 10, 15, 17, 4095, 4101}) EXPECT_EQ(d.dispatch(ctx, cmd, nullptr), 0) << cmd;
    int marker = 0;
    d.dispatch(ctx, 4097, &marker);
    // The address of err serves only as a second pointer distinct from the marker, so swapped
    // fields would show.
    d.dispatch(ctx, 4098, &err);
    EXPECT_EQ(ctxOf(ctx)->pClientData1, &marker);
    EXPECT_EQ(ctxOf(ctx)->pClientData2, &err);
    ctxOf(ctx)->FileInfo.nFormatID = 0xFFFFFFF0u;
    // As a signed 32-bit number 0xFFFFFFF0 is -16, and widening to 64 bits keeps that; widened as
    // unsigned it would be 4294967280.
    EXPECT_EQ(d.dispatch(ctx, 4096, nullptr), -16);  // sign-extended
    d.shutdown(ctx);
}

TEST(ExportInit, StyleSheetsMappingsAndValidator) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    uint32_t err = 0;
    void* ctx = d.init(nullptr, binDir().c_str(), nullptr, &err, 0x2000);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(d.styleSheet(ctx, "out/s.css", "s.css"), 1u);
    EXPECT_EQ(ctxOf(ctx)->bStyleSheetSet, 1u);
    // A path without a link is refused, and the refusal also clears the pair set just before, flag
    // and path alike.
    EXPECT_EQ(d.styleSheet(ctx, "out/s.css", nullptr), 0u);
    EXPECT_EQ(ctxOf(ctx)->bStyleSheetSet, 0u);
    EXPECT_EQ(ctxOf(ctx)->pszStyleSheetPath, nullptr);

    char name[] = "Title", second[] = "xyz";
    // Each text is followed by its length. The first entry has a full name, a second text cut to 2
    // of its 3 letters, and a null third text claiming length 7; the second entry has a name with
    // length 0.
    StyleMapping m[2] = {{name, 5, 0, second, 2, 0, nullptr, 7, 0, 0x2}, {name, 0, 0, nullptr, 0, 0, nullptr, 0, 0, 0x4}};
    EXPECT_EQ(d.styleMapping(ctx, m, 2, 1), 1u);
    StyleMapping* own = ctxOf(ctx)->pStyleMap;
    // With the copy flag the context must hold an array of its own, so the client may change or
    // drop its entries afterwards.
    ASSERT_NE(own, m);
    EXPECT_STREQ(own[0].pszName, "Title");
    EXPECT_STREQ(own[0].pszSecond, "xy");     // length bytes, then a zero byte
    EXPECT_EQ(own[0].pszThird, nullptr);      // a null text with a length keeps neither
    EXPECT_EQ(own[0].nThirdLen, 0);
    EXPECT_EQ(own[1].pszName, nullptr);       // length 0
    // This replaces the copied array, so own must not be read from here on. The borrowed array has
    // to outlive its use by the context; m does, as the shutdown comes before the end of the test.
    EXPECT_EQ(d.styleMapping(ctx, m, 2, 0), 1u);
    EXPECT_EQ(ctxOf(ctx)->pStyleMap, m);      // borrowed
    EXPECT_EQ(ctxOf(ctx)->bStyleMapOwned, 0u);

    CallLog log;
    // The validator takes its answer from this variable; a 7 coming back shows that the entry
    // passes the result on unchanged.
    setenv("VETLINE_RESULT", "7", 1);
    int a = 0, b = 0;
    EXPECT_EQ(d.validate(ctx, &a, &b, nullptr, nullptr, nullptr, &a), 7u);
    unsetenv("VETLINE_RESULT");
    char want[256];
    // Two distinct addresses and the nulls between them show that the six arguments arrive in
    // order. "(nil)" is how glibc prints a null pointer with %p.
    snprintf(want, sizeof want, "vetline RQValidate services=1 %p %p (nil) (nil) (nil) %p", (void*)&a, (void*)&b,
             (void*)&a);
    EXPECT_TRUE(log.has(want)) << want;
    EXPECT_EQ(d.validate(nullptr, &a, &b, nullptr, nullptr, nullptr, nullptr), 0u);
    d.shutdown(ctx);
}

}  // namespace
}  // namespace outfitter::testing

namespace outfitter::testing {
namespace {

// The result and the character set are separate answers: a known format gives 1 even if no
// exporter serves it, and the character set is then 0.
TEST(ExportInit, StreamInformation) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    uint32_t err = 0;
    void* ctx = d.init(nullptr, binDir().c_str(), nullptr, &err, 0x2000);
    ASSERT_NE(ctx, nullptr);
    std::string dir = tempDir("info");
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t result, charset;
    };
    // The PNG bytes contain zeros, so the length 16 is given explicitly: 8 bytes of signature, 4
    // of chunk length and 4 of chunk name. Built from the literal alone, the string would end
    // after the signature.
    const Case cases[] = {
        {"a DOC file: its exporter's character set", "#!doc\ntext hello\nbreak\n", 1, 53},
        {"a PNG picture: known data no exporter serves", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 1, 0},
        {"nothing the detector knows", std::string(), 0, 0},
    };
    for (const Case& c : cases) {
        std::string path = dir + "/in";
        writeText(path, c.bytes);
        _GFTPIOobj* in = nullptr;
        ASSERT_TRUE(d.inCreate(ctx, path.c_str(), &in));
        // Zeroed for each case, so a character set cannot carry over from the previous one.
        StreamInfo info{};
        EXPECT_EQ(d.streamInfo(ctx, in, &info), c.result) << c.what;
        EXPECT_EQ(info.nCharSet, c.charset) << c.what;
        d.inFree(ctx, &in);
    }
    EXPECT_EQ(d.streamInfo(ctx, nullptr, nullptr), 0u);
    d.shutdown(ctx);
}


// The services library is loaded by every init and unloaded by every
// shutdown. Small blocks its heap keeps for reuse must go back to malloc when
// it is unloaded, or each cycle loses them: ten cycles of a thousand freed
// blocks each may not leave megabytes behind.
TEST(ExportInit, UnloadingTheServicesLibraryLosesNoHeap) {
    // The library is loaded directly, without the driver, so the measurement covers its heap and
    // nothing a context would add.
    const std::string path = binDir() + "/hubcore.so";
    using Create = tag_TPZAPIServices* (*)(void*, void*, const char*, void*, uint32_t);
    // A failed ASSERT in here leaves only the lambda, not the test; the rounds after it still run.
    auto cycle = [&] {
        void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        auto create = reinterpret_cast<Create>(dlsym(lib, "RQSACreateZAPIServicesEx"));
        ASSERT_NE(create, nullptr);
        tag_TPZAPIServices* g = create(nullptr, nullptr, binDir().c_str(), nullptr, 0);
        ASSERT_NE(g, nullptr);
        std::vector<void*> blocks;
        // All 4000 blocks are held at once before any is freed, so the heap cannot serve them by
        // handing the same block out again. That makes 800,000 bytes a cycle.
        for (int i = 0; i < 4000; ++i) blocks.push_back(g->fpMalloc(g->pHeapCtx, 200));
        for (void* b : blocks) g->fpFree(g->pHeapCtx, b);
        g->fpDestroyServices(g);
        dlclose(lib);
    };
    cycle();  // what a first load sets up once
    // uordblks counts the bytes malloc has in use, so blocks the program lost still show in it.
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 10; ++i) cycle();
    const size_t after = mallinfo2().uordblks;
    // If every cycle lost its blocks, ten would add about 8,000,000 bytes, well over the 2,097,152
    // allowed; the margin absorbs small unrelated growth.
    EXPECT_LT(after, before + (size_t(2) << 20)) << "bytes in use before " << before << ", after " << after;
}

}  // namespace
}  // namespace outfitter::testing
