#include "shapes/factory/obj_factory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "shapes/base/units.h"
#include "shapes/output/attributes.h"
#include "shapes/presets/preset_frame.h"
#include "shapes/stream/stream_parser.h"

namespace shapeforge {
namespace {

constexpr int64_t kAngleUnit = 60000;

// The preset types that are lines: they get line attributes instead of a fill.
bool isLineType(uint32_t type) {
    return type == 19 || type == 31 || type == 36 || type == 37 || type == 38 || type == 39;
}

int32_t degrees(int64_t v) { return int32_t((v % 360 + 360) % 360); }

// Moves the sides lo and hi (lo the smaller) towards each other by their
// insets; insets that together exceed the room between the sides share it in
// proportion, so that the frame shrinks to a line instead of turning inside out.
void insetSides(int64_t* lo, int64_t* hi, int64_t dLo, int64_t dHi) {
    int64_t room = *hi - *lo;
    if (dLo + dHi > room) {
        dLo = docsuite::SaturateCast<int64_t>(double(room) * double(dLo) / double(dLo + dHi));
        dHi = room - dLo;
    }
    *lo += dLo;
    *hi -= dHi;
}

// The text insets (EMU; only those above 0 count) into a frame box of left,
// top, right, bottom: each moves its side inwards, the top one down from the
// upper side and the bottom one up from the lower side, whichever word holds
// the upper side (the turned frame keeps the lower one in its second word).
void insetFrame(int64_t box[4], const int64_t insets[4]) {
    int64_t d[4];
    for (int i = 0; i < 4; ++i) d[i] = insets[i] > 0 ? std::max<int64_t>(0, tw(insets[i])) : 0;
    if (box[0] <= box[2]) insetSides(&box[0], &box[2], d[0], d[2]);
    else insetSides(&box[2], &box[0], d[2], d[0]);
    if (box[3] <= box[1]) insetSides(&box[3], &box[1], d[3], d[1]);
    else insetSides(&box[1], &box[3], d[3], d[1]);
}

// The host turns a frame about its own centre. Unequal insets move that
// centre off the anchor's, about which the shape turns: the box moves to
// where the shape's turn (with the quarter turn of vertical text) carries
// its centre, so that the turned frame lies where the turned shape does.
// The half turn of a vertical flip stays about the frame's own centre.
void keepCentreOnTurn(int64_t box[4], const _TPSPAnchorRect& r, int64_t degrees) {
    double dx = (double(box[0]) + double(box[2])) / 2 - r.cx, dy = (double(box[1]) + double(box[3])) / 2 - r.cy;
    if ((dx == 0 && dy == 0) || degrees % 360 == 0) return;
    double a = double(degrees % 360) * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    int64_t mx = std::llround(dx * c - dy * s - dx), my = std::llround(dx * s + dy * c - dy);
    box[0] += mx;
    box[2] += mx;
    box[1] += my;
    box[3] += my;
}

}  // namespace

ObjFactory::ObjFactory(_TPSPContext* context) : c_(context), pending_(context) {}

ObjFactory::~ObjFactory() {
    for (Shape* s : shapes_) freeShape(c_, s);
}

bool ObjFactory::parseToShapeTree() {
    StreamParser parser(c_);
    if (parser.init() != 0 || !parser.createShapeTree()) return false;
    shapes_.reserve(parser.getShapeNums());
    for (size_t i = 0; i < parser.getShapeNums(); ++i) shapes_.push_back(parser.getShape(i));
    _GFTPpoint frame, res;
    parser.getFrameSize(&frame);
    parser.getResSize(&res);
    frameW_ = uint32_t(frame.x);
    frameH_ = uint32_t(frame.y);
    resX_ = uint32_t(res.x);
    resY_ = uint32_t(res.y);
    return true;
}

bool ObjFactory::convert() {
    for (Shape* s : shapes_)
        if (s) convertShapeToObjs(s);
    if (pending_.empty()) return false;
    _GFTPobject* end = pending_.create(theEndObjID);
    return end && pending_.append(end);
}

bool ObjFactory::convertShapeToObjs(Shape* shape) {
    if (!shape->prop) return true;
    if (!initRectAnchor(shape)) return false;
    const ShapeProperty& p = *shape->prop;
    if (isLineType(p.nPresetType))
        convertLineAttObj(pending_, *shape);
    else
        convertFillAttObj(pending_, *shape, 0);
    convertMatrixAttObj(pending_, *shape, anchor_, true);
    PresetFrame frame(pending_, *shape, anchor_);
    convertShape(frame);
    if (anchor_.rot != 0 || (p.nFlips & (kFlipH | kFlipV)) != 0) appendMatrixReset(pending_);
    convertTextObjList(shape);
    return true;
}

bool ObjFactory::initRectAnchor(Shape* shape) {
    if (!shape->prop) return false;
    anchor_ = {};
    const int32_t* page = c_->pProfile->rcPage;
    int64_t L, B, R, T;
    if (!shape->bGroup) {
        L = page[0];
        B = page[1];
        R = page[2];
        T = page[3];
    } else {
        int64_t a[4], g[4];
        for (int i = 0; i < 4; ++i) {
            a[i] = tw(shape->anchor[i]);
            g[i] = tw(shape->group[i]);
        }
        double gw = std::fabs(double(g[2] - g[0])), gh = std::fabs(double(g[3] - g[1]));
        // A group without width or height places nothing.
        if (gw == 0 || gh == 0) return false;
        double pw = double(page[2]) - page[0], ph = double(page[3]) - page[1];
        auto part = [](int64_t dist, double size, double span) {
            return docsuite::SaturateCast<int64_t>(double(std::llabs(dist)) / size * span);
        };
        L = page[0] + part(a[0] - g[0], gw, pw);
        R = page[2] - part(a[2] - g[2], gw, pw);
        B = page[1] + part(a[3] - g[3], gh, ph);
        T = page[3] - part(a[1] - g[1], gh, ph);
        if (R - L == 0 && T - B == 0) return false;
    }
    anchor_.L = clamp32(L);
    anchor_.B = clamp32(B);
    anchor_.R = clamp32(R);
    anchor_.T = clamp32(T);
    anchor_.cx = clamp32((L + R) / 2);
    anchor_.cy = clamp32((B + T) / 2);
    anchor_.W = clamp32(std::llabs(R - L));
    anchor_.H = clamp32(std::llabs(T - B));
    const ShapeProperty& p = *shape->prop;
    int64_t q = int64_t(p.nRotation) / kAngleUnit;
    anchor_.rot = p.nPresetType == 12 && (p.nFlips & kFlipV) ? degrees(180 - q) : degrees(-q);
    return true;
}

void ObjFactory::adjustTextObject(Shape* shape, _GFTPobject* o) {
    const _TPSPAnchorRect& r = anchor_;
    switch (o->objectID) {
    case textStartObjID: {
        // A shape without text-body tokens places its frame as a body of
        // zero values does: on the anchor, turned with the shape.
        static const TextBodyPr kNoBody;
        const TextBodyPr& b = shape->body ? *shape->body : kNoBody;
        int64_t v = b.nDirection;
        int64_t box[4] = {r.L, r.T, r.R, r.B};
        // Vertical text runs in the anchor turned by a quarter about its
        // centre, whatever the shape's own rotation: the frame's rotation
        // below turns it back across the shape.
        if (v == 1 || v == 2) {
            // Each half held where the box stays in range on both sides,
            // so that it stays centred on the anchor.
            int64_t cx = r.cx, cy = r.cy;
            int64_t hx = std::min<int64_t>({r.H / 2, int64_t(INT32_MAX) - cx, cx - int64_t(INT32_MIN)});
            int64_t hy = std::min<int64_t>({r.W / 2, int64_t(INT32_MAX) - cy, cy - int64_t(INT32_MIN)});
            box[0] = cx - hx;
            box[1] = cy - hy;
            box[2] = cx + hx;
            box[3] = cy + hy;
        }
        insetFrame(box, b.aInsets);
        keepCentreOnTurn(box, r, int64_t(r.rot) - 90 * v);
        for (int i = 0; i < 4; ++i) o->u.textStart.rcBox[i] = clamp32(box[i]);
        int64_t turn = int64_t(r.rot) - 90 * v + ((shape->prop->nFlips & kFlipV) ? 180 : 0);
        o->u.textStart.nRotation = int32_t((turn % 360) * 10);
        break;
    }
    case textParaAttObjID: {
        // Lengths of the paragraph record: indents, the value at +72 and the
        // tab positions, as many as the record holds.
        auto* rec = reinterpret_cast<uint8_t*>(&o->u.textParaAtt);
        auto convert = [&](size_t at) {
            int32_t v;
            memcpy(&v, rec + at, 4);
            v = tw(v);
            memcpy(rec + at, &v, 4);
        };
        for (size_t at : {24u, 28u, 32u, 48u}) convert(at);
        constexpr size_t kTabsAt = offsetof(GFtextParaAttPayload, aTabs);
        constexpr uint32_t kTabsInRecord = (sizeof(GFtextParaAttPayload) - kTabsAt - 4) / 8 + 1;
        uint32_t tabs = std::min(o->u.textParaAtt.nTabCount, kTabsInRecord);
        for (uint32_t i = 0; i < tabs; ++i) convert(kTabsAt + 8 * i);
        break;
    }
    case textCharAttObjID:
        o->u.textCharAtt.lfHeight = clamp32(-(int64_t(o->u.textCharAtt.lfHeight) * 1440 / 72));
        break;
    default: break;
    }
}

bool ObjFactory::convertTextObjList(Shape* shape) {
    if (!shape || !shape->pTextObjs) return true;
    _GFTPgfifServices* t = c_->pGfif;
    bool ended = false, ok = true;
    // The usual frame ends with its only text end, or has none: its objects
    // are adjusted where they are and move in one splice.
    const _GFTPobjList* firstEnd = shape->pTextObjs;
    while (firstEnd && !(firstEnd->pObject && firstEnd->pObject->objectID == textEndObjID)) firstEnd = firstEnd->pNext;
    if (!firstEnd || !firstEnd->pNext) {
        for (_GFTPobjList* n = shape->pTextObjs; n; n = n->pNext)
            if (n->pObject) adjustTextObject(shape, n->pObject);
        if (pending_.splice(&shape->pTextObjs)) {
            if (firstEnd) return true;
            _GFTPobject* end = pending_.create(textEndObjID);
            return end && pending_.append(end);
        }
        return false;
    }
    while (shape->pTextObjs && !ended) {
        _GFTPobject* o = t->GFremoveObjList(t, &shape->pTextObjs, 0);
        if (!o) continue;
        ended = o->objectID == textEndObjID;
        adjustTextObject(shape, o);
        if (!pending_.append(o)) {
            ended = false;
            ok = false;
            break;
        }
    }
    if (!ended) {
        _GFTPobject* end = pending_.create(textEndObjID);
        if (!end || !pending_.append(end)) return false;
    }
    return ok;
}

void ObjFactory::getAnchorSize(_TPSPAnchorRect* out) const {
    const int32_t* page = c_->pProfile->rcPage;
    int64_t L = page[0], B = page[1], R = page[2], T = page[3];
    *out = {page[0], page[1], page[2], page[3], clamp32((L + R) / 2), clamp32((B + T) / 2),
            clamp32(std::llabs(R - L)), clamp32(std::llabs(T - B)), 0};
}

bool ObjFactory::getAnchorSize(const int64_t rect[4], _TPSPAnchorRect* out) const {
    int64_t w = int64_t(tw(rect[2])) - tw(rect[0]), h = int64_t(tw(rect[3])) - tw(rect[1]);
    if (w == 0 && h == 0) return false;
    double P = c_->pProfile->rcPage[2], Q = c_->pProfile->rcPage[3];
    int64_t left = P == 0 ? 0 : docsuite::SaturateCast<int64_t>((1 - double(w) / P) * P * 0.5);
    int64_t bottom = Q == 0 ? 0 : docsuite::SaturateCast<int64_t>((1 - double(h) / Q) * Q * 0.5);
    int64_t right = left + w, top = bottom + h;
    *out = {clamp32(left), clamp32(bottom), clamp32(right), clamp32(top), clamp32((left + right) / 2),
            clamp32((bottom + top) / 2), clamp32(std::llabs(w)), clamp32(std::llabs(h)), 0};
    return true;
}

}  // namespace shapeforge
