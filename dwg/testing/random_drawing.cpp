// The random drawings: the model of layouts, blocks and entities, then
// their records, written in random file order into the version's container.
#include "dwg/testing/random_drawing.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "dwg/testing/dwg_writer.h"
#include "dwg/testing/r2007_writer.h"
#include "dwg/testing/random_records.h"
#include "dwg/testing/random_strings.h"

namespace dwgtest {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Handles in increasing order with random gaps (now and then none, so that
// entities follow one another on consecutive handles).
class HandlePool {
public:
    explicit HandlePool(DrawingRng& rng) : rng_(rng), next_(0x20 + uint64_t(rng.below(0x40))) {}
    uint64_t take() {
        const uint64_t h = next_;
        next_ += rng_.chance(55) ? 1 : 1 + uint64_t(rng_.below(rng_.chance(5) ? 0x3000 : 40));
        if (rng_.chance(1)) next_ += uint64_t(1) << (24 + rng_.below(16));  // handles past 32 bits now and then
        return h;
    }

private:
    DrawingRng& rng_;
    uint64_t next_;
};

Window randomWindow(DrawingRng& rng) {
    Window w;
    const double size = std::pow(10.0, rng.uniform(-1, 7));
    const double aspect = rng.uniform(0.2, 5);
    const int where = rng.below(4);
    const double scaleOfOrigin = where == 0 ? 0 : where == 1 ? size * 3 : where == 2 ? 1e6 : 1e9;
    w.minX = rng.uniform(-1, 1) * scaleOfOrigin;
    w.minY = rng.uniform(-1, 1) * scaleOfOrigin;
    w.maxX = w.minX + size;
    w.maxY = w.minY + size / aspect;
    return w;
}

Window paperWindow(DrawingRng& rng) {
    Window w;
    w.minX = rng.chance(70) ? 0 : rng.uniform(-20, 0);
    w.minY = rng.chance(70) ? 0 : rng.uniform(-20, 0);
    w.maxX = w.minX + rng.uniform(100, 1200);
    w.maxY = w.minY + rng.uniform(80, 900);
    return w;
}

// A point inside the window, away from its edges.
std::pair<double, double> inside(DrawingRng& rng, const Window& w) {
    return {w.minX + w.width() * rng.uniform(0.05, 0.95), w.minY + w.height() * rng.uniform(0.05, 0.95)};
}
// A point outside the window.
std::pair<double, double> outside(DrawingRng& rng, const Window& w) {
    std::pair<double, double> p = inside(rng, w);
    if (rng.chance(50)) {
        p.first = rng.chance(50) ? w.maxX + w.width() * rng.uniform(0.05, 2) : w.minX - w.width() * rng.uniform(0.05, 2);
    } else {
        p.second = rng.chance(50) ? w.maxY + w.height() * rng.uniform(0.05, 2) : w.minY - w.height() * rng.uniform(0.05, 2);
    }
    return p;
}

class Generator {
public:
    Generator(uint64_t seed, uint32_t v)
        : rng_(seed), v_(v), page_(RandomCodePage(rng_)), strings_(rng_, v >= 8, page_), handles_(rng_), rec_(rng_, v) {}
    RandomDrawing make(uint64_t seed);

private:
    ModelEntity entity(const Window& w, bool ordinary, bool canInsert, int nOrdinary, bool paper, const Window& model);
    void entityRecords(const ModelEntity& e, int entMode, uint64_t owner, uint64_t prev, uint64_t next,
                       const std::vector<uint64_t>& sub);
    void chainRecords(const ModelBlock& b, int entMode);
    std::vector<uint64_t> subHandles(ModelEntity& e);
    void blockRecords(const ModelBlock& b, int entMode, uint64_t control, bool r2004);
    void tableRecords(RandomDrawing& d, uint64_t control, uint64_t named, uint64_t layoutsDict, uint64_t xdict);
    void add(const RecordSpec& r) { records_.push_back({r.handle, rec_.record(r)}); }
    uint64_t layer() { return layers_[size_t(rng_.below(int(layers_.size())))]; }

    DrawingRng rng_;
    uint32_t v_;
    CodePage page_;
    StringMaker strings_;
    HandlePool handles_;
    RecordWriter rec_;
    std::vector<uint64_t> layers_;
    std::vector<R2000Writer::Record> records_;
    // The sub-objects of an entity: vertices and SEQEND of a polyline, the
    // ATTRIBs and SEQEND of an INSERT; the header handle of each block.
    std::map<uint64_t, std::vector<uint64_t>> sub_;
    std::map<uint64_t, std::vector<ModelEntity>> attribs_;
    std::vector<ModelBlock>* blocks_ = nullptr;
    std::map<int, std::vector<uint64_t>> inserts_;  // block index -> INSERT handles
    std::vector<uint64_t> layoutHandles_;
    uint16_t layoutClass_ = 500, wipeoutClass_ = 501;
};

ModelEntity Generator::entity(const Window& w, bool ordinary, bool canInsert, int nOrdinary, bool paper,
                              const Window& model) {
    ModelEntity e{};
    for (;;) {
        const int k = rng_.below(131);
        if (k < 18) e.kind = ModelEntity::kLine;
        else if (k < 30) e.kind = ModelEntity::kCircle;
        else if (k < 42) e.kind = ModelEntity::kArc;
        else if (k < 54) e.kind = ModelEntity::kLwpolyline;
        else if (k < 62) e.kind = ModelEntity::kPolyline2d;
        else if (k < 74) e.kind = ModelEntity::kText;
        else if (k < 86) e.kind = ModelEntity::kMtext;
        else if (k < 93) e.kind = ModelEntity::kAttdef;
        else if (k < 100) e.kind = ModelEntity::kInsert;
        else if (k < 106) e.kind = ModelEntity::kLeader;
        else if (k < 112) e.kind = ModelEntity::kViewport;
        else if (k < 118) e.kind = ModelEntity::Kind(ModelEntity::kPoint + rng_.below(3));
        else if (k < 124) e.kind = ModelEntity::kDimension;
        else if (k < 128) e.kind = ModelEntity::kWipeout;
        else e.kind = ModelEntity::kProxy;
        if (e.kind == ModelEntity::kWipeout && v_ >= 8) continue;  // no classes written from R2007 on
        if (e.kind == ModelEntity::kViewport && !paper) continue;
        if (e.kind == ModelEntity::kAttdef && !ordinary) continue;
        if ((e.kind == ModelEntity::kInsert || e.kind == ModelEntity::kDimension) && (!canInsert || nOrdinary == 0))
            continue;
        break;
    }
    const bool out = rng_.chance(10);
    auto pt = [&] { return out ? outside(rng_, w) : inside(rng_, w); };
    const double size = std::min(w.width(), w.height());
    switch (e.kind) {
        case ModelEntity::kLine:
            e.points = {pt(), inside(rng_, w)};
            if (rng_.chance(50)) std::swap(e.points[0], e.points[1]);
            if (rng_.chance(10)) e.points[1].first = e.points[0].first;  // an end x as the default
            break;
        case ModelEntity::kCircle:
        case ModelEntity::kArc:
            e.points = {pt()};
            e.radius = size * rng_.uniform(0.001, 0.3);
            e.startAngle = rng_.uniform(0, 2 * kPi);
            e.endAngle = rng_.uniform(0, 2 * kPi);
            break;
        case ModelEntity::kLwpolyline:
        case ModelEntity::kPolyline2d: {
            const int n = rng_.chance(1) ? 2000 + rng_.below(3000) : 1 + rng_.below(12);
            e.points.push_back(pt());
            for (int i = 1; i < n; ++i) {
                std::pair<double, double> p = inside(rng_, w);
                if (rng_.chance(15)) p.first = e.points.back().first;
                if (rng_.chance(15)) p.second = e.points.back().second;
                e.points.push_back(p);
            }
            break;
        }
        case ModelEntity::kText:
        case ModelEntity::kAttdef:
        case ModelEntity::kMtext:
            e.points = {pt()};
            e.height = size * rng_.uniform(0.001, 0.04);
            if (e.kind == ModelEntity::kMtext) {
                e.rectWidth = size * rng_.uniform(0, 0.04);
                e.rectHeight = v_ >= 8 && rng_.chance(50) ? size * rng_.uniform(0, 0.04) : 0;
                // Upright, turned a quarter (y exactly 1), nearly a quarter, or at any angle.
                const int turn = rng_.below(10);
                const double a = turn < 5 ? 0.0 : turn < 7 ? kPi / 2 : turn < 8 ? kPi / 2 - 1e-5 : rng_.uniform(-kPi, kPi);
                e.dirX = turn == 5 || turn == 6 ? 0.0 : std::cos(a);
                e.dirY = turn == 5 || turn == 6 ? 1.0 : std::sin(a);
                // Now and then long: past a text page, past 2048 UTF-16 units.
                e.value = strings_.mtext(rng_.chance(3) ? 300 + rng_.below(200) : rng_.below(6));
            } else {
                e.rotation = rng_.chance(25) ? rng_.uniform(-kPi, kPi) : 0.0;
                e.horzAlign = uint16_t(rng_.below(3));
                e.vertAlign = uint16_t(rng_.below(3));
                e.value = strings_.plain(rng_.chance(3) ? 3000 : 30, true);
                // Styles slant their letters (up to 85 degrees either way) and narrow or widen them.
                if (rng_.chance(30)) e.oblique = rng_.uniform(-1.48, 1.48);
                if (rng_.chance(30)) e.widthFactor = rng_.uniform(0.3, 3);
                if (e.kind == ModelEntity::kAttdef) {
                    e.tag = strings_.plain(12, false);
                    e.prompt = strings_.plain(20, true);
                }
            }
            break;
        case ModelEntity::kInsert:
            e.points = {inside(rng_, w)};
            e.block = rng_.below(nOrdinary);
            // Scaled as producers write it: uniform, on each axis, mirrored.
            if (rng_.chance(50)) {
                e.scaleX = rng_.chance(20) ? 1.0 : rng_.uniform(0.01, 50);
                e.scaleY = rng_.chance(50) ? e.scaleX : rng_.uniform(-50, 50);
                e.scaleZ = rng_.chance(70) ? e.scaleX : rng_.uniform(0.01, 50);
            }
            if (rng_.chance(40)) e.rotation = rng_.uniform(0, 2 * kPi);
            if (rng_.chance(15)) {
                e.minsert = true;
                e.columns = uint16_t(1 + rng_.below(5));
                e.rows = uint16_t(1 + rng_.below(5));
            }
            break;
        case ModelEntity::kDimension:
            // A linear dimension between two points; its picture (lines,
            // arrowheads, the text as an MTEXT) is an anonymous block.
            e.points = {inside(rng_, w), inside(rng_, w), inside(rng_, w)};
            e.textPoint = inside(rng_, w);
            e.block = rng_.below(nOrdinary);
            e.rotation = rng_.chance(50) ? 0.0 : rng_.uniform(0, kPi);
            if (rng_.chance(60)) e.value = strings_.plain(16, true);  // none: the measurement is shown
            break;
        case ModelEntity::kLeader: {
            e.annotation = uint16_t(rng_.below(4));
            const int n = rng_.chance(5) ? 0 : 1 + rng_.below(6);
            for (int i = 0; i < n; ++i) e.points.push_back(i == 0 ? pt() : inside(rng_, w));
            break;
        }
        case ModelEntity::kPoint:
        case ModelEntity::kEllipse:
        case ModelEntity::kSolid:
        case ModelEntity::kWipeout:
        case ModelEntity::kProxy:
            e.points = {inside(rng_, w), inside(rng_, w), inside(rng_, w), inside(rng_, w)};
            e.radius = size * rng_.uniform(0.01, 0.3);
            break;
        case ModelEntity::kViewport: {
            // A view of model space: the same height on paper and in the view
            // now and then (it shows model space at its own size).
            e.points = {inside(rng_, w)};
            e.rectWidth = w.width() * rng_.uniform(0.1, 0.9);
            e.rectHeight = w.height() * rng_.uniform(0.1, 0.9);
            const std::pair<double, double> c = inside(rng_, model);
            e.viewX = c.first;
            e.viewY = c.second;
            e.viewHeight = rng_.chance(25) ? e.rectHeight : model.height() * rng_.uniform(0.05, 1);
            break;
        }
        default:
            break;
    }
    return e;
}

// The sub-objects' handles, taken right after the entity's own.
std::vector<uint64_t> Generator::subHandles(ModelEntity& e) {
    std::vector<uint64_t> sub;
    if (e.kind == ModelEntity::kPolyline2d) {
        for (size_t i = 0; i <= e.points.size(); ++i) sub.push_back(handles_.take());  // vertices, SEQEND
    } else if (e.kind == ModelEntity::kInsert) {
        const int n = rng_.below(3);
        for (int i = 0; i < n; ++i) {
            ModelEntity a{};
            a.kind = ModelEntity::kAttrib;
            a.handle = handles_.take();
            a.points = e.points;
            a.height = 1;
            a.rotation = e.rotation;  // turned and slanted with the insert
            if (rng_.chance(30)) a.oblique = rng_.uniform(-0.5, 0.5);
            if (rng_.chance(30)) a.widthFactor = rng_.uniform(0.5, 2);
            a.value = strings_.plain(20, true);
            a.tag = strings_.plain(10, false);
            attribs_[e.handle].push_back(a);
            sub.push_back(a.handle);
        }
        if (n > 0) sub.push_back(handles_.take());  // SEQEND
    }
    return sub;
}

// An entity owned by another (a vertex, a SEQEND, a block's BLOCK and
// ENDBLK), its links written.
RecordSpec owned(uint64_t handle, uint16_t type, uint64_t owner, uint64_t layer) {
    RecordSpec r;
    r.handle = handle;
    r.type = type;
    r.entity = true;
    r.entMode = 0;
    r.owner = owner;
    r.noLinks = false;
    r.layer = layer;
    return r;
}

void textFields(BitWriter& b, std::vector<std::string>& strings, const RecordWriter& rec, DrawingRng& rng,
                const ModelEntity& e) {
    // Data flags: a set bit leaves its field out.
    uint8_t flags = uint8_t(rng.next());
    if (e.rotation != 0.0) flags &= uint8_t(~0x08);
    if (e.oblique != 0.0) flags &= uint8_t(~0x04);
    if (e.widthFactor != 1.0) flags &= uint8_t(~0x10);
    if (e.horzAlign != 0) flags &= uint8_t(~0x40);
    if (e.vertAlign != 0) flags &= uint8_t(~0x80);
    b.RC(flags);
    if (!(flags & 0x01)) b.RD(rng.uniform(-5, 5));
    b.RD(e.points[0].first);
    b.RD(e.points[0].second);
    if (!(flags & 0x02)) {
        WriteDD(b, e.points[0].first + 1, e.points[0].first);
        WriteDD(b, e.points[0].second, e.points[0].second);
    }
    WriteBE(b, 0, 0, 1);
    WriteBT(b, 0);
    if (!(flags & 0x04)) b.RD(e.oblique);
    if (!(flags & 0x08)) b.RD(e.rotation);
    b.RD(e.height);
    if (!(flags & 0x10)) b.RD(e.widthFactor);
    rec.text(b, strings, e.value.bytes);
    if (!(flags & 0x20)) b.BS(0);
    if (!(flags & 0x40)) b.BS(e.horzAlign);
    if (!(flags & 0x80)) b.BS(e.vertAlign);
    if (e.kind == ModelEntity::kText) return;
    rec.text(b, strings, e.tag.bytes);
    b.BS(0);
    b.RC(0);
    if (rec.version() >= 8) b.B(false);
    if (e.kind == ModelEntity::kAttdef) rec.text(b, strings, e.prompt.bytes);
}

void Generator::entityRecords(const ModelEntity& e, int entMode, uint64_t owner, uint64_t prev, uint64_t next,
                              const std::vector<uint64_t>& sub) {
    RecordSpec r;
    r.handle = e.handle;
    r.entity = true;
    r.entMode = entMode;
    r.owner = owner;
    r.prev = prev;
    r.next = next;
    r.noLinks = prev + 1 == e.handle && next == e.handle + 1 && rng_.chance(70);
    r.layer = layer();
    if (rng_.chance(10)) r.reactors = {0x1F0 + uint64_t(rng_.below(9))};
    const bool r2004 = v_ >= 7;
    const uint32_t v = v_;
    DrawingRng& rng = rng_;
    RecordWriter& rec = rec_;
    switch (e.kind) {
        case ModelEntity::kLine:
            r.type = 19;
            r.fields = [&e, &rng](BitWriter& b, std::vector<std::string>&) {
                const bool zZero = rng.chance(70);
                b.B(zZero);
                b.RD(e.points[0].first);
                WriteDD(b, e.points[1].first, e.points[0].first);
                b.RD(e.points[0].second);
                WriteDD(b, e.points[1].second, e.points[0].second);
                if (!zZero) {
                    b.RD(1.5);
                    WriteDD(b, 1.5, 1.5);
                }
                WriteBT(b, rng.chance(80) ? 0 : 2);
                WriteBE(b, 0, 0, 1);
            };
            break;
        case ModelEntity::kCircle:
        case ModelEntity::kArc:
            r.type = e.kind == ModelEntity::kCircle ? 18 : 17;
            r.fields = [&e, &rng](BitWriter& b, std::vector<std::string>&) {
                b.BD3(e.points[0].first, e.points[0].second, rng.chance(80) ? 0 : 3);
                b.BD(e.radius);
                WriteBT(b, 0);
                WriteBE(b, 0, 0, rng.chance(90) ? 1 : -1);
                if (e.kind == ModelEntity::kArc) {
                    b.BD(e.startAngle);
                    b.BD(e.endAngle);
                }
            };
            break;
        case ModelEntity::kLwpolyline:
            r.type = 77;
            r.fields = [&e, &rng](BitWriter& b, std::vector<std::string>&) {
                // Closed (0x200) and with its line type running on (0x100) now and then.
                const uint16_t flags = uint16_t(rng.next() & 0x33F);
                b.BS(flags);
                if (flags & 4) b.BD(rng.uniform(0, 3));
                if (flags & 8) b.BD(2);
                if (flags & 2) b.BD(1);
                if (flags & 1) b.BD3(0, 0, 1);
                const size_t n = e.points.size();
                b.BL(uint32_t(n));
                if (flags & 0x10) b.BL(uint32_t(n));
                if (flags & 0x20) b.BL(uint32_t(n));
                b.RD(e.points[0].first);
                b.RD(e.points[0].second);
                for (size_t i = 1; i < n; ++i) {
                    WriteDD(b, e.points[i].first, e.points[i - 1].first);
                    WriteDD(b, e.points[i].second, e.points[i - 1].second);
                }
                // Bulges: straight, a half circle either way, any arc; widths tapering.
                static const double kBulges[] = {0, 1, -1, 0.41421356, -0.2};
                if (flags & 0x10) for (size_t i = 0; i < n; ++i) b.BD(rng.chance(80) ? kBulges[rng.below(5)] : rng.uniform(-3, 3));
                if (flags & 0x20) for (size_t i = 0; i < n; ++i) { b.BD(rng.uniform(0, 2)); b.BD(rng.uniform(0, 2)); }
            };
            break;
        case ModelEntity::kPolyline2d: {
            r.type = 15;
            const size_t n = e.points.size();
            r.fields = [n, r2004, &rng](BitWriter& b, std::vector<std::string>&) {
                b.BS(uint16_t(rng.next() & 0x8F));  // closed, curve or spline fit, line type running on
                b.BS(uint16_t(rng.below(3) == 0 ? 5 + rng.below(2) : 0));  // quadratic or cubic
                b.BD(rng.chance(70) ? 0 : rng.uniform(0, 2));
                b.BD(rng.chance(70) ? 0 : rng.uniform(0, 2));
                WriteBT(b, rng.chance(90) ? 0 : 1.5);
                b.BD(rng.chance(80) ? 0 : rng.uniform(-10, 10));
                WriteBE(b, 0, 0, 1);
                if (r2004) b.BL(uint32_t(n));
            };
            if (r2004) {
                for (size_t i = 0; i < n; ++i) r.handles.push_back({4, sub[i]});
            } else {
                r.handles = {{4, sub[0]}, {4, sub[n - 1]}};
            }
            r.handles.push_back({3, sub[n]});
            // The vertices, chained among themselves, and the SEQEND.
            for (size_t i = 0; i < n; ++i) {
                RecordSpec q = owned(sub[i], 10, e.handle, r.layer);
                q.prev = i > 0 ? sub[i - 1] : 0;
                q.next = i + 1 < n ? sub[i + 1] : 0;
                q.noLinks = q.prev + 1 == q.handle && q.next == q.handle + 1;
                const std::pair<double, double> p = e.points[i];
                q.fields = [p, &rng](BitWriter& b, std::vector<std::string>&) {
                    b.RC(uint8_t(rng.chance(80) ? 0 : 1));  // an extra vertex of a fit now and then
                    b.BD3(p.first, p.second, 0);
                    // Widths: a negative start width stands for both (the end width is left out).
                    const int widths = rng.below(3);
                    if (widths == 0) {
                        b.BD(0);
                        b.BD(0);
                    } else if (widths == 1) {
                        b.BD(-rng.uniform(0.01, 2));
                    } else {
                        b.BD(rng.uniform(0, 2));
                        b.BD(rng.uniform(0, 2));
                    }
                    b.BD(rng.chance(60) ? 0 : rng.uniform(-1, 1));  // bulge
                    b.BD(0);  // tangent direction
                };
                add(q);
            }
            add(owned(sub[n], 6, e.handle, r.layer));
            break;
        }
        case ModelEntity::kText:
        case ModelEntity::kAttdef:
        case ModelEntity::kAttrib:
            r.type = e.kind == ModelEntity::kText ? 1 : e.kind == ModelEntity::kAttrib ? 2 : 3;
            r.stringStream = v >= 8;
            r.fields = [&e, &rng, &rec](BitWriter& b, std::vector<std::string>& s) { textFields(b, s, rec, rng, e); };
            r.handles = {{5, 0x11}};  // text style
            break;
        case ModelEntity::kMtext:
            r.type = 44;
            r.stringStream = v >= 8;
            r.fields = [&e, &rec, &rng, v](BitWriter& b, std::vector<std::string>& s) {
                b.BD3(e.points[0].first, e.points[0].second, 0);
                b.BD3(0, 0, 1);
                b.BD3(e.dirX, e.dirY, 0);
                if (v >= 8) b.BD(e.rectHeight);
                b.BD(e.rectWidth);
                b.BD(e.height);
                b.BS(uint16_t(1 + rng.below(9)));  // attachment: top left .. bottom right
                b.BS(uint16_t(rng.chance(80) ? 1 : 5));  // left to right, or by style
                b.BD(e.height);
                b.BD(e.rectWidth);
                rec.text(b, s, e.value.bytes);
                b.BS(uint16_t(1 + rng.below(2)));  // at least, exactly
                b.BD(rng.chance(70) ? 1.0 : rng.uniform(0.25, 4));
                b.B(false);
                if (v >= 7) {
                    // A background fill: its scale, colour and transparency.
                    const bool fill = rng.chance(20);
                    b.BL(fill ? 1 : 0);
                    if (fill) {
                        b.BD(1.5);
                        b.BS(0);  // the colour: no index, a true colour, no names
                        b.BL(uint32_t(0xC2000000 | (rng.next() & 0xFFFFFF)));
                        b.RC(0);
                        b.BL(0);
                    }
                }
            };
            r.handles = {{5, 0x11}};
            break;
        case ModelEntity::kLeader:
            r.type = 45;
            r.fields = [&e](BitWriter& b, std::vector<std::string>&) {
                b.B(false);
                b.BS(e.annotation);
                b.BS(0);
                b.BL(uint32_t(e.points.size()));
                for (const auto& p : e.points) b.BD3(p.first, p.second, 0);
                const std::pair<double, double> last = e.points.empty() ? std::pair<double, double>{0, 0} : e.points.back();
                b.BD3(last.first, last.second, 0);  // the end point's projection
                b.BD3(0, 0, 1);
                b.BD3(1, 0, 0);
                b.BD3(0, 0, 0);
                b.BD3(0, 0, 0);
                b.BD(2.5);
                b.BD(10);
                b.B(false);
                b.B(true);
                b.BD(0.18);  // arrow size, and what follows: read by none
                b.B(false);
                b.B(false);
                b.BS(0);
                b.BS(0);
                b.B(false);
                b.B(false);
            };
            r.handles = {{5, 0}, {5, 0x27}};  // annotation, dimension style
            break;
        case ModelEntity::kViewport:
            r.type = 34;
            r.fields = [&e, &rec, v](BitWriter& b, std::vector<std::string>& s) {
                b.BD3(e.points[0].first, e.points[0].second, 0);
                b.BD(e.rectWidth);
                b.BD(e.rectHeight);
                b.BD3(0, 0, 0);  // view target
                b.BD3(0, 0, 1);  // view direction
                b.BD(0);         // twist
                b.BD(e.viewHeight);
                b.BD(50);
                b.BD(0);
                b.BD(0);
                b.BD(0);
                b.RD(e.viewX);
                b.RD(e.viewY);
                b.RD(0);  // snap base, snap and grid spacing
                b.RD(0);
                b.RD(1);
                b.RD(1);
                b.RD(1);
                b.RD(1);
                b.BS(1000);
                if (v >= 8) b.BS(5);
                b.BL(0);
                b.BL(0x8060);
                rec.text(b, s, "");
                b.RC(0);
                b.B(false);
                b.B(true);
                b.BD3(0, 0, 0);
                b.BD3(1, 0, 0);
                b.BD3(0, 1, 0);
                b.BD(0);
                b.BS(0);
                if (v >= 7) b.BS(0);
            };
            r.handles = {{5, 0}, {5, 0}};  // viewport entity header, clip boundary
            break;
        case ModelEntity::kPoint:
            r.type = 27;
            r.fields = [&e](BitWriter& b, std::vector<std::string>&) {
                b.BD3(e.points[0].first, e.points[0].second, 0);
                WriteBT(b, 0);
                WriteBE(b, 0, 0, 1);
                b.BD(0);
            };
            break;
        case ModelEntity::kEllipse:
            r.type = 35;
            r.fields = [&e](BitWriter& b, std::vector<std::string>&) {
                b.BD3(e.points[0].first, e.points[0].second, 0);
                b.BD3(e.radius, 0, 0);  // major axis
                b.BD3(0, 0, 1);
                b.BD(0.5);
                b.BD(0);
                b.BD(6.283185307179586);
            };
            break;
        case ModelEntity::kSolid:
            r.type = 31;
            r.fields = [&e](BitWriter& b, std::vector<std::string>&) {
                WriteBT(b, 0);
                b.BD(0);
                for (const auto& p : e.points) {
                    b.RD(p.first);
                    b.RD(p.second);
                }
                WriteBE(b, 0, 0, 1);
            };
            break;
        case ModelEntity::kInsert: {
            r.type = e.minsert ? 8 : 7;
            const bool attribs = !sub.empty();
            const size_t nAttribs = attribs ? sub.size() - 1 : 0;
            r.fields = [&e, attribs, nAttribs, r2004](BitWriter& b, std::vector<std::string>&) {
                b.BD3(e.points[0].first, e.points[0].second, 0);
                // The scale in its shortest form: all 1, one factor for all,
                // x 1 with y and z from it, or x with y and z from x.
                if (e.scaleX == 1.0 && e.scaleY == 1.0 && e.scaleZ == 1.0) {
                    b.BB(3);
                } else if (e.scaleY == e.scaleX && e.scaleZ == e.scaleX) {
                    b.BB(2);
                    b.RD(e.scaleX);
                } else if (e.scaleX == 1.0) {
                    b.BB(1);
                    WriteDD(b, e.scaleY, 1.0);
                    WriteDD(b, e.scaleZ, 1.0);
                } else {
                    b.BB(0);
                    b.RD(e.scaleX);
                    WriteDD(b, e.scaleY, e.scaleX);
                    WriteDD(b, e.scaleZ, e.scaleX);
                }
                b.BD(e.rotation);
                b.BD3(0, 0, 1);
                b.B(attribs);
                if (attribs && r2004) b.BL(uint32_t(nAttribs));
                if (e.minsert) {
                    b.BS(e.columns);
                    b.BS(e.rows);
                    b.BD(e.columns > 1 ? 12.5 : 0);
                    b.BD(e.rows > 1 ? 7.25 : 0);
                }
            };
            r.handles = {{5, (*blocks_)[size_t(e.block)].header}};
            if (attribs) {
                if (r2004) {
                    for (size_t i = 0; i < nAttribs; ++i) r.handles.push_back({4, sub[i]});
                } else {
                    r.handles.push_back({4, sub[0]});
                    r.handles.push_back({4, sub[nAttribs - 1]});
                }
                r.handles.push_back({3, sub.back()});
                const std::vector<ModelEntity>& as = attribs_[e.handle];
                for (size_t i = 0; i < as.size(); ++i)
                    entityRecords(as[i], 0, e.handle, i > 0 ? as[i - 1].handle : 0,
                                  i + 1 < as.size() ? as[i + 1].handle : 0, {});
                add(owned(sub.back(), 6, e.handle, r.layer));
            }
            break;
        }
        case ModelEntity::kWipeout:
            // A polygon that masks what lies under it, framed as an image.
            r.type = wipeoutClass_;
            r.fields = [&e](BitWriter& b, std::vector<std::string>&) {
                b.BL(0);  // class version
                b.BD3(e.points[0].first, e.points[0].second, 0);
                b.BD3(0.01, 0, 0);
                b.BD3(0, 0.01, 0);
                b.RD(100);
                b.RD(100);
                b.BS(7);
                b.B(true);
                b.RC(50);
                b.RC(50);
                b.RC(0);
                b.BS(2);  // a polygon
                b.BL(uint32_t(e.points.size()));
                for (const auto& p : e.points) {
                    b.RD(p.first);
                    b.RD(p.second);
                }
            };
            r.handles = {{5, 0}, {3, 0}};  // no image definition, no reactor
            break;
        case ModelEntity::kProxy:
            r.type = 498;
            r.fields = [&rng, v](BitWriter& b, std::vector<std::string>&) {
                b.BL(uint32_t(500 + rng.below(40)));  // the class it stands for
                b.BL(v >= 8 ? 27 : v == 7 ? 25 : 23);  // the format of its data
                b.B(rng.chance(50));                   // from a DXF file
                // Its own data (a picture of what it shows), and now and then
                // a handle among its data, as AutoCAD lists them.
                for (int i = rng.below(60); i > 0; --i) b.RC(uint8_t(rng.next()));
            };
            if (rng_.chance(30)) r.handles = {{5, 0x10}};
            break;
        case ModelEntity::kDimension: {
            r.type = 21;  // linear
            r.stringStream = v >= 8;
            r.fields = [&e, &rec, &rng, v](BitWriter& b, std::vector<std::string>& s) {
                b.BD3(0, 0, 1);  // extrusion
                b.RD(e.textPoint.first);
                b.RD(e.textPoint.second);
                b.BD(0);                      // elevation
                b.RC(uint8_t(rng.chance(50) ? 0 : 1));  // the text at its default place, or moved
                rec.text(b, s, e.value.bytes);  // the user's text, or none for the measurement
                b.BD(0);  // text rotation
                b.BD(0);  // horizontal direction
                b.BD3(1, 1, 1);
                b.BD(0);
                b.BS(5);  // attachment: middle centre
                b.BS(1);
                b.BD(1.0);
                b.BD(std::hypot(e.points[1].first - e.points[0].first, e.points[1].second - e.points[0].second));
                if (v >= 8) {
                    b.B(false);
                    b.B(false);
                    b.B(false);
                }
                b.RD(0);  // the insertion point of clones
                b.RD(0);
                b.BD3(e.points[0].first, e.points[0].second, 0);  // the extension lines' origins
                b.BD3(e.points[1].first, e.points[1].second, 0);
                b.BD3(e.points[2].first, e.points[2].second, 0);  // the dimension line's
                b.BD(0);                                          // extension line rotation
                b.BD(e.rotation);
            };
            r.handles = {{5, 0x27}, {5, (*blocks_)[size_t(e.block)].header}};  // dimension style, picture
            break;
        }
        default:
            return;
    }
    add(r);
}

// A block's entities, chained by their links in drawing order.
void Generator::chainRecords(const ModelBlock& b, int entMode) {
    const std::vector<ModelEntity>& es = b.entities;
    for (size_t i = 0; i < es.size(); ++i) {
        const uint64_t prev = i > 0 ? es[i - 1].handle : 0;
        const uint64_t next = i + 1 < es.size() ? es[i + 1].handle : 0;
        entityRecords(es[i], entMode, b.header, prev, next, sub_[es[i].handle]);
    }
}

void Generator::blockRecords(const ModelBlock& b, int entMode, uint64_t control, bool r2004) {
    const uint32_t v = v_;
    RecordWriter& rec = rec_;
    const StringMaker& names = strings_;
    // BLOCK, the entities, ENDBLK.
    RecordSpec blk = owned(b.blockEntity, 4, b.header, layer());
    blk.entMode = entMode;
    const std::string name = names.name(b.name);
    blk.fields = [&rec, name](BitWriter& bw, std::vector<std::string>& s) { rec.text(bw, s, name); };
    add(blk);
    chainRecords(b, entMode);
    RecordSpec end = owned(b.endBlock, 5, b.header, blk.layer);
    end.entMode = entMode;
    add(end);
    // BLOCK_HEADER.
    const int index = int(&b - blocks_->data());
    const std::vector<uint64_t>& ins = inserts_[index];
    RecordSpec h;
    h.handle = b.header;
    h.type = 49;
    h.owner = control;
    const size_t owned = b.entities.size();
    const bool anonymous = b.name.compare(0, 2, "*U") == 0 || b.name.compare(0, 2, "*D") == 0;
    h.fields = [&rec, name, v, owned, &ins, anonymous](BitWriter& bw, std::vector<std::string>& s) {
        rec.text(bw, s, name);
        bw.B(false);
        bw.BS(0);
        bw.B(false);
        bw.B(anonymous);
        bw.B(false);
        bw.B(false);
        bw.B(false);
        bw.B(false);  // loaded
        if (v >= 7) bw.BL(uint32_t(owned));
        bw.BD3(0, 0, 0);
        rec.text(bw, s, "");
        for (size_t i = 0; i < ins.size(); ++i) bw.RC(1);
        bw.RC(0);
        rec.text(bw, s, "");
        bw.BL(0);  // no preview
        if (v >= 8) {
            bw.BS(0);
            bw.B(true);
            bw.RC(0);
        }
    };
    h.handles.push_back({5, 0});  // no xref block
    h.handles.push_back({3, b.blockEntity});
    if (r2004) {
        for (const ModelEntity& e : b.entities) h.handles.push_back({4, e.handle});
    } else {
        h.handles.push_back({4, b.entities.empty() ? 0 : b.entities.front().handle});
        h.handles.push_back({4, b.entities.empty() ? 0 : b.entities.back().handle});
    }
    h.handles.push_back({3, b.endBlock});
    for (uint64_t i : ins) h.handles.push_back({4, i});
    const uint64_t layout = b.layout >= 0 ? layoutHandles_[size_t(b.layout)] : 0;
    h.handles.push_back({5, layout});
    add(h);
}

void Generator::tableRecords(RandomDrawing& d, uint64_t control, uint64_t named, uint64_t layoutsDict,
                             uint64_t xrecDict) {
    RecordWriter& rec = rec_;
    const StringMaker& names = strings_;
    const uint32_t v = v_;
    auto dictionary = [&](uint64_t handle, uint64_t owner, const std::vector<std::pair<std::string, uint64_t>>& items) {
        RecordSpec r;
        r.handle = handle;
        r.type = 42;
        r.owner = owner;
        r.xdict = rng_.chance(50);
        r.fields = [&rec, &names, items](BitWriter& b, std::vector<std::string>& s) {
            b.BL(uint32_t(items.size()));
            b.BS(1);
            b.RC(0);
            for (const auto& it : items) rec.text(b, s, names.name(it.first));
        };
        for (const auto& it : items) r.handles.push_back({2, it.second});
        add(r);
    };
    // The named objects dictionary, in random order.
    std::vector<std::pair<std::string, uint64_t>> top = {{"ACAD_GROUP", handles_.take()}, {"RANDOM_XDATA", xrecDict}};
    if (v < 8) top.push_back({"ACAD_LAYOUT", layoutsDict});
    for (size_t i = top.size(); i > 1; --i) std::swap(top[i - 1], top[size_t(rng_.below(int(i)))]);
    dictionary(named, 0, top);
    for (const auto& t : top)
        if (t.first == "ACAD_GROUP") dictionary(t.second, named, {});
    std::vector<std::pair<std::string, uint64_t>> xitems;
    for (size_t i = 0; i < d.xrecords.size(); ++i) {
        std::string name = "X";
        name += std::to_string(i);
        xitems.push_back({name, d.xrecords[i].handle});
    }
    dictionary(xrecDict, named, xitems);
    // XRECORDs: points, reals, integers and strings.
    for (const ModelEntity& x : d.xrecords) {
        BitWriter data;
        for (size_t si = 0; si < x.items.size(); ++si) {
            const ModelString& str = x.items[si];
            for (int k = rng_.below(3); k > 0; --k) {
                const uint16_t code = uint16_t("\x0a\x28\x46"[rng_.below(3)]);
                data.RS(code);
                for (int i = 0; i < (code == 10 ? 24 : code == 40 ? 8 : 2); ++i) data.RC(uint8_t(rng_.next()));
            }
            data.RS(1);
            data.RS(uint16_t(v >= 8 ? str.bytes.size() / 2 : str.bytes.size()));
            if (v < 8) data.RC(uint8_t(x.itemCodePages[si]));
            for (char c : str.bytes) data.RC(uint8_t(c));
        }
        const std::vector<uint8_t> bytes = data.data();
        RecordSpec r;
        r.handle = x.handle;
        r.type = 79;
        r.owner = xrecDict;
        r.xdict = rng_.chance(50);
        r.fields = [bytes](BitWriter& b, std::vector<std::string>&) {
            b.BL(uint32_t(bytes.size()));
            b.bytes(bytes);
            b.BS(1);
        };
        add(r);
    }
    if (v >= 8) return;
    // The layouts dictionary and the LAYOUT objects.
    std::vector<std::pair<std::string, uint64_t>> litems;
    for (const ModelLayout& l : d.layouts) litems.push_back({l.name, l.handle});
    dictionary(layoutsDict, named, litems);
    for (const ModelLayout& l : d.layouts) {
        RecordSpec r;
        r.handle = l.handle;
        r.type = layoutClass_;
        r.owner = layoutsDict;
        const std::string name = names.name(l.name);
        r.fields = [&rec, name, &l, v](BitWriter& b, std::vector<std::string>& s) {
            rec.text(b, s, "");
            rec.text(b, s, "none_device");
            b.BS(0x2A0);
            for (int k = 0; k < 4; ++k) b.BD(7.5);
            b.BD(297);
            b.BD(210);
            rec.text(b, s, "ISO_A4_(297.00_x_210.00_MM)");
            b.BD(0);
            b.BD(0);
            b.BS(1);
            b.BS(0);
            b.BS(5);
            b.BD(0);
            b.BD(0);
            b.BD(0);
            b.BD(0);
            if (v < 7) rec.text(b, s, "");
            b.BD(1);
            b.BD(1);
            rec.text(b, s, "");
            b.BS(16);
            b.BD(1);
            b.BD(0);
            b.BD(0);
            if (v >= 7) {
                b.BS(0);
                b.BS(2);
                b.BS(300);
            }
            rec.text(b, s, name);
            b.BS(uint16_t(l.tab));
            b.BS(1);
            b.BD3(0, 0, 0);
            b.RD(l.limits.minX);
            b.RD(l.limits.minY);
            b.RD(l.limits.maxX);
            b.RD(l.limits.maxY);
            b.BD3(0, 0, 0);
            b.BD3(1, 0, 0);
            b.BD3(0, 1, 0);
            b.BD(0);
            b.BS(0);
            b.BD3(l.extents.minX, l.extents.minY, 0);
            b.BD3(l.extents.maxX, l.extents.maxY, 0);
            if (v >= 7) b.RL(1);
        };
        if (v >= 7) r.handles.push_back({5, 0});  // plot view
        r.handles.push_back({4, d.blocks[size_t(l.block)].header});
        r.handles.push_back({5, 0});  // last active viewport
        add(r);
    }
    (void)control;
}

RandomDrawing Generator::make(uint64_t seed) {
    RandomDrawing d;
    d.seed = seed;
    d.versionCode = v_;
    d.codePage = page_.number;
    d.charSet = page_.charSet;
    const bool r2004 = v_ >= 7;
    d.modelExtents = randomWindow(rng_);
    const uint64_t control = handles_.take();
    const uint64_t layerControl = handles_.take();
    for (int i = 1 + rng_.below(4); i > 0; --i) layers_.push_back(handles_.take());
    const uint64_t named = handles_.take();
    const uint64_t layoutsDict = handles_.take();
    const uint64_t xrecDict = handles_.take();
    // Layouts: Model on tab 0, the paper layouts on the tabs after it in
    // random order, listed by the dictionary in random order.
    const int nPaper = rng_.chance(90) ? 1 + rng_.below(3) : 0;
    std::vector<int16_t> tabs;
    for (int i = 1; i <= nPaper; ++i) tabs.push_back(int16_t(i));
    for (size_t i = tabs.size(); i > 1; --i) std::swap(tabs[i - 1], tabs[size_t(rng_.below(int(i)))]);
    ModelLayout model;
    model.name = "Model";
    model.model = true;
    model.limits = rng_.chance(50) ? d.modelExtents : randomWindow(rng_);
    model.extents = d.modelExtents;
    d.layouts.push_back(model);
    for (int i = 0; i < nPaper; ++i) {
        ModelLayout l;
        l.name = rng_.chance(50) ? "Layout" + std::to_string(i + 1) : "Sheet " + std::to_string(rng_.below(1000));
        // Names in the drawing's code page (R2007 keeps them in UTF-16 and gives no page names).
        if (v_ < 8 && rng_.chance(40)) l.name = std::to_string(i + 1) + " " + strings_.nameLetters(1 + rng_.below(8));
        l.tab = tabs[size_t(i)];
        l.limits = paperWindow(rng_);
        l.extents = rng_.chance(70) ? l.limits : paperWindow(rng_);
        d.layouts.push_back(l);
    }
    for (size_t i = d.layouts.size(); i > 1; --i) std::swap(d.layouts[i - 1], d.layouts[size_t(rng_.below(int(i)))]);
    for (ModelLayout& l : d.layouts) {
        l.handle = handles_.take();
        layoutHandles_.push_back(l.handle);
    }
    // Blocks: the control object's entries (ordinary blocks and the paper
    // blocks of the layouts not active) in random order, then *Model_Space
    // and *Paper_Space, the active layout's block.
    const int nOrdinary = rng_.below(3);
    std::vector<ModelBlock> entries;
    for (int i = 0; i < nOrdinary; ++i) {
        ModelBlock b;
        // Named, anonymous, or the anonymous picture of a dimension.
        const int named = rng_.below(10);
        b.name = named < 3 ? "*U" : named < 5 ? "*D" : "BLOCK_";
        b.name += std::to_string(named < 3 ? i + 2 : named < 5 ? i + 1 : rng_.below(10000));
        entries.push_back(b);
    }
    std::vector<int> paperLayouts;
    for (size_t i = 0; i < d.layouts.size(); ++i)
        if (!d.layouts[i].model) paperLayouts.push_back(int(i));
    const int active = paperLayouts.empty() ? -1 : paperLayouts[size_t(rng_.below(int(paperLayouts.size())))];
    int serial = 0;
    for (int li : paperLayouts) {
        if (li == active) continue;
        ModelBlock b;
        b.name = "*Paper_Space" + std::to_string(serial++);
        b.layout = li;
        entries.push_back(b);
    }
    for (size_t i = entries.size(); i > 1; --i) std::swap(entries[i - 1], entries[size_t(rng_.below(int(i)))]);
    d.blocks = entries;
    ModelBlock ms;
    ms.name = "*Model_Space";
    ms.model = true;
    for (size_t i = 0; i < d.layouts.size(); ++i)
        if (d.layouts[i].model) ms.layout = int(i);
    d.blocks.push_back(ms);
    ModelBlock ps;
    ps.name = "*Paper_Space";
    ps.layout = active;
    d.blocks.push_back(ps);
    for (size_t i = 0; i < d.blocks.size(); ++i)
        if (d.blocks[i].layout >= 0) d.layouts[size_t(d.blocks[i].layout)].block = int(i);
    std::vector<int> ordinary;
    for (size_t i = 0; i < d.blocks.size(); ++i)
        if (d.blocks[i].layout < 0 && !d.blocks[i].model && d.blocks[i].name != "*Paper_Space")
            ordinary.push_back(int(i));
    blocks_ = &d.blocks;
    // Entities, block by block, on increasing handles.
    for (size_t bi = 0; bi < d.blocks.size(); ++bi) {
        ModelBlock& b = d.blocks[bi];
        b.header = handles_.take();
        b.blockEntity = handles_.take();
        const bool isOrdinary = std::find(ordinary.begin(), ordinary.end(), int(bi)) != ordinary.end();
        const bool noLayout = !b.model && b.layout < 0 && !isOrdinary;  // *Paper_Space without a layout
        const Window w = b.layout >= 0 && !b.model ? d.layouts[size_t(b.layout)].extents : d.modelExtents;
        const int n = noLayout ? 0 : b.model ? rng_.below(14) : isOrdinary ? 1 + rng_.below(5) : rng_.below(7);
        for (int i = 0; i < n; ++i) {
            // Blocks insert one another too, never themselves.
            const bool canInsert = !isOrdinary || ordinary.size() > 1;
            ModelEntity e = entity(w, isOrdinary, canInsert, int(ordinary.size()), b.layout >= 0 && !b.model,
                                   d.modelExtents);
            if (e.kind == ModelEntity::kInsert) {
                e.block = ordinary[size_t(e.block)];
                if (e.block == int(bi)) e.block = ordinary[ordinary[0] == int(bi) ? 1 : 0];
            }
            e.handle = handles_.take();
            sub_[e.handle] = subHandles(e);
            if (e.kind == ModelEntity::kInsert) inserts_[e.block].push_back(e.handle);
            b.entities.push_back(e);
        }
        b.endBlock = handles_.take();
    }
    for (auto& a : attribs_)
        for (const ModelEntity& e : a.second) d.attributes.push_back(e);
    // A paper layout that holds nothing: now and then with its extents unset,
    // as AutoCAD writes them.
    for (ModelLayout& l : d.layouts)
        if (!l.model && d.blocks[size_t(l.block)].entities.empty() && rng_.chance(50))
            l.extents = {1e20, 1e20, -1e20, -1e20};
    for (int i = rng_.below(3); i > 0; --i) {
        ModelEntity x{};
        x.kind = ModelEntity::kXrecord;
        x.handle = handles_.take();
        for (int k = 1 + rng_.below(3); k > 0; --k) {
            // Before R2007 each string names its code page, now and then
            // another than the drawing's.
            const CodePage page = v_ < 8 && rng_.chance(30) ? RandomCodePage(rng_) : page_;
            StringMaker other(rng_, v_ >= 8, page);
            x.items.push_back(other.mtext(rng_.below(3)));
            x.itemCodePages.push_back(page.number);
        }
        d.xrecords.push_back(x);
    }
    // Classes, LAYOUT among them at a random number.
    std::vector<std::string> classes = {"ACDBDICTIONARYWDFLT", "DICTIONARYVAR", "ACDBPLACEHOLDER", "LAYOUT",
                                        "IMAGEDEF", "VISUALSTYLE", "SCALE", "WIPEOUT"};
    for (size_t i = classes.size(); i > 1; --i) std::swap(classes[i - 1], classes[size_t(rng_.below(int(i)))]);
    layoutClass_ = uint16_t(500 + (std::find(classes.begin(), classes.end(), "LAYOUT") - classes.begin()));
    wipeoutClass_ = uint16_t(500 + (std::find(classes.begin(), classes.end(), "WIPEOUT") - classes.begin()));
    // Records.
    RecordSpec bc;
    bc.handle = control;
    bc.type = 48;
    bc.fields = [n = d.blocks.size() - 2](BitWriter& b, std::vector<std::string>&) { b.BL(uint32_t(n)); };
    for (size_t i = 0; i + 2 < d.blocks.size(); ++i) bc.handles.push_back({2, d.blocks[i].header});
    bc.handles.push_back({3, d.blocks[d.blocks.size() - 2].header});
    bc.handles.push_back({3, d.blocks.back().header});
    add(bc);
    RecordSpec lc;
    lc.handle = layerControl;
    lc.type = 50;
    lc.fields = [n = layers_.size()](BitWriter& b, std::vector<std::string>&) { b.BL(uint32_t(n)); };
    for (uint64_t h : layers_) lc.handles.push_back({2, h});
    add(lc);
    for (size_t i = 0; i < layers_.size(); ++i) {
        RecordSpec l;
        l.handle = layers_[i];
        l.type = 51;
        l.owner = layerControl;
        const std::string name = strings_.name(i == 0 ? "0" : "Layer " + std::to_string(i));
        RecordWriter& rec = rec_;
        const uint32_t v = v_;
        l.fields = [&rec, name, v](BitWriter& b, std::vector<std::string>& s) {
            rec.text(b, s, name);
            b.B(false);
            b.BS(0);
            b.B(false);
            b.BS(0);
            b.CMC(7);
            if (v >= 7) {
                b.BL(0);
                b.RC(0);
            }
        };
        l.handles = {{5, 0}, {5, 0}, {5, 0x15}};
        add(l);
    }
    tableRecords(d, control, named, layoutsDict, xrecDict);
    for (const ModelBlock& b : d.blocks) {
        const int entMode = b.model ? 2 : b.name == "*Paper_Space" ? 1 : 0;
        blockRecords(b, entMode, control, r2004);
    }
    // The records in random file order.
    for (size_t i = records_.size(); i > 1; --i) std::swap(records_[i - 1], records_[size_t(rng_.below(int(i)))]);
    // Objects pages now and then small (records cut by page boundaries), but
    // not so many that the section map outgrows what the fixture writer
    // packs into one literal run.
    uint64_t objectBytes = 0;
    for (const R2000Writer::Record& r : records_) objectBytes += r.bytes.size();
    const uint32_t fewestBytes = uint32_t(objectBytes / 1000 + 64);
    const uint32_t pageSize = rng_.chance(50) ? 0x7400 : std::max(fewestBytes, uint32_t(64 + rng_.below(2000)));
    if (v_ >= 8) {
        R2007Drawing w;
        for (const R2000Writer::Record& r : records_) w.records.push_back({r.handle, r.bytes});
        w.mapInHandleOrder = true;
        w.objectsPageSize = pageSize;
        d.bytes = w.build();
        return d;
    }
    R2000Writer w;
    w.versionTag = v_ == 6 ? "AC1015" : "AC1018";
    w.codePage = d.codePage;
    w.classNames = classes;
    for (const std::string& c : classes) w.classIsEntity.push_back(c == "WIPEOUT");
    w.extMinX = d.modelExtents.minX;
    w.extMinY = d.modelExtents.minY;
    w.extMaxX = d.modelExtents.maxX;
    w.extMaxY = d.modelExtents.maxY;
    w.blockControl = control;
    w.namedObjectsDict = named;
    w.layoutDict = rng_.chance(75) ? layoutsDict : 0;
    w.modelSpaceBlock = d.blocks[d.blocks.size() - 2].header;
    w.paperSpaceBlock = d.blocks.back().header;
    w.records = records_;
    w.mapInHandleOrder = true;
    w.mapBlockLimit = rng_.chance(50) ? 2036 : uint32_t(16 + rng_.below(400));
    w.objectsPageSize = pageSize;
    w.compressPages = rng_.chance(70);  // as AutoCAD packs them, now and then as plain literal runs
    d.bytes = w.build();
    return d;
}

}  // namespace

std::vector<const ModelEntity*> RandomDrawing::TextObjectsInHandleOrder() const {
    std::vector<const ModelEntity*> out;
    auto take = [&out](const ModelEntity& e) {
        if (e.kind == ModelEntity::kText || e.kind == ModelEntity::kMtext || e.kind == ModelEntity::kAttdef ||
            e.kind == ModelEntity::kAttrib || e.kind == ModelEntity::kXrecord)
            out.push_back(&e);
    };
    for (const ModelBlock& b : blocks)
        for (const ModelEntity& e : b.entities) take(e);
    for (const ModelEntity& e : attributes) take(e);
    for (const ModelEntity& e : xrecords) take(e);
    std::sort(out.begin(), out.end(), [](const ModelEntity* a, const ModelEntity* b) { return a->handle < b->handle; });
    return out;
}

RandomDrawing MakeRandomDrawing(uint64_t seed, uint32_t versionCode) {
    return Generator(seed, versionCode).make(seed);
}

}  // namespace dwgtest
