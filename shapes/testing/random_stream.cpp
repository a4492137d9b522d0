#include "shapes/testing/random_stream.h"

#include <algorithm>
#include <functional>

#include "shapes/testing/stream_writer.h"

namespace sptest {
namespace {

constexpr int64_t kInch = 914400;

// Guide names by converter, as each reads them.
struct GuideRow {
    std::vector<uint32_t> types;
    std::vector<uint32_t> names;
};
const GuideRow kGuideRows[] = {
    {{7, 8, 11, 15, 16, 21, 66, 85}, {0}},
    {{54, 37}, {1}},
    {{110, 13, 67, 68, 69, 70, 71, 77, 93, 94}, {1, 2}},
    {{90, 91, 111}, {1, 2, 3}},
    {{78, 79, 80, 81, 82, 83, 84}, {1, 2, 3, 4}},
};

void putUtf8(std::string& s, uint32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | c >> 6);
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | c >> 12);
        s += char(0x80 | (c >> 6 & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | c >> 18);
        s += char(0x80 | (c >> 12 & 0x3F));
        s += char(0x80 | (c >> 6 & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

const std::vector<uint32_t>& ConvertedPresetTypes() {
    static const std::vector<uint32_t> types = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16, 19, 21,
                                                31, 36, 37, 38, 39, 54, 55, 57, 58, 59, 60, 61, 66, 67, 68, 69, 70,
                                                71, 72, 73, 77, 78, 79, 80, 81, 82, 83, 84, 85, 90, 91, 93, 94, 107,
                                                108, 109, 110, 111};
    return types;
}

std::vector<uint32_t> GuideNamesOf(uint32_t type) {
    for (const GuideRow& row : kGuideRows)
        if (std::find(row.types.begin(), row.types.end(), type) != row.types.end()) return row.names;
    return {};
}

int64_t RandomShape::guide(uint32_t name, int64_t fallback) const {
    for (const auto& [n, v] : guides)
        if (n == name) return v;
    return fallback;
}

bool RandomShape::hasGuide(uint32_t name) const {
    for (const auto& g : guides)
        if (g.first == name) return true;
    return false;
}

RandomStream RandomStreamWriter::make() {
    RandomStream s;
    frame(s);
    size_t n = size_t(between(1, 60));
    for (size_t i = 0; i < n; ++i) s.shapes.push_back(shape(s));
    StreamWriter w;
    if (s.hasFrame) w.frame(s.frameW, s.frameH);
    if (s.hasResolution) w.resolution(s.resX, s.resY);
    for (size_t i = 0; i < s.shapes.size(); ++i) {
        w.begin().shapeId(uint32_t(i + 1));
        write(s.shapes[i], w);
        w.end();
    }
    s.bytes = w.data();
    return s;
}

// Frames of pages and slides in twips or pixels, of random sizes, tiny ones
// (the page is then raised to 100) and far larger ones.
void RandomStreamWriter::frame(RandomStream& s) {
    struct Page {
        uint32_t w, h, res;
    };
    static const Page kPages[] = {{12240, 15840, 1440}, {19200, 10800, 1440}, {11906, 16838, 1440},
                                  {1280, 720, 96},      {1920, 1080, 96},     {612, 792, 72}};
    s.hasFrame = chance(92);
    s.hasResolution = chance(85);
    int mode = int(below(10));
    if (mode < 5) {
        const Page& p = kPages[below(std::size(kPages))];
        s.frameW = p.w, s.frameH = p.h, s.resX = s.resY = p.res;
    } else if (mode < 8) {
        s.frameW = uint32_t(between(100, 200000)), s.frameH = uint32_t(between(100, 200000));
        s.resX = uint32_t(between(1, 4800)), s.resY = chance(70) ? s.resX : uint32_t(between(1, 4800));
    } else if (mode < 9) {
        s.frameW = uint32_t(between(0, 99)), s.frameH = uint32_t(between(0, 99));
        s.resX = s.resY = 1440;
    } else {
        // Far larger frames, some beyond the signed range (the page is then raised to 100).
        s.frameW = uint32_t(between(1000000, chance(20) ? 4294967295 : 2000000000));
        s.frameH = uint32_t(between(1000000, chance(20) ? 4294967295 : 2000000000));
        s.resX = s.resY = uint32_t(between(0, 1440));
    }
}

RandomShape RandomStreamWriter::shape(const RandomStream& s) {
    RandomShape r;
    const auto& types = ConvertedPresetTypes();
    // Now and then a type without a converter of its own: a rectangle.
    static const uint32_t kOthers[] = {0, 14, 17, 56, 112, 200, 100000};
    r.type = chance(94) ? types[below(types.size())] : kOthers[below(std::size(kOthers))];
    place(r, s);
    if (chance(35)) {
        int mode = int(below(4));
        r.rotation = mode == 0 ? int32_t(between(1, 3)) * 5400000
                     : mode == 1 ? int32_t(between(0, 359)) * 60000
                     : mode == 2 ? int32_t(between(0, 21599999))
                                 : int32_t(between(-21600000, -1));
    }
    if (chance(45)) r.flips = uint32_t(between(1, 3));
    guides(r);
    bool lineType = r.type == 19 || r.type == 31 || (r.type >= 36 && r.type <= 39);
    if (!lineType) r.fill = fill(false);
    r.outline = fill(true);
    if (chance(85)) {
        r.hasLine = true;
        static const uint32_t kWidths[] = {0, 3175, 9525, 12700, 25400, 38100, 76200, 190500};
        r.lineKind = uint32_t(chance(60) ? 1 : between(0, 5));
        r.lineWidth = chance(80) ? kWidths[below(std::size(kWidths))] : uint32_t(between(0, 500000));
        for (uint32_t& e : r.lineEnds) e = uint32_t(between(0, 3));
        r.lineEnds[0] = uint32_t(between(0, 5));
        r.lineEnds[3] = uint32_t(between(0, 5));
    }
    if (chance(60)) text(r);
    return r;
}

// The anchor in its group: anywhere inside, on its edges, the whole group,
// without width or height, a point; the group at the origin as a producer
// writes its slide, or far out; now and then no group at all.
void RandomStreamWriter::place(RandomShape& r, const RandomStream&) {
    if (chance(12)) {
        // Anchor values without a group place nothing: the shape covers the page.
        for (int64_t& v : r.anchor) v = between(0, 10 * kInch);
        return;
    }
    r.group = true;
    int64_t gx = 0, gy = 0;
    if (chance(25)) {
        gx = between(-(int64_t(1) << 40), int64_t(1) << 40);
        gy = between(-(int64_t(1) << 40), int64_t(1) << 40);
    }
    int64_t gw, gh;
    int size = int(below(10));
    if (size < 6) gw = between(kInch, 40 * kInch), gh = between(kInch, 40 * kInch);
    else if (size < 8) gw = between(1, kInch), gh = between(1, kInch);
    else gw = between(40 * kInch, int64_t(1) << 40), gh = between(40 * kInch, int64_t(1) << 40);
    r.groupRect[0] = gx, r.groupRect[1] = gy, r.groupRect[2] = gx + gw, r.groupRect[3] = gy + gh;
    auto span = [&](int64_t lo, int64_t len, int64_t* a0, int64_t* a1) {
        switch (below(8)) {
        case 0: *a0 = lo, *a1 = lo + len; break;                               // the whole group
        case 1: *a0 = lo, *a1 = lo + between(0, len); break;                   // on the near edge
        case 2: *a0 = lo + between(0, len), *a1 = lo + len; break;             // on the far edge
        case 3: *a0 = *a1 = lo + between(0, len); break;                       // no extent
        case 4: *a0 = lo + between(0, len), *a1 = std::min(lo + len, *a0 + between(0, 20000)); break;  // tiny
        default: {
            int64_t x = between(0, len), y = between(0, len);
            *a0 = lo + std::min(x, y), *a1 = lo + std::max(x, y);
        }
        }
    };
    span(gx, gw, &r.anchor[0], &r.anchor[2]);
    span(gy, gh, &r.anchor[1], &r.anchor[3]);
}

// Guide values inside their ranges, at their ends, and beyond them on either
// side; now and then a name twice (the first counts) or a name no converter reads.
void RandomStreamWriter::guides(RandomShape& r) {
    static const int32_t kEnds[] = {0, 25000, 50000, 84375, 100000, 200000, 1000000, -1, -50000, 10000000, INT32_MAX, INT32_MIN};
    for (uint32_t name : GuideNamesOf(r.type)) {
        if (chance(25)) continue;
        int mode = int(below(10));
        int32_t v = mode < 5 ? int32_t(between(0, 100000)) : mode < 7 ? int32_t(between(0, 50000)) : kEnds[below(std::size(kEnds))];
        r.guides.push_back({name, v});
    }
    if (!r.guides.empty() && chance(10)) r.guides.push_back({r.guides[0].first, int32_t(between(-100000, 200000))});
    if (chance(5)) r.guides.push_back({uint32_t(between(5, 200)), int32_t(between(0, 100000))});
}

FillSpec RandomStreamWriter::fill(bool outline) {
    FillSpec f;
    int mode = int(below(10));
    if (outline) {
        if (mode < 7) f.kind = 1, f.colour = uint32_t(below(1u << 24));
        return f;
    }
    if (mode < 2) return f;
    if (mode < 6) {
        f.kind = 1;
        f.colour = uint32_t(below(1u << 24));
    } else if (mode < 7) {
        f.kind = 3;
        f.value = between(0, 60);
        f.colour = uint32_t(below(1u << 24));
        f.second = uint32_t(below(1u << 24));
    } else {
        f.kind = 5;
        f.gradientType = uint32_t(between(0, 4));
        f.angle = chance(50) ? int32_t(between(0, 359)) * 60000 : int32_t(between(-21600000, 21600000));
        size_t n = size_t(chance(10) ? between(0, 1) : chance(10) ? 32 : between(2, 8));
        std::vector<uint32_t> pos;
        for (size_t i = 0; i < n; ++i) pos.push_back(uint32_t(between(0, 100000)));
        std::sort(pos.begin(), pos.end());
        if (n && chance(50)) pos.back() = 100000;
        if (n && chance(50)) pos.front() = 0;
        for (size_t i = 0; i < n; ++i) f.stops.push_back({uint32_t(below(1u << 24)), pos[i]});
    }
    return f;
}

// Text of letters from many scripts (one, two, three and four bytes in
// UTF-8), now and then with tabs, line feeds, carriage returns and CR LF.
std::string RandomStreamWriter::unicode(size_t chars, bool controls) {
    struct Range {
        uint32_t lo, hi;
    };
    static const Range kRanges[] = {{0x20, 0x7E},     {0xA0, 0xFF},     {0x100, 0x17F},   {0x391, 0x3C9},
                                    {0x410, 0x44F},   {0x5D0, 0x5EA},   {0x627, 0x64A},   {0x300, 0x36F},
                                    {0x4E00, 0x9FFF}, {0x3041, 0x3096}, {0xAC00, 0xD7A3}, {0xE000, 0xF8FF},
                                    {0xFF01, 0xFF5E}, {0x1F300, 0x1F64F}, {0x10000, 0x1007F}, {0x20000, 0x2A6DF}};
    std::string s;
    for (size_t i = 0; i < chars; ++i) {
        if (controls && chance(8)) {
            static const char* kControls[] = {"\t", "\n", "\r", "\r\n", "\n\r"};
            s += kControls[below(std::size(kControls))];
            continue;
        }
        const Range& r = chance(40) ? kRanges[0] : kRanges[below(std::size(kRanges))];
        putUtf8(s, uint32_t(between(r.lo, r.hi)));
    }
    return s;
}

// A text frame as a producer writes it: the body settings, a start, then
// paragraphs of attribute records, a bullet now and then and runs, each
// ended, and a text end; now and then without a start or an end, or with a
// run after the end.
void RandomStreamWriter::text(RandomShape& r) {
    if (chance(75)) {
        r.body = true;
        static const int64_t kInsets[] = {91440, 45720, 0, 0};
        for (int i = 0; i < 4; ++i) r.insets[i] = chance(70) ? kInsets[i] : between(-10000, 400000);
        r.direction = chance(70) ? 0 : uint32_t(between(1, 2));
        r.anchoring = uint32_t(between(0, 8));
        r.second = uint32_t(between(0, 3));
        r.flag = uint32_t(between(0, 1));
    }
    auto add = [&](uint32_t token, uint32_t value, std::string bytes = {}) {
        TextToken t;
        t.token = token, t.value = value, t.bytes = std::move(bytes);
        r.text.push_back(std::move(t));
    };
    if (chance(85)) add(19, 38);
    size_t paragraphs = size_t(between(1, 3));
    for (size_t p = 0; p < paragraphs; ++p) {
        if (chance(60)) {
            std::vector<int32_t> tabs;
            uint32_t count = uint32_t(between(0, 4));
            for (uint32_t i = 0; i < count; ++i) tabs.push_back(int32_t(between(0, 20 * kInch)));
            if (chance(10)) count = uint32_t(between(5, 40));  // more tabs than the record holds
            add(16, 0, paraRecord(int32_t(between(-kInch, kInch)), int32_t(between(0, 2 * kInch)), int32_t(between(0, kInch)),
                                  int32_t(between(0, kInch)), tabs, count));
        }
        if (chance(15)) {
            TextToken b;
            b.token = 23;
            b.value = 53;
            b.bytes = chance(50) ? std::string("\xEF\x83\x98") : unicode(size_t(between(1, 2)), false);
            b.a = uint32_t(between(0, 1000)), b.b = uint32_t(between(0, 1000));
            r.text.push_back(b);
        }
        size_t runs = size_t(between(1, 3));
        for (size_t i = 0; i < runs; ++i) {
            if (chance(60)) {
                static const char* kFaces[] = {"Arial", "Calibri", "Times New Roman", "MS Gothic"};
                add(17, 0, charRecord(uint32_t(below(1u << 24)), int32_t(between(1, 96)), kFaces[below(std::size(kFaces))]));
            }
            // Now and then a run longer than the reader's buffer.
            if (chance(2)) add(18, 53, unicode(size_t(between(1000, 3000)), true));
            else if (chance(90)) add(18, 53, unicode(size_t(between(1, 40)), true));
            else add(18, uint32_t(chance(50) ? 1 : 51), unicode(size_t(between(1, 10)), true));
        }
        add(19, 47);
    }
    if (chance(90)) add(19, 48);
    if (chance(5)) add(18, 53, unicode(5, false));
}

// The shape's tokens: its properties in the usual order, or now and then in
// another (their order does not matter), with now and then a token of an id
// this reader does not know (a later producer's), which it passes over.
void RandomStreamWriter::write(const RandomShape& r, StreamWriter& w) {
    std::vector<std::function<void()>> props;
    if (r.group || chance(50)) props.push_back([&] { w.anchor(r.anchor[0], r.anchor[1], r.anchor[2], r.anchor[3]); });
    if (r.group) props.push_back([&] { w.group(r.groupRect[0], r.groupRect[1], r.groupRect[2], r.groupRect[3]); });
    if (r.rotation) props.push_back([&] { w.rotation(r.rotation); });
    if (r.flips) props.push_back([&] { w.flips(r.flips); });
    props.push_back([&] { w.preset(r.type); });
    if (!r.guides.empty()) props.push_back([&] { w.guides(r.guides); });
    auto fillTokens = [&](const FillSpec& f, uint32_t which) {
        switch (f.kind) {
        case 1: w.solidFill(f.colour, which); break;
        case 3: w.twoColourFill(f.value, f.colour, f.second, which); break;
        case 5: w.gradientFill(f.gradientType, f.angle, f.stops, which); break;
        default: break;
        }
    };
    props.push_back([&] { fillTokens(r.fill, 11); });
    props.push_back([&] { fillTokens(r.outline, 12); });
    if (r.hasLine)
        props.push_back([&] { w.lineStyle(r.lineKind, r.lineWidth, r.lineEnds[0], r.lineEnds[1], r.lineEnds[2], r.lineEnds[3], r.lineEnds[4], r.lineEnds[5]); });
    if (chance(5)) {
        uint32_t id = uint32_t(between(24, 400));
        std::vector<uint64_t> slots(size_t(between(0, 6)));
        for (uint64_t& v : slots) v = rng_();
        props.push_back([&w, id, slots] { w.token(id, slots); });
    }
    if (chance(25))  // shuffled by our own draws, the same with every library
        for (size_t i = props.size(); i > 1; --i) std::swap(props[i - 1], props[below(i)]);
    for (const auto& p : props) p();
    if (r.body) {
        w.insets(r.insets[0], r.insets[1], r.insets[2], r.insets[3]).direction(r.direction);
        w.anchoring(r.anchoring).bodySecond(r.second).bodyFlag(r.flag);
    }
    for (const TextToken& t : r.text) {
        switch (t.token) {
        case 16: w.paraAttr(t.bytes); break;
        case 17: w.charAttr(t.bytes); break;
        case 18: w.textRun(t.value, t.bytes); break;
        case 19: w.textObj(t.value); break;
        case 23: w.bullet(t.a, t.b, t.value, t.bytes); break;
        default: break;
        }
    }
}

}  // namespace sptest
