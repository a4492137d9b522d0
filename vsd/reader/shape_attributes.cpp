// Line and fill attributes of a shape, its shadow's fill attribute, and the
// pattern, line-end and gradient tables.
#include <cstring>
#include <initializer_list>

#include "common/saturate.h"
#include "vsd/reader/objects.h"
#include "vsd/reader/shape_convert.h"

namespace plancraft {

namespace {

const uint8_t kLineStyles[24] = {0, 1, 2, 3, 4, 5, 6, 4, 5, 2, 3, 4, 5, 6, 4, 5, 2, 3, 4, 5, 6, 4, 5, 2};
const uint8_t kFillKinds[25] = {0, 1, 9, 11, 12, 10, 7, 8, 25, 25, 25, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};
const uint16_t kLineEnds[46] = {0,     0x801, 0x405, 0x801, 0x405, 0x403, 0x405, 0x801, 0x403, 0x808, 0x010, 0x00F,
                                0x801, 0x405, 0xC05, 0xC05, 0xC05, 0xC03, 0xC03, 0xC03, 0x810, 0xC0F, 0xC0E, 0x809,
                                0x808, 0x808, 0x808, 0x802, 0x802, 0x802, 0x000, 0x810, 0x810, 0x810, 0x810, 0x010,
                                0x010, 0x010, 0x010, 0x405, 0xC05, 0x810, 0x010, 0x801, 0x801, 0x801};

}  // namespace

uint32_t GetLineType(uint32_t pattern, uint32_t* style) {
    if (pattern > 23) return 0;
    if (style) *style = kLineStyles[pattern];
    return kLineStyles[pattern];
}

uint32_t GetLineEndType(uint32_t kind) { return kind >= 1 && kind <= 45 ? kLineEnds[kind] : 0; }

uint32_t GetFillStyle(uint32_t pattern) { return pattern <= 24 ? kFillKinds[pattern] : 0; }

uint32_t createGFTPcolor(uint32_t colour) { return colour & 0xFFFFFF; }

bool IsGradientPattern(uint32_t pattern) { return int32_t(pattern) < 0 || pattern >= 25; }

// Two stops of colours A and B at 20 and 120 percent, angle 0 and the host's
// 1000 bands unless the pattern's row says otherwise.
_GFTPgradient SetGradientFill(uint32_t pattern, uint32_t a, uint32_t b) {
    _GFTPgradient gr{};
    const _GFTPcolor A = Rgb(a), B = Rgb(b);
    auto stops = [&](std::initializer_list<std::pair<_GFTPcolor, int32_t>> s) {
        gr.nStops = int32_t(s.size());
        int i = 0;
        for (const auto& [colour, position] : s) {
            gr.aColors[i] = colour;
            gr.aPositions[i] = position;
            ++i;
        }
    };
    stops({{A, 20}, {B, 120}});
    gr.nAspectW = 1;
    gr.nAspectH = 1;
    gr.nAngle = 0;
    gr.nBands = 1000;
    auto set = [&](uint32_t kind, int32_t p1, int32_t p2, int32_t angle) {
        gr.nKind = kind;
        gr.nFocusX = p1;
        gr.nFocusY = p2;
        gr.nAngle = angle;
    };
    switch (pattern) {
        case 25: set(1, 0, 0, 90); break;
        case 26: set(1, 0, 0, 90), stops({{A, 0}, {B, 50}, {A, 100}}); break;
        case 27: set(1, 0, 0, 90), stops({{B, 50}, {A, 100}}); break;
        case 28: set(1, 0, 0, 0); break;
        case 29: set(1, 0, 0, 0), stops({{A, 0}, {B, 50}, {A, 100}}); break;
        case 30: set(1, 0, 0, 0), stops({{B, 50}, {A, 100}}); break;
        case 31: case 36: set(pattern < 36 ? 3 : 2, 0, 100, 0); break;
        case 32: case 37: set(pattern < 36 ? 3 : 2, 100, 100, 0); break;
        case 33: case 38: set(pattern < 36 ? 3 : 2, 0, 0, 0); break;
        case 34: case 39: set(pattern < 36 ? 3 : 2, 100, 0, 0); break;
        case 35: case 40: set(pattern < 36 ? 3 : 2, 50, 50, 0); break;
        default: break;
    }
    return gr;
}

int vsdGetShapeAttributes(VsdContext* g, const CVisObj* shape) {
    VsdDocument* doc = g->doc;
    const CVisList* l = doc->list();
    VISLINEFORMAT line{0.015, 0, 1, 0, 0, 0, 0, 2, 2};
    if (!_GetShapeLineFormat(l, shape, &line)) line = VISLINEFORMAT{0.015, 0, 1, 0, 0, 0, 0, 2, 2};
    VISFILLFORMAT fill{};
    if (!_GetShapeFillFormat(l, shape, &fill)) {
        fill = VISFILLFORMAT{};
        fill.foreground = fill.background = 0xFFFFFF;
        fill.pattern = 2;
        fill.shadowForeground = 0xFFFFFF;
        fill.shadowBackground = 0xC07949;
    }
    ReaderFields& f = doc->fields;
    f.shadowKind = fill.shadowKind;
    for (int i = 0; i < 4; ++i) f.shadow[i] = fill.shadow[i];
    const VSDPage* page = CurrentPage(g);
    const double dpi = page ? page->dpi : 0, scale = page ? page->scale : 1;
    const int32_t W = docsuite::SaturateCast<int32_t>(line.weight * dpi * scale);
    const uint32_t S = GetLineType(line.pattern, nullptr);

    _GFTPobject* la = NewObject(g, polylineAttObjID);
    if (!la) return kVsdMemory;
    Put<uint32_t>(la, 24, S);
    Put<int32_t>(la, 28, W);
    PutColour(la, 32, line.colour);
    Put<uint8_t>(la, 35, 0);
    Put<uint32_t>(la, 36, 0);
    Put<uint32_t>(la, 40, GetLineEndType(line.beginKind));
    const int32_t W2 = docsuite::SaturateCast<int32_t>(2.0 * W);
    Put<int32_t>(la, 44, W2);
    Put<int32_t>(la, 48, W2);
    Put<uint32_t>(la, 52, GetLineEndType(line.endKind));
    Put<int32_t>(la, 56, W2);
    Put<int32_t>(la, 60, W2);
    Put<uint32_t>(la, 64, 0);
    if (AddObject(g, &g->shapeList, la)) return kVsdInternal;

    auto fillObject = [&](uint32_t edgeStyle, int32_t edgeWidth, uint32_t edgeColour, uint32_t drawn, uint32_t pattern,
                          uint32_t fg, uint32_t bg) -> _GFTPobject* {
        _GFTPobject* o = NewObject(g, filledAreaAttObjID);
        if (!o) return nullptr;
        GFfillAttPayload& fa = o->u.fillAtt;
        fa = GFfillAttPayload{};
        fa.nEdgeStyle = edgeStyle;
        fa.nEdgeWidth = uint32_t(edgeWidth);
        fa.edgeColor = Rgb(edgeColour);
        fa.bEdge = drawn;
        if (IsGradientPattern(pattern)) {
            fa.nFillKind = 5;
            fa.bOpaqueBack = 0;
            fa.gradient = SetGradientFill(pattern, bg, fg);
        } else {
            fa.nFillKind = GetFillStyle(pattern);
            fa.fillColor = Rgb(fg);
            fa.backColor = Rgb(bg);
            fa.bOpaqueBack = 1;
        }
        return o;
    };
    _GFTPobject* fa = fillObject(S, W, line.colour, 1, fill.pattern, fill.foreground, fill.background);
    if (!fa) return kVsdMemory;
    if (AddObject(g, &g->shapeList, fa)) return kVsdInternal;
    _GFTPobject* sa = fillObject(1, 0, 0, 0, fill.shadowPattern, fill.shadowForeground, fill.shadowBackground);
    if (!sa) return kVsdMemory;
    return AddObject(g, &g->shadowList, sa);
}

}  // namespace plancraft
