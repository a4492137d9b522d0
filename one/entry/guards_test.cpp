// Allocation failures inside the reader's start and container open, each
// allocation failing in turn: the call fails with error 2 (or copes) and no
// exception gets out.
#include <gtest/gtest.h>

#include "one/testing/notebook_writer.h"
#include "one/testing/plugin_session.h"
#include "platform/testing/failing_new.h"

namespace {

using docsuite::testing::FailAllocationAfter;
using docsuite::testing::ForEachAllocationFailure;
using docsuite::testing::StopFailingAllocations;
using namespace jotbinder::testing;

Bytes Notebook() {
    PageSpec page;
    page.title = {u"Title"};
    OutlineSpec o;
    o.paragraphs = {u"one", u"two"};
    page.outlines = {o};
    page.files = {EmbeddedFileSpec{u"a.bin", Bytes(100, 7)}};
    return NotebookFixture({page, page});
}

TEST(OneGuards, StartWithEachAllocationFailing) {
    OnePlugin plugin;
    if (!plugin.loaded()) GTEST_SKIP() << "jotbinder not built: " << plugin.error();
    const Bytes file = Notebook();
    const int failures = ForEachAllocationFailure([&](int k) {
        const int64_t objects = plugin.host().liveObjects(), blocks = plugin.host().liveBlocks();
        _GFTPIOobj* io = plugin.host().memoryStream(file.data(), file.size());
        _GFTPprofile profile = plugin.host().makeProfile(0);
        plugin.host().genServices()->nLastError = 0;
        FailAllocationAfter(k);
        void* h = plugin.startSrcONE(io, &profile);
        const bool hit = StopFailingAllocations();
        if (h != nullptr) {
            plugin.shutDown(h);
        } else {
            // Without the reader context itself the error word is not written.
            EXPECT_EQ(plugin.host().genServices()->nLastError, k == 0 ? 0u : 2u) << "allocation " << k;
        }
        gfhost::Host::releaseStream(io);
        // A start that fails part-way leaves no drawing object or heap block.
        EXPECT_EQ(plugin.host().liveObjects(), objects) << "allocation " << k;
        EXPECT_EQ(plugin.host().liveBlocks(), blocks) << "allocation " << k;
        return hit;
    });
    EXPECT_GT(failures, 0);
}

TEST(OneGuards, ContainerOpenWithEachAllocationFailing) {
    OnePlugin plugin;
    if (!plugin.loaded() || !plugin.fillContainer) GTEST_SKIP() << "jotbinder not built: " << plugin.error();
    ContainerReaderInterface table{};
    plugin.fillContainer(&table);
    const Bytes file = Notebook();
    const int failures = ForEachAllocationFailure([&](int k) {
        _GFTPIOobj* io = plugin.host().memoryStream(file.data(), file.size());
        uint32_t error = 0;
        FailAllocationAfter(k);
        void* ctx = table.fpInit(io, plugin.host().genServices(), 0, nullptr, nullptr, &error);
        const bool hit = StopFailingAllocations();
        if (ctx != nullptr) {
            table.fpShutdown(ctx);
        } else {
            EXPECT_EQ(error, 2u) << "allocation " << k;
        }
        gfhost::Host::releaseStream(io);
        return hit;
    });
    EXPECT_GT(failures, 0);
}

}  // namespace
