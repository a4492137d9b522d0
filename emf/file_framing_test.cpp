/*
 * Exercises the writer through whole files: how one starts, how a next-page object closes it and
 * opens the next, how it ends, and what is left behind when a stream, the heap or the draw context
 * refuses. Objects go in through put or putEMFobject, which answer 1 to go on, 2 once the job has
 * ended and 0 on failure. The bytes that reached a host stream are parsed back with Walk and
 * compared field by field. The failure tests call startTrgEMF, putEMFobject and shutDownEMFtrg
 * themselves, because released blocks can only be counted once the handle is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "emf/testing/session.h"
#include "platform/host/draw_context.h"

using namespace emftest;
using namespace emfwalk;

// The smallest file still has seven records, since the default pen, brush and background mode are
// written before any object arrives. The handle count is 3 because index 0 is counted beside pen 1
// and brush 2. One page of 8.5 by 11 inches appears in three units: 21590 by 27940 hundredths of a
// millimetre, whole millimetres with the rest cut off, and 12240 by 15840 page units at 1440 to
// the inch.
TEST(FileFraming, EmptyFileHoldsHeaderDefaultsAndEnd) {
    Session s;
    ASSERT_NE(s.handle, nullptr);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    EXPECT_EQ(w.types(), (std::vector<uint32_t>{EMR_HEADER, EMR_EXTCREATEPEN, EMR_SELECTOBJECT, EMR_CREATEBRUSHINDIRECT,
                                                 EMR_SELECTOBJECT, EMR_SETBKMODE, EMR_EOF}));
    EXPECT_EQ(w.header.records, 7u);
    EXPECT_EQ(w.header.handles, 3);
    // The description starts at byte 88 and takes 27 UTF-16 units, or 54 bytes; the sum of 142 is
    // padded to the next multiple of four.
    EXPECT_EQ(w.records[0].size, 144u);
    EXPECT_EQ(w.header.nDescription, 27u);
    EXPECT_EQ(w.header.offDescription, 88u);
    // The length is given because the text contains zeros: 7 + 1 + 17 + 1 + 1 = 27. Without it the
    // string would stop after the first word.
    EXPECT_EQ(w.header.description, std::u16string(u"Tolvane\0Enhanced Metafile\0\0", 27));
    EXPECT_EQ(w.header.frame[2], 21590);
    EXPECT_EQ(w.header.frame[3], 27940);
    EXPECT_EQ(w.header.millimeters[0], 215);
    EXPECT_EQ(w.header.millimeters[1], 279);
    EXPECT_EQ(w.header.bounds[2], 12240);
    EXPECT_EQ(w.header.bounds[3], 15840);
    EXPECT_EQ(w.header.device[0], 12240);
    EXPECT_EQ(w.header.device[1], 15840);
    // Offsets count from the start of the record, whose type and size fill the first 8 bytes, so 8
    // is the first field of its own.
    EXPECT_EQ(w.records[1].u32(8), 1u);       // pen index 1
    EXPECT_EQ(w.records[3].u32(8), 2u);       // brush index 2
    EXPECT_EQ(w.records[3].u32(12), 0u);      // solid
    EXPECT_EQ(w.records[5].u32(8), 1u);       // transparent
    const Record& eof = w.records.back();
    EXPECT_EQ(eof.size, 20u);
    EXPECT_EQ(eof.u32(12), 16u);
    EXPECT_EQ(s.host.closes(s.out), 1);
}

TEST(FileFraming, OutputSizeIsHalvedUntilBothFit) {
    struct Case {
        double w, h, outW, outH;
        int32_t frameR, frameB, mmW, mmH;
    } cases[] = {
        {30, 40, 15, 20, 38100, 50800, 381, 508},
        {45.6, 10, 11.4, 2.5, 28956, 6350, 289, 63},
        {22.75, 22.75, 22.75, 22.75, 57785, 57785, 577, 577},
        {8.5, 11, 8.5, 11, 21590, 27940, 215, 279},
    };
    for (const Case& c : cases) {
        Session s(c.w, c.h);
        ASSERT_NE(s.handle, nullptr);
        // The reduced size is written back into the profile the host passed in.
        EXPECT_DOUBLE_EQ(s.prof.dOutWidth, c.outW);
        EXPECT_DOUBLE_EQ(s.prof.dOutHeight, c.outH);
        Walk w = s.finish();
        ASSERT_TRUE(w.ok()) << w.errorText();
        EXPECT_EQ(w.header.frame[2], c.frameR) << c.w;
        EXPECT_EQ(w.header.frame[3], c.frameB) << c.w;
        EXPECT_EQ(w.header.millimeters[0], c.mmW) << c.w;
        EXPECT_EQ(w.header.millimeters[1], c.mmH) << c.w;
    }
}

// The resolution is page units over output inches, 12240 / 8.5 = 1440. An output size of zero
// leaves nothing to divide by, and the start then falls back to 96 on both axes instead of
// failing.
TEST(FileFraming, StartRecordIsFilledAndResolutionFollowsThePage) {
    Session s;
    EXPECT_EQ(s.prof.nTrgFlags, 1u);
    EXPECT_EQ(s.prof.nTrgColorFormat, 4u);
    EXPECT_DOUBLE_EQ(s.t()->dResX, 1440.0);
    Session zero(0, 0);
    ASSERT_NE(zero.handle, nullptr);
    EXPECT_DOUBLE_EQ(zero.t()->dResX, 96.0);
    EXPECT_DOUBLE_EQ(zero.t()->dResY, 96.0);
}

TEST(FileFraming, NextPageWithStreamStartsTheNextFile) {
    Session s;
    _GFTPIOobj* second = s.host.output();
    EXPECT_EQ(s.put(s.host.lineAtt(1, 1, 0xFF0000)), 1);
    EXPECT_EQ(s.put(s.host.polyline(0, {{0, 0}, {100, 100}})), 1);
    s.prof.rcPage[3] = 2000;  // the host may change the page between files
    // With a stream the next-page object ends one file, begins another and answers 1; with a null
    // stream, as below, it ends the job and answers 2.
    EXPECT_EQ(s.put(s.host.nextPage(second)), 1);
    EXPECT_EQ(s.host.closes(s.out), 1);
    EXPECT_EQ(s.host.opens(second), 1);
    EXPECT_EQ(s.put(s.host.polyline(0, {{0, 0}, {100, 100}})), 1);
    EXPECT_EQ(s.put(s.host.nextPage(nullptr)), 2);
    EXPECT_EQ(s.host.closes(second), 1);
    std::vector<uint8_t> a = s.host.bytes(s.out), b = s.host.bytes(second);
    Walk wa = walk(a), wb = walk(b);
    ASSERT_TRUE(wa.ok()) << wa.errorText();
    ASSERT_TRUE(wb.ok()) << wb.errorText();
    EXPECT_EQ(wb.header.bounds[3], 2000);
    // The second file starts with the defaults again: the red pen is not carried over.
    EXPECT_EQ(Session::body(wb), (std::vector<uint32_t>{EMR_POLYLINE}));
    // Records 0 to 5 are the header and the defaults, so the line is record 6, and byte 40 holds
    // the y of its second point.
    EXPECT_EQ(wb.records[6].i32(40), 2000 - 100);  // flipped against the new top edge
    EXPECT_EQ(s.host.liveObjects(), 0);
}

// The next page's stream is handed to the writer on a next-page object; when
// writing fails the stream stays the host's, never released with the object,
// and every later object fails too.
TEST(FileFraming, FailingWritesFromTheSecondPageLeaveTheStreamsToTheHost) {
    const struct {
        const char* what;
        int secondWrites;  // writes the second page's stream takes before it fails
        int firstCloseOk;  // 0: closing the first file loses its last bytes
    } cases[] = {
        {"second stream fails at once", 0, 1},
        {"second stream fails after its first write", 1, 1},
        {"closing the first file fails", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        _GFTPprofile p = host.profile();
        _GFTPIOobj* first = host.output();
        // Replaced before the start, so that the first file opens and takes records normally and
        // fails only when the next page closes it.
        if (!c.firstCloseOk) first->qnCloseFunc = [](_GFTPIOobj*) { return 0; };
        _GFTPIOobj* second = host.output(c.secondWrites);
        _GFTPIOobj* third = host.output();
        void* h = startTrgEMF(first, &p, nullptr);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(putEMFobject(h, host.polyline(0, {{0, 0}, {100, 100}})), 1);
        int r = putEMFobject(h, host.nextPage(second));
        // A short record may get no further than the buffer, so a stream that can no longer write
        // may still answer 1 for a while. The lines fill the buffer until it has to be written
        // out, and the third page forces out whatever is left. Whichever call meets the failure, r
        // ends at 0.
        for (int i = 0; r == 1 && i < 200; ++i) r = putEMFobject(h, host.polyline(0, {{0, 0}, {100, 100 + i}}));
        if (r == 1) r = putEMFobject(h, host.nextPage(third));
        EXPECT_EQ(r, 0);
        EXPECT_EQ(putEMFobject(h, host.polyline(0, {{0, 0}, {1, 1}})), 0) << "a later object after the failure";
        EXPECT_EQ(putEMFobject(h, host.nextPage(nullptr)), 0);
        shutDownEMFtrg(h);
        EXPECT_EQ(host.streamsDestroyed(), 0);
        EXPECT_EQ(host.liveObjects(), 0);
        EXPECT_EQ(host.liveBlocks(), 0);
    }
}

// A host that keeps sending after the end leaks nothing and sees no error: even a second end
// object gets 2, not 0.
TEST(FileFraming, AfterTheEndEveryObjectIsDestroyedWithResultTwo) {
    Session s;
    s.finish();
    EXPECT_EQ(s.put(s.host.polyline(0, {{0, 0}, {1, 1}})), 2);
    EXPECT_EQ(s.put(s.host.create(theEndObjID)), 2);
    EXPECT_EQ(s.host.liveObjects(), 0);
}

// The stream takes no write at all, yet the start succeeds, because the first records wait in the
// buffer. The failure therefore shows only when the end pushes them out.
TEST(FileFraming, FailedWriteAtTheEndIsReportedAndTheObjectStillDestroyed) {
    TestHost host;
    _GFTPprofile p = host.profile();
    _GFTPIOobj* out = host.output(0);
    void* h = startTrgEMF(out, &p, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(putEMFobject(h, host.create(theEndObjID)), 0);
    EXPECT_EQ(host.liveObjects(), 0);
    shutDownEMFtrg(h);
    EXPECT_EQ(host.liveBlocks(), 0);
}

TEST(EntryPoints, StartRefusesWithoutRequest36OrObjectServices) {
    TestHost host;
    _GFTPprofile p = host.profile();
    // A stale value is planted to show that the start clears the error word even when it refuses.
    host.gen()->nLastError = 99;
    p.nRequest = 1;
    EXPECT_EQ(startTrgEMF(host.output(), &p, nullptr), nullptr);
    EXPECT_EQ(host.gen()->nLastError, 0u);
    p.nRequest = 36;
    // The request number is right this time, so only the absent object services can cause the
    // refusal.
    p.pObjServices = nullptr;
    EXPECT_EQ(startTrgEMF(host.output(), &p, nullptr), nullptr);
    EXPECT_EQ(host.gen()->nLastError, 0u);
    EXPECT_EQ(host.liveBlocks(), 0);
}

TEST(EntryPoints, RefusedHeapAtStartReleasesEverything) {
    // The allocations at start: target, buffer, palette.
    for (int allowed = 0; allowed < 3; ++allowed) {
        TestHost host;
        _GFTPprofile p = host.profile();
        _GFTPIOobj* out = host.output();
        host.refuseAfter(allowed);
        EXPECT_EQ(startTrgEMF(out, &p, nullptr), nullptr) << allowed;
        // Refusing the target or the buffer must leave error word 2. For the palette only the null
        // result and the cleanup are checked.
        if (allowed < 2) {
            EXPECT_EQ(host.gen()->nLastError, 2u) << allowed;
        }
        EXPECT_EQ(host.liveBlocks(), 0) << allowed;
        // Opens are compared with closes and not with a fixed number, so the check holds whether
        // the refusal comes before or after the stream is opened.
        EXPECT_EQ(host.opens(out), host.closes(out)) << allowed;
    }
}

namespace {
// The service table takes plain function pointers, which carry no state, so the count and the real
// function are kept here. A test has to set both before it installs countingDestroy.
int g_destroyed = 0;
void (*g_realDestroy)(void*) = nullptr;
void countingDestroy(void* target) {
    ++g_destroyed;
    // The real function still runs, so the context is truly released and the block counts of the
    // tests keep their meaning.
    g_realDestroy(target);
}
int refuseLevel(GFdrawContext, int32_t) { return 0; }
}  // namespace

TEST(EntryPoints, RefusedDrawContextPreparationClosesTheStream) {
    TestHost host;
    g_destroyed = 0;
    // Saved before the replacement; in the other order countingDestroy would call itself without
    // end.
    g_realDestroy = host.obj()->GFdestroyDrawContext;
    host.obj()->GFdestroyDrawContext = countingDestroy;
    // Setting the level is one step of preparing the context, and it is refused when the stream is
    // already open. The start then has two things to undo, hence one destroy and one close below.
    host.obj()->GFdcSetLevel = refuseLevel;
    _GFTPprofile p = host.profile();
    _GFTPIOobj* out = host.output();
    EXPECT_EQ(startTrgEMF(out, &p, nullptr), nullptr);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(host.opens(out), 1);
    EXPECT_EQ(host.closes(out), 1);
    EXPECT_EQ(host.liveBlocks(), 0);
}

TEST(EntryPoints, DrawContextIsPreparedAndDestroyedAtShutdown) {
    TestHost host;
    g_destroyed = 0;
    g_realDestroy = host.obj()->GFdestroyDrawContext;
    host.obj()->GFdestroyDrawContext = countingDestroy;
    _GFTPprofile p = host.profile();
    void* h = startTrgEMF(host.output(), &p, nullptr);
    ASSERT_NE(h, nullptr);
    GFhostDrawContextInfo info{};
    ASSERT_EQ(gfhostDrawContextInfo(h, &info), 1);
    EXPECT_EQ(info.nSetupWhat, 33);
    EXPECT_EQ(info.nSetupWord, host.obj()->nDrawContextWord);
    EXPECT_EQ(info.nMode, 0);
    EXPECT_EQ(info.nOption, 1);
    EXPECT_EQ(info.nOptionValue, 0);
    EXPECT_EQ(info.nLevel, 3);
    EXPECT_EQ(info.nBegun, 1);
    EXPECT_EQ(info.nFillsPrepared, 1);
    EXPECT_EQ(info.nTextPrepared, 1);
    EXPECT_EQ(info.bTextureCallback, 1);
    EXPECT_EQ(static_cast<TargetHandle*>(h)->nSignature, GF_SIGNATURE_EMF);
    shutDownEMFtrg(h);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(host.liveBlocks(), 0);
}

TEST(EntryPoints, TextureObjectsReachTheCallbackAndAreIgnoredByTheWriter) {
    Session s;
    _GFTPobject* tex = s.host.create(textureObjID);
    tex->u.texture.nKind = 2;
    tex->u.texture.nPicture = 1;
    tex->u.texture.nFormat = 19;
    // The draw context sees the texture first because put destroys the object, after which tex
    // must not be used.
    EXPECT_EQ(gfhostDrawContextObject(s.handle, tex), 1);
    EXPECT_EQ(s.put(tex), 1);
    GFhostDrawContextInfo info{};
    ASSERT_EQ(gfhostDrawContextInfo(s.handle, &info), 1);
    // Both counts are read after the two calls and are still 1, so put did not pass the texture on
    // a second time.
    EXPECT_EQ(info.nTexturesSeen, 1);
    EXPECT_EQ(info.nTextureCallbackCalls, 1);
    Walk w = s.finish();
    EXPECT_TRUE(Session::body(w).empty());
}

// An identifier the writer does nothing with is no error: the answer 1 keeps the job going, and
// the object is destroyed like a written one.
TEST(EntryPoints, IdentifiersOutsideTheTableAreAcceptedUnwrittenAndDestroyed) {
    Session s;
    for (uint32_t id : {0u, 49u, 1000u, 2u, 9u, 33u, 38u, 48u}) EXPECT_EQ(s.put(s.host.create(id)), 1) << id;
    EXPECT_EQ(s.host.liveObjects(), 0);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    EXPECT_TRUE(Session::body(w).empty());
}

// A page rectangle that does not start at (0, 0): the header's Bounds, its
// Frame and the whole-page clip region stand where the records draw, y flipped
// against the top edge like every point, so that what is drawn on the page
// lies inside all three.
TEST(FileFraming, OffsetPageRectangleIsFlippedLikeTheRecords) {
    // rc holds left, low y, right and high y. The flip subtracts a y from the high one, so in the
    // second case 709 becomes 0 and -709 becomes 709 + 709 = 1418.
    struct Case {
        int32_t rc[4];
        int32_t want[4];
    } cases[] = {
        {{0, 0, 12240, 15840}, {0, 0, 12240, 15840}},
        {{-288, -709, 288, 709}, {-288, 0, 288, 1418}},
        {{-277395, 474488, -276416, 476868}, {-277395, 0, -276416, 2380}},
        {{100, -5000, 900, -1000}, {100, 0, 900, 4000}},
        // At the ends of the 32-bit range the frame keeps its width.
        {{INT32_MIN + 3, INT32_MIN + 1, INT32_MIN + 1003, INT32_MIN + 2001}, {INT32_MIN + 3, 0, INT32_MIN + 1003, 2000}},
        {{INT32_MAX - 1000, INT32_MAX - 2000, INT32_MAX, INT32_MAX}, {INT32_MAX - 1000, 0, INT32_MAX, 2000}},
    };
    for (const Case& c : cases) {
        Session s;
        memcpy(s.prof.rcPage, c.rc, sizeof(c.rc));
        // The first page's rectangle is read when the file begins: start again.
        shutDownEMFtrg(s.handle);
        s.out = s.host.output();
        s.handle = startTrgEMF(s.out, &s.prof, nullptr);
        ASSERT_NE(s.handle, nullptr);
        // Added in 64 bits, since the sum of two coordinates near the ends of the 32-bit range
        // would overflow.
        int32_t midX = int32_t((int64_t(c.rc[0]) + c.rc[2]) / 2), midY = int32_t((int64_t(c.rc[1]) + c.rc[3]) / 2);
        // The second point is the right end of the low edge, which the flip moves to the corner
        // want[2], want[3].
        EXPECT_EQ(s.put(s.host.polyline(0, {{midX, midY}, {c.rc[2], c.rc[1]}})), 1);
        EXPECT_EQ(s.put(s.host.clip(0, nullptr)), 1);
        Walk w = s.finish();
        ASSERT_TRUE(w.ok()) << w.errorText();
        std::string at = std::to_string(c.rc[0]) + "," + std::to_string(c.rc[1]);
        EXPECT_EQ(std::vector<int32_t>(w.header.bounds, w.header.bounds + 4), std::vector<int32_t>(c.want, c.want + 4)) << at;
        // The frame (8.5 x 11 inches) stands where the Bounds stand.
        double perUnit = 21590.0 / (double(c.want[2]) - c.want[0]);
        // The left bound is scaled to frame units: -288 on a page 576 wide gives about -10795. The
        // upper clamp leaves room for 21590 more, so the right edge still fits in 32 bits.
        double left = std::clamp(c.want[0] * perUnit, double(INT32_MIN), double(INT32_MAX) - 21590);
        EXPECT_EQ(w.header.frame[0], int32_t(left)) << at;
        EXPECT_EQ(w.header.frame[2] - w.header.frame[0], 21590) << at;
        EXPECT_EQ(w.header.frame[1], 0) << at;
        EXPECT_EQ(w.header.frame[3], 27940) << at;
        EXPECT_EQ(w.header.device[0], c.want[2] - c.want[0]) << at;
        EXPECT_EQ(w.header.device[1], c.want[3] - c.want[1]) << at;
        const Record& line = *w.all(EMR_POLYLINE)[0];
        EXPECT_EQ(line.i32(36), c.want[2]) << at;
        EXPECT_EQ(line.i32(40), c.want[3]) << at;  // the page's bottom edge, flipped
        const Record& sel = *w.all(EMR_EXTSELECTCLIPRGN)[0];
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(sel.i32(32 + 4 * k), c.want[k]) << at;  // the region's bounds
            EXPECT_EQ(sel.i32(48 + 4 * k), c.want[k]) << at;  // and its one rectangle
        }
    }
}
