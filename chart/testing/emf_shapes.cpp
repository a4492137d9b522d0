/*
 * Replays the records of a walked EMF file in order and takes a snapshot of the GDI state for each
 * thing drawn. Create records fill a table of objects by handle, and select records copy one of
 * them into the current pen, brush or font. Both kinds leave the loop step early, while drawing
 * records set their geometry and go on to the shared tail that adds pen and brush. A shape
 * therefore shows what was selected before it, so records must be handled in file order.
 */
#include "chart/testing/emf_shapes.h"

#include <map>

#include "common/utf8_write.h"

namespace charttest {
namespace {

using emfwalk::Record;

struct Gdi {
    enum Kind { Pen, Brush, Font } kind;
    bool draws = false;  // pens and brushes: not the null kind
    uint32_t colour = 0;
    uint32_t width = 0;
    int32_t height = 0, escapement = 0;
};

// The stock objects a SelectObject may name (0x80000000 | index).
Gdi stock(uint32_t index) {
    // The mask strips the high bit that marks a stock handle: 0x80000005 becomes 5, the null
    // brush.
    switch (index & 0x7FFFFFFF) {
    case 0: return {Gdi::Brush, true, 0xFFFFFF};  // white brush
    case 4: return {Gdi::Brush, true, 0};         // black brush
    case 5: return {Gdi::Brush, false};           // null brush
    case 6: return {Gdi::Pen, true, 0xFFFFFF, 1};
    case 7: return {Gdi::Pen, true, 0, 1};
    case 8: return {Gdi::Pen, false};
    default: return {Gdi::Font};
    }
}

std::vector<EmfPoint> points(const Record& r) {
    std::vector<EmfPoint> v;
    uint32_t n = r.u32(24);
    // The count comes from the record, so each point must also end within its size: a 44-byte
    // record yields at most two points. The 64-bit product keeps a large index from wrapping past
    // that test.
    for (uint32_t i = 0; i < n && 28 + 8 * uint64_t(i) + 8 <= r.size; ++i) v.push_back({r.i32(28 + 8 * i), r.i32(32 + 8 * i)});
    return v;
}

}  // namespace

std::vector<EmfShape> drawnShapes(const emfwalk::Walk& walk) {
    std::map<uint32_t, Gdi> objects;
    Gdi pen{Gdi::Pen, true, 0, 1}, brush{Gdi::Brush, true, 0xFFFFFF}, font{Gdi::Font};
    std::vector<EmfShape> out;
    for (size_t i = 0; i < walk.records.size(); ++i) {
        const Record& r = walk.records[i];
        EmfShape s;
        s.record = i;
        switch (r.type) {
        case emfwalk::EMR_CREATEBRUSHINDIRECT:
            objects[r.u32(8)] = Gdi{Gdi::Brush, r.u32(12) != 1, r.u32(16)};
            continue;
        case emfwalk::EMR_EXTCREATEPEN:
            // The low four bits of a pen style hold the line style, 5 being the null pen; the mask
            // drops the cap, join and type bits.
            objects[r.u32(8)] = Gdi{Gdi::Pen, (r.u32(28) & 0xF) != 5, r.u32(40), r.u32(32)};
            continue;
        case emfwalk::EMR_CREATEPEN:
            objects[r.u32(8)] = Gdi{Gdi::Pen, (r.u32(12) & 0xF) != 5, r.u32(24), r.u32(16)};
            continue;
        case emfwalk::EMR_EXTCREATEFONTINDIRECTW: {
            Gdi f{Gdi::Font};
            f.height = r.i32(12);
            f.escapement = r.i32(20);
            objects[r.u32(8)] = f;
            continue;
        }
        case emfwalk::EMR_SELECTOBJECT: {
            uint32_t ih = r.u32(8);
            Gdi g = (ih & 0x80000000u) ? stock(ih) : objects.count(ih) ? objects[ih] : Gdi{Gdi::Font};
            (g.kind == Gdi::Pen ? pen : g.kind == Gdi::Brush ? brush : font) = g;
            continue;
        }
        case emfwalk::EMR_POLYGON:
        case emfwalk::EMR_POLYLINE:
            s.kind = r.type == emfwalk::EMR_POLYGON ? EmfShape::Polygon : EmfShape::Polyline;
            s.points = points(r);
            break;
        case emfwalk::EMR_ELLIPSE:
            s.kind = EmfShape::Ellipse;
            s.points = {{r.i32(8), r.i32(12)}, {r.i32(16), r.i32(20)}};
            break;
        case emfwalk::EMR_EXTTEXTOUTW:
            s.kind = EmfShape::Text;
            s.text = emfwalk::textOf(r);
            for (int k = 0; k < 4; ++k) s.bounds[k] = r.i32(8 + 4 * size_t(k));
            s.reference = {r.i32(36), r.i32(40)};
            s.fontHeight = font.height;
            s.escapement = font.escapement;
            break;
        default: continue;
        }
        // Set for every kind of shape, so a polyline or a text can report filled too; look at kind
        // first.
        s.filled = brush.draws;
        s.brushColour = brush.colour;
        s.stroked = pen.draws;
        s.penColour = pen.colour;
        s.penWidth = pen.width;
        out.push_back(std::move(s));
    }
    return out;
}

std::string utf8Of(const std::u16string& text) {
    std::string s;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A surrogate pair becomes one code point and uses up both units: D83D DE00 gives 0x10000
        // + 0xF400 + 0x200 = 0x1F600. A lone surrogate goes on unchanged.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        docsuite::AppendUtf8(&s, c);
    }
    return s;
}

}  // namespace charttest
