/*
 * Draws random documents through the EMF writer's entry points and keeps beside them a model of
 * what each page's file should show. loadWriter fills in the entry points, draw lets a Drawer send
 * the pages and collect one stream of bytes per page, and modelJson writes the model out. Each
 * random shape or text run keeps to one cell of the page, so whether it is still on top follows
 * from the last object drawn in that cell. The model's boxes are in EMF coordinates, with y
 * running down from the page's top, while objects are sent with y running up.
 */
#include "emf/testing/random/random_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/host/host.h"

namespace emfrand {
namespace {

constexpr int kGrid = 4;  // the page is cut into kGrid x kGrid cells; each object keeps to one

// Words of the text runs: ASCII, accented Latin, Greek and Cyrillic.
const char16_t* const kWords[] = {u"Ledger", u"north", u"Zürich", u"façade", u"Œuvre", u"αβγδ", u"Ωμέγα",
                                  u"Привет", u"mир", u"déjà", u"42", u"x-7", u"Quartz", u"ÅÄÖ", u"naïve"};

// Holds the random generator, the writer's handle and the model of the page being drawn. Every
// choice comes from rng_ through pick, pick64 and chance, so adding, dropping or moving a draw
// changes the document a given seed yields. handle_ and nextIndex_ carry over from page to page;
// drawPage resets the page's own state.
class Drawer {
public:
    Drawer(uint64_t seed, gfhost::Host& host, const Entries& w) : rng_(seed), host_(host), w_(w) {}

    Document run(uint64_t seed) {
        Document d;
        d.seed = seed;
        int pages = pick(1, 3);
        std::vector<_GFTPIOobj*> streams;
        for (int i = 0; i < pages; ++i) streams.push_back(host_.outputMemoryStream());
        prof_ = host_.makeProfile(36);
        // Colours as red, green, blue, or as indexes into the writer's
        // palette, set by colour tables; text in either byte order.
        paletteMode_ = chance(30);
        prof_.nColorFormat = paletteMode_ ? 0 : 4;
        bigEndian_ = chance(30);
        prof_.bBigEndianUnicode = bigEndian_ ? 1 : 0;
        // All pages are laid out before drawing starts, so d.pages no longer grows while drawPage
        // holds a reference into it.
        for (int i = 0; i < pages; ++i) newPage(d);
        // start is handed the address of prof_, so the first page's size and rectangle must be in
        // it by then. Later pages are written into the same record.
        applyPage(d.pages[0]);
        handle_ = w_.start(streams[0], &prof_, nullptr);
        if (!handle_) {
            d.error = "startTrgEMF gave no target";
        } else {
            for (int p = 0; p < pages && d.error.empty(); ++p) {
                drawPage(d.pages[size_t(p)], d.error);
                _GFTPobject* end = make(p + 1 < pages ? nxtPageObjID : theEndObjID);
                if (p + 1 < pages) {
                    // The host may change the page between pages: the next
                    // file is begun on the start record as it then stands.
                    end->u.nextPage.pNextStream = streams[p + 1];
                    applyPage(d.pages[p + 1]);
                }
                int r = put(end);
                // The answer must be 1 when another page follows and 2 at the end of the document.
                // Another value is reported only if no earlier error is held.
                if (r != (p + 1 < pages ? 1 : 2) && d.error.empty()) d.error = cat("the page end gave ", r);
            }
            w_.shut(handle_);
        }
        // This also runs when start failed, so each stream is released. The bytes are read after
        // shut.
        for (size_t p = 0; p < streams.size(); ++p) {
            if (p < d.pages.size()) d.pages[p].emf = gfhost::Host::streamBytes(streams[p]);
            gfhost::Host::releaseStream(streams[p]);
        }
        return d;
    }

private:
    std::mt19937_64 rng_;
    gfhost::Host& host_;
    Entries w_;
    _GFTPprofile prof_{};
    void* handle_ = nullptr;
    bool paletteMode_ = false, bigEndian_ = false;
    int nextIndex_ = 16;  // the palette entry the next colour goes into
    // Where rgbOf reports a failed colour table, as it takes no error argument. drawPage sets it
    // before the first colour is asked for.
    std::string* error_ = nullptr;
    // The state of the current page.
    int32_t top_ = 0;  // the page's top edge: EMF y = top_ - y
    int64_t cellW_ = 0, cellH_ = 0;
    int32_t x0_ = 0, y0_ = 0;
    uint32_t penWidth_ = 1;
    bool solidFill_ = false;
    uint32_t fillRgb_ = 0;
    // In EMF coordinates; it has a meaning only while clipped_ is set.
    Box clip_;
    bool clipped_ = false;
    std::vector<int> lastUse_;  // per cell: the index of the last object drawn there
    // A fill or text run that may still be visible when the page ends. index is its number in
    // drawing order, to be compared with lastUse_. Shapes use fill; runs use textAt, their
    // position in the page's texts.
    struct Pending {
        int cell;
        int index;
        Fill fill;
        bool isText;
        size_t textAt;
    };
    std::vector<Pending> candidates_;
    int objects_ = 0;

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    int64_t pick64(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng_); }
    bool chance(int percent) { return pick(1, 100) <= percent; }

