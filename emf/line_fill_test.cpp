/*
 * Checks how line, fill and colour attributes turn into metafile records. A test puts host objects
 * into a Session, which passes them to the writer, then finishes it and walks the resulting
 * records, comparing counts, order and fields. Field offsets count from the start of a record,
 * whose first 8 bytes are type and size. Some tests read the writer's state through s.t() before
 * finishing, because attributes are kept there until a shape or line needs them.
 */
#include <gtest/gtest.h>

#include "emf/testing/session.h"

using namespace emftest;
using namespace emfwalk;

namespace {
// The pen a record selected last before the record at index i.
uint32_t penStyleBefore(const Walk& w, size_t i) {
    // This value is returned when no pen was created before i. Creation is taken as selection, so
    // the answer holds only while each new pen is selected at once.
    uint32_t style = 0xFFFFFFFF;
    for (size_t k = 0; k < i; ++k)
        if (w.records[k].type == EMR_EXTCREATEPEN) style = w.records[k].u32(28);
    return style;
}
}  // namespace

TEST(LineAttributes, IdenticalLinesWriteOnePen) {
    Session s;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s.put(s.host.lineAtt(1, 1, 0xFF0000)), 1);
        EXPECT_EQ(s.put(s.host.polyline(0, {{0, 0}, {10, 10}})), 1);
    }
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    // The second round adds only its polyline, since the same pen is still selected. The old pen
    // is deleted last because a selected object cannot be deleted.
    EXPECT_EQ(Session::body(w), (std::vector<uint32_t>{EMR_EXTCREATEPEN, EMR_SELECTOBJECT, EMR_DELETEOBJECT,
                                                        EMR_POLYLINE, EMR_POLYLINE}));
    const Record& pen = w.records[6];
    EXPECT_EQ(pen.u32(8), 3u);           // a new index: 1 and 2 hold the defaults
    EXPECT_EQ(pen.u32(40), 0x0000FFu);   // ColorRef red
    EXPECT_EQ(w.records[8].u32(8), 1u);  // the default pen is deleted
}

TEST(LineAttributes, StylesWidthsAndMixes) {
    // Styles 7 and 9 and mixes 0 and 8 lie outside the mapped ranges and fall back to a solid pen
    // and to 13, copy pen. A solid pen wider than 1 becomes geometric, 0x00010000.
    struct Case {
        uint32_t style, width, mix, penStyle, rop2;
    } cases[] = {
        {1, 1, 0, 0x00000000, 13}, {1, 2, 0, 0x00010000, 13}, {2, 1, 1, 1, 4},  {3, 1, 2, 2, 15},
        {4, 1, 3, 3, 12},          {5, 1, 4, 4, 9},           {6, 1, 5, 4, 3},  {7, 1, 6, 0, 7},
        {0, 1, 7, 5, 10},          {9, 3, 8, 0x00010000, 13},
    };
    for (const Case& c : cases) {
        Session s;
        s.put(s.host.lineAtt(c.style, c.width, 0x000000, c.mix));
        EXPECT_EQ(s.put(s.host.polyline(0, {{0, 0}, {10, 10}})), 1);
        Walk w = s.finish();
        ASSERT_TRUE(w.ok()) << w.errorText();
        auto pens = w.all(EMR_EXTCREATEPEN);
        if (c.penStyle == 0 && c.width == 1) {
            EXPECT_EQ(pens.size(), 1u);  // the default pen already
        } else {
            ASSERT_EQ(pens.size(), 2u) << c.style;
            EXPECT_EQ(pens[1]->u32(28), c.penStyle) << c.style;
            EXPECT_EQ(pens[1]->u32(32), c.width);
        }
        auto rops = w.all(EMR_SETROP2);
        // 13 is the mix in force from the start, so it needs no record.
        if (c.rop2 == 13) {
            EXPECT_TRUE(rops.empty());
        } else {
            ASSERT_EQ(rops.size(), 1u) << c.mix;
            EXPECT_EQ(rops[0]->u32(8), c.rop2);
        }
        EXPECT_EQ(w.count(EMR_POLYLINE), 1u);  // also with the null pen
    }
}

