// The host services the diagram, drawing, notebook and shape readers call:
// lists with their link field, splice, free and split, point-list copies,
// stars, arcs, matrices, memory streams and the text-frame layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/object_transform.h"

namespace {

struct Fixture {
    gfhost::Host host{gfhost::HostOptions{}};
    _GFTPgfifServices* t = host.objServices();
    int64_t blocks = host.liveBlocks();
    int64_t objects = host.liveObjects();

    _GFTPobject* tagged(int32_t tag) {
        _GFTPobject* o = t->GFcreateObject(t, rectangleObjID);
        o->u.rect.rcBox[0] = tag;
        return o;
    }
    std::vector<int> tags(_GFTPobjList* head) {
        std::vector<int> v;
        for (_GFTPobjList* n = head; n; n = n->pNext) v.push_back(n->pObject ? n->pObject->u.rect.rcBox[0] : -1);
        return v;
    }
    // Every node's link points back at it.
    bool linksHold(_GFTPobjList** head) {
        for (_GFTPobjList** l = head; *l; l = &(*l)->pNext)
            if ((*l)->ppLink != l) return false;
        return true;
    }
    bool clean() const { return host.liveBlocks() == blocks && host.liveObjects() == objects; }
};

TEST(ReaderLists, LinkFieldInsertsInFrontAndNodeAddressAfter) {
    Fixture f;
    _GFTPobjList* head = nullptr;
    for (int v : {1, 3, 5}) ASSERT_EQ(f.t->GFaddObjList(f.t, &head, f.tagged(v), -1), 1);
    _GFTPobjList* three = head->pNext;
    ASSERT_EQ(f.t->GFaddObjList(f.t, three->ppLink, f.tagged(2), 0), 1);            // in front of 3
    ASSERT_EQ(f.t->GFaddObjList(f.t, &three->pNext, f.tagged(4), 0), 1);            // right after 3
    ASSERT_EQ(f.t->GFaddObjList(f.t, &head, f.tagged(9), 99), 1);                   // past the end: appended
    ASSERT_EQ(f.t->GFaddObjList(f.t, &head, f.tagged(10), -1), 1);                  // the tail is known
    ASSERT_EQ(f.t->GFaddObjList(f.t, &head, f.tagged(0), 0), 1);
    EXPECT_EQ(f.tags(head), (std::vector<int>{0, 1, 2, 3, 4, 5, 9, 10}));
    EXPECT_TRUE(f.linksHold(&head));
    // Appending through a link in the middle still goes to the list's end.
    ASSERT_EQ(f.t->GFaddObjList(f.t, &three->pNext, f.tagged(11), -1), 1);
    EXPECT_EQ(f.tags(head).back(), 11);
    // Take the last node off through the link of the one before it, then append.
    _GFTPobjList* n = head;
    while (n->pNext->pNext) n = n->pNext;
    _GFTPobject* last = f.t->GFremoveObjList(f.t, &n->pNext, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->u.rect.rcBox[0], 11);
    f.t->GFdestroyObject(f.t, last);
    ASSERT_EQ(f.t->GFaddObjList(f.t, &head, f.tagged(12), -1), 1);
    EXPECT_EQ(f.tags(head), (std::vector<int>{0, 1, 2, 3, 4, 5, 9, 10, 12}));
    EXPECT_TRUE(f.linksHold(&head));
    // A head pointer moved to another variable keeps working.
    _GFTPobjList* moved = head;
    head = nullptr;
    ASSERT_EQ(f.t->GFaddObjList(f.t, &moved, f.tagged(13), 0), 1);
    EXPECT_TRUE(f.linksHold(&moved));
    f.t->GFfreeObjList(f.t, &moved);
    EXPECT_EQ(moved, nullptr);
    EXPECT_TRUE(f.clean());
}

TEST(ReaderLists, SpliceMovesWholeListsToEitherEnd) {
    Fixture f;
    _GFTPobjList *a = nullptr, *b = nullptr, *c = nullptr, *empty = nullptr;
    for (int v : {3, 4}) f.t->GFaddObjList(f.t, &a, f.tagged(v), -1);
    for (int v : {1, 2}) f.t->GFaddObjList(f.t, &b, f.tagged(v), -1);
    for (int v : {5, 6}) f.t->GFaddObjList(f.t, &c, f.tagged(v), -1);
    ASSERT_EQ(f.t->GFspliceObjList(f.t, &a, &b, 0), 1);
    ASSERT_EQ(f.t->GFspliceObjList(f.t, &a, &c, -1), 1);
    ASSERT_EQ(f.t->GFspliceObjList(f.t, &a, &empty, -1), 1);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(f.tags(a), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(f.linksHold(&a));
    ASSERT_EQ(f.t->GFaddObjList(f.t, &a, f.tagged(7), -1), 1);  // the joined list knows its tail
    EXPECT_EQ(f.tags(a).back(), 7);
    // Into an empty list, then away again.
    _GFTPobjList* d = nullptr;
    ASSERT_EQ(f.t->GFspliceObjList(f.t, &d, &a, -1), 1);
    EXPECT_EQ(f.tags(d), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(f.linksHold(&d));
    EXPECT_EQ(f.t->GFspliceObjList(f.t, &d, &d, -1), 0);
    f.t->GFfreeObjList(f.t, &d);
    EXPECT_TRUE(f.clean());
}

TEST(ReaderLists, SplitTextKeepsTheHeadAndPutsTheRestAfter) {
    Fixture f;
    _GFTPobjList* head = nullptr;
    _GFTPobject* run = f.t->GFcreateObject(f.t, textStringObjID);
    const char text[] = "hello world";
    run->u.textString.pText = static_cast<uint8_t*>(f.t->GFmalloc(f.t, 11));
    memcpy(run->u.textString.pText, text, 11);
    run->u.textString.llChars = 11;
    run->u.textString.llBytes = 11;
    run->u.textString.nCharSet = 53;
    f.t->GFaddObjList(f.t, &head, run, -1);
    f.t->GFaddObjList(f.t, &head, f.t->GFcreateObject(f.t, textEndObjID), -1);
    ASSERT_NE(f.t->GFsplitTextObj(f.t, head, 5, 5), 0);
    ASSERT_NE(head->pNext, nullptr);
    const _GFTPobject* first = head->pObject;
    const _GFTPobject* rest = head->pNext->pObject;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first->u.textString.pText), size_t(first->u.textString.llBytes)), "hello");
    EXPECT_EQ(first->u.textString.llChars, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rest->u.textString.pText), size_t(rest->u.textString.llBytes)), " world");
    EXPECT_EQ(rest->u.textString.llChars, 6);
    EXPECT_EQ(rest->u.textString.nCharSet, 53u);
    EXPECT_EQ(head->pNext->pNext->pObject->objectID, uint32_t(textEndObjID));
    EXPECT_TRUE(f.linksHold(&head));
    // Splits outside the run are refused.
    EXPECT_EQ(f.t->GFsplitTextObj(f.t, head, 5, 5), 0);
    EXPECT_EQ(f.t->GFsplitTextObj(f.t, head, 0, 0), 0);
    EXPECT_EQ(f.t->GFsplitTextObj(f.t, head->pNext->pNext, 1, 1), 0);  // not a run
    f.t->GFfreeObjList(f.t, &head);
    EXPECT_TRUE(f.clean());
}

