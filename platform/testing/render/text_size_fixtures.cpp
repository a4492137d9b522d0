// Writes the documents whose rendered text the text-size check measures
// (scripts/render_text_size.py): in each format, two lines of capital H,
// one line below the other, in a font of a known size, and nothing else that
// touches them.
//   text_size_fixtures OUTDIR
// writes OUTDIR/text.vsd (36 points), text.one (the notebook's 12 points),
// text.dwg (the text pages' 12 points), graphics.dwg (two text entities of
// height 5 in a model space 100 wide, drawn with --graphics) and text.sp (a
// preset shape's text, 36 points).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dwg/testing/dwg_writer.h"
#include "dwg/testing/layout_drawing.h"
#include "one/testing/notebook_writer.h"
#include "platform/cellarfile/testing/compound_writer.h"
#include "shapes/testing/stream_writer.h"
#include "vsd/testing/stream_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool save(const std::string& path, const Bytes& b) {
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        out.close();
        if (!out) {
            fprintf(stderr, "text_size_fixtures: cannot write %s: %s\n", temp.c_str(), strerror(errno));
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        fprintf(stderr, "text_size_fixtures: cannot rename %s: %s\n", temp.c_str(), strerror(errno));
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// A diagram page with one shape (no geometry) holding the two lines in a
// 36-point character format (0.5 inch).
Bytes diagram() {
    using namespace plancraft::testing;
    constexpr uint32_t kCharFormats = 105;  // the shape's character-format list
    ChunkSpec record;
    record.type = 148;
    record.id = 1;
    record.level = 2;
    record.data.assign(80, 0);  // count 0 (the whole text), colour index 0: black
    Bytes size;
    PutF64(size, 0.5);
    std::copy(size.begin(), size.end(), record.data.begin() + 18);
    ShapeSpec s;
    s.id = 1;
    s.pinX = 4.25, s.pinY = 5.5, s.width = 6, s.height = 3;
    s.text = u"HHH\nHHH";
    s.extra = {ListChunk(kCharFormats, 5, 1, {1}), record};
    PageSpec p;
    p.name = u"Text";
    p.shapes = {s};
    DocumentSpec d;
    d.pages = {p};
    cellarfile::testing::CompoundWriter w;
    w.add("VisioDocument", BuildDocument(d));
    return w.bytes();
}

// A notebook page with one outline of two paragraphs.
Bytes notebook() {
    using namespace jotbinder::testing;
    OutlineSpec o;
    o.x = 2, o.y = 3, o.width = 10, o.height = 4;
    o.paragraphs = {u"HHH", u"HHH"};
    PageSpec p;
    p.outlines = {o};
    return NotebookFixture({p});
}

// A drawing with two text entities, which its text pages list line by line.
Bytes drawing() {
    dwgtest::R2000Writer w;
    w.addText(1, "HHH", "", "", 10, 20, 2.5);
    w.addText(1, "HHH", "", "", 10, 10, 2.5);
    return w.build();
}

// A drawing's model space, (0, 0)-(100, 50), with two text entities of
// height 5 whose baselines are 10 apart, as its graphics pages draw it.
Bytes drawingGraphics() {
    dwgtest::LayoutDrawing d;
    d.writer.extMaxY = 50;
    d.layouts = {{"Model", 0, true, {0, 0, 100, 50}, {0, 0, 100, 50}}};
    auto text = [](double y) {
        return dwgtest::EntitySpec{1, [y](dwgtest::BitWriter& b) {
            b.RC(0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20);  // elevation, alignment point, oblique, rotation, width, generation implied
            b.RD(10);
            b.RD(y);
            b.B(true);  // extrusion (0, 0, 1)
            b.B(true);  // thickness 0
            b.RD(5);    // height
            b.TV("HHH");
            b.BS(0);
            b.BS(0);
        }, {0x11}};
    };
    d.modelEntities = {text(30), text(20)};
    return d.build();
}

// A rectangle preset with no fill and no outline holding the two lines in
// 36-point Arial, on a 10-inch page.
Bytes presetShape() {
    constexpr int64_t kInch = 914400;
    sptest::StreamWriter w;
    w.frame(14400, 14400).resolution(1440, 1440);
    w.begin().shapeId(1).preset(1).anchor(kInch, kInch, 7 * kInch, 4 * kInch).group(0, 0, 10 * kInch, 10 * kInch);
    w.lineStyle(0, 0).insets(45720, 45720, 45720, 45720).textObj(38).charAttr(sptest::charRecord(0x000000, 36, "Arial"));
    w.textRun(53, "HHH\nHHH").textObj(47).textObj(48).end();
    return w.data();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = save(dir + "/text.vsd", diagram());
    ok = save(dir + "/text.one", notebook()) && ok;
    ok = save(dir + "/text.dwg", drawing()) && ok;
    ok = save(dir + "/graphics.dwg", drawingGraphics()) && ok;
    ok = save(dir + "/text.sp", presetShape()) && ok;
    return ok ? 0 : 1;
}
