/*
 * Checks how escape objects set the text clip rectangle and how the two dispatch tables relate.
 * The escape tests put objects through a Session and inspect the target's state afterwards, while
 * the table test compares entries directly without a writer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "emf/testing/session.h"

using namespace emftest;

namespace {
// The stated size is separate from the data, since the writer judges an escape by nDataSize and
// not by what was allocated.
_GFTPobject* escape(TestHost& host, uint32_t subtype, const std::vector<int32_t>& data, uint32_t size) {
    _GFTPobject* o = host.create(escapeObjID);
    o->u.escape.nSubtype = subtype;
    if (!data.empty()) {
        o->u.escape.pData = host.alloc(int64_t(4 * data.size()), true);
        memcpy(o->u.escape.pData, data.data(), 4 * data.size());
    }
    o->u.escape.nDataSize = size;
    return o;
}
}  // namespace

TEST(Escape, TextClipRectangleNeedsFourValues) {
    Session s;
    // Three values make 12 bytes, short of the 16 needed: the escape is ignored but still counts
    // as handled.
    EXPECT_EQ(s.put(escape(s.host, 5, {1, 2, 3}, 12)), 1);
    EXPECT_EQ(s.t()->bTextClip, 0u);
    EXPECT_EQ(s.put(escape(s.host, 5, {1, 2, 3, 4}, 16)), 1);
    EXPECT_EQ(s.t()->bTextClip, 1u);
    EXPECT_EQ(s.t()->rcTextClip[3], 4);
    EXPECT_EQ(s.put(escape(s.host, 5, {}, 0)), 1);   // no data
    EXPECT_EQ(s.put(escape(s.host, 99, {7}, 4)), 1); // other subtypes
    EXPECT_EQ(s.host.liveObjects(), 0);
}

TEST(Dispatch, TablesDifferOnlyForClosedShapes) {
    for (uint32_t id = 0; id < EMFT_DISPATCH_SIZE; ++id) {
        // Identifier 9 lies between the closed shapes but has the same entry in both tables.
        bool closed = id == 8 || (id >= 10 && id <= 16);
        if (closed) {
            EXPECT_NE(afpEMFtDispatch[id], afpEMFtClipDispatch[id]) << id;
        } else {
            EXPECT_EQ(afpEMFtDispatch[id], afpEMFtClipDispatch[id]) << id;
        }
        // putEMFobject calls the entry without testing it, so a null one would crash.
        EXPECT_NE(afpEMFtDispatch[id], nullptr);
    }
    EXPECT_EQ(afpEMFtDispatch[1], EMFtTheEnd);
    EXPECT_EQ(afpEMFtDispatch[34], EMFtTheEnd);
    EXPECT_EQ(afpEMFtClipDispatch[12], EMFtDrawClipObject);
}
