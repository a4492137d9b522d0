#include "vsd/testing/random_diagram.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "common/utf8_write.h"
#include "platform/cellarfile/testing/compound_writer.h"

namespace plancraft::testing {

namespace {

// Letters of one script each: a word takes its letters from one of them.
struct Script {
    char16_t first, last;
};
constexpr std::array<Script, 10> kScripts{{
    {u'a', u'z'},           // Latin
    {u'A', u'Z'},
    {u'0', u'9'},
    {0x00C0, 0x00FF},       // Latin-1 letters
    {0x03B1, 0x03C9},       // Greek
    {0x0430, 0x044F},       // Cyrillic
    {0x05D0, 0x05EA},       // Hebrew
    {0x0627, 0x064A},       // Arabic
    {0x4E00, 0x4FFF},       // CJK ideographs
    {0xAC00, 0xACFF},       // Hangul syllables
}};

class Random {
public:
    explicit Random(uint64_t seed) : g_(seed) {}
    // An integer from lo to hi, both included.
    int between(int lo, int hi) { return lo + int(g_() % uint64_t(hi - lo + 1)); }
    bool chance(int percent) { return between(1, 100) <= percent; }
    // A value from lo to hi in steps of 1/64 inch, so that every point
    // stays exact in binary.
    double inches(double lo, double hi) { return lo + between(0, int((hi - lo) * 64)) / 64.0; }

private:
    std::mt19937_64 g_;
};

std::u16string Word(Random& r) {
    std::u16string w;
    if (r.chance(5)) {
        // A letter beyond the BMP, as a surrogate pair (U+1F600 and on).
        const char32_t c = 0x1F600 + char32_t(r.between(0, 40));
        w += char16_t(0xD800 + ((c - 0x10000) >> 10));
        w += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    const Script& s = kScripts[size_t(r.between(0, int(kScripts.size()) - 1))];
    const int n = r.between(1, 8);
    for (int i = 0; i < n; ++i) w += char16_t(s.first + r.between(0, s.last - s.first));
    return w;
}

// A paragraph of one to five words, mostly with single spaces between
// them, sometimes a tab, sometimes a line break (a vertical tab).
std::u16string Paragraph(Random& r) {
    std::u16string p = Word(r);
    for (int n = r.between(0, 4); n > 0; --n) {
        const int k = r.between(1, 100);
        p += k <= 85 ? u' ' : k <= 93 ? u'\t' : u'\v';
        p += Word(r);
    }
    return p;
}

// The end of a paragraph: a line feed, sometimes after a carriage return.
std::u16string ParagraphEnd(Random& r) { return r.chance(25) ? u"\r\n" : u"\n"; }

// A shape's text: none, empty, or one to three paragraphs.
std::optional<std::u16string> Text(Random& r) {
    const int k = r.between(1, 100);
    if (k <= 15) return std::nullopt;
    if (k <= 22) return std::u16string();
    std::u16string t = Paragraph(r);
    if (r.chance(20)) t += ParagraphEnd(r) + Paragraph(r);
    if (r.chance(10)) t += ParagraphEnd(r) + Paragraph(r);
    return t;
}

using Path = std::vector<std::pair<double, double>>;

// A geometry section inside a w x h box, mostly shown (filled or not),
// sometimes hidden. A shown section gives the end points of its rows
// (relative to the box's lower left corner), and a section of lines alone
// its points in order.
std::vector<RowSpec> Section(Random& r, double w, double h, Path* lines, Path* vertices) {
    const int k = r.between(1, 100);
    const uint8_t flags = k <= 80 ? 0 : k <= 90 ? 0x1 : 0x4;  // 0x1 no fill, 0x4 not shown
    std::vector<RowSpec> rows{RowSpec{137, {}, Bytes{flags, 0, 0}}};
    auto x = [&] { return r.inches(0, w); };
    auto y = [&] { return r.inches(0, h); };
    switch (r.between(0, 5)) {
        case 0:  // a rectangle round the box
        case 1: {
            const Path pts{{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}};
            rows.push_back({138, {pts[0].first, pts[0].second}});
            for (size_t i = 1; i < pts.size(); ++i) rows.push_back({139, {pts[i].first, pts[i].second}});
            *lines = pts;
            break;
        }
        case 2: {  // an open or closed polyline
            Path pts{{x(), y()}};
            for (int n = r.between(1, 4); n > 0; --n) pts.push_back({x(), y()});
            if (r.chance(40)) pts.push_back(pts[0]);
            rows.push_back({138, {pts[0].first, pts[0].second}});
            for (size_t i = 1; i < pts.size(); ++i) rows.push_back({139, {pts[i].first, pts[i].second}});
            *lines = pts;
            break;
        }
        case 3: {  // a circular arc, then a line back
            const double x0 = x(), y0 = y();
            rows.push_back({138, {x0, y0}});
            rows.push_back({140, {x(), y(), (r.chance(50) ? 1 : -1) * r.inches(1 / 64.0, 0.5)}});
            if (r.chance(50)) rows.push_back({139, {x0, y0}});
            break;
        }
        case 4: {  // one or two elliptical arcs, then perhaps a line back
            // On an ellipse about a point of the box, its major axis mostly
            // level, sometimes upright or at any angle, up to three times
            // its minor axis; each arc through a control point half way.
            const int k = r.between(1, 100);
            const double angle = k <= 50 ? 0 : k <= 70 ? r.between(-1, 2) * 1.5707963267948966 : r.between(-200, 200) / 64.0;
            const double ratio = r.between(16, 192) / 64.0, minor = r.inches(1 / 16.0, std::max(w, h) / 2);
            const double ex = x(), ey = y();
            auto at = [&](double degrees) {
                const double t = degrees * 3.141592653589793 / 180, c = std::cos(angle), s = std::sin(angle);
                const double u = std::cos(t) * minor * ratio, v = std::sin(t) * minor;
                return std::pair<double, double>{ex + u * c - v * s, ey + u * s + v * c};
            };
            double t = r.between(0, 359);
            const auto first = at(t);
            rows.push_back({138, {first.first, first.second}});
            for (int n = r.between(1, 2); n > 0; --n) {
                const double sweep = (r.chance(50) ? 1 : -1) * r.between(30, 150);
                const auto control = at(t + sweep / 2), end = at(t + sweep);
                rows.push_back({144, {end.first, end.second, control.first, control.second, angle, ratio}});
                t += sweep;
            }
            if (r.chance(40)) rows.push_back({139, {first.first, first.second}});
            break;
        }
        default: {  // an ellipse in the box
            const double cx = w / 2, cy = h / 2;
            rows.push_back({143, {cx, cy, w, cy, cx, h}});
            break;
        }
    }
    if (flags & 0x4) {
        lines->clear();
        return rows;
    }
    for (const RowSpec& row : rows)
        if ((row.type >= 138 && row.type <= 140) || row.type == 144) vertices->push_back({row.values[0], row.values[1]});
    return rows;
}

// One to four runs of character formats over a text, as drawings
// store them below the shape: the Font Format list naming its records, each
// record its run's length in units, its colour, style bits (1 bold, 2
// italic, 4 underline) and size in inches.
std::vector<ChunkSpec> CharacterRuns(Random& r, const std::u16string& text, std::vector<StyledRun>* model) {
    // A run ends between two characters, never inside a surrogate pair.
    std::vector<uint32_t> counts;
    size_t at = 0;
    for (int k = r.between(1, 4); k > 1 && text.size() - at > 1; --k) {
        size_t end = at + size_t(r.between(1, int(text.size() - at) - 1));
        if (text[end] >= 0xDC00 && text[end] < 0xE000) ++end;
        if (end >= text.size()) break;
        counts.push_back(uint32_t(end - at));
        at = end;
    }
    counts.push_back(uint32_t(text.size() - at));
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < counts.size(); ++i) ids.push_back(uint32_t(i));
    ChunkSpec list = ListChunk(105, 100, 1, ids);  // an id apart from the sheet's, text's and sections
    list.listBytes = uint32_t(list.data.size() - 8);  // A + B is the length, as drawings store it
    std::vector<ChunkSpec> out{list};
    constexpr std::array<double, 5> kPoints{8, 10, 12, 18, 24};
    size_t start = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        Bytes d(340, 0);  // as long as drawings store one, its cells past the size left zero
        Patch32(d, 0, counts[i]);
        StyledRun run;
        run.text = text.substr(start, counts[i]);
        start += counts[i];
        run.rgb = {uint8_t(r.between(0, 255)), uint8_t(r.between(0, 255)), uint8_t(r.between(0, 255))};
        d[7] = run.rgb[0], d[8] = run.rgb[1], d[9] = run.rgb[2];
        d[11] = uint8_t(r.between(0, 7));
        run.bold = d[11] & 1, run.italic = (d[11] & 2) != 0;
        run.points = kPoints[size_t(r.between(0, int(kPoints.size()) - 1))];
        Bytes size;
        PutF64(size, run.points / 72);
        std::copy(size.begin(), size.end(), d.begin() + 18);
        out.push_back(MakeChunk(148, ids[i], 2, d));
        model->push_back(run);
    }
    return out;
}

// Runs of paragraph formats over a text of several paragraphs, as drawings
// store them below the shape: the Paragraph Format list naming its
// records, each record its run's length in units, a run ending after a
// paragraph's line feed.
std::vector<ChunkSpec> ParagraphRuns(Random& r, const std::u16string& text) {
    std::vector<uint32_t> counts;
    size_t at = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'\n' || !r.chance(70)) continue;
        counts.push_back(uint32_t(i + 1 - at));
        at = i + 1;
    }
    counts.push_back(uint32_t(text.size() - at));
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < counts.size(); ++i) ids.push_back(uint32_t(i));
    ChunkSpec list = ListChunk(106, 101, 1, ids);
    list.listBytes = uint32_t(list.data.size() - 8);
    std::vector<ChunkSpec> out{list};
    for (size_t i = 0; i < counts.size(); ++i) {
        Bytes d(312, 0);  // as long as drawings store one, its cells past the count left zero
        Patch32(d, 0, counts[i]);
        out.push_back(MakeChunk(149, ids[i], 2, d));
    }
    return out;
}