    _GFTPobject* make(uint32_t id) { return host_.objServices()->GFcreateObject(host_.objServices(), id); }
    _GFTPptsList* points(const std::vector<_GFTPpoint>& p) {
        _GFTPptsList* l = host_.objServices()->GFcreatePtsList(host_.objServices(), int32_t(p.size()));
        for (size_t i = 0; i < p.size(); ++i) l->pts[i] = p[i];
        return l;
    }
    // Payload memory from the host's object services. It is zeroed, so fields and trailing bytes
    // that a caller leaves alone read as 0.
    void* heap(size_t n) {
        void* p = host_.objServices()->GFmalloc(host_.objServices(), int64_t(n));
        memset(p, 0, n);
        return p;
    }
    int put(_GFTPobject* o) { return w_.put(handle_, o); }
    // An object within a page must be answered with 1. The id is read before the call, so the
    // message does not need the object afterwards, and only the first failure is kept.
    void putChecked(_GFTPobject* o, std::string& error) {
        uint32_t id = o->objectID;
        int r = put(o);
        if (r != 1 && error.empty()) error = cat("object ", id, " gave ", r);
    }

    // A page: its size in inches (some above the halving limit) and its
    // rectangle, whose origin may be negative or far out and whose units per
    // inch run from coarse to very fine.
    void newPage(Document& d) {
        Page pg;
        // Sides run from 3.0 to 40.0 inches in tenths. 8.5 inches at 1440 units per inch make w =
        // 12240; the largest side is 40 x 20000 = 800000 units.
        pg.widthIn = pick(30, 400) / 10.0;
        pg.heightIn = pick(30, 400) / 10.0;
        static const int kUnits[] = {72, 96, 1440, 2540, 20000};
        int per = kUnits[pick(0, 4)];
        int64_t w = int64_t(pg.widthIn * per), h = int64_t(pg.heightIn * per);
        int64_t ox = 0, oy = 0;
        switch (pick(0, 4)) {
        case 0: break;
        case 1: ox = -w / 2; oy = -h / 2; break;
        case 2: ox = pick64(-1000000, 1000000); oy = pick64(-1000000, 1000000); break;
        case 3:  // at the edges of the 32-bit range
            // At the upper end w is taken off first, so that ox + w still fits in 32 bits: with a
            // draw of 0 the right edge is INT32_MAX itself.
            ox = chance(50) ? int64_t(INT32_MIN) + pick(0, 5) : int64_t(INT32_MAX) - w - pick(0, 5);
            oy = chance(50) ? int64_t(INT32_MIN) + pick(0, 5) : int64_t(INT32_MAX) - h - pick(0, 5);
            break;
        default: ox = pick64(-w, 0); oy = 0; break;
        }
        pg.rcPage[0] = int32_t(ox);
        pg.rcPage[1] = int32_t(oy);
        pg.rcPage[2] = int32_t(ox + w);
        pg.rcPage[3] = int32_t(oy + h);
        // In EMF coordinates the top edge is y = 0 and the bottom edge is h, whatever oy is. x is
        // not shifted, so ox stays in the frame.
        pg.frame = {ox, 0, ox + w, h};
        // Set when the x origin lies more than one page width from 0 on either side; oy plays no
        // part.
        pg.far = ox < -w || ox > w;
        d.pages.push_back(pg);
    }
    void applyPage(const Page& pg) {
        prof_.dPageWidth = pg.widthIn;
        prof_.dPageHeight = pg.heightIn;
        memcpy(prof_.rcPage, pg.rcPage, sizeof(pg.rcPage));
    }

    // EMF box of a cell, shrunk by a margin that keeps the corner marks free.
    Box cellBox(int cell) const {
        // Cells are numbered row by row from the lower left corner: cell 6 is column 2, row 1. A
        // cell 1200 units wide loses 120 on each side and keeps 960.
        int64_t cx = cell % kGrid, cy = cell / kGrid;
        int64_t mx = cellW_ / 10, my = cellH_ / 10;
        int64_t l = x0_ + cx * cellW_ + mx, r = x0_ + (cx + 1) * cellW_ - mx;
        int64_t yb = y0_ + cy * cellH_ + my, yt = y0_ + (cy + 1) * cellH_ - my;  // object y, up
        return {l, top_ - yt, r, top_ - yb};
    }
    // A point inside a cell in object coordinates: u, v in [0, 1000].
    _GFTPpoint at(int cell, int64_t u, int64_t v) const {
        // v runs upwards: 0 is the box's bottom edge, the larger EMF y, and 1000 its top. In a box
        // from x = 120 to 1080, u = 250 gives 120 + 960 * 250 / 1000 = 360.
        Box b = cellBox(cell);
        int64_t x = b.l + (b.r - b.l) * u / 1000;
        int64_t yEmf = b.b - (b.b - b.t) * v / 1000;
        return {int32_t(x), int32_t(top_ - yEmf)};
    }
    int64_t emfY(int32_t y) const { return int64_t(top_) - y; }

