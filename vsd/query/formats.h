// The reader's format records, filled from the small fixed-layout records in
// chunks below a shape (version 11), with a fall-back to the shape's master;
// character and paragraph runs also from version 6 chunks and from the
// version 3-5 format properties.
#pragma once
#include <cstdint>
#include <functional>

#include "vsd/query/query.h"

namespace plancraft {

struct VISFONTFORMAT {
    int32_t size;  // points
    uint32_t colour;
    uint16_t language;
    uint32_t bold, italic, underline, strikeout;
    uint16_t attribute;
    uint16_t position;
    uint8_t faceName[128];
};

struct VISPARAFORMAT {
    uint16_t alignment;
    double leftIndent, rightIndent, firstIndent, spaceBefore, spaceAfter, lineSpacing;
};

struct VISLINEFORMAT {
    double weight;
    uint32_t colour;
    uint32_t pattern;
    double rounding;
    uint32_t attribute;
    uint32_t beginKind, endKind;
    uint32_t beginAttribute, endAttribute;
};

struct VISFILLFORMAT {
    uint32_t foreground, foregroundTransparency;
    uint32_t background, backgroundTransparency;
    uint32_t pattern;
    uint32_t shadowForeground, shadowForegroundTransparency;
    uint32_t shadowBackground, shadowBackgroundTransparency;
    uint32_t shadowPattern;
    uint32_t shadowKind;
    double shadow[4];
};

struct VISTXTBLOCKFORMAT {
    double left, right, top, bottom;
    uint32_t verticalAlignment;
    uint32_t attribute;
};

struct VISIMAGEINFO {
    double value[4];
    uint32_t kind;
    uint32_t kind2Value;
    uint32_t kind2Flag;
    double kind2Values[2];
    uint32_t a, b, c;
    uint16_t d, e, f, g;
    uint32_t h;
};

struct VISFOREIGNOBJECT {
    uint32_t kind;  // input: 2 an embedded object, else an image
    uint64_t size;
    const uint8_t* data;
};

// The style a format is inherited from: the line, fill or text style; none
// for the records that come from the master shape alone.
enum class StylePart : uint8_t { kLine = 0, kFill = 1, kText = 2, kNone = 3 };
// A format record as found below one object (a shape, a master shape or a
// style), or null.
using FormatSource = std::function<CVisObj*(const CVisObj* owner)>;
// A version 11 shape's record: its own, else its style's of the part with
// the style's parents, else its master shape's asked the same way; null
// when none has one or the document is of another version.
CVisObj* InheritedFormat(const CVisList* doc, const CVisObj* shape, StylePart part, const FormatSource& local);

CVisObj* GetLocalFormat(const CVisList* doc, const CVisObj* shape, uint32_t parentType, uint32_t recordType,
                        uint32_t index);
CVisObj* GetLocalCharFormat(const CVisList* doc, const CVisObj* shape, uint32_t index);
CVisObj* GetLocalParaFormat(const CVisList* doc, const CVisObj* shape, uint32_t index);
CVisObj* GetLocalLineFormat(const CVisList* doc, const CVisObj* shape, uint32_t index);
CVisObj* GetLocalFillFormat(const CVisList* doc, const CVisObj* shape, uint32_t index);
CVisObj* GetLocalTxtBlockFormat(const CVisList* doc, const CVisObj* shape, uint32_t index);
CVisObj* GetLocalImageInfo(const CVisList* doc, const CVisObj* shape, uint32_t index);
CVisObj* GetLocalForeignObject(const CVisList* doc, const CVisObj* shape, uint32_t ignored, uint32_t kind);

int _GetShapeFontFormat(const CVisList* doc, const CVisObj* shape, int* position, int* runLength, VISFONTFORMAT* out);
int _GetShapeParaFormat(const CVisList* doc, const CVisObj* shape, int* position, int* runLength, VISPARAFORMAT* out);
int _GetShapeLineFormat(const CVisList* doc, const CVisObj* shape, VISLINEFORMAT* out);
int _GetShapeFillFormat(const CVisList* doc, const CVisObj* shape, VISFILLFORMAT* out);
int _GetShapeTxtBlockFormat(const CVisList* doc, const CVisObj* shape, VISTXTBLOCKFORMAT* out);
int _GetShapeImageInfo(const CVisList* doc, const CVisObj* shape, VISIMAGEINFO* out);
int _GetShapeForeignObject(const CVisList* doc, const CVisObj* shape, VISFOREIGNOBJECT* out);

int ConvertFont11Format(const CVisList* doc, const CVisObj* record, VISFONTFORMAT* out);
int ConvertFont6Format(const CVisList* doc, const CVisObj* record, VISFONTFORMAT* out);
int ConvertPara6Format(const CVisList* doc, const CVisObj* record, VISPARAFORMAT* out);
// The version 3-5 records are properties of the shape's format objects:
// read from the property's start to the end of the data that holds it.
int ConvertFont5Format(const CVisList* doc, const uint8_t* record, VISFONTFORMAT* out);
int ConvertParaFormat(const CVisList* doc, const uint8_t* record, VISPARAFORMAT* out);
int ConvertLine11Format(const CVisList* doc, const CVisObj* record, VISLINEFORMAT* out);
int ConvertFill11Format(const CVisList* doc, const CVisObj* record, VISFILLFORMAT* out);
int ConvertTxtBlock11Format(const CVisList* doc, const CVisObj* record, VISTXTBLOCKFORMAT* out);
int ConvertImageInfo11Format(const CVisList* doc, const CVisObj* record, VISIMAGEINFO* out);

// Fonts and colours.
const uint8_t* _GetVisioFont(const CVisList* doc, uint16_t font, uint32_t* size = nullptr);
const uint8_t* _GetVisio11Font(const CVisList* doc, uint16_t font, uint32_t* size = nullptr);
// The face name into buffer (128 bytes; 64 are written in version 11).
uint64_t GetVisioFontName(const CVisList* doc, uint16_t font, uint8_t* buffer);
uint32_t _GetVisioColor(const CVisList* doc, uint8_t index);
uint16_t cProps(const CVisObj* obj);
const uint8_t* GetVisProp(const CVisObj* obj, uint16_t index, uint16_t* id, uint16_t* size);

}  // namespace plancraft