// Where a point of a shape's own coordinates lies in its parent's: turned
// by the angle about the pin and mirrored in the pin's axes by the flips.
struct Placement {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;  // x' = a x + c y + e, y' = b x + d y + f
    std::pair<double, double> operator()(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
    // This placement after the inner one.
    Placement of(const Placement& in) const {
        Placement o;
        o.a = a * in.a + c * in.b;
        o.b = b * in.a + d * in.b;
        o.c = a * in.c + c * in.d;
        o.d = b * in.c + d * in.d;
        o.e = a * in.e + c * in.f + e;
        o.f = b * in.e + d * in.f + f;
        return o;
    }
};

Placement PlacementOf(const ShapeSpec& s) {
    const double sx = s.flipX ? -1 : 1, sy = s.flipY ? -1 : 1;
    const double cs = std::cos(s.angle), sn = std::sin(s.angle);
    Placement p;
    p.a = cs * sx, p.b = sn * sx, p.c = -sn * sy, p.d = cs * sy;
    p.e = s.pinX - (p.a * s.locPinX + p.c * s.locPinY);
    p.f = s.pinY - (p.b * s.locPinX + p.d * s.locPinY);
    return p;
}

// A shape's angle: mostly none, else quarter turns or any angle.
double Angle(Random& r) {
    const int k = r.between(1, 100);
    if (k <= 60) return 0;
    if (k <= 80) return r.between(1, 3) * 1.5707963267948966;
    return r.between(-200, 200) / 64.0;
}

// A master of the document with one shape, and what an instance that
// takes its geometry and text from it shows: the shape's size, its text and
// runs of character formats, its sections of lines alone and the end points
// of its rows, in the shape's own coordinates.
struct MasterModel {
    uint16_t index = 0;  // its place in the Masters Collection
    uint32_t shapeId = 0;
    double width = 0, height = 0;
    std::optional<std::u16string> text;
    std::vector<StyledRun> styled;
    std::vector<Path> lines;
    Path vertices;
    std::optional<ShapeLook> look;  // the line and fill its instances show
    // A group's members: each shape (its id and transform), its text, its
    // sections of lines alone and the end points of its rows, in the
    // member's own coordinates.
    struct Member {
        ShapeSpec shape;
        std::optional<std::u16string> text;
        std::vector<Path> lines;
        Path vertices;
    };
    std::vector<Member> members;
};

// A line record as drawings store one: its weight (a stored value from
// offset 0), colour (palette index at 9, then red, green, blue and the
// transparency), pattern at 14, rounding from 15 and the line ends and cap
// at 25 to 27.
Bytes LineRecord(const ShapeLook& look) {
    Bytes d;
    PutUnit(d, 0, look.weight);
    Put8(d, 0);
    for (uint8_t c : look.line) Put8(d, c);
    Put8(d, 0);
    Put8(d, look.linePattern);
    PutUnit(d, 0, 0);
    d.resize(38, 0);
    return d;
}

// A fill record as drawings store one: foreground and background colours
// (each a palette index, red, green, blue and the transparency), the
// pattern at 10, the shadow's colours, pattern and kind, and its offsets.
Bytes FillRecord(const ShapeLook& look) {
    Bytes d;
    Put8(d, 0);
    for (uint8_t c : look.fill) Put8(d, c);
    Put8(d, 0);
    for (uint8_t c : {0, 255, 255, 255, 0}) Put8(d, uint8_t(c));
    Put8(d, look.fillPattern);
    for (uint8_t c : {0, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0}) Put8(d, uint8_t(c));
    d.resize(23, 0);
    for (int k = 0; k < 3; ++k) PutUnit(d, 0, 0);
    PutF64(d, 0);
    d.resize(63, 0);
    return d;
}

// A master shape's line and fill: mostly none (the reader's defaults), else
// records of its own below its sheet, or records of its line and fill
// styles, which the document's Styles Collection gains.
void MasterLook(Random& r, ShapeSpec& s, MasterModel& m, std::vector<StyleSpec>* styles) {
    if (!r.chance(60)) return;
    ShapeLook look;
    look.line = {uint8_t(r.between(0, 255)), uint8_t(r.between(0, 255)), uint8_t(r.between(0, 255))};
    look.fill = {uint8_t(r.between(0, 255)), uint8_t(r.between(0, 255)), uint8_t(r.between(0, 255))};
    look.weight = r.between(1, 8) / 64.0;
    look.linePattern = uint8_t(r.chance(80) ? 1 : r.between(2, 4));
    look.fillPattern = uint8_t(r.chance(85) ? 1 : 0);
    for (const auto& section : s.geometry) {
        const uint8_t flags = section.front().data ? (*section.front().data)[0] : 0;
        look.shown = look.shown || !(flags & 0x4);
        look.filled = look.filled || flags == 0;
    }
    // The records have ids apart from each other and from the transform's
    // (siblings' ids are distinct); the sheet's id list names the first
    // record of each kind (an id of 0).
    const std::vector<ChunkSpec> records{MakeChunk(133, 2, 1, LineRecord(look)), MakeChunk(134, 3, 1, FillRecord(look))};
    if (r.chance(50)) {
        s.sheetIds = {0};
        s.sheetExtra = records;
    } else {
        // One style for both, or a line style and a fill style.
        const bool both = r.chance(50);
        for (int k = 0; k < (both ? 1 : 2); ++k) {
            StyleSpec& st = styles->emplace_back();
            st.style.id = uint32_t(styles->size());
            st.style.sheetIds = {0};
            st.line = both || k == 0;
            st.fill = both || k == 1;
            st.text = false;
            if (st.line) st.style.sheetExtra.push_back(records[0]);
            if (st.fill) st.style.sheetExtra.push_back(records[1]);
            if (st.line) s.lineStyle = st.style.id;
            if (st.fill) s.fillStyle = st.style.id;
        }
    }
    m.look = look;
}

MasterModel MakeMaster(Random& r, uint16_t index, MasterSpec* spec, std::vector<StyleSpec>* styles) {
    MasterModel m;
    m.index = index;
    ShapeSpec s;
    // Its id past a few empty places of the master's pointers.
    s.id = m.shapeId = uint32_t(r.between(1, 9));
    s.width = m.width = r.inches(0.25, 2);
    s.height = m.height = r.inches(0.25, 2);
    s.locPinX = s.pinX = s.width / 2;
    s.locPinY = s.pinY = s.height / 2;
    if (s.width >= 0.75 && s.height >= 0.75 && r.chance(30)) {
        // A group of one to three shapes, each a stream of the master's
        // whose record names the group as its parent, with ids after the
        // group's.
        s.type = 71;
        for (int n = r.between(1, 3); n > 0; --n) {
            MasterModel::Member& member = m.members.emplace_back();
            ShapeSpec& ms = member.shape;
            ms.id = s.id + uint32_t(m.members.size());
            ms.width = r.inches(0.25, s.width);
            ms.height = r.inches(0.25, s.height);
            ms.locPinX = ms.width / 2;
            ms.locPinY = ms.height / 2;
            if (r.chance(30)) ms.angle = Angle(r);
            ms.pinX = ms.locPinX + r.inches(0, s.width - ms.width);
            ms.pinY = ms.locPinY + r.inches(0, s.height - ms.height);
            ms.text = member.text = Text(r);
            for (int k = r.between(1, 2); k > 0; --k) {
                Path lines;
                ms.geometry.push_back(Section(r, ms.width, ms.height, &lines, &member.vertices));
                if (!lines.empty()) member.lines.push_back(lines);
            }
            s.members.push_back(ms);
        }
    } else {
        s.text = m.text = Text(r);
        if (s.text && !s.text->empty() && r.chance(40)) s.extra = CharacterRuns(r, *s.text, &m.styled);
        for (int n = r.between(1, 2); n > 0; --n) {
            Path lines;
            s.geometry.push_back(Section(r, s.width, s.height, &lines, &m.vertices));
            if (!lines.empty()) m.lines.push_back(lines);
        }
    }
    MasterLook(r, s, m, styles);
    spec->name = u"Master-";
    spec->name += char16_t(u'1' + index);
    if (r.chance(40)) spec->name += u' ' + Word(r);
    spec->shapes = {s};
    return m;
}

struct PageBuilder {
    Random& r;
    RandomPage& model;
    const std::vector<MasterModel>& masters;
    std::vector<uint32_t> ids;  // the page's shape ids so far