    void touch(int cell) {
        // Numbers the object and makes it the latest in its cell. Attribute and clip objects paint
        // nothing and do not come here.
        lastUse_[size_t(cell)] = objects_++;
    }

    void drawPage(Page& pg, std::string& error) {
        error_ = &error;
        top_ = pg.rcPage[3];
        x0_ = pg.rcPage[0];
        y0_ = pg.rcPage[1];
        cellW_ = (int64_t(pg.rcPage[2]) - pg.rcPage[0]) / kGrid;
        cellH_ = (int64_t(pg.rcPage[3]) - pg.rcPage[1]) / kGrid;
        penWidth_ = 1;
        solidFill_ = false;
        clipped_ = false;
        // -1 stands for a cell in which nothing has been drawn; the numbering of objects restarts
        // with each page.
        lastUse_.assign(kGrid * kGrid, -1);
        candidates_.clear();
        objects_ = 0;
        int n = pick(8, 40);
        // The first error ends the random objects, but the corner marks below are still sent.
        for (int i = 0; i < n && error.empty(); ++i) oneObject(pg, error);
        // Clip reset, then the corner marks in solid black over everything.
        _GFTPobject* reset = make(clipAreaObjID);
        putChecked(reset, error);
        clipped_ = false;
        putChecked(fillAtt(1, 0x000000, false, 0), error);
        // A twelfth of a cell is less than the tenth that cellBox leaves free, so marks and cell
        // boxes do not meet: for a cell of 1200 units, 100 against 120.
        int64_t sw = std::max<int64_t>(cellW_ / 12, 2), sh = std::max<int64_t>(cellH_ / 12, 2);
        int64_t l = pg.rcPage[0], r = pg.rcPage[2], b = pg.rcPage[1], t = pg.rcPage[3];
        const int64_t corners[4][4] = {{l, t - sh, l + sw, t}, {r - sw, t - sh, r, t}, {l, b, l + sw, b + sh}, {r - sw, b, r, b + sh}};
        for (const auto& c : corners) {
            _GFTPobject* o = make(rectangleObjID);
            int32_t box[4] = {int32_t(c[0]), int32_t(c[1]), int32_t(c[2]), int32_t(c[3])};
            memcpy(o->u.rect.rcBox, box, sizeof(box));
            // c has y running up, so the mark's EMF top comes from c[3] and its bottom from c[1].
            pg.marks.push_back({c[0], emfY(int32_t(c[3])), c[2], emfY(int32_t(c[1]))});
            putChecked(o, error);
        }
        // Only now is it known which object came last in each cell. A shape enters the model if
        // nothing followed it there. A run stays listed in any case, but is visible only if it was
        // also last and inside the clip when drawn.
        for (const Pending& p : candidates_) {
            bool last = lastUse_[size_t(p.cell)] == p.index;
            if (p.isText)
                pg.texts[p.textAt].visible = last && pg.texts[p.textAt].visible;
            else if (last)
                pg.fills.push_back(p.fill);
        }
    }