TEST(ReaderServices, PointListsBeziersReallocAndMemoryStreams) {
    Fixture f;
    _GFTPptsList* l = f.t->GFcreatePtsList(f.t, 3);
    for (int i = 0; i < 3; ++i) l->pts[i] = {i, -i};
    _GFTPptsList* c = f.t->GFappendPtsList(f.t, l);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->nCount, 3u);
    EXPECT_EQ(c->pts[2].y, -2);
    EXPECT_EQ(f.t->GFappendPtsList(f.t, nullptr), nullptr);
    f.t->GFfreePtsList(f.t, l);
    f.t->GFfreePtsList(f.t, c);
    f.t->GFfreeBezier(f.t, f.t->GFcreateBezier(f.t, 2));
    // A failed resize leaves nothing behind.
    void* b = f.t->GFmalloc(f.t, 16);
    EXPECT_EQ(f.t->GFrealloc(f.t, b, -1), nullptr);
    EXPECT_TRUE(f.clean());

    tag_TPZAPIServices* g = f.host.genServices();
    auto* data = static_cast<char*>(g->fpMalloc(&g->pHeapCtx, 6));
    memcpy(data, "abcdef", 6);
    _GFTPIOobj* s = f.t->GFcreateMemIOobject(g, data, 6);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->llSize, 6);
    ASSERT_NE(s->qnOpenFunc(s), 0);
    char buf[8] = {};
    EXPECT_EQ(s->qnReadFunc(s, buf, 4), 4);
    EXPECT_EQ(s->qnReadFunc(s, buf + 4, 4), 2);
    EXPECT_STREQ(buf, "abcdef");
    EXPECT_NE(s->qnSeekFunc(s, -2, GFSEEK_END), 0);
    EXPECT_EQ(s->qnTellFunc(s), 4);
    EXPECT_EQ(s->qnSeekFunc(s, -1, GFSEEK_SET), 0);
    EXPECT_EQ(s->qnWriteFunc(s, "x", 1), 0);
    s->qnReleaseFunc(s);  // frees the block it took over
    EXPECT_TRUE(f.clean());
}

