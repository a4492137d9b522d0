// Random documents of drawing objects drawn through the plug-in, loaded by file
// name through the stand-in host, and each page's file walked back: records
// well formed, GDI objects created before they are selected and deleted once
// replaced, every record's bounds and points inside the header's Bounds and
// the page, and every run of text written in order.
#ifdef METASCRIBE_WITH_HOST
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "emf/testing/emf_walker.h"
#include "emf/testing/random/random_drawing.h"
#include "platform/host/host.h"

using namespace emfwalk;

namespace {

constexpr uint64_t kSeeds = 1000;

struct Loaded {
    gfhost::Host host{gfhost::HostOptions{METASCRIBE_DIR, "", "", "", '?'}};
    gfhost::Library lib;
    emfrand::Entries w;
    bool open() {
        std::string err;
        return emfrand::loadWriter(host, lib, &w, &err);
    }
};

std::string boxText(int64_t l, int64_t t, int64_t r, int64_t b) { return emfrand::cat("(", l, ", ", t, ", ", r, ", ", b, ")"); }

// Records whose first 16 payload bytes are their bounds.
bool hasBounds(uint32_t type) {
    return type == EMR_POLYBEZIER || type == EMR_POLYGON || type == EMR_POLYLINE || type == EMR_EXTTEXTOUTW ||
           type == EMR_FILLPATH || type == EMR_STROKEANDFILLPATH || type == EMR_STROKEPATH;
}
// Records whose first 16 payload bytes are the box they draw in.
bool hasBox(uint32_t type) {
    return type == EMR_RECTANGLE || type == EMR_ROUNDRECT || type == EMR_ELLIPSE || type == EMR_ARC ||
           type == EMR_CHORD || type == EMR_PIE;
}

// What a consumer meets beyond the walker's own checks: problems, one a line.
std::vector<std::string> pageProblems(const Walk& w, const emfrand::Page& page) {
    std::vector<std::string> out;
    const Header& h = w.header;
    const emfrand::Box& f = page.frame;
    if (h.bounds[0] != f.l || h.bounds[1] != f.t || h.bounds[2] != f.r || h.bounds[3] != f.b)
        out.push_back(emfrand::cat("header Bounds ", boxText(h.bounds[0], h.bounds[1], h.bounds[2], h.bounds[3]), " are not the page ",
                                    boxText(f.l, f.t, f.r, f.b)));
    if (h.device[0] != f.r - f.l || h.device[1] != f.b - f.t) out.push_back("header Device is not the page's size");
    if (h.frame[2] <= h.frame[0] || h.frame[3] <= h.frame[1]) {
        out.push_back("header Frame is empty");
    } else {
        // The Frame stands where the Bounds stand, in hundredths of a
        // millimetre, up to the edges of the 32-bit range.
        double width = double(int64_t(h.frame[2]) - h.frame[0]), perUnit = width / double(f.r - f.l);
        double left = std::clamp(double(f.l) * perUnit, double(INT32_MIN), double(INT32_MAX) - width);
        if (std::abs(h.frame[0] - left) > 2 || h.frame[1] != 0)
            out.push_back(emfrand::cat("header Frame ", boxText(h.frame[0], h.frame[1], h.frame[2], h.frame[3]),
                                        " does not stand where the page ", boxText(f.l, f.t, f.r, f.b), " stands"));
    }
    auto inside = [&](int64_t l, int64_t t, int64_t r, int64_t b) {
        return l >= h.bounds[0] && t >= h.bounds[1] && r <= h.bounds[2] && b <= h.bounds[3];
    };
    std::set<uint32_t> live;
    uint32_t pen = 0, brush = 0, font = 0;
    std::map<uint32_t, uint32_t> kind;  // index -> the record type that made it
    for (size_t i = 1; i < w.records.size(); ++i) {
        const Record& r = w.records[i];
        std::string at = emfrand::cat("record ", i, " (type ", r.type, ")");
        if (hasBounds(r.type) || hasBox(r.type)) {
            int64_t l = r.i32(8), t = r.i32(12), rr = r.i32(16), b = r.i32(20);
            int64_t lo = std::min(l, rr), hi = std::max(l, rr), top = std::min(t, b), bot = std::max(t, b);
            // Point records' bounds are widened by 10 units around their points.
            int64_t slack = (r.type == EMR_POLYGON || r.type == EMR_POLYLINE) ? 10 : 0;
            if (!inside(lo + slack, top + slack, hi - slack, bot - slack))
                out.push_back(emfrand::cat(at, hasBounds(r.type) ? ": bounds " : ": box ", boxText(l, t, rr, b),
                                           " outside the header's Bounds"));
        }
        if (r.type == EMR_POLYGON || r.type == EMR_POLYLINE || r.type == EMR_POLYBEZIER) {
            for (uint32_t k = 0; k < r.u32(24); ++k) {
                int64_t x = r.i32(28 + 8 * k), y = r.i32(32 + 8 * k);
                if (x < f.l || x > f.r || y < f.t || y > f.b) {
                    out.push_back(emfrand::cat(at, ": point ", boxText(x, y, x, y), " outside the page"));
                    break;
                }
            }
        }
        if (r.type == EMR_EXTTEXTOUTW && (r.u32(52) & 4)) {  // ETO_CLIPPED: its clip rectangle
            int64_t l = r.i32(56), t = r.i32(60), rr = r.i32(64), b = r.i32(68);
            if (l > rr || t > b || !inside(l, t, rr, b))
                out.push_back(emfrand::cat(at, ": clip rectangle ", boxText(l, t, rr, b), " unordered or off the page"));
        }
        uint32_t ih = r.u32(8);
        if (r.type == EMR_EXTCREATEPEN || r.type == EMR_CREATEBRUSHINDIRECT || r.type == EMR_EXTCREATEFONTINDIRECTW ||
            r.type == EMR_CREATEDIBPATTERNBRUSHPT) {
            live.insert(ih);
            kind[ih] = r.type;
        } else if (r.type == EMR_SELECTOBJECT && !(ih & 0x80000000u)) {
            uint32_t k = kind[ih];
            (k == EMR_EXTCREATEPEN ? pen : k == EMR_EXTCREATEFONTINDIRECTW ? font : brush) = ih;
        } else if (r.type == EMR_DELETEOBJECT) {
            if (ih == pen || ih == brush || ih == font) out.push_back(emfrand::cat(at, ": deletes the selected object ", ih));
            live.erase(ih);
        }
    }
    for (uint32_t ih : live)
        if (ih != pen && ih != brush && ih != font) out.push_back(emfrand::cat("object ", ih, " left undeleted, not selected"));
    // Every run of text and every appended text, in order.
    std::vector<const Record*> runs;
    for (const Record& r : w.records)
        if (r.type == EMR_EXTTEXTOUTW || r.type == EMR_SMALLTEXTOUT) runs.push_back(&r);
    size_t next = 0;
    for (const emfrand::Text& t : page.texts) {
        while (next < runs.size() && textOf(*runs[next]) != t.text) ++next;
        if (next == runs.size()) {
            out.push_back("a run of text is missing or out of order");
            break;
        }
        ++next;
    }
    return out;
}

}  // namespace