    // Sets the fill for the shapes that follow and records it for the model: solidFill_ holds only
    // for kind 1 without an edge, the one case candidate accepts. In palette mode the three rgbOf
    // calls each send a colour table, and all of them reach the writer before this object does.
    _GFTPobject* fillAtt(uint32_t kind, uint32_t rgb, bool edge, uint32_t edgeStyle) {
        _GFTPobject* o = make(filledAreaAttObjID);
        GFfillAttPayload& f = o->u.fillAtt;
        f.nFillKind = kind;
        f.fillColor = rgbOf(rgb);
        f.bEdge = edge;
        f.nEdgeStyle = edgeStyle;
        f.nEdgeWidth = uint32_t(pick(1, 4));
        f.edgeColor = rgbOf(randomColor());
        f.bOpaqueBack = chance(20);
        f.backColor = rgbOf(randomColor());
        solidFill_ = kind == 1 && !edge;
        fillRgb_ = rgb;
        return o;
    }
    // A colour value for an object: the colour itself, or in palette mode the
    // index of a palette entry that a colour table sets to it first.
    _GFTPcolor rgbOf(uint32_t v) {
        if (!paletteMode_) return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 0};
        // Entries 16 to 255 are taken in turn, so an entry is set again after 240 colours.
        int index = nextIndex_;
        nextIndex_ = nextIndex_ == 255 ? 16 : nextIndex_ + 1;
        _GFTPobject* o = make(colorTblAttObjID);
        // The block is a 4-byte count, here 1, followed by red, green and blue.
        auto* table = static_cast<uint8_t*>(heap(4 + 3));
        const int32_t one = 1;
        memcpy(table, &one, 4);
        table[4] = uint8_t(v >> 16);
        table[5] = uint8_t(v >> 8);
        table[6] = uint8_t(v);
        o->u.colorTable = {index, reinterpret_cast<int32_t*>(table)};
        putChecked(o, *error_);
        // The index travels in the first byte, where red would be otherwise.
        return {uint8_t(index), 0, 0, 0};
    }
    // Colours far from white and from each other's neighbours: each channel is
    // one of a few levels, and at least one is dark.
    uint32_t randomColor() {
        static const uint8_t kLevels[] = {0, 0x40, 0x80, 0xC0};
        uint32_t c;
        // Draws again while all three channels are above 0x40: 0x80C0C0 is refused, 0x4080C0 is
        // kept.
        do {
            c = uint32_t(kLevels[pick(0, 3)]) << 16 | uint32_t(kLevels[pick(0, 3)]) << 8 | kLevels[pick(0, 3)];
        } while ((c >> 16) > 0x40 && ((c >> 8) & 0xFF) > 0x40 && (c & 0xFF) > 0x40);
        return c;
    }

    // The whole box must lie in the clip, with touching edges allowed; a box the clip cuts through
    // counts as outside.
    bool insideClip(const Box& b) const {
        return !clipped_ || (b.l >= clip_.l && b.r <= clip_.r && b.t >= clip_.t && b.b <= clip_.b);
    }
    void candidate(int cell, const char* kind, const Box& inner) {
        // Call touch first, as the entry takes the number lastUse_ holds for the cell. A shape
        // with another fill, or whose inner box leaves the clip, gets no entry but still counts as
        // the last object in its cell.
        if (!solidFill_ || !insideClip(inner)) return;
        candidates_.push_back({cell, lastUse_[size_t(cell)], {kind, inner, fillRgb_}, false, 0});
    }

