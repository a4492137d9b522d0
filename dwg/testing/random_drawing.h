// Random drawings of valid structure for the reader's tests, as AutoCAD
// writes them: R2000, R2004 and R2007 files with layers, a model layout and
// paper layouts of their own block records, ordinary blocks with the INSERTs
// that name them and the ATTRIBs those carry, and the entities of every
// space (LINE, CIRCLE, ARC, LWPOLYLINE with bulges and widths, 2D POLYLINE
// with its VERTEX and SEQEND objects, TEXT and ATTDEF in slanted and
// narrowed styles, rotated MTEXT with its formatting codes, INSERTs and
// MINSERTs scaled and rotated, LEADER, and in paper space the VIEWPORTs that
// show model space; POINT, ELLIPSE, SOLID, linear DIMENSIONs with their
// text and the anonymous block of their picture, WIPEOUTs, entities of a
// class, and proxy entities, none of which a page draws) plus
// XRECORDs in a dictionary. Handles are random with gaps, the object map is
// in handle order while the records lie in the file in random order; links
// between entities are explicit or implied, handle references absolute or
// relative; text is random in the drawing's code page (single-byte or
// double-byte sets) or, from R2007 on, UTF-16 with letters of several
// scripts and surrogate pairs. The writer is built from the format alone and
// includes nothing of the reader; the drawing keeps a model of everything it
// wrote, for the tests to check the reader's results against.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dwgtest {

class DrawingRng {
public:
    explicit DrawingRng(uint64_t seed) : s_(seed) {}
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % uint64_t(n)); }  // 0 .. n-1, n > 0
    bool chance(int percent) { return below(100) < percent; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * double(next() >> 11) / double(1ull << 53); }

private:
    uint64_t s_;
};

struct Window {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    double width() const { return maxX - minX; }
    double height() const { return maxY - minY; }
};

// A piece of the text the reader gives for a string: a run of characters
// (their bytes as the drawing stores them: code-page bytes, or UTF-16
// little-endian), a tab, a line break or a paragraph end.
struct TextToken {
    enum Kind { kText, kTab, kLineBreak, kParagraph } kind;
    std::string bytes;
    int64_t chars = 0;     // characters of a run, as the reader counts them
    uint32_t charSet = 0;  // of a run
    bool operator==(const TextToken& o) const {
        return kind == o.kind && bytes == o.bytes && chars == o.chars && charSet == o.charSet;
    }
};
using TextTokens = std::vector<TextToken>;

// A string of the drawing: its bytes as stored and what the reader makes of
// it (its tokens, ending with the paragraph end every string gets).
struct ModelString {
    std::string bytes;
    uint32_t charSet = 0;
    TextTokens tokens;
    bool empty() const { return bytes.empty(); }
};

struct ModelEntity {
    enum Kind {
        kLine, kCircle, kArc, kLwpolyline, kPolyline2d, kText, kMtext, kAttdef, kAttrib, kInsert, kXrecord,
        kViewport, kLeader,
        kPoint, kEllipse, kSolid, kDimension,
        kWipeout,  // entities the pages do not draw; a WIPEOUT's type is a class's number (before R2007)
        kProxy     // the proxy of an entity of an application's own, which no page draws either
    } kind;
    uint64_t handle = 0;
    // Points in drawing units: a line's two ends, a polyline's vertices, the
    // centre of a circle or an arc, a text's insertion point.
    std::vector<std::pair<double, double>> points;
    double radius = 0, startAngle = 0, endAngle = 0;  // radians
    double height = 0, rotation = 0;                  // text height; TEXT rotation in radians
    double rectWidth = 0, rectHeight = 0;             // MTEXT
    double dirX = 1, dirY = 0;                        // MTEXT x-axis direction
    double oblique = 0, widthFactor = 1;              // TEXT, ATTDEF, ATTRIB: the style's slant and width
    // INSERT: the scale on each axis and the rotation (radians); a MINSERT
    // also its columns and rows. DIMENSION: its measured points, its text
    // (value) at the point text, the block of its picture (block).
    double scaleX = 1, scaleY = 1, scaleZ = 1;
    bool minsert = false;
    uint16_t columns = 1, rows = 1;
    std::pair<double, double> textPoint{0, 0};
    // VIEWPORT: its centre is the point, its size rectWidth x rectHeight on
    // the paper; the view it shows of model space.
    double viewX = 0, viewY = 0, viewHeight = 0;
    uint16_t annotation = 0;  // LEADER: annotation type (0: an MTEXT)
    uint16_t horzAlign = 0, vertAlign = 0;
    ModelString value, tag, prompt;
    std::vector<ModelString> items;  // XRECORD strings
    std::vector<uint16_t> itemCodePages;  // and the code page each names (before R2007)
    int block = -1;                  // INSERT, DIMENSION: the block it names (index into blocks)
};

struct ModelBlock {
    std::string name;
    uint64_t header = 0, blockEntity = 0, endBlock = 0;
    int layout = -1;     // the layout whose block this is (index into layouts), -1 for none
    bool model = false;  // *Model_Space
    std::vector<ModelEntity> entities;  // in drawing order
};

struct ModelLayout {
    std::string name;
    uint64_t handle = 0;
    int16_t tab = 0;
    bool model = false;
    Window limits, extents;
    int block = -1;  // index into blocks
};

struct RandomDrawing {
    uint64_t seed = 0;
    uint32_t versionCode = 6;  // 6 R2000, 7 R2004, 8 R2007
    uint16_t codePage = 30;
    uint32_t charSet = 7;      // of the 8-bit text
    Window modelExtents;       // the header's
    std::vector<ModelLayout> layouts;  // in the layouts dictionary's order
    // In the block table's order: the block control object's entries, then
    // *Model_Space and *Paper_Space.
    std::vector<ModelBlock> blocks;
    std::vector<ModelEntity> attributes;  // ATTRIBs of the INSERTs (not in any block's list)
    std::vector<ModelEntity> xrecords;
    std::vector<uint8_t> bytes;
    // Every string-bearing object, in handle order (the text-only walk's order).
    std::vector<const ModelEntity*> TextObjectsInHandleOrder() const;
};

// A drawing of the version code (6, 7 or 8) made from the seed.
RandomDrawing MakeRandomDrawing(uint64_t seed, uint32_t versionCode);

}  // namespace dwgtest