    // A new shape id of the page: mostly the next one up, sometimes after a
    // gap (shapes deleted since), sometimes below those given (ids in any
    // order down the page), sometimes past 16 bits with the low bits of an
    // id given before.
    uint32_t newId() {
        uint32_t id = 0;
        do {
            const int k = r.between(1, 100);
            const uint32_t last = ids.empty() ? 0 : ids.back();
            const uint32_t any = ids.empty() ? 1 : ids[size_t(r.between(0, int(ids.size()) - 1))];
            id = k <= 70   ? last + 1
                 : k <= 88 ? last + uint32_t(r.between(2, 3000))
                 : k <= 95 ? uint32_t(r.between(1, 60000))
                           : any + 0x10000 * uint32_t(r.between(1, 3));
        } while (id == 0xFFFF || std::find(ids.begin(), ids.end(), id) != ids.end());
        ids.push_back(id);
        return id;
    }

    // A shape (or group) whose box lies inside [0, w] x [0, h] of its
    // parent (unturned), placed on the page by `parent`.
    ShapeSpec shape(double w, double h, const Placement& parent, int depth) {
        ShapeSpec s;
        s.id = newId();
        s.width = r.inches(0.25, std::min(2.0, w));
        s.height = r.inches(0.25, std::min(2.0, h));
        if (r.chance(40)) {
            s.angle = Angle(r);
            s.flipX = uint8_t(r.chance(20));
            s.flipY = uint8_t(r.chance(20));
        }
        // The pin mostly at the centre; anywhere in the box of a shape that
        // is not flipped (a flip mirrors the shape in its box, which is the
        // mirror about the pin only when the pin is at the centre).
        s.locPinX = s.width / 2;
        s.locPinY = s.height / 2;
        if (!s.flipX && !s.flipY && r.chance(30)) {
            s.locPinX = r.inches(0, s.width);
            s.locPinY = r.inches(0, s.height);
        }
        // Now and then an instance of a master, of the master shape's size
        // (libvisio draws a master's geometry as it is stored), that takes
        // its geometry and mostly its text from it.
        const MasterModel* master = nullptr;
        if (!masters.empty() && r.chance(30)) {
            const MasterModel& m = masters[size_t(r.between(0, int(masters.size()) - 1))];
            if (m.width <= w && m.height <= h) master = &m;
        }
        if (master) {
            s.master = master->index;
            s.masterShape = uint16_t(master->shapeId);
            s.width = master->width;
            s.height = master->height;
            s.locPinX = s.width / 2;
            s.locPinY = s.height / 2;
        }
        s.pinX = s.locPinX + r.inches(0, w - s.width);
        s.pinY = s.locPinY + r.inches(0, h - s.height);
        const Placement onPage = parent.of(PlacementOf(s));
        ++model.shapes;
        if (master) {
            // Without a text of its own, the master's with its runs of
            // character formats.
            if (!r.chance(60)) s.text = Text(r);
            if (!s.text) {
                if (master->text && !master->text->empty()) model.texts.push_back(*master->text);
                if (!master->styled.empty()) model.masterStyled.push_back(master->styled);
            } else if (!s.text->empty()) {
                model.texts.push_back(*s.text);
            }
            if (master->look) model.looks.push_back(*master->look);
            for (const auto& [x, y] : master->vertices) model.vertices.push_back(onPage(x, y));
            for (Path lines : master->lines) {
                for (auto& pt : lines) pt = onPage(pt.first, pt.second);
                model.lines.push_back(lines);
            }
            // An instance of a group holds a shape for each member, placed
            // as the master's member and naming it as its master shape,
            // whose geometry and mostly text it shows.
            if (!master->members.empty()) s.type = 71;
            for (const MasterModel::Member& member : master->members) {
                ShapeSpec ms = member.shape;
                ms.id = newId();
                ms.master = master->index;
                ms.masterShape = uint16_t(member.shape.id);
                ms.geometry.clear();
                ms.text.reset();
                if (r.chance(30)) ms.text = Text(r);
                ++model.shapes;
                const std::optional<std::u16string>& shown = ms.text ? ms.text : member.text;
                if (shown && !shown->empty()) model.texts.push_back(*shown);
                const Placement memberOnPage = onPage.of(PlacementOf(member.shape));
                for (const auto& [x, y] : member.vertices) model.vertices.push_back(memberOnPage(x, y));
                for (Path lines : member.lines) {
                    for (auto& pt : lines) pt = memberOnPage(pt.first, pt.second);
                    model.lines.push_back(lines);
                }
                s.members.push_back(ms);
            }
            return s;
        }
        s.text = Text(r);
        if (s.text && !s.text->empty()) {
            model.texts.push_back(*s.text);
            if (r.chance(35)) s.extra = CharacterRuns(r, *s.text, &model.styled.emplace_back());
            if (s.text->find(u'\n') != std::u16string::npos && r.chance(50)) {
                const std::vector<ChunkSpec> paragraphs = ParagraphRuns(r, *s.text);
                s.extra.insert(s.extra.end(), paragraphs.begin(), paragraphs.end());
            }
        }
        const bool group = depth < 2 && s.width >= 0.75 && s.height >= 0.75 && r.chance(20);
        if (group) {
            s.type = 71;
            for (int n = r.between(1, 3); n > 0; --n) s.members.push_back(shape(s.width, s.height, onPage, depth + 1));
            if (r.chance(25)) addGeometry(s, onPage);
        } else {
            addGeometry(s, onPage);
        }
        return s;
    }

