#include "platform/host/host.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/testing/scratch_dir.h"

namespace {

using gfhost::Host;
using gfhost::HostOptions;

TEST(HostProbe, PluginUsesTablesThroughDlopen) {
    std::string ini = docsuite::testing::ProcessScratch() / "probe.ini";
    std::ofstream(ini) << "[probe]\nvalue = forty-two\n[other]\nvalue=no\n";
    Host host(HostOptions{HOSTPROBE_DIR, ini, "", "", '?'});
    gfhost::Library lib;
    std::string err;
    ASSERT_TRUE(lib.open(host.libraryPath("hostprobe"), &err)) << err;
    auto run = reinterpret_cast<int (*)(_GFTPprofile*, char*, int)>(lib.symbol("probeRun"));
    ASSERT_NE(run, nullptr);
    _GFTPprofile profile = host.makeProfile(0);
    int64_t blocks = host.liveBlocks(), objects = host.liveObjects();
    char value[32];
    EXPECT_EQ(run(&profile, value, sizeof value), 3);
    EXPECT_STREQ(value, "forty-two");
    EXPECT_EQ(host.genServices()->nLastError, 7u);
    EXPECT_EQ(host.liveBlocks(), blocks) << "plug-in leaked or double-freed host blocks";
    EXPECT_EQ(host.liveObjects(), objects);
}

TEST(HostLibraries, LoadsOnlyFromPluginDirectory) {
    Host host(HostOptions{HOSTPROBE_DIR, "", "", "", '?'});
    tag_TPZAPIServices* g = host.genServices();
    void* h = nullptr;
    EXPECT_NE(g->fpLoadLibrary(g, "hostprobe", &h), 0);
    void* hd = nullptr;
    EXPECT_NE(g->fpLoadLibrary(g, "hostprobe.dll", &hd), 0);
    g->fpFreeLibrary(g, hd);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(g->fpGetSymbol(g, h, "probeRun"), nullptr);
    EXPECT_EQ(g->fpGetSymbol(g, h, "noSuchSymbol"), nullptr);
    g->fpFreeLibrary(g, h);
    void* h2 = nullptr;
    EXPECT_EQ(g->fpLoadLibrary(g, "/usr/lib/x86_64-linux-gnu/libz.so.1", &h2), 0);
    EXPECT_EQ(g->fpLoadLibrary(g, "../host/libhostprobe.so", &h2), 0);
    EXPECT_EQ(g->fpLoadLibrary(g, "missing-library", &h2), 0);
}

TEST(HostConfig, MissingKeyGivesDefaultAndZero) {
    Host host(HostOptions{});
    tag_TPZAPIServices* g = host.genServices();
    char buf[12];
    EXPECT_EQ(g->fpGetConfigValue(g, "pdf_flags", "process_images_with_min_height", "", buf, sizeof buf, 0), 0);
    EXPECT_STREQ(buf, "");
}

// A reader sets its options again on every page: the host keeps one entry per
// option id, holding the last value set.
TEST(HostConfig, OptionSetAgainReplacesItsValue) {
    Host host(HostOptions{});
    tag_TPZAPIServices* g = host.genServices();
    struct Set {
        int32_t id;
        uint32_t value;
    };
    const Set sets[] = {{-513, 100}, {3, 7}, {-513, 200}, {-513, 200}, {3, 9}};
    for (int round = 0; round < 1000; ++round)
        for (const Set& s : sets) {
            HostOption o{};
            o.nOptionID = s.id;
            o.nOne = 1;
            o.nValue = s.value;
            ASSERT_EQ(g->fpSetHostOption(g, &o), 0);
        }
    std::vector<HostOption> kept = host.hostOptions();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].nOptionID, -513);
    EXPECT_EQ(kept[0].nValue, 200u);
    EXPECT_EQ(kept[1].nOptionID, 3);
    EXPECT_EQ(kept[1].nValue, 9u);
}