    void oneObject(Page& pg, std::string& error) {
        int cell = pick(0, kGrid * kGrid - 1);
        // Of the 18 equally likely values, 0 to 3 change attributes or the clip and never call
        // touch, 4 to 13 draw a shape, and 14 to 17 reach the default, a text run.
        int what = pick(0, 17);
        switch (what) {
        case 0: {  // line attributes
            _GFTPobject* o = make(polylineAttObjID);
            o->u.lineAtt.nStyle = uint32_t(pick(0, 7));
            o->u.lineAtt.nWidth = uint32_t(pick(0, 5));
            o->u.lineAtt.color = rgbOf(randomColor());
            o->u.lineAtt.nMix = chance(85) ? 0 : uint32_t(pick(1, 7));
            penWidth_ = std::max<uint32_t>(o->u.lineAtt.nWidth, 1);
            putChecked(o, error);
            return;
        }
        case 1: {  // fill attributes: solid, hollow, hatched, with or without an edge
            // Kind 1 stands five times among the thirteen, so solid fills, the ones the model
            // records, come up often.
            static const uint32_t kKinds[] = {1, 1, 1, 1, 1, 0, 2, 7, 8, 9, 10, 11, 12};
            uint32_t kind = kKinds[pick(0, 12)];
            bool edge = chance(25);
            putChecked(fillAtt(kind, randomColor(), edge, uint32_t(pick(1, 6))), error);
            return;
        }
        case 2: {  // a matrix, which the writer passes over
            _GFTPobject* o = make(matrixAttObjID);
            o->u.matrix.m[0][0] = o->u.matrix.m[1][1] = o->u.matrix.m[2][2] = 1;
            o->u.matrix.dRotation = pick(0, 359);
            putChecked(o, error);
            return;
        }
        case 3: {  // a clip rectangle over a block of cells, or none
            _GFTPobject* o = make(clipAreaObjID);
            if (chance(30)) {
                clipped_ = false;
            } else {
                // The second column and row are picked from the first upwards, so the block holds
                // at least one cell: c0 = c1 = 2 clips to the third column.
                int c0 = pick(0, kGrid - 1), c1 = pick(c0, kGrid - 1), r0 = pick(0, kGrid - 1), r1 = pick(r0, kGrid - 1);
                _GFTPobject* shape = make(rectangleObjID);
                int32_t xl = int32_t(x0_ + c0 * cellW_), xr = int32_t(x0_ + (c1 + 1) * cellW_);
                int32_t yb = int32_t(y0_ + r0 * cellH_), yt = int32_t(y0_ + (r1 + 1) * cellH_);
                int32_t box[4] = {xl, yb, xr, yt};
                // The writer gets the two y values in either order; clip_ is built from yb and yt,
                // which stay sorted.
                if (chance(50)) std::swap(box[1], box[3]);
                memcpy(shape->u.rect.rcBox, box, sizeof(box));
                o->u.clip = {1, shape};
                clip_ = {xl, emfY(yt), xr, emfY(yb)};
                clipped_ = true;
            }
            putChecked(o, error);
            return;
        }
        case 4: case 5: {  // polyline, joined or in separate segments
            std::vector<_GFTPpoint> p;
            int n = pick(2, 12);
            for (int i = 0; i < n; ++i) p.push_back(at(cell, pick(0, 1000), pick(0, 1000)));
            // Lines, arcs, curves and markers call touch but never become candidates: they only
            // rule out what was drawn before them in the cell.
            touch(cell);
            putChecked(polyline(chance(25) ? 1 : 0, p), error);
            return;
        }
        case 6: case 7: {  // convex polygon around the cell's centre
            int n = pick(5, 9);
            std::vector<_GFTPpoint> p;
            double step = 2 * M_PI / n, phase = pick(0, 359) * M_PI / 180;
            for (int i = 0; i < n; ++i) {
                // The jitter is at most a quarter of a step, so the corners keep their order
                // around the centre and neighbours stay at least half a step apart.
                double a = phase + step * i + (pick(-100, 100) / 400.0) * step;
                double rad = pick(600, 1000) / 2000.0;
                p.push_back(at(cell, int64_t(500 + 1000 * rad * cos(a)), int64_t(500 + 1000 * rad * sin(a))));
            }
            _GFTPobject* o = make(polygonObjID);
            o->u.polygon.pPoints = points(p);
            touch(cell);
            // The box runs from 460 to 540 thousandths of the cell both ways. The worst case is
            // five corners with a gap of 108 degrees between two at radius 300: that side still
            // passes about 176 from the centre, well outside the box.
            candidate(cell, "polygon", centreBox(cell, 40));
            putChecked(o, error);
            return;
        }
        case 8: case 9: {  // rectangle, its corners in any order
            int64_t u0 = pick(0, 300), u1 = pick(700, 1000), v0 = pick(0, 300), v1 = pick(700, 1000);
            _GFTPpoint a = at(cell, u0, v0), b = at(cell, u1, v1);
            if (chance(50)) std::swap(a.x, b.x);
            if (chance(50)) std::swap(a.y, b.y);
            _GFTPobject* o = make(chance(75) ? rectangleObjID : roundRectObjID);
            int32_t box[4] = {a.x, a.y, b.x, b.y};
            memcpy(o->u.rect.rcBox, box, sizeof(box));
            if (o->objectID == roundRectObjID) {
                // A corner takes a fifth of the side, while the model's box leaves out a quarter
                // at each end, so the rounding does not reach it: for a side of 1000, 200 against
                // 250.
                o->u.roundRect.nCornerWidth = int32_t(std::abs(int64_t(b.x) - a.x) / 5);
                o->u.roundRect.nCornerHeight = int32_t(std::abs(int64_t(b.y) - a.y) / 5);
            }
            // toEmf sorts the corners again, so the swaps above do not show in the model.
            Box e = toEmf(a, b);
            touch(cell);
            candidate(cell, o->objectID == rectangleObjID ? "rectangle" : "rounded", shrink(e, 25));
            putChecked(o, error);
            return;
        }
        case 10: {  // ellipse, axis-aligned or turned; circle
            _GFTPpoint c = at(cell, 500, 500);
            _GFTPpoint e1 = at(cell, pick(800, 1000), 500), e2 = at(cell, 500, pick(800, 1000));
            _GFTPobject* o;
            if (chance(20)) {
                o = make(circleObjID);
                // The radius is the smaller of the two distances, so the circle stays in the cell
                // both across and up.
                o->u.circle = {c, int32_t(std::min(e1.x - c.x, std::abs(e2.y - c.y)))};
            } else {
                o = make(ellipseObjID);
                if (chance(30)) {  // turned by 45 degrees
                    // Seven tenths on both axes come to nearly the full distance along the
                    // diagonal: for 100, r is 70 and e1 lies about 99 from the centre. s is then
                    // 46, and e2 lies at a right angle to e1.
                    int32_t r = std::min(e1.x - c.x, std::abs(e2.y - c.y)) * 7 / 10;
                    int32_t s = r * 2 / 3;
                    e1 = {c.x + r, c.y + r};
                    e2 = {c.x - s, c.y + s};
                }
                o->u.ellipse = {c, e1, e2};
            }
            touch(cell);
            candidate(cell, o->objectID == circleObjID ? "circle" : "ellipse", centreBox(cell, 60));
            putChecked(o, error);
            return;
        }
        case 11: {  // arcs, open and closed
            _GFTPpoint c = at(cell, 500, 500);
            // The smaller half extent of the cell's box, so even a full circle would fit, whatever
            // angles are picked.
            int32_t r = int32_t(std::min<int64_t>(at(cell, 1000, 500).x - c.x, (cellBox(cell).b - cellBox(cell).t) / 2));
            _GFTPobject* o;
            switch (pick(0, 3)) {
            case 0:
                o = make(cirArcObjID);
                o->u.cirArc = {c, r, double(pick(0, 359)), double(pick(0, 359)), 0};
                break;
            case 1:
                o = make(cirArcCloseObjID);
                o->u.cirArc = {c, r, double(pick(0, 359)), double(pick(0, 359)), uint32_t(pick(0, 1))};
                break;
            case 2:
                o = make(ellArcObjID);
                o->u.ellArc = {c, {c.x + r, c.y}, {c.x, c.y + r / 2}, {c.x + r, c.y}, {c.x, c.y + r / 2}};
                break;
            default:
                o = make(ellArcCloseObjID);
                o->u.ellArcClose = {uint32_t(pick(0, 1)), c, {c.x + r, c.y}, {c.x, c.y + r / 2}, {c.x - r, c.y}, {c.x, c.y - r / 2}};
                break;
            }
            touch(cell);
            putChecked(o, error);
            return;
        }
        case 12: {  // Bezier curve, open or closed, of one to three segments
            bool closed = chance(50);
            int n = pick(1, 3);
            _GFTPobject* o = make(closed ? bezierCloseObjID : bezierObjID);
            _GFTPbezier* b = host_.objServices()->GFcreateBezier(host_.objServices(), n);
            _GFTPpoint last = at(cell, pick(0, 1000), pick(0, 1000));
            for (int i = 0; i < n; ++i) {
                _GFTPbezierSeg& g = b->seg[i];
                // About seven in ten segments start where the previous one ended, and the others
                // at a new point. All points lie in the cell, and a Bezier curve stays within the
                // hull of its points, so the curve does too.
                g.ptStart = chance(70) ? last : at(cell, pick(0, 1000), pick(0, 1000));
                g.ptCtrl1 = at(cell, pick(0, 1000), pick(0, 1000));
                g.ptCtrl2 = at(cell, pick(0, 1000), pick(0, 1000));
                g.ptEnd = last = at(cell, pick(0, 1000), pick(0, 1000));
            }
            o->u.bezier.pBezier = b;
            touch(cell);
            putChecked(o, error);
            return;
        }
        case 13: {  // markers of every kind, joined or not
            static const uint32_t kTypes[] = {14, 15, 16, 17, 2056, 2057, 2058, 2064, 3};
            _GFTPobject* att = make(markerAttObjID);
            att->u.markerAtt.nMarkerType = kTypes[pick(0, 8)];
            att->u.markerAtt.nMarkerSize = uint32_t(pick(0, int(std::min<int64_t>(cellW_, cellH_) / 10 + 1)));
            att->u.markerAtt.color = rgbOf(randomColor());
            putChecked(att, error);
            std::vector<_GFTPpoint> p;
            int n = pick(1, 6);
            for (int i = 0; i < n; ++i) p.push_back(at(cell, pick(100, 900), pick(100, 900)));
            _GFTPobject* o = make(polyMarkerObjID);
            o->u.marker = {uint32_t(pick(0, 1)), points(p)};
            touch(cell);
            putChecked(o, error);
            return;
        }
        default: text(pg, cell, error); return;
        }
    }