    void addGeometry(ShapeSpec& s, const Placement& onPage) {
        for (int n = r.between(1, 3); n > 0; --n) {
            Path lines, vertices;
            s.geometry.push_back(Section(r, s.width, s.height, &lines, &vertices));
            for (const auto& [x, y] : vertices) model.vertices.push_back(onPage(x, y));
            if (lines.empty()) continue;
            for (auto& pt : lines) pt = onPage(pt.first, pt.second);
            model.lines.push_back(lines);
        }
    }
};

// The page's sheet with its page properties (width and height), which
// drawings store beside the page metrics.
std::vector<ChunkSpec> PageProperties(double width, double height) {
    // The sheet's id list is empty: A is the length of its data, B 0.
    ChunkSpec sheet = MakeChunk(104, 1, 1, Bytes(12, 0), 1);
    sheet.listOffset = 12;
    sheet.listBytes = 0;
    // Width, height, shadow offsets x and y, page scale, drawing scale.
    Bytes values;
    for (double v : {width, height, 0.0, 0.0, 1.0, 1.0}) PutUnit(values, 0, v);
    values.resize(132, 0);
    ChunkSpec props = MakeChunk(146, 1, 2, values);
    return {sheet, props};
}

std::u16string PageName(Random& r, size_t index) {
    std::u16string n = u"Page-";
    n += char16_t(u'1' + index);
    if (r.chance(40)) n += u' ' + Word(r);
    return n;
}

}  // namespace

