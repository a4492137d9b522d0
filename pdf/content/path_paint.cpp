// Painting and clipping: S, s, the fills with their hole painting, n's
// neighbours W and W*, and the line and fill attributes they queue.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pdf/content/object_queue.h"
#include "pdf/content/operators.h"
#include "pdf/content/paths.h"
#include "pdf/context.h"

namespace {

uint32_t RoundWidth(double v) {
    double r = std::floor(v + 0.5);
    if (!(r == r) || r <= 0) return 0;
    if (r >= 2147483647.0) return INT32_MAX;
    return static_cast<uint32_t>(r);
}

_GFTPcolor Rgb(const PDFColour& c) {
    return _GFTPcolor{static_cast<uint8_t>(c.nRed & 0xFF), static_cast<uint8_t>(c.nGreen & 0xFF),
                      static_cast<uint8_t>(c.nBlue & 0xFF), 0};
}

// The points of a subpath as handed to the host: all of them, or every fifth
// for long subpaths. Returns the count, or -1 when still too long.
int32_t ChoosePoints(const PDFSubpath& sp, std::vector<int32_t>& out) {
    int32_t n = sp.nLast + 1;
    out.clear();
    if (n <= 0) return 0;
    if (sp.nLast < PDF_MAX_HOST_POINTS) {
        out.assign(sp.pPoints, sp.pPoints + 2 * n);
        return n;
    }
    int32_t taken = n / 5 + 1;
    if (taken > PDF_MAX_HOST_POINTS) return PDF_NONE;
    out.reserve(2 * static_cast<size_t>(taken));
    for (int32_t i = 0; i < taken - 1; ++i) {
        out.push_back(sp.pPoints[10 * i]);
        out.push_back(sp.pPoints[10 * i + 1]);
    }
    out.push_back(sp.pPoints[2 * (n - 1)]);
    out.push_back(sp.pPoints[2 * (n - 1) + 1]);
    return taken;
}

// The current subpath for painting: an empty one after others gives way to
// the one before. -1 when there is no path.
int32_t PaintIndex(PDFContext* ctx) {
    PDFGraphicsState& g = ctx->gstate;
    if (g.nSubpathCur < 0 || g.nSubpathCur >= g.nSubpathCap) return PDF_NONE;
    if (g.nSubpathCur > 0 && g.pSubpaths[g.nSubpathCur].nLast < 0) g.nSubpathCur -= 1;
    return g.nSubpathCur;
}

void EndPath(PDFContext* ctx) {
    ctx->gstate.nSubpathCur = -1;
    ctx->gstate.nPathPoints = 0;
}

bool Within(const int32_t in[4], const int32_t out[4]) {
    return in[0] >= out[0] && in[2] <= out[2] && in[1] >= out[1] && in[3] <= out[3];
}

// Whether (x, y) lies inside the outline of a subpath, taken as closed
// (crossings of a ray to the right). *budget counts the edges looked at.
bool Inside(const PDFSubpath& sp, double x, double y, int64_t* budget) {
    bool in = false;
    const int32_t* p = sp.pPoints;
    *budget -= sp.nLast + 1;
    for (int32_t a = 0, b = sp.nLast; a <= sp.nLast; b = a++) {
        double xa = p[2 * a], ya = p[2 * a + 1], xb = p[2 * b], yb = p[2 * b + 1];
        if ((ya > y) == (yb > y)) continue;
        if (x < xa + (y - ya) * (xb - xa) / (yb - ya)) in = !in;
    }
    return in;
}

// Whether subpath `outer` (index o) encloses subpath `inner` (index i): the
// inner's bounding box lies within the outer's, bounds included (of two equal
// boxes the earlier subpath encloses the later), and the inner's first or
// middle point lies inside the outer's outline, so that a shape merely overlapping
// another's box is not taken for a hole in it. Once the budget of edges is
// spent, the boxes alone decide.
bool Encloses(const PDFSubpath& outer, const int32_t outerBox[4], int32_t o, const PDFSubpath& inner,
              const int32_t innerBox[4], int32_t i, int64_t* budget) {
    if (!Within(innerBox, outerBox)) return false;
    if (o > i && Within(outerBox, innerBox)) return false;
    if (*budget <= 0 || inner.nLast < 0) return true;
    if (Inside(outer, inner.pPoints[0], inner.pPoints[1], budget)) return true;
    // A first point on the outer's outline decides nothing: the middle one.
    int32_t m = inner.nLast / 2;
    return m > 0 && Inside(outer, inner.pPoints[2 * m], inner.pPoints[2 * m + 1], budget);
}

// The nesting depth of each of subpaths 0..cur (how many others enclose it)
// and each one's enclosing subpath (the last by index); returns the deepest.
// A subpath can enclose another only when its box lies left of the other's
// left edge and reaches past it, so the subpaths are swept by their left
// edges against the boxes still open there: text and drawings, whose shapes
// stand side by side, cost near-linear time. Pairs looked at are counted
// against the same budget as edges; once it is spent the depths found so far
// stand.
int32_t NestingDepths(PDFContext* ctx, int32_t cur, std::vector<int32_t>& depth) {
    PDFGraphicsState& g = ctx->gstate;
    const size_t n = static_cast<size_t>(cur) + 1;
    std::vector<int32_t> boxes(4 * n);
    for (int32_t i = 0; i <= cur; ++i) {
        GFPDFGetPathBound(ctx, &g.pSubpaths[i], &boxes[4 * i]);
        g.pSubpaths[i].nEnclosing = PDF_NO_ENCLOSING;
    }
    std::vector<int32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<int32_t>(i);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return boxes[4 * a] < boxes[4 * b]; });
    int64_t budget = PDF_MAX_HOLE_TEST_STEPS;
    int64_t pairs = PDF_MAX_HOLE_TEST_STEPS;
    std::vector<int32_t> open;  // subpaths whose box may still enclose what comes
    int32_t deepest = 0;
    for (size_t k = 0; k < n && pairs > 0;) {
        const int32_t left = boxes[4 * order[k]];
        // Boxes ending before this left edge enclose nothing further.
        size_t kept = 0;
        for (int32_t j : open)
            if (boxes[4 * j + 2] >= left) open[kept++] = j;
        open.resize(kept);
        // Subpaths with the same left edge may enclose one another.
        size_t group = k;
        while (group < n && boxes[4 * order[group]] == left) open.push_back(order[group++]);
        for (; k < group; ++k) {
            const int32_t i = order[k];
            const int32_t* bi = &boxes[4 * i];
            for (int32_t j : open) {
                if (j == i) continue;
                if (--pairs <= 0) break;
                if (Encloses(g.pSubpaths[j], &boxes[4 * j], j, g.pSubpaths[i], bi, i, &budget)) {
                    ++depth[i];
                    if (g.pSubpaths[i].nEnclosing == PDF_NO_ENCLOSING || static_cast<uint32_t>(j) > g.pSubpaths[i].nEnclosing)
                        g.pSubpaths[i].nEnclosing = static_cast<uint32_t>(j);
                }
            }
            if (depth[i] > deepest) deepest = depth[i];
        }
    }
    return deepest;
}

}  // namespace

