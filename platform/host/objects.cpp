// Drawing objects, point lists, Bezier records and palettes.
// Everything an object points to lives in the host heap and belongs to it:
// destroying an object frees what it owns, copying copies it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_state.h"
#include "platform/host/thread_sharing.h"

namespace gfhost {
namespace {

// Objects created or copied and not yet destroyed. Point lists, palettes and other plain blocks
// are not counted.
SharedCount g_liveObjects;

// The points lie behind the header in the same block, so a single heapFree releases the whole
// list. nCount must match the size the block was allocated with, as copying relies on it.
size_t ptsListBytes(uint32_t n) { return sizeof(_GFTPptsList) + size_t(n) * sizeof(_GFTPpoint); }
size_t bezierBytes(uint32_t n) { return sizeof(_GFTPbezier) + size_t(n) * sizeof(_GFTPbezierSeg); }

// Size of a block we must copy: the heap header knows it.
template <class T>
T* dupBlock(const T* p, size_t bytes) {
    // Null comes back both for a null source and for a failed allocation, so callers that must
    // tell these apart test the source first.
    if (!p) return nullptr;
    void* c = heapAlloc(int64_t(bytes));
    if (c) memcpy(c, p, bytes);
    return static_cast<T*>(c);
}

// Closes before releasing, and skips whichever function the stream does not provide. The stream
// must not be used afterwards.
void releaseStream(_GFTPIOobj* s) {
    if (!s) return;
    if (s->qnCloseFunc) s->qnCloseFunc(s);
    if (s->qnReleaseFunc) s->qnReleaseFunc(s);
}

// Declared early because a clip area owns another object: freePayload and destroyObject call each
// other.
void destroyObject(_GFTPgfifServices*, _GFTPobject* o);

// Frees what the payload member chosen by objectID owns. An object's ID must therefore not change
// once its payload is filled. The pointers are left dangling, so the object itself has to be freed
// or cleared right after.
void freePayload(_GFTPobject* o) {
    GFobjectPayload& u = o->u;
    switch (o->objectID) {
    case polylineObjID: heapFree(u.polyline.pPoints); break;
    case polygonObjID: heapFree(u.polygon.pPoints); break;
    case polyMarkerObjID: heapFree(u.marker.pPoints); break;
    case bezierObjID:
    case bezierCloseObjID: heapFree(u.bezier.pBezier); break;
    case textObjID: heapFree(u.text.pText); break;
    case appendTextObjID: heapFree(u.appendText.pText); break;
    case textStringObjID: heapFree(u.textString.pText); break;
    case bulletObjID: heapFree(u.bullet.pText); break;
    case textAttObjID: heapFree(u.textAtt.pFont); break;
    case escapeObjID: heapFree(u.escape.pData); break;
    case colorTblAttObjID: heapFree(u.colorTable.pColors); break;
    // The shape is a full object, so it goes through destroyObject, which also frees its own
    // payload and lowers the live count. The services argument is not used there.
    case clipAreaObjID: destroyObject(nullptr, u.clip.pShape); break;
    case nxtPageObjID: releaseStream(u.nextPage.pNextStream); break;
    case textureObjID: releaseStream(u.texture.pStream); break;
    case regionObjID:
        if (u.region.pScans) {
            // Freed from the inside out: the x values of each scan, then the scan array, then the
            // record that holds the array and its count.
            for (uint32_t i = 0; i < u.region.pScans->nScans; ++i) heapFree(u.region.pScans->pScans[i].pX);
            heapFree(u.region.pScans->pScans);
            heapFree(u.region.pScans);
        }
        break;
    case rasterObjID:
        // The raster data source belongs to whoever filled it; only the palette
        // and mask blocks are heap blocks owned by the object.
        heapFree(u.raster.pPalette);
        if (u.raster.pMask) {
            if (u.raster.pMask->ppAlphaRows) {
                // The number of alpha rows is taken from nHeight, which must still be the height
                // the rows were allocated for.
                for (int32_t r = 0; r < u.raster.nHeight; ++r) heapFree(u.raster.pMask->ppAlphaRows[r]);
                heapFree(u.raster.pMask->ppAlphaRows);
            }
            heapFree(u.raster.pMask->pIndexAlpha);
            heapFree(u.raster.pMask);
        }
        break;
    default: break;
    }
}

// Only widens the box it is given, so the caller has to seed mx and mn first.
void boundsOfPoints(const _GFTPpoint* p, size_t n, _GFTPpoint* mx, _GFTPpoint* mn) {
    for (size_t i = 0; i < n; ++i) {
        mx->x = std::max(mx->x, p[i].x);
        mx->y = std::max(mx->y, p[i].y);
        mn->x = std::min(mn->x, p[i].x);
        mn->y = std::min(mn->y, p[i].y);
    }
}

// Gives the largest coordinates in mx and the smallest in mn. The box starts inside out, so the
// first point sets all four values. Only geometry counts; line widths are not added.
void getBounds(_GFTPobject* o, _GFTPpoint* mx, _GFTPpoint* mn) {
    *mx = {INT32_MIN, INT32_MIN};
    *mn = {INT32_MAX, INT32_MAX};
    const GFobjectPayload& u = o->u;
    // Two opposite corners are enough, in either order, since the minimum and maximum sort them.
    auto box = [&](const int32_t* r) {
        _GFTPpoint pts[2] = {{r[0], r[1]}, {r[2], r[3]}};
        boundsOfPoints(pts, 2, mx, mn);
    };
    auto list = [&](const _GFTPptsList* l) {
        if (l) boundsOfPoints(l->pts, l->nCount, mx, mn);
    };
    auto ellipse = [&](_GFTPpoint c, _GFTPpoint a1, _GFTPpoint a2) {
        int64_t dx = std::max(std::llabs(int64_t(a1.x) - c.x), std::llabs(int64_t(a2.x) - c.x));
        int64_t dy = std::max(std::llabs(int64_t(a1.y) - c.y), std::llabs(int64_t(a2.y) - c.y));
        // A rotated ellipse fits in the square of its longer half-axis.
        int64_t r1 = int64_t(std::hypot(double(a1.x - c.x), double(a1.y - c.y)));
        int64_t r2 = int64_t(std::hypot(double(a2.x - c.x), double(a2.y - c.y)));
        // Aligned means that each axis end lies straight beside, above or below the centre. Ends
        // (20,0) and (0,10) around the origin give half sizes 20 and 10. Ends (3,4) and (-4,3) are
        // not aligned; both half-axes are 5, so the box runs from -5 to 5 each way.
        bool aligned = (a1.x == c.x || a1.y == c.y) && (a2.x == c.x || a2.y == c.y);
        if (!aligned) dx = dy = std::max(r1, r2);
        // The sums are made in 64 bits and held at the 32-bit limits, so an ellipse near the edge
        // of the range does not wrap round.
        auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        _GFTPpoint pts[2] = {{clamp(c.x - dx), clamp(c.y - dy)}, {clamp(c.x + dx), clamp(c.y + dy)}};
        boundsOfPoints(pts, 2, mx, mn);
    };
    switch (o->objectID) {
    case polylineObjID: list(u.polyline.pPoints); break;
    case polygonObjID: list(u.polygon.pPoints); break;
    case polyMarkerObjID: list(u.marker.pPoints); break;
    case rectangleObjID: box(u.rect.rcBox); break;
    case roundRectObjID: box(u.roundRect.rcBox); break;
    case regionObjID: box(u.region.rcBox); break;
    case textObjID: box(u.text.rcBox); break;
    case circleObjID: {
        int32_t r = std::abs(u.circle.nRadius);
        ellipse(u.circle.ptCenter, {u.circle.ptCenter.x + r, u.circle.ptCenter.y},
                {u.circle.ptCenter.x, u.circle.ptCenter.y + r});
        break;
    }
    case ellipseObjID: ellipse(u.ellipse.ptCenter, u.ellipse.ptAxis1, u.ellipse.ptAxis2); break;
    // Arcs are measured as their whole ellipse; start and end points are not looked at, so the box
    // can be larger than the visible arc.
    case ellArcObjID: ellipse(u.ellArc.ptCenter, u.ellArc.ptAxis1, u.ellArc.ptAxis2); break;
    case ellArcCloseObjID: ellipse(u.ellArcClose.ptCenter, u.ellArcClose.ptAxis1, u.ellArcClose.ptAxis2); break;
    case bezierObjID:
    case bezierCloseObjID:
        // The four points of a segment are read as an array from ptStart, so they must stay
        // adjacent and in this type. A Bezier curve lies within the hull of its control points, so
        // the box encloses it but may be larger.
        if (u.bezier.pBezier)
            for (uint32_t i = 0; i < u.bezier.pBezier->nSegments; ++i)
                boundsOfPoints(&u.bezier.pBezier->seg[i].ptStart, 4, mx, mn);
        break;
    case rasterObjID: box(u.raster.rcFrame); break;
    default: break;
    }
    // Still inside out means that no point was seen, as with attributes or an empty list; the
    // bounds are then all zero.
    if (mx->x < mn->x) *mx = *mn = {0, 0};
}

_GFTPobject* copyObject(_GFTPgfifServices* t, _GFTPobject* o);

// On entry c is a byte copy whose pointers still belong to the source. Each owned pointer is
// replaced by a block of its own or by null, and must never be freed here. False means that an
// allocation failed.
bool copyPayload(_GFTPgfifServices* t, _GFTPobject* c) {
    GFobjectPayload& u = c->u;
    auto dupList = [](_GFTPptsList*& l) {
        if (!l) return true;
        l = dupBlock(l, ptsListBytes(l->nCount));
        return l != nullptr;
    };
    auto dupText = [](uint8_t*& p, int64_t len) {
        if (!p) return true;
        // A positive length copies exactly that many bytes and adds no terminator. Otherwise the
        // text must end in a zero byte, which is copied too: "abc" with length 0 takes 4 bytes.
        size_t n = len > 0 ? size_t(len) : strlen(reinterpret_cast<char*>(p)) + 1;
        p = dupBlock(p, n);
        return p != nullptr;
    };
    switch (c->objectID) {
    case polylineObjID: return dupList(u.polyline.pPoints);
    case polygonObjID: return dupList(u.polygon.pPoints);
    case polyMarkerObjID: return dupList(u.marker.pPoints);
    case bezierObjID:
    case bezierCloseObjID:
        if (u.bezier.pBezier) {
            u.bezier.pBezier = dupBlock(u.bezier.pBezier, bezierBytes(u.bezier.pBezier->nSegments));
            return u.bezier.pBezier != nullptr;
        }
        return true;
    case textObjID: return dupText(u.text.pText, u.text.llLength);
    case appendTextObjID: return dupText(u.appendText.pText, u.appendText.llLength);
    case textStringObjID: return dupText(u.textString.pText, u.textString.llBytes);
    case bulletObjID: return dupText(u.bullet.pText, u.bullet.llBytes);
    case textAttObjID:
        if (u.textAtt.pFont) {
            u.textAtt.pFont = dupBlock(u.textAtt.pFont, sizeof(TextFontRecord));
            return u.textAtt.pFont != nullptr;
        }
        return true;
    case clipAreaObjID:
        if (u.clip.pShape) {
            // The shape is copied as a full object, so copying a clip area with a shape raises the
            // live count by two.
            u.clip.pShape = copyObject(t, u.clip.pShape);
            return u.clip.pShape != nullptr;
        }
        return true;
    default:
        // Objects owning streams or opaque records are not copied deeply; their
        // references are dropped so the copy owns nothing twice.
        if (c->objectID == nxtPageObjID) u.nextPage.pNextStream = nullptr;
        if (c->objectID == textureObjID) u.texture.pStream = nullptr;
        if (c->objectID == escapeObjID) u.escape.pData = nullptr;
        if (c->objectID == colorTblAttObjID) u.colorTable.pColors = nullptr;
        if (c->objectID == regionObjID) u.region.pScans = nullptr;
        if (c->objectID == rasterObjID) {
            u.raster.pPalette = nullptr;
            u.raster.pMask = nullptr;
        }
        return true;
    }
}

// The payload has to start with null pointers, because an object may be destroyed before it is
// filled and freePayload passes on whatever it finds. The ID is stored unchecked.
_GFTPobject* createObject(_GFTPgfifServices*, uint32_t id) {
    auto* o = static_cast<_GFTPobject*>(heapObjectBlock());
    if (!o) return nullptr;
    o->objectID = id;
    o->fpCopy = copyObject;
    o->fpGetBounds = getBounds;
    g_liveObjects.add(1);
    return o;
}

_GFTPobject* copyObject(_GFTPgfifServices* t, _GFTPobject* o) {
    if (!o) return nullptr;
    auto* c = static_cast<_GFTPobject*>(heapObjectBlock());
    if (!c) return nullptr;
    memcpy(c, o, sizeof(_GFTPobject));
    // Counted before the payload is copied, because the failure path below goes through
    // destroyObject, which takes one off again.
    g_liveObjects.add(1);
    if (!copyPayload(t, c)) {
        // Leave nothing half-owned: clear and free the shell.
        memset(&c->u, 0, sizeof(c->u));
        destroyObject(t, c);
        return nullptr;
    }
    return c;
}

void destroyObject(_GFTPgfifServices*, _GFTPobject* o) {
    if (!o) return;
    // The payload goes first, since objectID and the owned pointers are read from the block freed
    // next.
    freePayload(o);
    heapFree(o);
    g_liveObjects.add(-1);
}

// A palette: u32 count, then count RGB triplets; starts as a grey ramp.
void* createPalette(_GFTPgfifServices*, int32_t entries) {
    if (entries <= 0 || entries > 65536) return nullptr;
    auto* p = static_cast<uint8_t*>(heapAlloc(4 + int64_t(entries) * 3));
    if (!p) return nullptr;
    uint32_t n = uint32_t(entries);
    memcpy(p, &n, 4);
    // Spreads the greys evenly from 0 to 255: with 16 entries the step is 17. The max keeps a
    // palette of one entry from dividing by zero; its only colour is black.
    for (int32_t i = 0; i < entries; ++i) p[4 + 3 * i] = p[5 + 3 * i] = p[6 + 3 * i] = uint8_t(i * 255 / std::max(1, entries - 1));
    return p;
}
// Returns a separate copy with the same colours, which the caller frees on its own. The size comes
// from the count stored in the block, so it must have the layout createPalette writes.
void* mapPalette(_GFTPgfifServices*, void* palette) {
    if (!palette) return nullptr;
    uint32_t n;
    memcpy(&n, palette, 4);
    return dupBlock(static_cast<uint8_t*>(palette), 4 + size_t(n) * 3);
}
void freePalette(_GFTPgfifServices*, void* palette) { heapFree(palette); }

// Zero segments are allowed and give a record with only its header; negative or very large counts
// give null.
_GFTPbezier* createBezier(_GFTPgfifServices*, int32_t segments) {
    if (segments < 0 || segments > (1 << 24)) return nullptr;
    auto* b = static_cast<_GFTPbezier*>(heapCalloc(1, int64_t(bezierBytes(uint32_t(segments)))));
    if (b) b->nSegments = uint32_t(segments);
    return b;
}
_GFTPptsList* createPtsList(_GFTPgfifServices*, int32_t count) {
    if (count < 0 || count > (1 << 26)) return nullptr;
    auto* l = static_cast<_GFTPptsList*>(heapCalloc(1, int64_t(ptsListBytes(uint32_t(count)))));
    if (l) l->nCount = uint32_t(count);
    return l;
}
void freePtsList(_GFTPgfifServices*, _GFTPptsList* l) { heapFree(l); }
// Returns a new list with the same points and leaves l as it is; no points are added to it. The
// count is capped before the cast so that it cannot turn negative, and createPtsList still refuses
// more than 1 << 26 points.
_GFTPptsList* appendPtsList(_GFTPgfifServices* t, const _GFTPptsList* l) {
    if (!l) return nullptr;
    _GFTPptsList* c = createPtsList(t, int32_t(std::min<uint32_t>(l->nCount, uint32_t(INT32_MAX))));
    if (c) memcpy(c->pts, l->pts, size_t(c->nCount) * sizeof(_GFTPpoint));
    return c;
}
void freeBezier(_GFTPgfifServices*, _GFTPbezier* b) { heapFree(b); }

}  // namespace

int64_t liveObjectCount() { return g_liveObjects.get(); }

// Fills only the object, palette, Bezier and point list slots of the table. Copying and bounds
// have no slot here: they are reached through the function pointers createObject puts in each
// object.
void installObjectSlots(_GFTPgfifServices* t) {
    t->GFcreateObject = createObject;
    t->GFdestroyObject = destroyObject;
    t->GFcreatePalette = createPalette;
    t->GFmapPalette = mapPalette;
    t->GFfreePalette = freePalette;
    t->GFcreateBezier = createBezier;
    t->GFcreatePtsList = createPtsList;
    t->GFfreePtsList = freePtsList;
    t->GFappendPtsList = appendPtsList;
    t->GFfreeBezier = freeBezier;
}

}  // namespace gfhost