TEST(HostHeap, NegativeAndHugeSizesAreRefused) {
    Host host(HostOptions{});
    tag_TPZAPIServices* g = host.genServices();
    EXPECT_EQ(g->fpMalloc(&g->pHeapCtx, -2147483648LL), nullptr);
    EXPECT_EQ(g->fpSafeRealloc(&g->pHeapCtx, nullptr, -1), nullptr);
    EXPECT_EQ(g->fpCalloc(&g->pHeapCtx, int64_t(1) << 40, 1 << 20), nullptr);
}

// The two tables keep separate heaps: a block goes back through the table it
// came from, and a drawing object owns only blocks of the object heap.
TEST(HostHeap, EachTableFreesOnlyItsOwnBlocks) {
    Host host(HostOptions{});
    _GFTPgfifServices* t = host.objServices();
    tag_TPZAPIServices* g = host.genServices();
    const int64_t before = host.liveBlocks();
    void* ob = t->GFmalloc(t, 16);
    void* gb = g->fpMalloc(&g->pHeapCtx, 16);
    ASSERT_NE(ob, nullptr);
    ASSERT_NE(gb, nullptr);
    gb = g->fpSafeRealloc(&g->pHeapCtx, gb, 64);
    ob = t->GFresize(t, ob, 64);
    ASSERT_NE(ob, nullptr);
    ASSERT_NE(gb, nullptr);
    t->GFfree(t, ob);
    g->fpFree(&g->pHeapCtx, gb);
    EXPECT_EQ(host.liveBlocks(), before);

    using Cross = void (*)(Host&);
    const struct {
        const char* what;
        Cross run;
    } cases[] = {
        {"object block freed by the general table",
         [](Host& h) {
             _GFTPgfifServices* o = h.objServices();
             tag_TPZAPIServices* s = h.genServices();
             s->fpFree(&s->pHeapCtx, o->GFmalloc(o, 8));
         }},
        {"general block freed by the object table",
         [](Host& h) {
             _GFTPgfifServices* o = h.objServices();
             tag_TPZAPIServices* s = h.genServices();
             o->GFfree(o, s->fpMalloc(&s->pHeapCtx, 8));
         }},
        {"general block resized by the object table",
         [](Host& h) {
             _GFTPgfifServices* o = h.objServices();
             tag_TPZAPIServices* s = h.genServices();
             o->GFresize(o, s->fpCalloc(&s->pHeapCtx, 1, 8), 32);
         }},
        {"text object owning a general block",
         [](Host& h) {
             _GFTPgfifServices* o = h.objServices();
             tag_TPZAPIServices* s = h.genServices();
             _GFTPobject* text = o->GFcreateObject(o, textObjID);
             text->u.text.pText = static_cast<uint8_t*>(s->fpMalloc(&s->pHeapCtx, 4));
             text->u.text.llLength = 4;
             o->GFdestroyObject(o, text);
         }},
    };
    for (const auto& c : cases) EXPECT_DEATH(c.run(host), "heap reached the") << c.what;
}

// Blocks from 32 MiB on come from mappings the heap keeps for reuse: a zeroed
// request must still come zeroed after a dirty block was given back, and
// resizes keep the bytes, whichever way the block crosses that size.
TEST(HostHeap, LargeBlocksReusedZeroedAndResizedWithTheirBytes) {
    Host host(HostOptions{});
    tag_TPZAPIServices* g = host.genServices();
    const int64_t large = int64_t(40) << 20;
    const int64_t live = host.liveBlocks();
    for (int round = 0; round < 3; ++round) {
        auto* b = static_cast<uint8_t*>(g->fpCalloc(&g->pHeapCtx, 1, large));
        ASSERT_NE(b, nullptr);
        for (int64_t i = 0; i < large; i += 4093) ASSERT_EQ(b[i], 0) << "round " << round << " byte " << i;
        EXPECT_EQ(b[large - 1], 0);
        memset(b, 0xA5, size_t(large));
        g->fpFree(&g->pHeapCtx, b);
    }
    struct Step {
        int64_t from, to;
    };
    const Step steps[] = {{1000, large}, {large, large * 2}, {large * 2, large + 5}, {large, 1000}};
    for (const Step& s : steps) {
        auto* b = static_cast<uint8_t*>(g->fpMalloc(&g->pHeapCtx, s.from));
        ASSERT_NE(b, nullptr);
        const int64_t kept = std::min(s.from, s.to);
        for (int64_t i = 0; i < kept; i += 997) b[i] = uint8_t(i * 7);
        b[kept - 1] = 0x3C;
        auto* r = static_cast<uint8_t*>(g->fpRealloc(&g->pHeapCtx, b, s.to));
        ASSERT_NE(r, nullptr) << s.from << " -> " << s.to;
        for (int64_t i = 0; i + 1 < kept; i += 997) ASSERT_EQ(r[i], uint8_t(i * 7)) << s.from << " -> " << s.to;
        EXPECT_EQ(r[kept - 1], 0x3C);
        r[s.to - 1] = 1;  // the whole new size is writable
        g->fpFree(&g->pHeapCtx, r);
    }
    EXPECT_EQ(host.liveBlocks(), live);
}