struct StarCase {
    uint32_t kind, points;
    double ratio;
    uint32_t corners;  // 0: refused
};

TEST(ReaderGeometry, StarsAndSealsFillTheirBox) {
    Fixture f;
    const StarCase cases[] = {
        {0, 0, 0.0, 10}, {3, 4, 0.8, 8}, {3, 0, 0.0, 16}, {3, 16, 0.0, 32}, {2, 12, 0.0, 24},
        {1, 5, 0.5, 0},  {3, 2, 0.0, 0}, {3, 8, 1.5, 0},  {3, 100000, 0.0, 0},
    };
    for (const StarCase& c : cases) {
        GFstarParams p{{100, 200, 1100, 700}, c.kind, c.points, c.ratio};
        _GFTPptsList* l = f.t->GFstarToPtsList(f.t, &p);
        if (c.corners == 0) {
            EXPECT_EQ(l, nullptr) << c.kind << "/" << c.points;
            continue;
        }
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->nCount, c.corners);
        int minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
        for (uint32_t i = 0; i < l->nCount; ++i) {
            minX = std::min(minX, l->pts[i].x);
            maxX = std::max(maxX, l->pts[i].x);
            minY = std::min(minY, l->pts[i].y);
            maxY = std::max(maxY, l->pts[i].y);
        }
        EXPECT_EQ(minX, 100);
        EXPECT_EQ(maxX, 1100);
        EXPECT_EQ(minY, 200);
        EXPECT_EQ(maxY, 700);
        EXPECT_EQ(l->pts[0].x, 600) << "the first point is at the top";
        EXPECT_EQ(l->pts[0].y, 700);
        f.t->GFfreePtsList(f.t, l);
    }
    EXPECT_TRUE(f.clean());
}

TEST(ReaderGeometry, ArcsRunFromStartToEnd) {
    Fixture f;
    // A lower edge: the second axis end above the centre, so the arc passes
    // below it; with that end below, above it.
    for (int side : {1, -1}) {
        GFellArcPayload a{{500, 300}, {0, 300}, {500, 300 + side * 100}, {-500, 0}, {500, 0}};
        _GFTPptsList* l = f.t->GFellArcToPtsList(f.t, &a);
        ASSERT_NE(l, nullptr);
        ASSERT_GE(l->nCount, 3u);
        EXPECT_EQ(l->pts[0].x, 0);
        EXPECT_EQ(l->pts[0].y, 300);
        EXPECT_EQ(l->pts[l->nCount - 1].x, 1000);
        EXPECT_EQ(l->pts[l->nCount - 1].y, 300);
        const _GFTPpoint mid = l->pts[l->nCount / 2];
        EXPECT_NEAR(mid.x, 500, 30);
        EXPECT_EQ(mid.y, 300 - side * 100);
        f.t->GFfreePtsList(f.t, l);
    }
    GFellArcPayload flat{{0, 0}, {10, 0}, {20, 0}, {10, 0}, {-10, 0}};
    EXPECT_EQ(f.t->GFellArcToPtsList(f.t, &flat), nullptr);

    // Degrees anticlockwise: a quarter from 0 to 90 ends at the top.
    GFellAngArcParams q{0, 0, 1000, 500, 0.0, 90.0, 0};
    _GFTPptsList* l = f.t->GFellAngArcToPtsList(f.t, &q);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->pts[0].x, 1000);
    EXPECT_EQ(l->pts[l->nCount - 1].x, 0);
    EXPECT_EQ(l->pts[l->nCount - 1].y, 500);
    f.t->GFfreePtsList(f.t, l);
    GFellAngArcParams bad{0, 0, 1, 1, NAN, 1.0, 0};
    EXPECT_EQ(f.t->GFellAngArcToPtsList(f.t, &bad), nullptr);
    EXPECT_TRUE(f.clean());
}

