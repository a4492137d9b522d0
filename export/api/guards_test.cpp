// Allocation failures inside the driver's entry points, each allocation of
// an entry failing in turn: the entry fails or copes, and no exception gets
// out to the client.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "export/testing/driver_fixture.h"
#include "platform/testing/failing_new.h"

namespace outfitter::testing {
namespace {

using docsuite::testing::FailAllocationAfter;
using docsuite::testing::ForEachAllocationFailure;
using docsuite::testing::StopFailingAllocations;

// Either outcome is accepted in a round: a context, which is then shut down, or null with an error
// code. An exception leaving init would fail the test by itself.
TEST(ExportGuards, InitWithEachAllocationFailing) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready()) << dlerror();
    const std::string bin = binDir();
    const int failures = ForEachAllocationFailure([&](int k) {
        uint32_t err = 99;
        // The failure is armed for the init call alone. It is disarmed before the checks and the
        // shutdown, as these may allocate too and must not be hit.
        FailAllocationAfter(k);
        void* ctx = d.init(nullptr, bin.c_str(), nullptr, &err, 0x2000);
        const bool hit = StopFailingAllocations();
        // A context can come back although an allocation failed, when init could do without it, so
        // it still has to be released.
        if (ctx != nullptr) {
            d.shutdown(ctx);
        } else {
            EXPECT_NE(err, 0u) << "allocation " << k;
        }
        return hit;
    });
    // Without this the test would also pass if no allocation had ever been made to fail.
    EXPECT_GT(failures, 0);
}

TEST(ExportGuards, AnchorsAndConversionWithEachAllocationFailing) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    const std::string bin = binDir();
    const std::string dir = tempDir("guards");
    const std::string in = dir + "/doc.doc";
    writeText(in, "#!doc\ntitle Guarded\npara one two three\n");
    // Each entry arms the failure after k allocations right around its call
    // and reports whether it happened.
    struct Entry {
        const char* name;
        // A plain function pointer takes lambdas without captures only, so the driver, context,
        // paths and k all come in as parameters.
        bool (*run)(Driver&, void* ctx, const std::string& dir, const std::string& in, int k);
    };
    const Entry entries[] = {
        {"rqxGetAnchor",
         [](Driver& d, void* ctx, const std::string&, const std::string&, int k) {
             char name[256];
             // A picture file's name: folder, stem and counter.
             FailAllocationAfter(k);
             // The result is ignored: with a failed allocation it may be either, and what counts
             // is that the call returns at all.
             d.anchor(ctx, 8, name, sizeof name);
             return StopFailingAllocations();
         }},
        {"rqxConvertStream",
         [](Driver& d, void* ctx, const std::string& dir, const std::string& in, int k) {
             _GFTPIOobj* input = nullptr;
             OutputStream out{};
             const std::string outPath = dir + "/doc.htm";
             // Both streams are opened before the failure is armed, so the count of allocations
             // starts with the conversion itself and a missing stream is not mistaken for a tested
             // failure.
             if (!d.inCreate(ctx, in.c_str(), &input) || !d.outCreate(ctx, outPath.c_str(), &out)) {
                 ADD_FAILURE() << "no streams";
                 return false;
             }
             ExportOptions options{};
             std::string source = "doc.doc";
             // The options point into the two strings, which stay alive in this scope until the
             // conversion has returned.
             options.pszSourceName = source.data();
             options.pszOutputDir = const_cast<char*>(dir.c_str());
             TemplateSet templates{};
             uint32_t error = 0;
             FailAllocationAfter(k);
             d.convert(ctx, nullptr, input, &out, &templates, &options, nullptr, nullptr, 0, &error);
             // Disarmed first, so that freeing the streams runs with a working allocator.
             const bool hit = StopFailingAllocations();
             d.outFree(ctx, &out);
             d.inFree(ctx, &input);
             return hit;
         }},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        const int failures = ForEachAllocationFailure(
            [&](int k) {
                uint32_t err = 0;
                // Each round gets a fresh context, so state left by one failed call cannot change
                // which allocation is the k-th in the next.
                void* ctx = d.init(nullptr, bin.c_str(), nullptr, &err, 0x2001);
                if (ctx == nullptr) {
                    ADD_FAILURE() << "no context: " << err;
                    return false;
                }
                const bool hit = e.run(d, ctx, dir, in, k);
                d.shutdown(ctx);
                return hit;
            },
            400);
        EXPECT_GT(failures, 0);
    }
    unlink(in.c_str());
}

}  // namespace
}  // namespace outfitter::testing