// Small blocks given back are kept for the next requests of their size:
// a zeroed request still comes zeroed after a dirty block of its size was
// given back, resizes keep the bytes, a kept block serves either heap with
// that heap's mark, and one given back twice stops the process.
TEST(HostHeap, SmallBlocksReusedZeroedAndResizedWithTheirBytes) {
    Host host(HostOptions{});
    _GFTPgfifServices* t = host.objServices();
    tag_TPZAPIServices* g = host.genServices();
    const int64_t live = host.liveBlocks();
    for (int64_t size : {1, 15, 16, 17, 40, 200, 495, 496, 497, 4000}) {
        for (int round = 0; round < 3; ++round) {
            std::vector<uint8_t*> blocks;
            for (int i = 0; i < 50; ++i) {
                auto* b = static_cast<uint8_t*>(round % 2 ? t->GFcalloc(t, 1, size) : g->fpCalloc(&g->pHeapCtx, size, 1));
                ASSERT_NE(b, nullptr);
                for (int64_t k = 0; k < size; ++k) ASSERT_EQ(b[k], 0) << size << " round " << round << " byte " << k;
                memset(b, 0xA5, size_t(size));
                blocks.push_back(b);
            }
            for (uint8_t* b : blocks) round % 2 ? t->GFfree(t, b) : g->fpFree(&g->pHeapCtx, b);
        }
        auto* b = static_cast<uint8_t*>(g->fpMalloc(&g->pHeapCtx, size));
        ASSERT_NE(b, nullptr);
        for (int64_t k = 0; k < size; ++k) b[k] = uint8_t(k * 7 + 1);
        for (int64_t to : {size + 1, size * 3, int64_t(1) << 16}) {
            b = static_cast<uint8_t*>(g->fpSafeRealloc(&g->pHeapCtx, b, to));
            ASSERT_NE(b, nullptr);
            for (int64_t k = 0; k < size; ++k) ASSERT_EQ(b[k], uint8_t(k * 7 + 1)) << size << " -> " << to;
            b[to - 1] = 1;  // the whole new size is writable
        }
        b = static_cast<uint8_t*>(g->fpSafeRealloc(&g->pHeapCtx, b, size));
        ASSERT_NE(b, nullptr);
        g->fpFree(&g->pHeapCtx, b);
    }
    EXPECT_EQ(host.liveBlocks(), live);
    EXPECT_DEATH(
        {
            void* b = t->GFmalloc(t, 24);
            t->GFfree(t, b);
            void* again = g->fpMalloc(&g->pHeapCtx, 24);  // may be the same block
            (void)again;
            t->GFfree(t, b);
        },
        "");
}

// Drawing objects come from a pool of their own, yet stay heap blocks like
// any other: the plain free and resize slots take them.
TEST(HostHeap, ObjectBlocksAreHeapBlocks) {
    Host host(HostOptions{});
    _GFTPgfifServices* t = host.objServices();
    const int64_t live = host.liveBlocks();
    std::vector<_GFTPobject*> objects;
    for (int i = 0; i < 1000; ++i) {
        _GFTPobject* o = t->GFcreateObject(t, uint32_t(i));
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->u.textString.pText, nullptr);
        objects.push_back(o);
    }
    auto* grown = static_cast<_GFTPobject*>(t->GFresize(t, objects[10], int64_t(sizeof(_GFTPobject)) * 2));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown->objectID, 10u);
    objects[10] = grown;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (i % 2)
            t->GFfree(t, objects[i]);
        else
            t->GFdestroyObject(t, objects[i]);
    }
    EXPECT_EQ(host.liveBlocks(), live);
}