TEST(ReaderGeometry, MatrixStepsComposeInCallOrder) {
    Fixture f;
    TransformRecord m;
    f.t->GFmatrixIdentity(&m);
    m.nMirror = 2;  // the flip word is the reader's and survives the steps
    _GFTPpoint in{-500, -250}, back{500, 250};
    f.t->GFmatrixTranslate(&in, &m);
    f.t->GFmatrixRotate(&m, 90);
    f.t->GFmatrixTranslate(&back, &m);
    _GFTPpoint p{1000, 250};  // right middle of a 1000 x 500 box: turns to its top
    f.t->GFtransformPoint(&p, &m);
    EXPECT_EQ(p.x, 500);
    EXPECT_EQ(p.y, 750);
    EXPECT_EQ(m.nMirror, 2u);
    EXPECT_NEAR(m.dRotation, 90.0, 1e-9);
    f.t->GFmatrixScale(&m, 2, 3);
    _GFTPpoint q{1000, 250};
    f.t->GFtransformPoint(&q, &m);
    EXPECT_EQ(q.x, 1000);
    EXPECT_EQ(q.y, 2250);
}

TEST(ReaderServices, DataFieldsOfTheGeneralTable) {
    gfhost::HostOptions o;
    o.pageFlags = 0x18;
    gfhost::Host host(o);
    tag_TPZAPIServices* g = host.genServices();
    EXPECT_EQ(g->nOutCharSet, 53u);
    EXPECT_EQ(g->nPGFlags, 0x18u);
    EXPECT_GE(g->tmNow.tm_year, 120);
    char buf[64];
    tag_RQ_I18NSTR out{buf, sizeof buf, 0};
    ASSERT_NE(g->fpFormatDateTime(g, &g->tmNow, 2, 53, 0, &out), 0);
    EXPECT_EQ(out.nLength, 19);
}

// Text frames reach a target as text attributes and UTF-16 text laid out
// line by line; a flip word does not mirror what follows.
TEST(HostTransform, TextFramesBecomeTextObjects) {
    Fixture f;
    _GFTPgfifServices* t = f.t;
    gfhost::ObjectTransformer tr(t);
    std::vector<_GFTPobject*> out;
    auto feed = [&](_GFTPobject* o) { ASSERT_TRUE(tr.process(o, &out)); };
    _GFTPobject* m = t->GFcreateObject(t, matrixAttObjID);
    t->GFmatrixIdentity(&m->u.matrix);
    m->u.matrix.nMirror = 3;
    feed(m);
    _GFTPobject* start = t->GFcreateObject(t, textStartObjID);
    int32_t box[4] = {100, 2000, 3000, 0};
    memcpy(start->u.textStart.rcBox, box, sizeof box);
    feed(start);
    _GFTPobject* ca = t->GFcreateObject(t, textCharAttObjID);
    ca->u.textCharAtt.lfHeight = -200;
    ca->u.textCharAtt.color = {255, 0, 0, 0};
    strcpy(ca->u.textCharAtt.lfFaceName, "Arial");
    feed(ca);
    auto run = [&](const char* s) {
        _GFTPobject* r = t->GFcreateObject(t, textStringObjID);
        size_t n = strlen(s);
        r->u.textString.pText = static_cast<uint8_t*>(t->GFmalloc(t, int64_t(n)));
        memcpy(r->u.textString.pText, s, n);
        r->u.textString.llBytes = r->u.textString.llChars = int64_t(n);
        r->u.textString.nCharSet = 53;
        return r;
    };
    feed(run("caf\xc3\xa9"));
    feed(t->GFcreateObject(t, tabObjID));
    feed(run("x"));
    feed(t->GFcreateObject(t, lineBreakObjID));
    feed(run("two"));
    feed(t->GFcreateObject(t, textEndObjID));
    std::vector<uint32_t> ids;
    for (_GFTPobject* o : out) ids.push_back(o->objectID);
    // Each run is placed where the one before it on its line ends, so that
    // a target need not keep the position the text before left.
    EXPECT_EQ(ids, (std::vector<uint32_t>{matrixAttObjID, textAttObjID, textObjID, textObjID, textObjID, textObjID}));
    EXPECT_EQ(out[0]->u.matrix.nMirror, 3u);
    EXPECT_EQ(out[1]->u.textAtt.nHeight, 200);
    EXPECT_STREQ(out[1]->u.textAtt.pFont->szFaceName, "Arial");
    const GFtextPayload& first = out[2]->u.text;
    EXPECT_EQ(first.nCharSet, 51u);
    ASSERT_EQ(first.llLength, 8);
    EXPECT_EQ(first.pText[6], 0xE9);  // é as one UTF-16 unit
    EXPECT_EQ(first.rcBox[0], 100);
    EXPECT_EQ(first.rcBox[1], 1800);  // one character height below the top
    const GFtextPayload& tab = out[3]->u.text;
    const GFtextPayload& x = out[4]->u.text;
    EXPECT_GT(tab.rcBox[0], 100 + 3 * 100) << "after the four letters of the first run";
    EXPECT_GT(x.rcBox[0], tab.rcBox[0]) << "after the tab";
    EXPECT_EQ(tab.rcBox[1], 1800);
    EXPECT_EQ(x.rcBox[1], 1800);
    const GFtextPayload& second = out[5]->u.text;
    EXPECT_EQ(second.rcBox[0], 100);
    EXPECT_EQ(second.rcBox[1], 1800 - 240);
    for (_GFTPobject* o : out) t->GFdestroyObject(t, o);
    EXPECT_TRUE(f.clean());
}