void GFPDFGetPathBound(PDFContext*, const PDFSubpath* sp, int32_t box[4]) {
    if (sp->nLast < 0) {
        box[0] = box[1] = box[2] = box[3] = 0;
        return;
    }
    box[0] = box[2] = sp->pPoints[0];
    box[1] = box[3] = sp->pPoints[1];
    for (int32_t i = 1; i <= sp->nLast; ++i) {
        int32_t x = sp->pPoints[2 * i], y = sp->pPoints[2 * i + 1];
        if (x < box[0]) box[0] = x;
        if (x > box[2]) box[2] = x;
        if (y < box[1]) box[1] = y;
        if (y > box[3]) box[3] = y;
    }
}

int GFPDFClosedSubPath(PDFContext*, const PDFSubpath* sp) {
    if (sp->nLast < 1) return 0;
    return sp->pPoints[0] == sp->pPoints[2 * sp->nLast] && sp->pPoints[1] == sp->pPoints[2 * sp->nLast + 1];
}

int GFPDFS(PDFContext* ctx) {
    PDFGraphicsState& g = ctx->gstate;
    const double k = ctx->nUnitsPerPoint;
    GFlineAttPayload att{};
    att.nStyle = static_cast<uint32_t>(g.nLineStyle);
    att.nWidth = RoundWidth(g.dLineWidth * k);
    att.color = Rgb(g.clrStroke);
    att.nMix = 0;
    uint32_t h = 7 * RoundWidth(g.dLineWidth * 0.5 * k);
    const uint32_t extra[7] = {0, h, h, 0, h, h, 0};
    memcpy(att.aExtra, extra, sizeof(extra));
    int32_t cur = PaintIndex(ctx);
    if (cur < 0) return PDF_MALFORMED;
    std::vector<int32_t> pts;
    bool attQueued = false;
    for (int32_t i = 0; i <= cur; ++i) {
        int32_t n = ChoosePoints(g.pSubpaths[i], pts);
        if (n < 0) {
            EndPath(ctx);
            return PDF_MALFORMED;
        }
        if (n == 0) continue;
        if (!attQueued) {
            // The width never exceeds the line's own extent.
            int64_t px = pts[0], py = pts[1], mx = pts[2 * (n / 2)], my = pts[2 * (n / 2) + 1];
            int64_t dx = std::llabs(px - mx), dy = std::llabs(py - my);
            int64_t d = (px == mx || py == my) ? (dx != 0 ? dx : dy) : (dx < dy ? dx : dy);
            int64_t cap = d * static_cast<int64_t>(k) / 1000;
            if (cap < static_cast<int64_t>(att.nWidth)) att.nWidth = static_cast<uint32_t>(cap);
            if (PDFQueueLineAtt(ctx, att) == 0) return 0;
            attQueued = true;
        }
        if (PDFQueuePolyline(ctx, 0, pts.data(), n) == 0) return 0;
    }
    EndPath(ctx);
    return 1;
}

int GFPDFs(PDFContext* ctx) {
    if (GFPDFh(ctx) == 0) return 0;
    return GFPDFS(ctx);
}

