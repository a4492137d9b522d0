/*
 * Backs an object-services table and its output streams with memory. Slot functions recover their
 * TestHost or MemStream through pHostState and forward to it. Heap requests from the slots and
 * from the object builders both go through alloc, resize and release, so they share one block map
 * and one refusal countdown. Drawing objects are zeroed blocks of that heap, and destroyObject
 * releases what they own before the object itself. Streams keep their bytes until the host goes
 * away, so a file can be read after it was closed.
 */
#include "emf/testing/test_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/host/draw_context.h"

namespace emftest {

// The io member is what callers hold; its pHostState points back at the enclosing MemStream, so
// the struct must not move once output() has set it up.
struct MemStream {
    _GFTPIOobj io{};
    std::vector<uint8_t> data;
    int64_t pos = 0;
    int failAfter = -1;
    int opens = 0, closes = 0, writes = 0;
};

namespace {
TestHost* hostOf(_GFTPgfifServices* t) { return static_cast<TestHost*>(t->pHostState); }
MemStream* ms(_GFTPIOobj* s) { return static_cast<MemStream*>(s->pHostState); }

// Opening rewinds but keeps the data, so writes after a second open overwrite from the start
// without truncating.
int sOpen(_GFTPIOobj* s) {
    ms(s)->opens++;
    ms(s)->pos = 0;
    return 1;
}
int sWrite(_GFTPIOobj* s, const void* buf, int n) {
    MemStream* m = ms(s);
    // A refused write is not counted, so writes stays at the limit and later ones fail too: with
    // failAfter 2, two writes pass and the third returns 0.
    if (m->failAfter >= 0 && m->writes >= m->failAfter) return 0;
    m->writes++;
    if (n <= 0) return 1;
    // Grows only when the write passes the end: 4 bytes at position 0 of a 100-byte file patch it
    // in place, while a position beyond the end leaves a gap of zeros.
    if (size_t(m->pos) + size_t(n) > m->data.size()) m->data.resize(size_t(m->pos) + size_t(n));
    memcpy(m->data.data() + m->pos, buf, size_t(n));
    m->pos += n;
    return n;
}
// Offsets count from the start unless origin is GFSEEK_END. A negative target fails and leaves the
// position as it was.
int sSeek(_GFTPIOobj* s, int64_t off, int origin) {
    MemStream* m = ms(s);
    int64_t p = origin == GFSEEK_END ? int64_t(m->data.size()) + off : off;
    if (p < 0) return 0;
    m->pos = p;
    return 1;
}
int64_t sTell(_GFTPIOobj* s) { return ms(s)->pos; }
int sClose(_GFTPIOobj* s) {
    ms(s)->closes++;
    return 1;
}

void* tMalloc(_GFTPgfifServices* t, int64_t size) { return hostOf(t)->alloc(size, false); }
void* tCalloc(_GFTPgfifServices* t, int64_t count, int64_t size) {
    // Dividing instead of multiplying keeps the test itself from overflowing; the size check
    // before it avoids a division by zero.
    if (count < 0 || size < 0 || (size && count > INT64_MAX / size)) return nullptr;
    return hostOf(t)->alloc(count * size, true);
}
void* tResize(_GFTPgfifServices* t, void* block, int64_t size) { return hostOf(t)->resize(block, size); }
void tFree(_GFTPgfifServices* t, void* block) { hostOf(t)->release(block); }
void tDestroy(_GFTPgfifServices* t, _GFTPobject* o) { hostOf(t)->destroyObject(o); }
_GFTPobject* tCreate(_GFTPgfifServices* t, uint32_t id) { return hostOf(t)->create(id); }

// The block is a 4-byte entry count followed by 3 bytes per entry, so 256 entries take 772 bytes.
void* tCreatePalette(_GFTPgfifServices* t, int32_t entries) {
    auto* p = static_cast<uint8_t*>(hostOf(t)->alloc(4 + 3 * int64_t(entries), true));
    if (p) memcpy(p, &entries, 4);
    return p;
}
void tFreePalette(_GFTPgfifServices* t, void* p) { hostOf(t)->release(p); }
// A 4-byte count, then 8 bytes per point: four points take 36 bytes, all zero until filled in.
_GFTPptsList* tCreatePts(_GFTPgfifServices* t, int32_t n) {
    auto* l = static_cast<_GFTPptsList*>(hostOf(t)->alloc(4 + 8 * int64_t(n), true));
    if (l) l->nCount = uint32_t(n);
    return l;
}
void tFreePts(_GFTPgfifServices* t, _GFTPptsList* l) { hostOf(t)->release(l); }

// Set by the TestHost constructor, so it names the host constructed last.
_GFTPgfifServices* g_table = nullptr;  // the conversions receive the drawing context only

// A rotated ellipse as the polygon through its four axis ends.
_GFTPobject* tEllipseToPolygon(GFdrawContext, _GFTPobject* copy) {
    TestHost* h = hostOf(g_table);
    const GFellipsePayload e = copy->u.ellipse;
    _GFTPpoint c = e.ptCenter, u = {e.ptAxis1.x - c.x, e.ptAxis1.y - c.y}, v = {e.ptAxis2.x - c.x, e.ptAxis2.y - c.y};
    _GFTPobject* p = h->polygon({{c.x + u.x, c.y + u.y}, {c.x + v.x, c.y + v.y}, {c.x - u.x, c.y - u.y}, {c.x - v.x, c.y - v.y}});
    if (p) h->destroyObject(copy);
    return p;
}

_GFTPobject* oCopy(_GFTPgfifServices* t, _GFTPobject* o) { return hostOf(t)->copyObject(o); }

// Starts from an inverted box, so the first point sets both corners. Taking both minimum and
// maximum of each point means the corners of a rectangle may come in either order.
void oBounds(_GFTPobject* o, _GFTPpoint* mx, _GFTPpoint* mn) {
    *mx = {INT32_MIN, INT32_MIN};
    *mn = {INT32_MAX, INT32_MAX};
    auto add = [&](_GFTPpoint p) {
        mx->x = std::max(mx->x, p.x);
        mx->y = std::max(mx->y, p.y);
        mn->x = std::min(mn->x, p.x);
        mn->y = std::min(mn->y, p.y);
    };
    const GFobjectPayload& u = o->u;
    switch (o->objectID) {
    case polygonObjID:
        for (uint32_t i = 0; u.polygon.pPoints && i < u.polygon.pPoints->nCount; ++i) add(u.polygon.pPoints->pts[i]);
        break;
    case rectangleObjID: add({u.rect.rcBox[0], u.rect.rcBox[1]}); add({u.rect.rcBox[2], u.rect.rcBox[3]}); break;
    case roundRectObjID: add({u.roundRect.rcBox[0], u.roundRect.rcBox[1]}); add({u.roundRect.rcBox[2], u.roundRect.rcBox[3]}); break;
    case ellipseObjID: {
        const GFellipsePayload& e = u.ellipse;
        // The half-width is the larger horizontal reach of the two axis ends, and the half-height
        // likewise: centre (100,100) with ends (150,100) and (100,120) gives 50 and 20, so the box
        // runs from (50,80) to (150,120).
        int32_t dx = std::max(std::abs(e.ptAxis1.x - e.ptCenter.x), std::abs(e.ptAxis2.x - e.ptCenter.x));
        int32_t dy = std::max(std::abs(e.ptAxis1.y - e.ptCenter.y), std::abs(e.ptAxis2.y - e.ptCenter.y));
        add({e.ptCenter.x - dx, e.ptCenter.y - dy});
        add({e.ptCenter.x + dx, e.ptCenter.y + dy});
        break;
    }
    default: break;
    }
    // Still inverted means no point was added (an empty polygon or a kind without a case), and the
    // bounds become the origin.
    if (mx->x < mn->x) *mx = *mn = {0, 0};
}
}  // namespace

TestHost::TestHost() {
    obj_.GFmalloc = tMalloc;
    obj_.GFcalloc = tCalloc;
    obj_.GFresize = tResize;
    obj_.GFfree = tFree;
    obj_.GFcreateObject = tCreate;
    obj_.GFdestroyObject = tDestroy;
    obj_.GFcreatePalette = tCreatePalette;
    obj_.GFfreePalette = tFreePalette;
    obj_.GFcreatePtsList = tCreatePts;
    obj_.GFfreePtsList = tFreePts;
    obj_.GFellipseToPolygon = tEllipseToPolygon;
    gfhostInstallDrawContext(&obj_);
    // hostOf casts this back, so the table is valid only at this host's address; the class is not
    // copyable for the same need.
    obj_.pHostState = this;
    g_table = &obj_;
}

TestHost::~TestHost() {
    // Frees the leftovers directly, because release would erase from the map being iterated.
    for (auto& b : blocks_) free(b.first);
    if (g_table == &obj_) g_table = nullptr;
}

// At 1440 units per inch, 8.5 x 11 becomes 12240 x 15840. The record points into this host, which
// must outlive its use.
_GFTPprofile TestHost::profile(double w, double h) {
    _GFTPprofile p{};
    p.nRequest = 36;
    p.dPageWidth = w;
    p.dPageHeight = h;
    p.rcPage[0] = 0;
    p.rcPage[1] = 0;
    p.rcPage[2] = int32_t(w * 1440);
    p.rcPage[3] = int32_t(h * 1440);
    p.nColorFormat = 4;
    p.pObjServices = &obj_;
    p.pGenServices = &gen_;
    return p;
}

_GFTPIOobj* TestHost::output(int failAfterWrites) {
    auto m = std::make_unique<MemStream>();
    m->failAfter = failAfterWrites;
    m->io.qnOpenFunc = sOpen;
    m->io.qnWriteFunc = sWrite;
    m->io.qnSeekFunc = sSeek;
    m->io.qnTellFunc = sTell;
    m->io.qnCloseFunc = sClose;
    m->io.pHostState = m.get();
    // Moving the unique_ptr leaves the MemStream where it is, so pHostState and the returned
    // pointer survive later growth of streams_.
    streams_.push_back(std::move(m));
    return &streams_.back()->io;
}
std::vector<uint8_t> TestHost::bytes(_GFTPIOobj* s) const { return ms(s)->data; }
int TestHost::opens(_GFTPIOobj* s) const { return ms(s)->opens; }
int TestHost::closes(_GFTPIOobj* s) const { return ms(s)->closes; }
int TestHost::writes(_GFTPIOobj* s) const { return ms(s)->writes; }

void* TestHost::alloc(int64_t size, bool zero) {
    if (size < 0 || size > (int64_t(1) << 32)) return nullptr;
    // The countdown stops at 0, so after the allowed requests succeed every later one is refused
    // until refuseAfter is called again. Requests with an unacceptable size return earlier and do
    // not use it up.
    if (refuseAfter_ == 0) return nullptr;
    if (refuseAfter_ > 0) refuseAfter_--;
    // A zero-size request still gets one byte, so null always means refusal or failure.
    void* p = zero ? calloc(1, size_t(std::max<int64_t>(size, 1))) : malloc(size_t(std::max<int64_t>(size, 1)));
    if (p) blocks_[p] = size;
    return p;
}
// Counts as one allocation in the countdown. On failure the old block stays valid and recorded, so
// the caller must still release it.
void* TestHost::resize(void* block, int64_t size) {
    if (!block) return alloc(size, false);
    if (size < 0 || refuseAfter_ == 0) return nullptr;
    if (refuseAfter_ > 0) refuseAfter_--;
    void* p = realloc(block, size_t(std::max<int64_t>(size, 1)));
    if (!p) return nullptr;
    // Erase before insert: realloc may return the same address, and the other order would then
    // drop the live block from the map.
    blocks_.erase(block);
    blocks_[p] = size;
    return p;
}
void TestHost::release(void* block) {
    if (!block) return;
    blocks_.erase(block);
    free(block);
}

// The zeroed payload lets destroyObject run on a half-built object, since release accepts null
// pointers.
_GFTPobject* TestHost::create(uint32_t id) {
    auto* o = static_cast<_GFTPobject*>(alloc(sizeof(_GFTPobject), true));
    if (!o) return nullptr;
    o->objectID = id;
    o->fpCopy = oCopy;
    o->fpGetBounds = oBounds;
    liveObjects_++;
    return o;
}

void TestHost::destroyObject(_GFTPobject* o) {
    if (!o) return;
    GFobjectPayload& u = o->u;
    switch (o->objectID) {
    case polylineObjID: release(u.polyline.pPoints); break;
    case polygonObjID: release(u.polygon.pPoints); break;
    case colorTblAttObjID: release(u.colorTable.pColors); break;
    case escapeObjID: release(u.escape.pData); break;
    // A clip owns its shape, so destroying one with a shape raises destroyed_ by two.
    case clipAreaObjID: destroyObject(u.clip.pShape); break;
    case nxtPageObjID:
        // A host's object services release the stream a next-page object
        // still carries; the tests count them instead.
        if (u.nextPage.pNextStream) streamsDestroyed_++;
        break;
    case regionObjID:
        // Released from the inside out: each scan's pX, then the scan array, then the structure
        // holding it.
        if (u.region.pScans) {
            for (uint32_t i = 0; i < u.region.pScans->nScans; ++i) release(u.region.pScans->pScans[i].pX);
            release(u.region.pScans->pScans);
            release(u.region.pScans);
        }
        break;
    default: break;
    }
    release(o);
    liveObjects_--;
    destroyed_++;
}

_GFTPobject* TestHost::copyObject(_GFTPobject* o) {
    _GFTPobject* c = create(o->objectID);
    if (!c) return nullptr;
    c->u = o->u;
    // The payload copy above shares the point list; the polygon copy gets its own, so that
    // destroying both does not free one list twice.
    if (o->objectID == polygonObjID && o->u.polygon.pPoints) {
        c->u.polygon.pPoints = points(std::vector<_GFTPpoint>(o->u.polygon.pPoints->pts, o->u.polygon.pPoints->pts + o->u.polygon.pPoints->nCount));
    }
    return c;
}

// An empty vector gives a list with count 0, not null. The list counts against the refusal
// countdown like any other block.
_GFTPptsList* TestHost::points(const std::vector<_GFTPpoint>& pts) {
    _GFTPptsList* l = tCreatePts(&obj_, int32_t(pts.size()));
    if (l && !pts.empty()) memcpy(l->pts, pts.data(), pts.size() * sizeof(_GFTPpoint));
    return l;
}
_GFTPobject* TestHost::polyline(uint32_t mode, const std::vector<_GFTPpoint>& pts) {
    _GFTPobject* o = create(polylineObjID);
    o->u.polyline.nMode = mode;
    o->u.polyline.pPoints = points(pts);
    return o;
}
_GFTPobject* TestHost::polygon(const std::vector<_GFTPpoint>& pts) {
    _GFTPobject* o = create(polygonObjID);
    // The ellipse conversion can get here while the heap is refusing, so a null object is passed
    // back for it to report.
    if (o) o->u.polygon.pPoints = points(pts);
    return o;
}
_GFTPobject* TestHost::rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    _GFTPobject* o = create(rectangleObjID);
    int32_t b[4] = {x0, y0, x1, y1};
    memcpy(o->u.rect.rcBox, b, sizeof(b));
    return o;
}
_GFTPobject* TestHost::roundRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t cw, int32_t ch) {
    _GFTPobject* o = create(roundRectObjID);
    int32_t b[4] = {x0, y0, x1, y1};
    memcpy(o->u.roundRect.rcBox, b, sizeof(b));
    o->u.roundRect.nCornerWidth = cw;
    o->u.roundRect.nCornerHeight = ch;
    return o;
}
_GFTPobject* TestHost::ellipse(_GFTPpoint c, _GFTPpoint a1, _GFTPpoint a2) {
    _GFTPobject* o = create(ellipseObjID);
    o->u.ellipse = {c, a1, a2};
    return o;
}
_GFTPobject* TestHost::lineAtt(uint32_t style, uint32_t width, uint32_t v, uint32_t mix) {
    _GFTPobject* o = create(polylineAttObjID);
    o->u.lineAtt.nStyle = style;
    o->u.lineAtt.nWidth = width;
    o->u.lineAtt.color = rgb(v);
    o->u.lineAtt.nMix = mix;
    return o;
}
_GFTPobject* TestHost::fillAtt(uint32_t kind, uint32_t fillRgb, uint32_t edgeStyle, bool opaque) {
    _GFTPobject* o = create(filledAreaAttObjID);
    GFfillAttPayload& f = o->u.fillAtt;
    f.nEdgeStyle = edgeStyle;
    f.nEdgeWidth = 1;
    // Edge style 0 turns the edge off; any other style turns it on with width 1.
    f.bEdge = edgeStyle != 0;
    f.nFillKind = kind;
    f.fillColor = rgb(fillRgb);
    f.backColor = rgb(0xFFFF00);
    f.bOpaqueBack = opaque;
    return o;
}
// The clip takes over the shape: destroying the clip destroys it, so the caller must not do so as
// well.
_GFTPobject* TestHost::clip(uint32_t mode, _GFTPobject* shape) {
    _GFTPobject* o = create(clipAreaObjID);
    o->u.clip.nMode = mode;
    o->u.clip.pShape = shape;
    return o;
}
_GFTPobject* TestHost::nextPage(_GFTPIOobj* next) {
    _GFTPobject* o = create(nxtPageObjID);
    o->u.nextPage.pNextStream = next;
    return o;
}
_GFTPobject* TestHost::colorTable(int32_t first, int32_t count) {
    _GFTPobject* o = create(colorTblAttObjID);
    o->u.colorTable.nFirstIndex = first;
    // The header keeps the count as given while storage is sized from zero up: a count of -5 is
    // stored as -5 with no entries behind it.
    int32_t n = std::max(count, 0);
    auto* c = static_cast<int32_t*>(alloc(4 + 3 * int64_t(n), true));
    c[0] = count;
    auto* rgbBytes = reinterpret_cast<uint8_t*>(c + 1);
    for (int32_t i = 0; i < n; ++i) {
        // Each entry differs, so a shifted index shows: entry 2 is (12, 22, 32). Values wrap at
        // 256, so red is 0 again at entry 246.
        rgbBytes[3 * i] = uint8_t(10 + i);
        rgbBytes[3 * i + 1] = uint8_t(20 + i);
        rgbBytes[3 * i + 2] = uint8_t(30 + i);
    }
    o->u.colorTable.pColors = c;
    return o;
}

}  // namespace emftest