TEST(HostMatrix, SetDecomposesAndTransforms) {
    Host host(HostOptions{});
    _GFTPgfifServices* t = host.objServices();
    TransformRecord m;
    t->GFmatrixIdentity(&m);
    t->GFmatrixSet(&m, 0, 1, -1, 0, 100, 200);  // rotation by 90 degrees then translation
    EXPECT_NEAR(m.dRotation, 90.0, 1e-9);
    _GFTPpoint p{10, 0};
    t->GFtransformPoint(&p, &m);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 210);
}

TEST(HostGeometry, BezierFlatteningStartsAtFirstPointAndEndsAtLast) {
    Host host(HostOptions{});
    _GFTPgfifServices* t = host.objServices();
    GFbezierPayload b{t->GFcreateBezier(t, 1)};
    b.pBezier->seg[0] = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}};
    _GFTPptsList* l = t->GFbezierToPtsList(t, &b, 0);
    ASSERT_NE(l, nullptr);
    ASSERT_GE(l->nCount, 3u);
    EXPECT_EQ(l->pts[0].x, 0);
    EXPECT_EQ(l->pts[l->nCount - 1].x, 1000);
    EXPECT_EQ(l->pts[l->nCount - 1].y, 0);
    // The midpoint of this symmetric curve is (500, 750).
    ASSERT_EQ(l->nCount % 2, 1u);
    EXPECT_EQ(l->pts[l->nCount / 2].x, 500);
    EXPECT_EQ(l->pts[l->nCount / 2].y, 750);
    t->GFfreePtsList(t, l);
    t->GFfree(t, b.pBezier);
}

struct EllipseCase {
    _GFTPpoint c, a1, a2;
    double rx, ry;  // expected half-axes along x and y for aligned cases
};

TEST(HostGeometry, EllipsePolygonLiesOnTheEllipse) {
    Host host(HostOptions{});
    _GFTPgfifServices* t = host.objServices();
    const EllipseCase cases[] = {
        {{0, 0}, {100, 0}, {0, 50}, 100, 50},
        {{0, 0}, {0, 50}, {100, 0}, 100, 50},   // first axis end straight above the centre
        {{10, 20}, {10, -30}, {-90, 20}, 100, 50},
    };
    for (const auto& k : cases) {
        _GFTPobject* e = t->GFcreateObject(t, ellipseObjID);
        e->u.ellipse = {k.c, k.a1, k.a2};
        _GFTPobject* p = t->GFellipseToPolygon(nullptr, e);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->objectID, uint32_t(polygonObjID));
        for (uint32_t i = 0; i < p->u.polygon.pPoints->nCount; ++i) {
            double dx = (p->u.polygon.pPoints->pts[i].x - k.c.x) / k.rx;
            double dy = (p->u.polygon.pPoints->pts[i].y - k.c.y) / k.ry;
            EXPECT_NEAR(dx * dx + dy * dy, 1.0, 0.03);
        }
        t->GFdestroyObject(t, p);
    }
}

TEST(HostGeometry, QuarterArcGoesAnticlockwise) {
    Host host(HostOptions{});
    _GFTPgfifServices* t = host.objServices();
    _GFTPobject* a = t->GFcreateObject(t, ellArcObjID);
    a->u.ellArc = {{0, 0}, {1000, 0}, {0, 1000}, {1000, 0}, {0, 1000}};
    _GFTPobject* l = t->GFellArcToPolyline(nullptr, a);
    ASSERT_NE(l, nullptr);
    const _GFTPptsList* pts = l->u.polyline.pPoints;
    EXPECT_EQ(pts->pts[0].x, 1000);
    EXPECT_EQ(pts->pts[0].y, 0);
    EXPECT_EQ(pts->pts[pts->nCount - 1].x, 0);
    EXPECT_EQ(pts->pts[pts->nCount - 1].y, 1000);
    for (uint32_t i = 0; i < pts->nCount; ++i) {
        EXPECT_GE(pts->pts[i].x, -1);
        EXPECT_GE(pts->pts[i].y, -1);
    }
    t->GFdestroyObject(t, l);
}

