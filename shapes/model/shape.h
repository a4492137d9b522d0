// The shape model: one Shape per begin token, its drawing properties, its
// text-frame settings and its text, already turned into host text objects.
#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "shapes/base/context.h"

namespace shapeforge {

constexpr uint32_t kMaxGradientStops = 32;

// Fill kinds of a fill style.
constexpr uint32_t kFillNone = 0;
constexpr uint32_t kFillSolid = 1;
constexpr uint32_t kFillTwoColour = 3;
constexpr uint32_t kFillGradient = 5;

struct _TPSPFillStyle {
    uint32_t nKind = 0;
    int64_t llColour = 0;        // the three low bytes are red, green, blue
    int64_t llSecondColour = 0;  // kind 3
    uint32_t nGradientType = 0;
    uint32_t nStops = 0;         // at most kMaxGradientStops
    int64_t aStopColours[kMaxGradientStops] = {};
    uint32_t aStopPositions[kMaxGradientStops] = {};  // thousandths of a percent
    uint32_t nGradientA = 0;
    uint32_t nAngle = 0;         // 60,000ths of a degree
    int64_t llGradientB = 0;
    int64_t llKind3Value = 0;
};

struct _TPSPLineStyle {
    uint32_t nKind = 0;        // 1 plain line of its own width; 2 to 5 one unit wide
    uint32_t nWidth = 0;       // EMU
    uint32_t nStartKind = 0;
    uint32_t nStartSize1 = 0;
    uint32_t nStartSize2 = 0;
    uint32_t nEndKind = 0;
    uint32_t nEndSize1 = 0;
    uint32_t nEndSize2 = 0;
};

// Flip flags of a shape.
constexpr uint32_t kFlipH = 1;
constexpr uint32_t kFlipV = 2;

struct ShapeProperty {
    uint32_t nPresetType = 0;
    _TPSPFillStyle fill;
    _TPSPLineStyle line;
    _TPSPFillStyle outline;  // its kind says whether there is an outline, its colour is the line colour
    uint32_t nFlips = 0;
    int32_t nRotation = 0;   // 60,000ths of a degree
    std::map<uint32_t, int32_t> guides;  // ST_GeomGuideName -> value; the first value of a name counts
};

struct TextBodyPr {
    uint32_t nDirection = 0;
    int64_t aInsets[4] = {};  // left, top, right, bottom (EMU)
    uint32_t nAnchoring = 0;
    uint32_t nSecond = 0;
    uint8_t bFlag = 0;
};

class Shape {
public:
    Shape();
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;
    // The text-object list is not freed here: whoever deletes a shape frees
    // it first through the host (freeShape).
    ~Shape() = default;

    TextBodyPr& textBody();  // created on the first text-body token

    bool createTextStartObj(_TPSPContext* c);
    bool createParaAttrObj(_TPSPContext* c, const uint8_t* record216);
    bool createCharAttrObj(_TPSPContext* c, const uint8_t* record104);
    bool createTextParaObj(_TPSPContext* c);
    bool createShapeTextObjs(_TPSPContext* c, uint32_t objectId);
    bool createTextEndObj(_TPSPContext* c);
    bool createTextStringObj(_TPSPContext* c, tagRQCharSet charset, const uint8_t* bytes, int64_t n);
    bool createBulletObj(_TPSPContext* c, tagRQCharSet charset, const uint8_t* bytes, uint32_t n, uint32_t a, uint32_t b);

    uint32_t nId = 0;
    int64_t anchor[4] = {};  // x0, y0, x1, y1 (EMU, y down)
    bool bGroup = false;
    int64_t group[4] = {};
    std::unique_ptr<ShapeProperty> prop;
    std::unique_ptr<TextBodyPr> body;
    _GFTPobjList* pTextObjs = nullptr;

private:
    bool ensureTextStart(_TPSPContext* c);
    bool append(_TPSPContext* c, _GFTPobject* o);
    bool appendNew(_TPSPContext* c, uint32_t id);
    bool appendRun(_TPSPContext* c, tagRQCharSet charset, const uint8_t* bytes, int64_t n);
};

// Frees the shape's text objects through the host, then the shape.
void freeShape(_TPSPContext* c, Shape* s);

}  // namespace shapeforge