    _GFTPobject* polyline(uint32_t mode, const std::vector<_GFTPpoint>& p) {
        _GFTPobject* o = make(polylineObjID);
        o->u.polyline = {mode, points(p)};
        return o;
    }
    Box toEmf(_GFTPpoint a, _GFTPpoint b) const {
        return {std::min(a.x, b.x), emfY(std::max(a.y, b.y)), std::max(a.x, b.x), emfY(std::min(a.y, b.y))};
    }
    static Box shrink(const Box& b, int percent) {
        int64_t dx = (b.r - b.l) * percent / 100, dy = (b.b - b.t) * percent / 100;
        return {b.l + dx, b.t + dy, b.r - dx, b.b - dy};
    }
    // A box about the cell's centre, `permille` of the cell's half size wide.
    Box centreBox(int cell, int permille) const {
        _GFTPpoint lo = at(cell, 500 - permille, 500 - permille), hi = at(cell, 500 + permille, 500 + permille);
        return toEmf(lo, hi);
    }

    // Text attributes, then one run of one to three words in UTF-16.
    void text(Page& pg, int cell, std::string& error) {
        // The height is an eighth to a fourth of the cell's, capped at 10 / 6 of its width and at
        // least 1. For a width of 60 the cap is 100, at which the advance reckoned below for one
        // character is just 60.
        Box cb = cellBox(cell);
        // A height that lets at least one character fit the cell's width.
        int64_t height = std::max<int64_t>(std::min((cb.b - cb.t) / pick(4, 8), (cb.r - cb.l) * 10 / 6), 1);
        _GFTPobject* att = make(textAttObjID);
        GFtextAttPayload& a = att->u.textAtt;
        // The mask keeps one bit of each channel: 0xC08040 becomes 0x400040.
        uint32_t rgb = randomColor() & 0x404040;  // dark: each channel 0 or 0x40
        a.color = rgbOf(rgb);
        a.nHeight = int32_t(chance(50) ? height : -height);
        a.nHorzAlign = uint32_t(pick(0, 4));
        a.nVertAlign = uint32_t(pick(0, 5));
        auto* font = static_cast<TextFontRecord*>(heap(sizeof(TextFontRecord)));
        static const char* const kFaces[] = {"Helvetica", "Times New Roman", "Courier", "Arial"};
        const char* face = kFaces[pick(0, 3)];
        // Only the letters are copied; heap has already zeroed the bytes after them.
        memcpy(font->szFaceName, face, strlen(face));
        font->bBold = uint32_t(pick(0, 1));
        font->bItalic = uint32_t(pick(0, 1));
        font->nCharSet = 1;
        a.pFont = font;
        putChecked(att, error);

        std::u16string s;
        int words = pick(1, 3);
        for (int i = 0; i < words; ++i) {
            if (i) s += u' ';
            s += kWords[pick(0, int(sizeof(kWords) / sizeof(kWords[0])) - 1)];
        }
        // The run starts in the cell, far enough from its edges for the
        // alignment to keep the glyphs in the cell.
        int64_t len = int64_t(s.size());
        // Six tenths of the height per character: a height of 50 gives 30, so a cell 400 wide
        // holds 13. "Ledger north 42" has 15 and is cut to 13, which leaves a trailing space that
        // is dropped after the loop; adv stays at 390.
        int64_t adv = height * 6 / 10 * len;  // a generous average advance
        int64_t cw = cb.r - cb.l;
        while (adv > cw && s.size() > 1) {
            s.pop_back();
            len = int64_t(s.size());
            adv = height * 6 / 10 * len;
        }
        if (s.back() == u' ') s.pop_back();
        int64_t xLeft = cb.l + pick64(0, std::max<int64_t>(cw - adv, 0));
        // The reference point follows the alignment: the right end for 2, the middle for 3 and 4,
        // otherwise the left end. Likewise y is the top for 1 and 2, the bottom for 5, and
        // otherwise eight tenths of the height down.
        int64_t x = a.nHorzAlign == 2 ? xLeft + adv : (a.nHorzAlign == 3 || a.nHorzAlign == 4) ? xLeft + adv / 2 : xLeft;
        int64_t ch = cb.b - cb.t;
        int64_t yTop = cb.t + pick64(0, std::max<int64_t>(ch - height, 0));
        int64_t y = (a.nVertAlign == 1 || a.nVertAlign == 2) ? yTop : a.nVertAlign == 5 ? yTop + height : yTop + height * 8 / 10;

        if (chance(20)) {
            // A clip rectangle for this run alone: its cell, as the maximum
            // corner then the minimum corner.
            _GFTPobject* e = make(escapeObjID);
            // The run's ink box lies within the cell's box, so this clip does not change the
            // model's visible flag.
            auto* box = static_cast<int32_t*>(heap(16));
            box[0] = int32_t(cb.r);
            box[1] = int32_t(top_ - cb.t);
            box[2] = int32_t(cb.l);
            box[3] = int32_t(top_ - cb.b);
            e->u.escape = {5, box, 16};
            putChecked(e, error);
        }
        _GFTPobject* o = make(textObjID);
        size_t bytes = 2 * s.size();
        // Two zero bytes follow the characters; the length given in the object does not count
        // them.
        auto* p = static_cast<uint8_t*>(heap(bytes + 2));
        for (size_t i = 0; i < s.size(); ++i) {
            // U+00FC goes out as FC 00, or as 00 FC when bigEndian_ is set.
            p[2 * i + (bigEndian_ ? 1 : 0)] = uint8_t(s[i]);
            p[2 * i + (bigEndian_ ? 0 : 1)] = uint8_t(s[i] >> 8);
        }
        int32_t ox = int32_t(x), oy = int32_t(top_ - y);
        // The run's box: its first corner is the reference point, the other
        // the opposite corner of the glyphs.
        int32_t ex = int32_t(x == xLeft ? xLeft + adv : xLeft), ey = int32_t(top_ - (y == yTop ? yTop + height : yTop));
        o->u.text = {1, {ox, oy, ex, ey}, p, int64_t(bytes), 51};
        Text t{s, x, y, {xLeft, yTop, xLeft + adv, yTop + height}, true};
        t.visible = insideClip(t.ink);
        pg.texts.push_back(t);
        // Entered before touch, so the index is provisional until the run has been sent. Unlike a
        // shape, a run is entered whatever the current fill or clip.
        candidates_.push_back({cell, lastUse_[size_t(cell)], {}, true, pg.texts.size() - 1});
        touch(cell);
        putChecked(o, error);
        // The run's pending entry must name the object it drew.
        candidates_.back().index = lastUse_[size_t(cell)];
        if (chance(25)) {
            // Text appended where the run ended, as UTF-16 little-endian
            // whatever the byte order of runs; it is not placed by the model.
            std::u16string more = kWords[pick(0, int(sizeof(kWords) / sizeof(kWords[0])) - 1)];
            _GFTPobject* a = make(appendTextObjID);
            auto* q = static_cast<uint8_t*>(heap(2 * more.size() + 2));
            for (size_t i = 0; i < more.size(); ++i) {
                q[2 * i] = uint8_t(more[i]);
                q[2 * i + 1] = uint8_t(more[i] >> 8);
            }
            a->u.appendText = {q, int64_t(2 * more.size())};
            // Repeats the run's position and ink box. It gets no pending entry, so its visible
            // flag stays false.
            pg.texts.push_back({more, x, y, t.ink, false, true});
            putChecked(a, error);
        }
    }

public:
    // A copy would share handle_, while the writer was given the address of the first object's
    // prof_.
    Drawer(const Drawer&) = delete;
};