TEST(HostObjects, CopyIsIndependentAndBoundsCoverPoints) {
    Host host(HostOptions{});
    _GFTPgfifServices* t = host.objServices();
    _GFTPobject* o = t->GFcreateObject(t, polygonObjID);
    o->u.polygon.pPoints = t->GFcreatePtsList(t, 3);
    o->u.polygon.pPoints->pts[0] = {-5, 7};
    o->u.polygon.pPoints->pts[1] = {20, -3};
    o->u.polygon.pPoints->pts[2] = {4, 40};
    _GFTPobject* c = o->fpCopy(t, o);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->u.polygon.pPoints, o->u.polygon.pPoints);
    _GFTPpoint mx, mn;
    c->fpGetBounds(c, &mx, &mn);
    EXPECT_EQ(mx.x, 20);
    EXPECT_EQ(mx.y, 40);
    EXPECT_EQ(mn.x, -5);
    EXPECT_EQ(mn.y, -3);
    t->GFdestroyObject(t, o);
    t->GFdestroyObject(t, c);
}

TEST(HostStreams, MemoryStreamReadSeekTell) {
    Host host(HostOptions{});
    const char data[] = "0123456789";
    _GFTPIOobj* s = host.memoryStream(data, 10);
    ASSERT_EQ(s->qnOpenFunc(s), 1);
    EXPECT_NE(s->qnSeekFunc(s, 0, GFSEEK_END), 0);
    EXPECT_EQ(s->qnTellFunc(s), 10);
    EXPECT_EQ(s->qnSeekFunc(s, -11, GFSEEK_END), 0) << "a seek before the start fails";
    EXPECT_NE(s->qnSeekFunc(s, 4, GFSEEK_SET), 0);
    char buf[16];
    EXPECT_EQ(s->qnReadFunc(s, buf, 16), 6);
    EXPECT_EQ(std::string(buf, 6), "456789");
    EXPECT_EQ(s->qnReadFunc(s, buf, 16), 0);
    Host::releaseStream(s);
}

