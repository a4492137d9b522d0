// Allocation failures inside the plug-in's operations, each allocation of an
// operation failing in turn: the operation fails (error 2) or copes, no
// exception leaves the plug-in, and the handle still shuts down cleanly.
#include <gtest/gtest.h>

#include "dwg/testing/dwg_writer.h"
#include "dwg/testing/layout_drawing.h"
#include "dwg/testing/plugin_session.h"
#include "platform/testing/failing_new.h"

namespace {

using docsuite::testing::FailAllocationAfter;
using docsuite::testing::ForEachAllocationFailure;
using docsuite::testing::StopFailingAllocations;
using dwgtest::PluginSession;

// Opens small fixture drawings and repeats one step with allocation k set to fail, for rising k,
// first for the start call and then for a table of handle operations. Each round arms the failure
// just before the call, disarms it just after, and asks for error 2 only when the failure was hit
// and the call did not succeed. A call that copes with the failure passes. Each round uses a new
// session, so damage from one failure cannot reach the next.
std::vector<uint8_t> R2004Text() {
    dwgtest::R2000Writer w;
    w.versionTag = "AC1018";
    w.addText(1, "one");
    w.addText(2, "value", "TAG");
    return w.build();
}

// Two layouts give the graphics tests a second page to go to and names to list, with two equal
// polylines in the model to draw.
std::vector<uint8_t> TwoLayouts() {
    dwgtest::LayoutDrawing d("AC1015");
    d.writer.extMaxY = 50;
    d.layouts = {{"Model", 0, true, {0, 0, 100, 50}, {0, 0, 100, 50}},
                 {"Sheet", 1, false, {0, 0, 10, 8}, {0, 0, 10, 8}}};
    auto polyline = dwgtest::EntitySpec{77, [](dwgtest::BitWriter& b) {
                                            // Three points: (10,10), (20,20) and (30,40). The
                                            // first pair is written as plain doubles; each later
                                            // coordinate has the two-bit code 3 in front, which
                                            // says that a full double follows.
                                            b.BS(0);
                                            b.BL(3);
                                            b.RD(10);
                                            b.RD(10);
                                            b.BB(3); b.RD(20);
                                            b.BB(3); b.RD(20);
                                            b.BB(3); b.RD(30);
                                            b.BB(3); b.RD(40);
                                        }, {}};
    d.modelEntities = {polyline, polyline};
    return d.build();
}

TEST(EntryGuards, StartWithEachAllocationFailing) {
    const std::vector<uint8_t> file = R2004Text();
    const int failures = ForEachAllocationFailure([&](int k) {
        PluginSession s;
        s.stream = s.host.memoryStream(file.data(), file.size());
        s.profile = s.host.makeProfile(0);
        s.profile.pOptions = s.Options(false);
        auto start = docsuite::testing::PluginStart(s.host, "draftmoor", "startSrcDWG");
        if (start == nullptr) {
            ADD_FAILURE() << "draftmoor not loaded";
            return false;
        }
        // Armed only once the host, the stream and the start function are ready, so that setup
        // does not use up the count.
        FailAllocationAfter(k);
        s.handle = static_cast<SourceHandle*>(start(s.stream, &s.profile));
        const bool hit = StopFailingAllocations();
        if (hit && s.handle == nullptr) {
            EXPECT_EQ(s.error(), 2u) << "allocation " << k;
        }
        return hit;
    });
    // Without this the test would pass even if no allocation had ever been made to fail.
    EXPECT_GT(failures, 0);
}

TEST(EntryGuards, OperationsWithEachAllocationFailing) {
    const std::vector<uint8_t> text = R2004Text(), graphics = TwoLayouts();
    struct Operation {
        const char* name;
        const std::vector<uint8_t>* file;
        bool graphics;
        // Runs the operation once; false when it failed.
        bool (*run)(PluginSession&);
        bool allocates;  // known to allocate in this drawing (the others may)
    };
    const Operation operations[] = {
        {"gotoPage", &graphics, true, [](PluginSession& s) { return s.handle->fpGotoPage(s.handle, 2) == 1; }, true},
        // Every object of both pages: the second is built on the way.
        {"getObject", &graphics, true,
         [](PluginSession& s) {
             _GFTPgfifServices* t = s.host.objServices();
             // Success means reaching the end object. A null before it is a failure, and the cap
             // stops a read that never ends.
             for (int n = 0; n < 100000; ++n) {
                 _GFTPobject* o = s.handle->fpGetObject(s.handle);
                 if (o == nullptr) return false;
                 // The ID is read before the object is destroyed on the next line.
                 const bool end = o->objectID == theEndObjID;
                 t->GFdestroyObject(t, o);
                 if (end) return true;
             }
             return false;
         },
         false},
        {"getSummaryInfoEx", &text, false,
         [](PluginSession& s) {
             PluginSession::Summary sum{&s.host};
             return s.handle->fpGetSummaryInfoEx(s.handle, &sum.rec, 0) == 1;
         },
         false},
        {"getPageNames", &graphics, true,
         [](PluginSession& s) {
             uint32_t n = 0;
             char** names = nullptr;
             return s.handle->fpGetPageNames(s.handle, &n, &names) == 1;
         },
         true},
        {"shutDown", &graphics, true,
         [](PluginSession& s) {
             s.handle->fpShutDown(s.handle);
             // The context is gone after the call, so the session must not keep a pointer to it.
             s.handle = nullptr;
             return true;
         },
         false},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        const int failures = ForEachAllocationFailure([&](int k) {
            PluginSession s;
            if (!s.OpenBytes(*op.file, op.graphics)) {
                ADD_FAILURE() << "not opened: " << s.error();
                return false;
            }
            // Cleared so that a 2 found afterwards comes from this operation and not from the
            // opening.
            s.host.genServices()->nLastError = 0;
            // The operations' own requests of the host heap fail in turn too,
            // not only operator new (which gotoPage may never call).
            FailAllocationAfter(k, docsuite::testing::Allocations::NewAndHostHeap);
            const bool ok = op.run(s);
            const bool hit = StopFailingAllocations();
            if (hit && !ok) {
                EXPECT_EQ(s.error(), 2u) << "allocation " << k;
            }
            return hit;
        });
        // Operations not marked as allocating may finish without a single failure, so only the
        // marked ones are held to a count above zero.
        if (op.allocates) {
            EXPECT_GT(failures, 0);
        }
    }
}

}  // namespace