void jsonBox(std::string& out, const Box& b) {
    out += cat("[", b.l, ",", b.t, ",", b.r, ",", b.b, "]");
}

void jsonText(std::string& out, const std::u16string& s) {
    out += '"';
    // The output is plain ASCII: quotes, backslashes, control characters and units from 0x7F up
    // become four-digit hex escapes, one for each UTF-16 unit. An escape takes six characters, so
    // buf has room for it and the terminator.
    for (char16_t c : s) {
        char buf[8];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += char(c);
        } else {
            snprintf(buf, sizeof(buf), "\\u%04x", unsigned(c));
            out += buf;
        }
    }
    out += '"';
}

}  // namespace

// The entry points lie inside the library, so lib must stay open for as long as w is used. After a
// failure w may be filled only in part.
bool loadWriter(gfhost::Host& host, gfhost::Library& lib, Entries* w, std::string* error) {
    if (!lib.open(host.libraryPath("metascribe"), error)) return false;
    w->start = reinterpret_cast<decltype(w->start)>(lib.symbol("startTrgEMF"));
    w->put = reinterpret_cast<decltype(w->put)>(lib.symbol("putEMFobject"));
    w->shut = reinterpret_cast<decltype(w->shut)>(lib.symbol("shutDownEMFtrg"));
    if (w->start && w->put && w->shut) return true;
    *error = "the EMF writer lacks an entry point";
    return false;
}