TEST(HostStreams, PathStreamOpensOnRequestAndMissingFileFails) {
    Host host(HostOptions{});
    _GFTPIOobj* s = host.genServices()->fpCreateIOObjFromPath(host.genServices(), "/nonexistent/x", "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->qnOpenFunc(s), 0);
    s->qnReleaseFunc(s);
}

std::string readAll(_GFTPIOobj* s) {
    std::string out;
    char buf[7];
    int n;
    while ((n = s->qnReadFunc(s, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    return out;
}

// A read-only stream keeps its position through seeks to where it is, and a
// seek after the end of the file was met reads what was added since.
TEST(HostStreams, ReadOnlySeeksToWhereTheStreamIs) {
    const docsuite::testing::ScratchDir dir("host-streams");
    const std::string path = dir / "in";
    std::ofstream(path, std::ios::binary) << "0123456789";
    Host host(HostOptions{});
    _GFTPIOobj* s = host.fileStream(path, "rb");
    ASSERT_EQ(s->qnOpenFunc(s), 1);
    char buf[4];
    const struct {
        int64_t seekTo;
        int count;
        const char* want;
    } steps[] = {{0, 3, "012"}, {3, 3, "345"}, {6, 2, "67"}, {8, 2, "89"}, {4, 2, "45"}, {6, 4, "6789"}};
    for (const auto& step : steps) {
        ASSERT_NE(s->qnSeekFunc(s, step.seekTo, GFSEEK_SET), 0);
        ASSERT_EQ(s->qnReadFunc(s, buf, step.count), int(strlen(step.want))) << step.seekTo;
        EXPECT_EQ(std::string(buf, size_t(step.count)), step.want);
        EXPECT_EQ(s->qnTellFunc(s), step.seekTo + step.count);
    }
    EXPECT_EQ(s->qnReadFunc(s, buf, 4), 0);  // the end of the file
    std::ofstream(path, std::ios::binary | std::ios::app) << "ab";
    ASSERT_NE(s->qnSeekFunc(s, 10, GFSEEK_SET), 0);
    EXPECT_EQ(readAll(s), "ab");
    s->qnCloseFunc(s);
    Host::releaseStream(s);
}

// A written stream told its size by a seek to its end, then written and read
// on; over the caller's descriptor, the first open writes into that file and
// a later open opens the path, as for any "w" stream.
TEST(HostStreams, WrittenStreamsOverAPathOrADescriptor) {
    const docsuite::testing::ScratchDir dir("host-streams");
    for (bool overDescriptor : {false, true}) {
        SCOPED_TRACE(overDescriptor);
        const std::string path = dir / (overDescriptor ? "fd" : "path");
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        Host host(HostOptions{});
        _GFTPIOobj* s = overDescriptor ? host.fileStream(path, "w+b", fd) : host.fileStream(path, "w+b");
        ASSERT_EQ(s->qnOpenFunc(s), 1);
        ASSERT_EQ(s->qnWriteFunc(s, "hello", 5), 5);
        ASSERT_NE(s->qnSeekFunc(s, 0, GFSEEK_END), 0);
        EXPECT_EQ(s->qnTellFunc(s), 5);
        ASSERT_EQ(s->qnWriteFunc(s, " world", 6), 6);
        ASSERT_NE(s->qnSeekFunc(s, 0, GFSEEK_END), 0);
        EXPECT_EQ(s->qnTellFunc(s), 11);
        ASSERT_NE(s->qnSeekFunc(s, 6, GFSEEK_SET), 0);
        EXPECT_EQ(readAll(s), "world");
        ASSERT_NE(s->qnSeekFunc(s, 0, GFSEEK_END), 0);
        ASSERT_EQ(s->qnWriteFunc(s, "!", 1), 1);
        EXPECT_EQ(s->qnCloseFunc(s), 1);
        EXPECT_EQ(Host::streamErrno(s), 0);
        // The bytes are in the caller's file, whose descriptor stays open.
        char back[16] = {};
        EXPECT_EQ(pread(fd, back, sizeof back, 0), 12);
        EXPECT_EQ(std::string(back, 12), "hello world!");
        // Opened again, the stream opens its path: "w" starts the file anew.
        ASSERT_EQ(s->qnOpenFunc(s), 1);
        ASSERT_EQ(s->qnWriteFunc(s, "x", 1), 1);
        EXPECT_EQ(s->qnCloseFunc(s), 1);
        EXPECT_EQ(pread(fd, back, sizeof back, 0), 1);
        Host::releaseStream(s);
        EXPECT_EQ(close(fd), 0);
    }
}

// A descriptor that is no open file fails the first open with its cause.
TEST(HostStreams, BadDescriptorFailsTheOpen) {
    const docsuite::testing::ScratchDir dir("host-streams");
    Host host(HostOptions{});
    const int fd = open((dir / "f").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(close(fd), 0);
    _GFTPIOobj* s = host.fileStream(dir / "f", "w+b", fd);
    EXPECT_EQ(s->qnOpenFunc(s), 0);
    EXPECT_EQ(Host::streamErrno(s), EBADF);
    Host::releaseStream(s);
}

}  // namespace

namespace {

TEST(HostLists, AppendInsertAndRemoveKeepOrder) {
    gfhost::Host host(gfhost::HostOptions{});
    _GFTPgfifServices* t = host.objServices();
    _GFTPobjList* head = nullptr;
    auto make = [&](uint32_t tag) {
        _GFTPobject* o = t->GFcreateObject(t, rectangleObjID);
        o->u.rect.rcBox[0] = int32_t(tag);
        return o;
    };
    // Build 2 3 4 by appending, put 1 in front, 9 after the second node.
    for (uint32_t v : {2u, 3u, 4u}) ASSERT_EQ(t->GFaddObjList(t, &head, make(v), -1), 1);
    ASSERT_EQ(t->GFaddObjList(t, &head, make(1), 0), 1);
    ASSERT_EQ(t->GFaddObjList(t, &head, make(9), 2), 1);
    std::vector<int> order;
    while (_GFTPobject* o = t->GFremoveObjList(t, &head, 0)) {
        order.push_back(o->u.rect.rcBox[0]);
        if (order.size() == 2) t->GFaddObjList(t, &head, make(5), -1);  // append while draining
        t->GFdestroyObject(t, o);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 9, 3, 4, 5}));
    EXPECT_EQ(t->GFremoveObjList(t, &head, 0), nullptr);
}

}  // namespace

#include "platform/host/object_transform.h"

namespace {

TEST(HostTransform, MatrixInForceMapsFollowingObjects) {
    gfhost::Host host(gfhost::HostOptions{});
    _GFTPgfifServices* t = host.objServices();
    gfhost::ObjectTransformer tr(t);
    _GFTPobject* m = t->GFcreateObject(t, matrixAttObjID);
    t->GFmatrixSet(&m->u.matrix, 0.02, 0, 0, 0.02, 100, 200);  // thousandths of a point to twips, moved
    EXPECT_EQ(tr.apply(m), m);
    t->GFdestroyObject(t, m);

    _GFTPobject* r = t->GFcreateObject(t, rectangleObjID);
    int32_t box[4] = {0, 792000, 612000, 0};
    memcpy(r->u.rect.rcBox, box, sizeof box);
    r = tr.apply(r);
    ASSERT_EQ(r->objectID, uint32_t(rectangleObjID));
    EXPECT_EQ(r->u.rect.rcBox[0], 100);
    EXPECT_EQ(r->u.rect.rcBox[1], 15840 + 200);
    EXPECT_EQ(r->u.rect.rcBox[2], 12240 + 100);
    EXPECT_EQ(r->u.rect.rcBox[3], 200);
    t->GFdestroyObject(t, r);

    _GFTPobject* x = t->GFcreateObject(t, textObjID);
    x->u.text.rcBox[0] = 72000;
    x->u.text.rcBox[1] = 720000;
    x = tr.apply(x);
    EXPECT_EQ(x->u.text.rcBox[0], 1440 + 100);
    EXPECT_EQ(x->u.text.rcBox[1], 14400 + 200);
    t->GFdestroyObject(t, x);
}

TEST(HostTransform, RotationTurnsShapesIntoTheirGeneralForm) {
    gfhost::Host host(gfhost::HostOptions{});
    _GFTPgfifServices* t = host.objServices();
    gfhost::ObjectTransformer tr(t);
    const double s = std::sqrt(0.5);
    _GFTPobject* m = t->GFcreateObject(t, matrixAttObjID);
    t->GFmatrixSet(&m->u.matrix, s, s, -s, s, 0, 0);  // 45 degrees
    tr.apply(m);
    t->GFdestroyObject(t, m);

    _GFTPobject* r = t->GFcreateObject(t, rectangleObjID);
    int32_t box[4] = {0, 0, 1000, 1000};
    memcpy(r->u.rect.rcBox, box, sizeof box);
    int64_t before = host.liveObjects();
    r = tr.apply(r);
    ASSERT_EQ(r->objectID, uint32_t(polygonObjID));
    EXPECT_EQ(host.liveObjects(), before) << "the rectangle is replaced, not leaked";
    ASSERT_EQ(r->u.polygon.pPoints->nCount, 5u);
    EXPECT_EQ(r->u.polygon.pPoints->pts[1].x, 707);  // (1000, 0) turned by 45 degrees
    EXPECT_EQ(r->u.polygon.pPoints->pts[1].y, 707);
    EXPECT_EQ(r->u.polygon.pPoints->pts[3].x, -707);
    t->GFdestroyObject(t, r);

    _GFTPobject* c = t->GFcreateObject(t, circleObjID);
    c->u.circle = {{0, 0}, 1000};
    c = tr.apply(c);
    ASSERT_EQ(c->objectID, uint32_t(ellipseObjID));
    EXPECT_EQ(c->u.ellipse.ptAxis1.x, 707);
    EXPECT_EQ(c->u.ellipse.ptAxis2.x, -707);
    t->GFdestroyObject(t, c);
}

}  // namespace