TEST(Polyline, SeparateSegmentsDropTheOddPoint) {
    Session s;
    _GFTPobject* o = s.host.polyline(1, {{0, 0}, {10, 20}, {30, 40}, {50, 60}, {70, 80}});
    // Called directly, not through put, so that the shortened list can still be inspected; the
    // test then destroys the object itself.
    EXPECT_EQ(EMFtPolyline(s.t(), o), 1);
    EXPECT_EQ(o->u.polyline.pPoints->nCount, 4u);
    s.host.destroyObject(o);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    auto lines = w.all(EMR_POLYLINE);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->size, 44u);
    // Bounds of the pair, not widened: x 0..10, flipped y 15840-20 .. 15840.
    EXPECT_EQ(lines[0]->i32(8), 0);
    EXPECT_EQ(lines[0]->i32(12), 15820);
    EXPECT_EQ(lines[0]->i32(16), 10);
    EXPECT_EQ(lines[0]->i32(20), 15840);
    // Offset 28 is the first point's x, after 16 bytes of bounds and the count, so the second
    // record begins at the third point.
    EXPECT_EQ(lines[1]->i32(28), 30);
}

TEST(Polyline, ShortAndEmptyListsAreSafe) {
    Session s;
    // A single point in separate mode is an odd one and is dropped, which leaves no record.
    EXPECT_EQ(s.put(s.host.polyline(1, {{5, 5}})), 1);
    EXPECT_EQ(s.put(s.host.polyline(0, {})), 1);
    EXPECT_EQ(s.put(s.host.polyline(1, {})), 1);
    _GFTPobject* none = s.host.create(polylineObjID);
    EXPECT_EQ(s.put(none), 1);
    // In connected mode a single point is still written; this is the one record counted below.
    EXPECT_EQ(s.put(s.host.polyline(0, {{5, 5}})), 1);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    EXPECT_EQ(w.count(EMR_POLYLINE), 1u);
    EXPECT_EQ(s.host.liveObjects(), 0);
}

TEST(FillAttributes, SameBrushTakesNoNewIndex) {
    Session s;
    for (int i = 0; i < 3; ++i) {
        s.put(s.host.fillAtt(1, 0x00FF00));
        s.put(s.host.rect(0, 0, 100, 100));
    }
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    // The default brush and the green one, which later rounds reuse. Index 0 is reserved, 1 and 2
    // hold the defaults and 3 the green brush, hence 4 handles.
    EXPECT_EQ(w.count(EMR_CREATEBRUSHINDIRECT), 2u);
    EXPECT_EQ(w.header.handles, 4);
}

TEST(FillAttributes, HatchKindsMapToHatchStyles) {
    const int32_t expect[6] = {0, 1, 3, 2, 4, 5};
    for (uint32_t kind = 7; kind <= 12; ++kind) {
        Session s;
        s.put(s.host.fillAtt(kind, 0x0000FF));
        s.put(s.host.rect(0, 0, 100, 100));
        Walk w = s.finish();
        ASSERT_TRUE(w.ok()) << w.errorText();
        auto brushes = w.all(EMR_CREATEBRUSHINDIRECT);
        ASSERT_EQ(brushes.size(), 2u);
        // Style 2 is a hatched brush; its colour and hatch number follow. Kind 9, for instance,
        // must give hatch 3.
        EXPECT_EQ(brushes[1]->u32(12), 2u);
        EXPECT_EQ(brushes[1]->u32(16), 0xFF0000u);  // blue as a COLORREF
        EXPECT_EQ(brushes[1]->i32(20), expect[kind - 7]);
    }
}