TEST(RandomDrawing, PagesAreWellFormedAndCoverWhatTheyDraw) {
    Loaded L;
    ASSERT_TRUE(L.open());
    int64_t blocks = L.host.liveBlocks();
    size_t files = 0, failed = 0;
    for (uint64_t seed = 1; seed <= kSeeds && failed < 5; ++seed) {
        emfrand::Document d = emfrand::draw(seed, L.host, L.w);
        EXPECT_EQ(d.error, "") << "seed " << seed;
        for (size_t p = 0; p < d.pages.size(); ++p) {
            const emfrand::Page& page = d.pages[p];
            Walk w = walk(page.emf);
            std::vector<std::string> problems = w.errors;
            if (w.ok()) problems = pageProblems(w, page);
            ++files;
            if (!problems.empty()) {
                ++failed;
                std::string all;
                for (size_t k = 0; k < problems.size() && k < 6; ++k) all += emfrand::cat("\n  ", problems[k]);
                ADD_FAILURE() << "seed " << seed << " page " << p + 1 << ":" << all;
            }
        }
        EXPECT_EQ(L.host.liveObjects(), 0) << "seed " << seed;
    }
    EXPECT_EQ(L.host.liveBlocks(), blocks);
    EXPECT_GT(files, kSeeds);
}

// The same seed draws the same files: a failing seed can be drawn again.
TEST(RandomDrawing, SeedsRepeat) {
    Loaded L;
    ASSERT_TRUE(L.open());
    for (uint64_t seed : {3u, 77u}) {
        emfrand::Document a = emfrand::draw(seed, L.host, L.w), b = emfrand::draw(seed, L.host, L.w);
        ASSERT_EQ(a.pages.size(), b.pages.size());
        for (size_t p = 0; p < a.pages.size(); ++p) EXPECT_EQ(a.pages[p].emf, b.pages[p].emf) << "seed " << seed;
    }
}
#endif
