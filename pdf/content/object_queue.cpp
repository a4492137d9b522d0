/*
 * Turns drawing data into host objects and keeps them on the context's pending list until a
 * consumer takes them off the front. The builders share one path: obtain any separate buffer,
 * create an object with its payload cleared, fill the member for that identifier, then hand it to
 * PDFQueueObject. Ownership moves at that last call, even when it fails, so cleanup by hand is
 * needed only before it. Objects leave in turn through PDFTakePending, or are destroyed together
 * by PDFDropPending.
 */
#include "pdf/content/object_queue.h"

#include <cstring>

#include "common/saturate.h"
#include "pdf/context.h"

// A missing service table or creation entry gives null, just like a refusal by the host, so
// callers need a single check.
_GFTPobject* PDFNewObjectPart(PDFContext* ctx, uint32_t id, size_t clear) {
    _GFTPgfifServices* t = ctx->pObjServices;
    if (t == nullptr || t->GFcreateObject == nullptr) return nullptr;
    _GFTPobject* o = t->GFcreateObject(t, id);
    if (o == nullptr) return nullptr;
    // The size is capped at the whole payload, so a larger clear cannot write past the object.
    // Bytes beyond a smaller one are left as the host delivered them and must not be read before
    // they are set.
    memset(&o->u, 0, clear < sizeof(o->u) ? clear : sizeof(o->u));
    return o;
}

_GFTPobject* PDFNewObject(PDFContext* ctx, uint32_t id) { return PDFNewObjectPart(ctx, id, sizeof(GFobjectPayload)); }

int PDFQueueObject(PDFContext* ctx, _GFTPobject* object) {
    if (object == nullptr) return 0;
    _GFTPgfifServices* t = ctx->pObjServices;
    // Adding at -1 appends, while the takers remove index 0, so objects come out in the order they
    // were queued. That order matters because attribute objects share the list with the shapes and
    // text.
    if (t->GFaddObjList(t, &ctx->pPending, object, -1) == 0) {
        // After a failure the object is gone, so a caller must not touch it, or a buffer stored in
        // it, once this function has returned.
        t->GFdestroyObject(t, object);
        return 0;
    }
    return 1;
}

_GFTPobject* PDFTakePending(PDFContext* ctx) {
    if (ctx->pPending == nullptr) return nullptr;
    _GFTPgfifServices* t = ctx->pObjServices;
    return t->GFremoveObjList(t, &ctx->pPending, 0);
}

void PDFDropPending(PDFContext* ctx) {
    _GFTPgfifServices* t = ctx->pObjServices;
    while (ctx->pPending != nullptr) {
        _GFTPobject* o = t->GFremoveObjList(t, &ctx->pPending, 0);
        // Without this exit, a removal that yields nothing while the list is still non-null would
        // loop forever.
        if (o == nullptr) break;
        t->GFdestroyObject(t, o);
    }
}

int PDFQueueMatrix(PDFContext* ctx, const TransformRecord& matrix) {
    _GFTPobject* o = PDFNewObject(ctx, matrixAttObjID);
    if (o == nullptr) return 0;
    o->u.matrix = matrix;
    return PDFQueueObject(ctx, o);
}

int PDFQueueLineAtt(PDFContext* ctx, const GFlineAttPayload& att) {
    _GFTPobject* o = PDFNewObject(ctx, polylineAttObjID);
    if (o == nullptr) return 0;
    o->u.lineAtt = att;
    return PDFQueueObject(ctx, o);
}

int PDFQueueFillAtt(PDFContext* ctx, const GFfillAttPayload& att) {
    _GFTPobject* o = PDFNewObject(ctx, filledAreaAttObjID);
    if (o == nullptr) return 0;
    o->u.fillAtt = att;
    return PDFQueueObject(ctx, o);
}

// Builds a host point list from n pairs, so xy must hold 2 * n values: point 1 comes from xy[2]
// and xy[3]. A negative n is refused, zero asks for an empty list. The caller owns the result
// until it is stored in an object.
static _GFTPptsList* MakePoints(PDFContext* ctx, const int32_t* xy, int32_t n) {
    _GFTPgfifServices* t = ctx->pObjServices;
    if (n < 0) return nullptr;
    _GFTPptsList* list = t->GFcreatePtsList(t, n);
    if (list == nullptr) return nullptr;
    list->nCount = static_cast<uint32_t>(n);
    for (int32_t i = 0; i < n; ++i) {
        list->pts[i].x = xy[2 * i];
        list->pts[i].y = xy[2 * i + 1];
    }
    return list;
}

int PDFQueuePolyline(PDFContext* ctx, uint32_t mode, const int32_t* xy, int32_t n) {
    _GFTPptsList* list = MakePoints(ctx, xy, n);
    if (list == nullptr) return 0;
    _GFTPobject* o = PDFNewObject(ctx, polylineObjID);
    if (o == nullptr) {
        // The list is not attached to an object yet, so nothing else would release it.
        ctx->pObjServices->GFfreePtsList(ctx->pObjServices, list);
        return 0;
    }
    o->u.polyline.nMode = mode;
    o->u.polyline.pPoints = list;
    return PDFQueueObject(ctx, o);
}

