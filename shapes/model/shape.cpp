// Shapes and the host text objects their text tokens become.
#include "shapes/model/shape.h"

#include <cstring>

namespace shapeforge {
namespace {

// Builds a shape's list of host text objects as its text tokens arrive. The create functions make
// one object, fill it and pass it to append(), which hangs it on pTextObjs or destroys it.
// Paragraph and character attributes and paragraph marks first make sure that the list has been
// started, so the order of calls becomes the order of the objects. The list belongs to the host's
// heap, so a shape has to end through freeShape() with the same context.
constexpr tagRQCharSet kCharSetUtf8 = 53;
constexpr tagRQCharSet kCharSetSymbolBullet = 7;
// The record bytes are copied straight over the payload, so callers must supply at least this
// many.
constexpr size_t kParaRecordBytes = sizeof(GFtextParaAttPayload);
constexpr size_t kCharRecordBytes = sizeof(GFtextCharAttPayload);

// Length of the UTF-8 sequence a lead byte starts; 0 for a byte that starts none.
uint8_t utf8SequenceLength(uint8_t b) {
    if (b < 0x80) return 1;
    // 0x80 to 0xBF only continue a sequence; the caller steps over such a stray byte by one.
    if (b < 0xC0) return 0;
    if (b < 0xE0) return 2;
    if (b < 0xF0) return 3;
    if (b < 0xF8) return 4;
    if (b < 0xFC) return 5;
    if (b < 0xFE) return 6;
    return 0;
}

}  // namespace

Shape::Shape() : prop(std::make_unique<ShapeProperty>()) {}

// Creates the body on first use. Calling this just to look makes body non-null, which
// createTextStartObj() takes as a sign that body values exist.
TextBodyPr& Shape::textBody() {
    if (!body) body = std::make_unique<TextBodyPr>();
    return *body;
}

// Takes over the object whatever the outcome: on failure it is already destroyed, so callers must
// not touch or free it again.
bool Shape::append(_TPSPContext* c, _GFTPobject* o) {
    _GFTPgfifServices* t = c->pGfif;
    if (t->GFaddObjList(t, &pTextObjs, o, -1)) return true;
    t->GFdestroyObject(t, o);
    return false;
}

bool Shape::appendNew(_TPSPContext* c, uint32_t id) {
    _GFTPobject* o = c->pGfif->GFcreateObject(c->pGfif, id);
    return o && append(c, o);
}

bool Shape::createTextStartObj(_TPSPContext* c) {
    _GFTPobject* o = c->pGfif->GFcreateObject(c->pGfif, textStartObjID);
    if (!o) return false;
    // Clears the nine words of the frame; a shape without a body keeps zero for rotation,
    // alignment and flags.
    memset(&o->u.textStart, 0, 9 * sizeof(uint32_t));
    if (body) {
        o->u.textStart.nRotation = int32_t(body->nSecond);
        o->u.textStart.nAlign = body->nAnchoring;
        o->u.textStart.nFlags = body->bFlag ? 1 : 0;
    }
    return append(c, o);
}

// Goes by the list alone: once it holds an object of whatever kind, no start object is added.
bool Shape::ensureTextStart(_TPSPContext* c) { return pTextObjs != nullptr || createTextStartObj(c); }

bool Shape::createParaAttrObj(_TPSPContext* c, const uint8_t* record) {
    if (!ensureTextStart(c)) return false;
    _GFTPobject* o = c->pGfif->GFcreateObject(c->pGfif, textParaAttObjID);
    if (!o) return false;
    memcpy(&o->u.textParaAtt, record, kParaRecordBytes);
    return append(c, o);
}

bool Shape::createCharAttrObj(_TPSPContext* c, const uint8_t* record) {
    if (!ensureTextStart(c)) return false;
    _GFTPobject* o = c->pGfif->GFcreateObject(c->pGfif, textCharAttObjID);
    if (!o) return false;
    memcpy(&o->u.textCharAtt, record, kCharRecordBytes);
    return append(c, o);
}

bool Shape::createTextParaObj(_TPSPContext* c) { return ensureTextStart(c) && appendNew(c, textParaObjID); }

bool Shape::createTextEndObj(_TPSPContext* c) { return appendNew(c, textEndObjID); }

bool Shape::createShapeTextObjs(_TPSPContext* c, uint32_t objectId) {
    switch (objectId) {
    case textEndObjID: return createTextEndObj(c);
    case textParaObjID: return createTextParaObj(c);
    case textStartObjID: return createTextStartObj(c);
    // An id that makes no object here is passed over and does not count as a failure.
    default: return true;
    }
}

// One text run with its own copy of the bytes; the character count is the
// byte count.
bool Shape::appendRun(_TPSPContext* c, tagRQCharSet charset, const uint8_t* bytes, int64_t n) {
    _GFTPgfifServices* t = c->pGfif;
    _GFTPobject* o = t->GFcreateObject(t, textStringObjID);
    if (!o) return false;
    // Exactly n bytes without a terminator, so readers must go by llBytes. Callers pass n of at
    // least 1.
    auto* copy = static_cast<uint8_t*>(t->GFmalloc(t, n));
    if (!copy) {
        t->GFdestroyObject(t, o);
        return false;
    }
    memcpy(copy, bytes, size_t(n));
    o->u.textString.llChars = n;
    o->u.textString.pText = copy;
    o->u.textString.llBytes = n;
    o->u.textString.nCharSet = charset;
    return append(c, o);
}

bool Shape::createTextStringObj(_TPSPContext* c, tagRQCharSet charset, const uint8_t* bytes, int64_t n) {
    if (!bytes || n < 1) return true;
    // Only UTF-8 is searched for breaks; in other character sets the bytes 9, 10 and 13 stay in
    // the run.
    if (charset != kCharSetUtf8) return appendRun(c, charset, bytes, n);
    // UTF-8 text splits at tabs, line feeds and carriage returns (CR LF is one
    // break); control bytes count only where a sequence starts.
    int64_t runStart = 0;
    int64_t i = 0;
    while (i < n) {
        uint8_t b = bytes[i];
        if (b == 9 || b == 10 || b == 13) {
            // The text before the break goes out first to keep the order; two breaks in a row
            // leave no empty run. "a\tb\r\nc" becomes a, tab, b, one line break, c.
            if (i > runStart && !appendRun(c, charset, bytes + runStart, i - runStart)) return false;
            if (b == 9) {
                if (!appendNew(c, tabObjID)) return false;
            } else {
                if (!appendNew(c, lineBreakObjID)) return false;
                if (b == 13 && i + 1 < n && bytes[i + 1] == 10) ++i;
            }
            runStart = i + 1;
            i += 1;
            continue;
        }
        uint8_t step = utf8SequenceLength(b);
        // A cut sequence at the end can carry i past n. That ends the loop, and the last run is
        // measured up to n, so nothing beyond the text is read.
        i += step ? step : 1;
    }
    if (n > runStart) return appendRun(c, charset, bytes + runStart, n - runStart);
    return true;
}

bool Shape::createBulletObj(_TPSPContext* c, tagRQCharSet charset, const uint8_t* bytes, uint32_t n, uint32_t a,
                            uint32_t b) {
    if (!bytes || n == 0) return true;
    _GFTPgfifServices* t = c->pGfif;
    // Widened before adding the terminator's byte, since the largest 32-bit n would wrap to 0.
    auto* copy = static_cast<uint8_t*>(t->GFmalloc(t, int64_t(n) + 1));
    if (!copy) {
        c->pZapi->nLastError = GFERR_NO_MEMORY;
        return false;
    }
    memcpy(copy, bytes, n);
    copy[n] = 0;
    _GFTPobject* o = t->GFcreateObject(t, bulletObjID);
    if (!o) {
        c->pZapi->nLastError = GFERR_NO_MEMORY;
        // The object does not hold the copy yet, so it has to be freed here.
        t->GFfree(t, copy);
        return false;
    }
    int64_t count = n;
    // The private-use arrow of a symbol font, U+F0D8 in UTF-8, becomes the
    // symbol font's own byte.
    if (n == 3 && bytes[0] == 0xEF && bytes[1] == 0x83 && bytes[2] == 0x98) {
        copy[0] = 0xD8;
        copy[1] = 0;
        // The count leaves out the terminator, here as in the ordinary case.
        count = 1;
        charset = kCharSetSymbolBullet;
        o->u.bullet.bSymbol = 1;
    }
    o->u.bullet.pText = copy;
    o->u.bullet.llBytes = count;
    o->u.bullet.nReserved1 = a;
    o->u.bullet.nCharSet = charset;
    o->u.bullet.nReserved2 = b;
    return append(c, o);
}

void freeShape(_TPSPContext* c, Shape* s) {
    if (!s) return;
    // The list's head lies inside the shape, so the list must go before the shape is deleted.
    if (s->pTextObjs) c->pGfif->GFfreeObjList(c->pGfif, &s->pTextObjs);
    delete s;
}

}  // namespace shapeforge
