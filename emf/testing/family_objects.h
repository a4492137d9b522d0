// Drawing objects of the curve, raster, text and gradient families, built in
// code for the writer's tests. Payload blocks come from the test host's heap.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "emf/testing/test_host.h"

namespace emftest {

inline _GFTPobject* bezier(TestHost& h, uint32_t id, const std::vector<_GFTPbezierSeg>& segs) {
    _GFTPobject* o = h.create(id);
    auto* b = static_cast<_GFTPbezier*>(h.alloc(int64_t(4 + segs.size() * sizeof(_GFTPbezierSeg)), true));
    b->nSegments = uint32_t(segs.size());
    if (!segs.empty()) memcpy(b->seg, segs.data(), segs.size() * sizeof(_GFTPbezierSeg));
    o->u.bezier.pBezier = b;
    return o;
}

inline _GFTPobject* text(TestHost& h, const std::string& bytes, int64_t length, uint32_t charSet,
                         int32_t x0 = 100, int32_t y0 = 200, int32_t x1 = 300, int32_t y1 = 250) {
    _GFTPobject* o = h.create(textObjID);
    auto* p = static_cast<uint8_t*>(h.alloc(int64_t(bytes.size()) + 1, true));
    memcpy(p, bytes.data(), bytes.size());
    o->u.text = {1, {x0, y0, x1, y1}, p, length, charSet};
    return o;
}

inline _GFTPobject* textAtt(TestHost& h, int32_t height, uint32_t width, uint32_t hAlign, uint32_t vAlign,
                            const char* face = "Helvetica") {
    _GFTPobject* o = h.create(textAttObjID);
    auto* f = static_cast<TextFontRecord*>(h.alloc(sizeof(TextFontRecord), true));
    memcpy(f->szFaceName, face, std::min(strlen(face), sizeof(f->szFaceName)));
    o->u.textAtt = {TestHost::rgb(0x102030), height, width, hAlign, vAlign, 0, f};
    return o;
}

// A picture whose scan-line function hands out given lines in order; the
// object's payload points back to it, so it must outlive the object.
struct Picture {
    std::vector<std::vector<uint8_t>> lines;
    size_t next = 0;
    int failAt = -1;  // the line at which the source fails
    static uint32_t scan(_GFTPrasterImage* img, uint8_t* line) {
        auto* p = static_cast<Picture*>(img->pUserData);
        if (p->next >= p->lines.size() || int(p->next) == p->failAt) return 0xFFFFFFFFu;
        const auto& l = p->lines[p->next++];
        memcpy(line, l.data(), l.size());
        return uint32_t(l.size());
    }
    // Fills a raster image record for w x lines.size() pixels of the given depth.
    void fill(_GFTPrasterImage& img, uint32_t w, uint32_t bpp, uint32_t order = 2) {
        img.rcFrame[1] = 0;
        img.rcFrame[2] = int32_t(w) * 10;
        img.ptTopLeft = {0, int32_t(lines.size()) * 10};
        img.nWidth = w;
        img.nHeight = int32_t(lines.size());
        img.nBitsPerPixel = bpp;
        img.nBytesPerLine = lines.empty() ? 0 : int32_t(lines[0].size());
        img.nLineOrder = order;
        img.fpGetScanLine = scan;
        img.pUserData = this;
    }
};

inline _GFTPobject* raster(TestHost& h, Picture& pic, uint32_t w, uint32_t bpp, uint32_t order = 2) {
    _GFTPobject* o = h.create(rasterObjID);
    pic.fill(o->u.raster, w, bpp, order);
    return o;
}

// A palette block of n entries (entry i = i, 2i, 3i).
inline void* palette(TestHost& h, uint32_t n) {
    auto* p = static_cast<uint8_t*>(h.alloc(4 + 3 * int64_t(n), true));
    memcpy(p, &n, 4);
    for (uint32_t i = 0; i < n; ++i) {
        p[4 + 3 * i] = uint8_t(i);
        p[5 + 3 * i] = uint8_t(2 * i);
        p[6 + 3 * i] = uint8_t(3 * i);
    }
    return p;
}

// A gradient fill of the given kind with stops (colour, position).
inline _GFTPobject* gradientFill(TestHost& h, uint32_t kind, const std::vector<std::pair<uint32_t, int32_t>>& stops,
                                 int32_t angle = 0, int32_t bands = 0) {
    _GFTPobject* o = h.fillAtt(5, 0, 0);
    _GFTPgradient& g = o->u.fillAtt.gradient;
    g.nKind = kind;
    g.nStops = int32_t(stops.size());
    for (size_t i = 0; i < stops.size() && i < 32; ++i) {
        g.aColors[i] = TestHost::rgb(stops[i].first);
        g.aPositions[i] = stops[i].second;
    }
    g.nAngle = angle;
    g.nBands = bands;
    return o;
}

}  // namespace emftest