int PDFQueuePolygon(PDFContext* ctx, const int32_t* xy, int32_t n) {
    _GFTPptsList* list = MakePoints(ctx, xy, n);
    if (list == nullptr) return 0;
    _GFTPobject* o = PDFNewObject(ctx, polygonObjID);
    if (o == nullptr) {
        ctx->pObjServices->GFfreePtsList(ctx->pObjServices, list);
        return 0;
    }
    o->u.polygon.pPoints = list;
    return PDFQueueObject(ctx, o);
}

int PDFQueueRect(PDFContext* ctx, const int32_t box[4]) {
    _GFTPobject* o = PDFNewObject(ctx, rectangleObjID);
    if (o == nullptr) return 0;
    memcpy(o->u.rect.rcBox, box, sizeof(o->u.rect.rcBox));
    return PDFQueueObject(ctx, o);
}

int PDFQueueClipRect(PDFContext* ctx, const int32_t box[4]) {
    _GFTPobject* rect = PDFNewObject(ctx, rectangleObjID);
    if (rect == nullptr) return 0;
    memcpy(rect->u.rect.rcBox, box, sizeof(rect->u.rect.rcBox));
    _GFTPobject* clip = PDFNewObject(ctx, clipAreaObjID);
    if (clip == nullptr) {
        // The rectangle is never queued itself and still stands alone here, so it has to be
        // destroyed separately.
        ctx->pObjServices->GFdestroyObject(ctx->pObjServices, rect);
        return 0;
    }
    clip->u.clip.nMode = 1;
    clip->u.clip.pShape = rect;  // destroyed with the clip object
    return PDFQueueObject(ctx, clip);
}

int PDFQueueClipReset(PDFContext* ctx) {
    _GFTPobject* clip = PDFNewObject(ctx, clipAreaObjID);
    if (clip == nullptr) return 0;
    clip->u.clip.nMode = 0;
    clip->u.clip.pShape = nullptr;
    return PDFQueueObject(ctx, clip);
}

int PDFQueueText(PDFContext* ctx, const PDFTextPlace& at, const uint8_t* text, int64_t length, uint32_t charSet) {
    _GFTPgfifServices* t = ctx->pObjServices;
    if (length < 0) return 0;
    // An empty text still asks for one byte, so a null result can only mean failure. The recorded
    // length stays 0, and no terminator is added to the copy.
    uint8_t* copy = static_cast<uint8_t*>(t->GFmalloc(t, length > 0 ? length : 1));
    if (copy == nullptr) return 0;
    if (length > 0) memcpy(copy, text, static_cast<size_t>(length));
    _GFTPobject* o = PDFNewObjectPart(ctx, textObjID, sizeof(GFtextPayload));
    if (o == nullptr) {
        t->GFfree(t, copy);
        return 0;
    }
    o->u.text.nKind = at.kind;
    // Flooring rounds down below zero too: -1.0005 becomes -1000.5 and then -1001, where
    // truncation would give -1000. A value such as 1e12 stops at the int32_t limit instead of
    // overflowing.
    o->u.text.rcBox[0] = docsuite::SaturateFloor<int32_t>(at.x * 1000.0);
    o->u.text.rcBox[1] = docsuite::SaturateFloor<int32_t>(at.y * 1000.0);
    o->u.text.rcBox[2] = docsuite::SaturateFloor<int32_t>(at.endX * 1000.0);
    o->u.text.rcBox[3] = docsuite::SaturateFloor<int32_t>(at.endY * 1000.0);
    o->u.text.pText = copy;
    o->u.text.llLength = length;
    o->u.text.nCharSet = charSet;
    return PDFQueueObject(ctx, o);
}

int PDFQueueTextAtt(PDFContext* ctx, const GFtextAttPayload& att) {
    _GFTPgfifServices* t = ctx->pObjServices;
    TextFontRecord* font = nullptr;
    if (att.pFont != nullptr) {
        font = static_cast<TextFontRecord*>(t->GFcalloc(t, 1, sizeof(TextFontRecord)));
        if (font == nullptr) return 0;
        *font = *att.pFont;
    }
    _GFTPobject* o = PDFNewObject(ctx, textAttObjID);
    if (o == nullptr) {
        if (font != nullptr) t->GFfree(t, font);
        return 0;
    }
    o->u.textAtt = att;
    // The assignment above also copied the caller's font pointer. Replacing it with the private
    // copy, or with null when no font was given, keeps the object independent of the caller's
    // record.
    o->u.textAtt.pFont = font;
    return PDFQueueObject(ctx, o);
}

int PDFQueueNextPage(PDFContext* ctx) {
    _GFTPobject* o = PDFNewObject(ctx, nxtPageObjID);
    if (o == nullptr) return 0;
    o->u.nextPage.pNextStream = nullptr;
    return PDFQueueObject(ctx, o);
}

int PDFQueueTexture(PDFContext* ctx, const GFtexturePayload& texture) {
    _GFTPobject* o = PDFNewObject(ctx, textureObjID);
    if (o == nullptr) return 0;
    o->u.texture = texture;
    return PDFQueueObject(ctx, o);
}
