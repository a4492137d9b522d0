// Regions given by scan lines, painted with the fill brush (EMR_PAINTRGN) or
// inverted (EMR_INVERTRGN). The scans become the rectangles of an MS-EMF
// region; a region with no area writes nothing.
#include <algorithm>
#include <climits>

#include "emf/writer.h"

namespace {
constexpr uint32_t EMR_INVERTRGN = 73;
constexpr uint32_t EMR_PAINTRGN = 74;
constexpr uint32_t RDH_RECTANGLES = 1;

struct RegionRect {
    int32_t left, top, right, bottom;
};

// Calls f for every non-empty rectangle of the region, in EMF coordinates.
template <typename F>
void forEachRect(const EMFtTarget* t, const GFregionScanList* scans, F f) {
    if (!scans || !scans->pScans) return;
    for (uint32_t s = 0; s < scans->nScans; ++s) {
        const GFregionScan& sc = scans->pScans[s];
        if (!sc.pX || sc.nTop == sc.nBottom) continue;
        // Flipping reverses the order of y, so the larger of nTop and nBottom gives the smaller
        // EMF top. On a page whose top is at 15840, a scan from 100 to 90 becomes top 15740 and
        // bottom 15750.
        int32_t top = EMFtFlipY(t, std::max(sc.nTop, sc.nBottom));
        int32_t bottom = EMFtFlipY(t, std::min(sc.nTop, sc.nBottom));
        for (uint32_t p = 0; p < sc.nPairs; ++p) {
            int32_t x0 = sc.pX[2 * p], x1 = sc.pX[2 * p + 1];
            if (x0 == x1) continue;
            f(RegionRect{std::min(x0, x1), top, std::max(x0, x1), bottom});
        }
    }
}
}  // namespace

int32_t EMFtRegion(EMFtTarget* t, _GFTPobject* o) {
    const GFregionPayload& r = o->u.region;
    uint32_t type;
    if (r.nPaintMode == 0 || r.nPaintMode == 1) {
        type = EMR_PAINTRGN;
    } else if (r.nPaintMode == 2) {
        type = EMR_INVERTRGN;
    } else {
        // An unknown paint mode counts as handled: nothing is written and the caller sees success.
        return 1;
    }
    // The record states its size, bounds and count before the rectangles, so a first pass gathers
    // them and a second one writes. Both passes must see the same scans, or the size would not
    // match the data.
    int64_t count = 0;
    // Starts inside out, so that the first rectangle replaces all four sides.
    RegionRect bound = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    forEachRect(t, r.pScans, [&](const RegionRect& q) {
        ++count;
        bound = {std::min(bound.left, q.left), std::min(bound.top, q.top), std::max(bound.right, q.right),
                 std::max(bound.bottom, q.bottom)};
    });
    if (count == 0) return 1;
    // The 52 is the 20 bytes before the region data plus its 32-byte header; the limit keeps 20 +
    // rgnBytes within int32_t.
    if (count > (INT32_MAX - 52) / 16) return 0;
    if (t->fill.bPending && !EMFtOutFillAtt(t)) return 0;
    // Three rectangles give 32 + 48 = 80 bytes.
    int32_t rgnBytes = int32_t(32 + 16 * count);
    if (!EMFtOutHeader(t, type, 20 + rgnBytes)) return 0;
    const int32_t b[4] = {bound.left, bound.top, bound.right, bound.bottom};
    for (int32_t v : b) EMFtPutI32(t, v);
    EMFtPutI32(t, rgnBytes);
    EMFtPutU32(t, 32);
    EMFtPutU32(t, RDH_RECTANGLES);
    EMFtPutU32(t, uint32_t(count));
    EMFtPutU32(t, uint32_t(16 * count));
    for (int32_t v : b) EMFtPutI32(t, v);
    forEachRect(t, r.pScans, [&](const RegionRect& q) {
        EMFtPutI32(t, q.left);
        EMFtPutI32(t, q.top);
        EMFtPutI32(t, q.right);
        EMFtPutI32(t, q.bottom);
    });
    return t->bStreamFailed ? 0 : 1;
}
