// The property tokens of an open shape: each checks its length and stores its
// values in the shape, or turns text tokens into host text objects.
#include <algorithm>
#include <cstring>

#include "shapes/stream/payload.h"
#include "shapes/stream/stream_parser.h"

namespace shapeforge {
namespace {

constexpr size_t kParaRecordBytes = sizeof(GFtextParaAttPayload);
constexpr size_t kCharRecordBytes = sizeof(GFtextCharAttPayload);

void getRect(const Payload& p, int64_t out[4]) {
    for (size_t k = 0; k < 4; ++k) out[k] = p.i64(k);
}

// Guide entries: slot 0 the count, then 16-byte entries (name, value) while
// they lie wholly inside the token.
void getShapeGuides(const Payload& p, ShapeProperty& prop) {
    // The caller has checked L >= 16, so slot 0 is there. A zero or negative count never enters
    // the loop.
    int32_t count = p.i32(0);
    for (int32_t i = 0; i < count; ++i) {
        size_t at = 8 + 16 * size_t(i);
        // The count comes from the stream and may promise more than the token holds. With a
        // payload of 40 bytes entry 1 spans 24 to 40 and is read; entry 2 would end at 56 and
        // stops the loop.
        if (at + 16 > p.size) break;
        // emplace leaves an existing name alone, so the first value of a repeated guide wins.
        prop.guides.emplace(readU32(p.data + at), int32_t(readU32(p.data + at + 8)));
    }
}

void getFillStyle(const Payload& p, int64_t length, _TPSPFillStyle& f) {
    // Returning before any store keeps an earlier fill whole when the length fits no kind.
    if (length != 24 && length < 40) return;
    // The kind is stored before its own length is checked: a solid fill with L = 40 changes the
    // kind and keeps the old colour.
    f.nKind = p.u32(0);
    if (f.nKind == kFillSolid && length == 24) {
        f.llColour = p.i64(1);
    } else if (f.nKind == kFillTwoColour && length == 40) {
        f.llKind3Value = p.i64(1);
        f.llColour = p.i64(2);
        f.llSecondColour = p.i64(3);
    } else if (f.nKind == kFillGradient && length >= 56) {
        f.nGradientType = p.u32(1);
        f.nGradientA = p.u32(2);
        f.nAngle = p.u32(3);
        f.llGradientB = p.i64(4);
        if (!p.hasSlot(5)) return;
        // The capped n also sets where positions begin, at slot 6 + n, so a count of 40 is read as
        // a token of 32 stops. The cap keeps both loops inside the stop arrays.
        uint32_t n = std::min(p.u32(5), kMaxGradientStops);
        f.nStops = n;
        for (uint32_t i = 0; i < n; ++i) {
            // A stop whose slot lies beyond the token keeps the value it had.
            if (p.hasSlot(6 + i)) f.aStopColours[i] = p.i64(6 + i);
            if (p.hasSlot(6 + n + i)) f.aStopPositions[i] = p.u32(6 + n + i);
        }
    }
}

void getLineStyle(const Payload& p, _TPSPLineStyle& l) {
    // The order of this list is the slot order of the token. The caller's L of 72 is the id word
    // plus these eight slots.
    uint32_t* fields[8] = {&l.nKind, &l.nWidth, &l.nStartKind, &l.nStartSize1, &l.nStartSize2, &l.nEndKind, &l.nEndSize1, &l.nEndSize2};
    for (size_t k = 0; k < 8; ++k) *fields[k] = p.u32(k);
}

// A record of the host's layout: its first c bytes from payload offset 8, c
// held within the record and the bytes the token holds.
void getRecord(const Payload& p, uint8_t* record, size_t recordBytes) {
    // Fields past the copied bytes read as zero, so a short record is still fully defined.
    memset(record, 0, recordBytes);
    int64_t c = p.i32(0);
    int64_t room = int64_t(p.size) - 8;
    c = std::min({c, int64_t(recordBytes), room});
    // A zero or negative count copies nothing; without the test a negative one would turn into a
    // huge size_t.
    if (c > 0) memcpy(record, p.data + 8, size_t(c));
}

}  // namespace

// Returns false only when no shape is open; unknown ids and wrong lengths return true and change
// nothing or little. payload points just past the id word, and length is the token's L, which must
// be at least kIdBytes for the size below to hold.
bool StreamParser::parsetokens(const uint8_t* payload, Shape* shape, uint32_t id, uint32_t, int64_t length) {
    if (!shape || !shape->prop) return false;
    if (id < kTokShapeId || id > kTokBullet) return true;
    Payload p{payload, size_t(length) - kIdBytes};
    ShapeProperty& prop = *shape->prop;
    _TPSPContext* c = context_;
    switch (id) {
    case kTokShapeId:
        // Lengths here count the id word: 16 is one slot, 40 is four.
        if (length == 16) shape->nId = p.u32(0);
        break;
    case kTokAnchor:
        if (length == 40) getRect(p, shape->anchor);
        break;
    case kTokGroup:
        if (length == 40) {
            getRect(p, shape->group);
            shape->bGroup = true;
        }
        break;
    case kTokRotation:
        if (length == 16) prop.nRotation = p.i32(0);
        break;
    case kTokFlips:
        if (length == 16) prop.nFlips = p.u32(0);
        break;
    case kTokPreset:
        if (length == 16) prop.nPresetType = p.u32(0);
        break;
    case kTokGuides:
        if (length >= 16) getShapeGuides(p, prop);
        break;
    case kTokFill: getFillStyle(p, length, prop.fill); break;
    case kTokOutlineFill: getFillStyle(p, length, prop.outline); break;
    case kTokLineStyle:
        if (length == 72) getLineStyle(p, prop.line);
        break;
    case kTokInsets:
        if (length == 40) getRect(p, shape->textBody().aInsets);
        break;
    case kTokDirection:
        if (length == 16) shape->textBody().nDirection = p.u32(0);
        break;
    case kTokAnchoring:
        if (length == 16) shape->textBody().nAnchoring = p.u32(0);
        break;
    case kTokBodySecond:
        if (length == 16) shape->textBody().nSecond = p.u32(0);
        break;
    case kTokBodyFlag:
        if (length == 16) shape->textBody().bFlag = p.u32(0) ? 1 : 0;
        break;
    case kTokParaAttr:
        if (length == 240) {
            // The record lives on the stack, so its bytes last only for the call it is passed to.
            uint8_t record[kParaRecordBytes];
            getRecord(p, record, sizeof record);
            shape->createParaAttrObj(c, record);
        }
        break;
    case kTokCharAttr:
        if (length == 128) {
            uint8_t record[kCharRecordBytes];
            getRecord(p, record, sizeof record);
            shape->createCharAttrObj(c, record);
        }
        break;
    case kTokTextObj:
        if (length == 16) shape->createShapeTextObjs(c, p.u32(0));
        break;
    case kTokTextRun:
        if (length >= 24) {
            // The count comes from the file: only the bytes the token holds.
            int64_t n = std::min(p.i64(1), length - 24);
            // A zero or negative count makes no object at all, not an empty one.
            if (n < 1) break;
            shape->createTextStringObj(c, p.u32(0), payload + 16, n);
        }
        break;
    case kTokBullet:
        if (length >= 40) {
            // Four slots come before the bullet's text, 32 bytes, and the id word makes 40.
            int64_t n = std::min(int64_t(p.u32(3)), length - 40);
            if (n < 1) break;
            shape->createBulletObj(c, p.u32(2), payload + 32, uint32_t(n), p.u32(0), p.u32(1));
        }
        break;
    default: break;
    }
    return true;
}

}  // namespace shapeforge