int GFPDFPolygonAtt(PDFContext* ctx, int withEdge, int forHole) {
    PDFGraphicsState& g = ctx->gstate;
    GFfillAttPayload att{};
    if (withEdge) {
        att.nEdgeStyle = static_cast<uint32_t>(g.nLineStyle);
        att.nEdgeWidth = RoundWidth(ctx->nUnitsPerPoint * g.dLineWidth);
        att.edgeColor = Rgb(g.clrStroke);
        att.bEdge = 1;
    }
    att.nFillKind = 1;
    _GFTPcolor fill = Rgb(g.clrFill);
    if (forHole) {
        bool dark = fill.r < 174 || fill.g < 174 || fill.b < 174;
        fill = dark ? _GFTPcolor{255, 255, 255, 0} : _GFTPcolor{150, 150, 150, 0};
    }
    att.fillColor = fill;
    att.backColor = fill;
    att.bOpaqueBack = 1;
    if (PDFQueueFillAtt(ctx, att) == 0) return 0;
    return PDF_QUEUED;
}

int GFPDFPolygonObj(PDFContext* ctx, int32_t index) {
    std::vector<int32_t> pts;
    int32_t n = ChoosePoints(ctx->gstate.pSubpaths[index], pts);
    if (n < 0) return PDF_MALFORMED;
    if (n == 0) return PDF_QUEUED;
    if (PDFQueuePolygon(ctx, pts.data(), n) == 0) return 0;
    return PDF_QUEUED;
}

int GFPDFFillPoly(PDFContext* ctx, int withEdge) {
    int r = GFPDFPolygonAtt(ctx, withEdge, 0);
    if (r == 0) return 0;
    int32_t cur = PaintIndex(ctx);
    if (cur < 0) return r;
    if (cur == 0) {
        r = GFPDFPolygonObj(ctx, 0);
        EndPath(ctx);
        return r;
    }
    // Nesting: a subpath's depth is the number of others that enclose it.
    // Even depths are outlines in the fill colour, odd depths holes in the
    // hole colour, painted level by level from the outside in, so that a
    // shape inside a hole (depth 2, say the inner of two rings) is painted
    // over the hole again and a hole that encloses other subpaths stays a
    // hole.
    std::vector<int32_t> depth(static_cast<size_t>(cur + 1), 0);
    const int32_t deepest = NestingDepths(ctx, cur, depth);
    for (int32_t i = 0; i <= cur; ++i) {
        if (depth[i] != 0) continue;
        r = GFPDFPolygonObj(ctx, i);
        if (r == 0) return 0;
    }
    for (int32_t i = 0; i <= cur; ++i) {
        r = GFPDFPolygonAtt(ctx, withEdge, 1);
        if (r == 0) return 0;
        if (depth[i] == 1) {
            r = GFPDFPolygonObj(ctx, i);
            if (r == 0) return 0;
        }
    }
    for (int32_t level = 2; level <= deepest; ++level) {
        bool attQueued = false;
        for (int32_t i = 0; i <= cur; ++i) {
            if (depth[i] != level) continue;
            if (!attQueued) {
                r = GFPDFPolygonAtt(ctx, withEdge, level % 2);
                if (r == 0) return 0;
                attQueued = true;
            }
            r = GFPDFPolygonObj(ctx, i);
            if (r == 0) return 0;
        }
    }
    EndPath(ctx);
    return r;
}

int GFPDFf(PDFContext* ctx) { return GFPDFFillPoly(ctx, 0); }
int GFPDFF(PDFContext* ctx) { return GFPDFFillPoly(ctx, 0); }
int GFPDFfStar(PDFContext* ctx) { return GFPDFFillPoly(ctx, 0); }
int GFPDFB(PDFContext* ctx) { return GFPDFFillPoly(ctx, 1); }
int GFPDFBStar(PDFContext* ctx) { return GFPDFFillPoly(ctx, 1); }
int GFPDFb(PDFContext* ctx) {
    if (GFPDFh(ctx) == 0) return 0;
    return GFPDFFillPoly(ctx, 1);
}
int GFPDFbStar(PDFContext* ctx) { return GFPDFb(ctx); }

int GFPDFW(PDFContext* ctx) {
    PDFGraphicsState& g = ctx->gstate;
    int32_t cur = PaintIndex(ctx);
    if (cur < 0) return 1;
    int32_t box[4];
    GFPDFGetPathBound(ctx, &g.pSubpaths[0], box);
    for (int32_t i = 1; i <= cur; ++i) {
        if (!GFPDFClosedSubPath(ctx, &g.pSubpaths[i])) continue;
        int32_t b[4];
        GFPDFGetPathBound(ctx, &g.pSubpaths[i], b);
        if (box[2] > b[2] && b[2] > 0) memcpy(box, b, sizeof(box));
    }
    const int32_t rc[4] = {box[0], box[3], box[2], box[1]};
    if (PDFQueueClipRect(ctx, rc) == 0) return 0;
    memcpy(g.rcClip, rc, sizeof(rc));
    return 1;
}

int GFPDFWStar(PDFContext* ctx) { return GFPDFW(ctx); }