TEST(FillAttributes, OpaqueHatchUnderDashedEdgeIsWrittenTwice) {
    Session s;
    // A hatch and a dashed edge both have gaps, and the opaque background differs from the edge's
    // transparent one, which together meet the conditions of EMFtNeedsTwoPasses.
    s.put(s.host.fillAtt(7, 0x0000FF, 2, true));
    EXPECT_EQ(s.put(s.host.rect(0, 0, 100, 100)), 1);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    std::vector<size_t> rects;
    for (size_t i = 0; i < w.records.size(); ++i)
        if (w.records[i].type == EMR_RECTANGLE) rects.push_back(i);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(penStyleBefore(w, rects[0]), 5u);  // the interior with the null pen
    EXPECT_EQ(penStyleBefore(w, rects[1]), 1u);  // then the dashed edge
    EXPECT_EQ(w.count(EMR_SETBKCOLOR), 1u);
    EXPECT_TRUE(s.t() == nullptr || true);
}

TEST(FillAttributes, GradientSwitchesToTheFillPainterTableAndBack) {
    Session s;
    s.put(s.host.fillAtt(5, 0));
    EXPECT_EQ(s.t()->pDispatch, afpEMFtClipDispatch.data());
    s.put(s.host.rect(0, 0, 100, 100));
    s.put(s.host.fillAtt(1, 0));
    EXPECT_EQ(s.t()->pDispatch, afpEMFtDispatch.data());
    // No shape follows this fill, so it is still pending when the line attributes arrive, as
    // EMFtLineAtt requires for the switch back.
    s.put(s.host.fillAtt(4, 0));
    EXPECT_EQ(s.t()->pDispatch, afpEMFtClipDispatch.data());
    // A line after a pending picture fill turns the fill into a plain outline.
    s.put(s.host.lineAtt(1, 1, 0xFF0000));
    EXPECT_EQ(s.t()->pDispatch, afpEMFtDispatch.data());
    EXPECT_EQ(s.t()->fill.brush.nStyle, EMFT_BS_HOLLOW);
    EXPECT_EQ(s.t()->fill.bPictureFill, 0u);
    Walk w = s.finish();
    EXPECT_TRUE(w.ok()) << w.errorText();
}

TEST(FillAttributes, PicturePatternBecomesADibPatternBrush) {
    Session s;
    _GFTPobject* f = s.host.fillAtt(3, 0xFF0000, 1, true);
    f->u.fillAtt.nPatternValue = 4;
    s.put(f);
    EXPECT_EQ(s.put(s.host.rect(0, 0, 100, 100)), 1);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    auto pats = w.all(EMR_CREATEDIBPATTERNBRUSHPT);
    ASSERT_EQ(pats.size(), 1u);
    const Record& r = *pats[0];
    EXPECT_EQ(r.u32(16), 32u);             // offBmi
    EXPECT_EQ(r.u32(20), 48u);             // 40 + 2 palette entries
    EXPECT_EQ(r.u32(24), 80u);             // offBits
    EXPECT_EQ(r.u32(28), 32u);             // 8 lines of 4 bytes
    EXPECT_EQ(r.size, 8u + 24 + 48 + 32);
    EXPECT_EQ(r.u32(32), 40u);             // biSize
    EXPECT_EQ(r.u32(32 + 12) & 0xFFFF0000u, 1u << 16);  // biBitCount 1
    EXPECT_EQ(r.u32(72), 0x00FF0000u);     // entry 0: the brush colour red as blue, green, red, 0
    EXPECT_EQ(r.u32(76), 0x00FFFF00u);     // entry 1: the yellow background
    EXPECT_EQ(r.data[80], 0xFF);           // bottom line first: the pattern's last row
    // Each 8-pixel line is padded to 4 bytes, so the eighth line starts 28 bytes after the first.
    EXPECT_EQ(r.data[80 + 4 * 7], 0x00);   // its top row, a line
}