// The seed goes in twice: once to start the generator, once to be recorded in the document.
Document draw(uint64_t seed, gfhost::Host& host, const Entries& writer) {
    Drawer d(seed, host, writer);
    return d.run(seed);
}

// files is matched to the pages by position, and a page beyond its end gets an empty name. Boxes
// are written as left, top, right, bottom.
std::string modelJson(const Document& d, const std::vector<std::string>& files) {
    std::string out = cat("{\"seed\":", d.seed, ",\"pages\":[");
    for (size_t i = 0; i < d.pages.size(); ++i) {
        const Page& p = d.pages[i];
        if (i) out += ",";
        out += cat("{\"file\":\"", i < files.size() ? files[i] : std::string(), "\",\"frame\":");
        jsonBox(out, p.frame);
        out += p.far ? ",\"far\":true" : ",\"far\":false";
        out += ",\"marks\":[";
        for (size_t k = 0; k < p.marks.size(); ++k) {
            if (k) out += ",";
            jsonBox(out, p.marks[k]);
        }
        out += "],\"fills\":[";
        for (size_t k = 0; k < p.fills.size(); ++k) {
            if (k) out += ",";
            out += cat("{\"kind\":\"", p.fills[k].kind, "\",\"rgb\":", p.fills[k].rgb, ",\"inner\":");
            jsonBox(out, p.fills[k].inner);
            out += "}";
        }
        out += "],\"texts\":[";
        for (size_t k = 0; k < p.texts.size(); ++k) {
            if (k) out += ",";
            out += "{\"text\":";
            jsonText(out, p.texts[k].text);
            out += cat(",\"x\":", p.texts[k].x, ",\"y\":", p.texts[k].y);
            out += p.texts[k].appended ? ",\"appended\":true" : ",\"appended\":false";
            out += p.texts[k].visible ? ",\"visible\":true,\"ink\":" : ",\"visible\":false,\"ink\":";
            jsonBox(out, p.texts[k].ink);
            out += "}";
        }
        out += "]}";
    }
    out += "]}";
    return out;
}

}  // namespace emfrand