RandomDiagram MakeRandomDiagram(uint64_t seed) {
    Random r(seed);
    RandomDiagram d;
    d.seed = seed;
    d.spec.compress = r.chance(50);
    // Empty pointers before the pages (pages deleted since), which keep
    // their places in the page ids.
    if (r.chance(30)) d.spec.firstPageId = uint32_t(r.between(1, 3));
    const int foreground = r.between(1, 4);
    const bool withBackground = r.chance(50);
    const int total = foreground + (withBackground ? 1 : 0);
    const int backgroundAt = withBackground ? r.between(0, total - 1) : -1;
    // Up to three masters, each of one shape, stored as drawings store them.
    std::vector<MasterModel> masters;
    if (r.chance(50)) {
        for (int n = r.between(1, 3); n > 0; --n)
            masters.push_back(MakeMaster(r, uint16_t(masters.size()), &d.spec.masters.emplace_back(), &d.spec.styles));
    }
    constexpr std::array<std::pair<double, double>, 3> kSizes{{{8.5, 11}, {11, 8.5}, {8.25, 11.75}}};
    for (int i = 0; i < total; ++i) {
        PageSpec p;
        RandomPage m;
        p.name = m.name = PageName(r, size_t(i));
        p.background = m.background = i == backgroundAt;
        const auto& size = kSizes[size_t(r.between(0, int(kSizes.size()) - 1))];
        p.width = size.first, p.height = size.second;
        p.sheetExtra = PageProperties(p.width, p.height);
        if (r.chance(25)) p.compress = !d.spec.compress;
        PageBuilder b{r, m, masters, {}};
        // Now and then a shape beyond the page's right or top edge, which
        // a reader may scale the page down for.
        // The extent counts the first 25 shapes of the page, which a reader
        // takes to scale it.
        for (int n = r.chance(10) ? r.between(20, 40) : r.between(1, 8); n > 0; --n) {
            const double reach = r.chance(8) ? r.inches(1, 1.75) : 1;
            const ShapeSpec& s = p.shapes.emplace_back(b.shape(p.width * reach, p.height * reach, Placement{}, 0));
            if (p.shapes.size() > 25) continue;
            m.right = std::max(m.right, s.pinX - s.locPinX + s.width);
            m.top = std::max(m.top, s.pinY - s.locPinY + s.height);
        }
        d.spec.pages.push_back(p);
        d.pages.push_back(m);
    }
    for (int i = 0; i < total; ++i) {
        if (i == backgroundAt || backgroundAt < 0 || !r.chance(60)) continue;
        d.spec.pages[size_t(i)].backgroundPage = d.spec.firstPageId + uint32_t(backgroundAt);
        d.pages[size_t(i)].backgroundIndex = backgroundAt;
    }
    cellarfile::testing::CompoundWriter w;
    w.add("VisioDocument", BuildDocument(d.spec));
    d.file = w.bytes();
    return d;
}

std::string Utf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        docsuite::AppendUtf8(&out, uint32_t(c));
    }
    return out;
}

}  // namespace plancraft::testing