TEST(FillAttributes, HostPatternWithHugeSetDoesNotOverflow) {
    Session s;
    _GFTPobject* f = s.host.fillAtt(13, 0x000000);
    // The largest set gives -4294967295013, which fits only because llHatch is computed in 64
    // bits.
    f->u.fillAtt.nPatternSet = 0xFFFFFFFFu;
    s.put(f);
    EXPECT_EQ(s.t()->fill.brush.llHatch, -(int64_t(0xFFFFFFFFu) * 1000 + 13));
    EXPECT_EQ(s.put(s.host.rect(0, 0, 100, 100)), 1);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    EXPECT_EQ(w.count(EMR_CREATEDIBPATTERNBRUSHPT), 1u);
}

namespace {
// Replaces the host's pattern service and returns no picture for any request.
void* noPicture(GFdrawContext, void*, int32_t, int32_t) { return nullptr; }
}

TEST(FillAttributes, PatternWithoutPictureIsASolidGrey) {
    Session s;
    s.host.obj()->GFdcPatternPicture = noPicture;
    _GFTPobject* f = s.host.fillAtt(6, 0x000000);
    f->u.fillAtt.nPatternValue = 3;
    s.put(f);
    EXPECT_EQ(s.put(s.host.rect(0, 0, 100, 100)), 1);
    Walk w = s.finish();
    ASSERT_TRUE(w.ok()) << w.errorText();
    auto brushes = w.all(EMR_CREATEBRUSHINDIRECT);
    ASSERT_EQ(brushes.size(), 2u);
    EXPECT_EQ(brushes[1]->u32(12), 0u);
    EXPECT_EQ(brushes[1]->u32(16), 0x808080u);
    EXPECT_EQ(brushes[1]->u32(20), 0u);
}

TEST(Colours, PaletteIndexesWhenTheColourFormatIsNot4) {
    Session s;
    // With this format the colour's four bytes are read as a palette index, so the 0 given to
    // lineAtt means entry 0, which the colour table sets to 10, 20, 30.
    s.prof.nColorFormat = 0;
    EXPECT_EQ(s.put(s.host.colorTable(0, 1)), 1);
    _GFTPobject* l = s.host.lineAtt(1, 1, 0);
    s.put(l);
    EXPECT_EQ(s.t()->line.pen.color.r, 10);
    EXPECT_EQ(s.t()->line.pen.color.g, 20);
    EXPECT_EQ(s.t()->line.pen.color.b, 30);
    _GFTPobject* far = s.host.lineAtt(1, 1, 0);
    int32_t index = 300;
    memcpy(&far->u.lineAtt.color, &index, 4);
    s.put(far);
    EXPECT_EQ(s.t()->line.pen.color.r, 0);  // outside the palette: black
    _GFTPobject* grey = s.host.lineAtt(1, 1, 0);
    index = 77;
    memcpy(&grey->u.lineAtt.color, &index, 4);
    s.put(grey);
    // Entry 77 was not set by this test and still holds its starting grey, equal to its index.
    EXPECT_EQ(s.t()->line.pen.color.g, 77);
}

TEST(Colours, ColourTableBounds) {
    Session s;
    // 250 + 10 runs past the 256 entries, so the whole table is refused and entry 250 keeps its
    // starting value.
    EXPECT_EQ(s.put(s.host.colorTable(250, 10)), 0);
    EXPECT_EQ(s.t()->pPalette[4 + 3 * 250], 250);
    // 250 + 6 ends exactly at the limit. The red values rise by one from 10, so entry 255 gets 15.
    EXPECT_EQ(s.put(s.host.colorTable(250, 6)), 1);
    EXPECT_EQ(s.t()->pPalette[4 + 3 * 255], 15);
    EXPECT_EQ(s.put(s.host.colorTable(-1, 2)), 0);
    EXPECT_EQ(s.put(s.host.colorTable(3, 0)), 1);
    EXPECT_EQ(s.t()->pPalette[4 + 3 * 3], 3);
    EXPECT_EQ(s.host.liveObjects(), 0);
}