// A frame turned by a quarter turn: with rotated frames on, its line starts
// turn about the centre of its box and the text takes the escapement; off,
// the rotation is not looked at.
TEST(HostTransform, RotatedFramesTurnAboutTheirCentre) {
    Fixture f;
    _GFTPgfifServices* t = f.t;
    for (bool on : {true, false}) {
        gfhost::ObjectTransformer tr(t);
        tr.setRotatedFrames(on);
        std::vector<_GFTPobject*> out;
        _GFTPobject* start = t->GFcreateObject(t, textStartObjID);
        int32_t box[4] = {1000, 2240, 1480, 2000};  // 480 x 240, centre (1240, 2120)
        memcpy(start->u.textStart.rcBox, box, sizeof box);
        start->u.textStart.nRotation = 900;
        ASSERT_TRUE(tr.process(start, &out));
        _GFTPobject* ca = t->GFcreateObject(t, textCharAttObjID);
        ca->u.textCharAtt.lfHeight = -200;
        ASSERT_TRUE(tr.process(ca, &out));
        _GFTPobject* r = t->GFcreateObject(t, textStringObjID);
        r->u.textString.pText = static_cast<uint8_t*>(t->GFmalloc(t, 4));
        memcpy(r->u.textString.pText, "Tons", 4);
        r->u.textString.llBytes = r->u.textString.llChars = 4;
        r->u.textString.nCharSet = 53;
        ASSERT_TRUE(tr.process(r, &out));
        ASSERT_TRUE(tr.process(t->GFcreateObject(t, textEndObjID), &out));
        ASSERT_EQ(out.size(), 2u);
        ASSERT_EQ(out[1]->objectID, uint32_t(textObjID));
        const int32_t* b = out[1]->u.text.rcBox;
        if (on) {
            EXPECT_EQ(out[0]->u.textAtt.nEscapement, 900);
            // The start (1000, 2040) lies 240 left of and 80 below the centre;
            // turned, it lies 80 right of and 240 below it.
            EXPECT_EQ(b[0], 1320);
            EXPECT_EQ(b[1], 1880);
        } else {
            EXPECT_EQ(out[0]->u.textAtt.nEscapement, 0);
            EXPECT_EQ(b[0], 1000);
            EXPECT_EQ(b[1], 2040);
        }
        for (_GFTPobject* o : out) t->GFdestroyObject(t, o);
    }
    EXPECT_TRUE(f.clean());
}

}  // namespace
