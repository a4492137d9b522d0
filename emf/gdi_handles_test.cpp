/*
 * Checks the index table both directly, through the target inside a Session, and by its traces in
 * finished files. The direct tests start from the state a fresh file leaves, with pen 1 and brush
 * 2 in use and nHandles at 3. The last test turns to the record buffer, where a failed write must
 * stick for later objects.
 */
#include <gtest/gtest.h>

#include "emf/testing/session.h"

using namespace emftest;
using namespace emfwalk;

TEST(GdiHandles, ReleasedIndexIsReusedFirst) {
    Session s;
    EMFtTarget* t = s.t();
    EXPECT_EQ(t->nHandles, 3);
    uint32_t a = EMFtGetGDIhandle(t), b = EMFtGetGDIhandle(t);
    EXPECT_EQ(a, 3u);
    EXPECT_EQ(b, 4u);
    EXPECT_EQ(EMFtReleaseGDIhandle(t, a), 1);
    EXPECT_EQ(EMFtGetGDIhandle(t), a);
    // Index 5 equals nHandles and is thus the first one out of range.
    EXPECT_EQ(EMFtReleaseGDIhandle(t, 5), 0);
    EXPECT_EQ(EMFtReleaseGDIhandle(t, 1000), 0);
    // From 5 handles, 200 more make 205, which takes four steps of 64.
    for (int i = 0; i < 200; ++i) EMFtGetGDIhandle(t);
    EXPECT_EQ(t->nHandles, 205);
    EXPECT_EQ(t->nHandleCap, 256);
}

TEST(GdiHandles, RefusedGrowthGivesNoIndexAndErrorWord2) {
    Session s;
    EMFtTarget* t = s.t();
    while (t->nHandles < t->nHandleCap) EMFtGetGDIhandle(t);
    _GFTPobject* att = s.host.lineAtt(1, 3, 0xFF);
    _GFTPobject* line = s.host.polyline(0, {{0, 0}, {1, 1}});
    s.host.refuseAfter(0);
    EXPECT_EQ(EMFtGetGDIhandle(t), EMFT_NO_HANDLE);
    EXPECT_EQ(s.host.gen()->nLastError, 2u);
    // A pen that needs an index fails the object; the object is still destroyed.
    EXPECT_EQ(s.put(att), 1);
    EXPECT_EQ(s.put(line), 0);
    EXPECT_EQ(s.host.liveObjects(), 0);
    s.host.refuseAfter(-1);
}

TEST(GdiHandles, DeleteAllWritesEveryIndexInUse) {
    Session s;
    EXPECT_EQ(EMFtDeleteAllObjects(s.t()), 1);
    // The deleted indexes must be forgotten, or the target would still name objects that no longer
    // exist.
    s.t()->hPen = s.t()->hBrush = EMFT_NO_HANDLE;
    EXPECT_EQ(s.t()->pHandleFlags[1] + s.t()->pHandleFlags[2], 0u);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    EXPECT_EQ(w.count(EMR_DELETEOBJECT), 2u);
}

TEST(GdiHandles, ManyPensKeepTheTableSmall) {
    Session s;
    for (int i = 0; i < 20000; ++i) {
        s.put(s.host.lineAtt(1 + i % 3, 1 + i % 2, uint32_t(i)));
        s.put(s.host.polyline(0, {{i, 0}, {i + 5, 7}}));
        s.put(s.host.fillAtt(1 + (i % 2) * 6, uint32_t(i)));
        s.put(s.host.rect(i, 0, i + 3, 3));
    }
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    // A new object takes its index before the old one is released, so pen and brush need just one
    // spare index between them.
    EXPECT_LE(w.header.handles, 5);
    EXPECT_EQ(w.count(EMR_POLYLINE), 20000u);
}

TEST(RecordBuffer, WriteFailureMidPageFailsTheObjectAndLaterOnes) {
    TestHost host;
    _GFTPprofile p = host.profile();
    _GFTPIOobj* out = host.output(0);
    void* h = startTrgEMF(out, &p, nullptr);
    ASSERT_NE(h, nullptr);
    std::vector<_GFTPpoint> pts(4000, _GFTPpoint{1, 2});
    // 4000 points are more than the buffer can hold back, so the failure surfaces within this
    // object.
    EXPECT_EQ(putEMFobject(h, host.polygon(pts)), 0);
    EXPECT_EQ(putEMFobject(h, host.polygon(pts)), 0);
    EXPECT_EQ(putEMFobject(h, host.create(theEndObjID)), 0);
    EXPECT_EQ(host.liveObjects(), 0);
    shutDownEMFtrg(h);
    EXPECT_EQ(host.liveBlocks(), 0);
}
