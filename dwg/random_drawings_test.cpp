// Random drawings of valid structure (seeded: DWG_RANDOM_SEED picks another
// run, DWG_RANDOM_COUNT its length) through the plug-in's entry point,
// checked against the generator's model of what it wrote: in text-only mode
// every string once, in handle order, cut into pages by the line rule; in
// graphics mode the pages in tab order with their names, and on each page
// the entities of its layout's block and of the blocks no other layout owns,
// in drawing order, each through its space's transform and window test,
// nothing else.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "common/saturate.h"
#include "dwg/testing/plugin_session.h"
#include "dwg/testing/random_drawing.h"
#include "platform/testing/env_number.h"

namespace {

using dwgtest::ModelBlock;
using dwgtest::ModelEntity;
using dwgtest::ModelLayout;
using dwgtest::ModelString;
using dwgtest::PluginSession;
using dwgtest::RandomDrawing;
using dwgtest::TextToken;
using dwgtest::TextTokens;
using dwgtest::Window;

uint64_t Seed() { return docsuite::testing::EnvSeed("DWG_RANDOM_SEED", 20261228); }
int Count() { return docsuite::testing::EnvCount("DWG_RANDOM_COUNT", 60); }

constexpr double kUnitsPerInch = 32767.0 / 11;
constexpr double kDegreesPerRadian = 57.29577951307855;

// What a run checked.
struct Tally {
    int drawings = 0, entities = 0, texts = 0, pages = 0, items = 0, tokens = 0;
};
Tally tally;

// What the reader gave, read back from its objects.
struct Item {
    enum Kind { kPolyline, kCircle, kText } kind;
    std::vector<_GFTPpoint> points;  // a polyline's; a circle's centre
    int32_t radius = 0;
    int32_t box[4] = {};  // text: left, top, right, bottom
    int32_t rotation = 0;
    uint32_t align = 0;
    TextTokens tokens;
    // Text: the ids of the group's head (text start, paragraph and character
    // attributes) and the font height, negative for the character height.
    std::vector<uint32_t> head;
    int32_t fontHeight = 0;
};

struct Page {
    std::vector<uint32_t> ids;
    std::vector<GFrectPayload> rects;
    std::vector<Item> items;
    TextTokens tokens;                       // text-only pages: the text between the frame's start and end
    std::vector<std::pair<uint32_t, int64_t>> body;  // text-only pages: object ids and character counts
};

template <typename T>
T Field(const _GFTPobject* o, size_t offset) {
    T v;
    memcpy(&v, reinterpret_cast<const uint8_t*>(o) + offset, sizeof v);
    return v;
}

// Joins runs that follow one another: where the reader cuts a run is its own.
void AddToken(TextTokens* t, const _GFTPobject* o) {
    TextToken::Kind k;
    switch (o->objectID) {
        case textStringObjID: k = TextToken::kText; break;
        case tabObjID: k = TextToken::kTab; break;
        case lineBreakObjID: k = TextToken::kLineBreak; break;
        case textParaObjID: k = TextToken::kParagraph; break;
        default: return;
    }
    if (k != TextToken::kText) {
        t->push_back({k, "", 0, 0});
        return;
    }
    const char* p = Field<const char*>(o, 32);
    const int64_t n = Field<int64_t>(o, 40);
    const uint32_t charSet = Field<uint32_t>(o, 48);
    if (t->empty() || t->back().kind != TextToken::kText || t->back().charSet != charSet)
        t->push_back({TextToken::kText, "", 0, charSet});
    if (p != nullptr && n > 0) t->back().bytes.append(p, size_t(n));
    t->back().chars += Field<int64_t>(o, 24);
}

// The pages the reader gives from the current one on, or that one alone.
std::vector<Page> DrainPages(PluginSession& s, bool onePage = false) {
    std::vector<Page> pages(1);
    _GFTPgfifServices* t = s.host.objServices();
    bool inText = false;
    for (int n = 0; n < 1000000; ++n) {
        _GFTPobject* o = s.handle->fpGetObject(s.handle);
        if (o == nullptr) break;
        Page& p = pages.back();
        p.ids.push_back(o->objectID);
        switch (o->objectID) {
            case polylineObjID: {
                Item it{Item::kPolyline, {}, 0, {}, 0, 0, {}, {}, 0};
                for (uint32_t i = 0; i < o->u.polyline.pPoints->nCount; ++i) it.points.push_back(o->u.polyline.pPoints->pts[i]);
                p.items.push_back(it);
                break;
            }
            case circleObjID:
                p.items.push_back({Item::kCircle, {o->u.circle.ptCenter}, o->u.circle.nRadius, {}, 0, 0, {}, {}, 0});
                break;
            case rectangleObjID: p.rects.push_back(o->u.rect); break;
            case textStartObjID: {
                Item it{Item::kText, {}, 0, {}, Field<int32_t>(o, 40), Field<uint32_t>(o, 44), {}, {}, 0};
                memcpy(it.box, reinterpret_cast<const uint8_t*>(o) + 24, sizeof it.box);
                p.items.push_back(it);
                inText = true;
                break;
            }
            case textEndObjID: inText = false; break;
            case textParaAttObjID: if (inText) p.items.back().head.push_back(o->objectID); break;
            case textCharAttObjID:
                if (inText) {
                    p.items.back().head.push_back(o->objectID);
                    p.items.back().fontHeight = o->u.textCharAtt.lfHeight;
                }
                break;
            default:
                if (inText) {
                    AddToken(&p.items.back().tokens, o);
                    AddToken(&p.tokens, o);
                    if (o->objectID == textStringObjID || o->objectID == tabObjID || o->objectID == lineBreakObjID ||
                        o->objectID == textParaObjID)
                        p.body.push_back({o->objectID, o->objectID == textStringObjID ? Field<int64_t>(o, 24) : 0});
                }
                break;
        }
        const bool end = o->objectID == nxtPageObjID || o->objectID == theEndObjID;
        t->GFdestroyObject(t, o);
        if (end && onePage) return pages;
        if (end) pages.emplace_back();
    }
    pages.pop_back();
    return pages;
}

std::string Show(const TextTokens& t) {
    std::string s;
    for (const TextToken& k : t) {
        if (k.kind == TextToken::kTab) s += "\\t";
        if (k.kind == TextToken::kLineBreak) s += "\\n";
        if (k.kind == TextToken::kParagraph) s += "\\p";
        if (k.kind == TextToken::kText) {
            s += "[";
            for (unsigned char c : k.bytes) {
                char b[8];
                snprintf(b, sizeof b, c >= 0x20 && c < 0x7F ? "%c" : "<%02X>", c);
                s += b;
            }
            s += '/';
            s += std::to_string(k.chars);
            s += " cs";
            s += std::to_string(k.charSet);
            s += ']';
        }
    }
    return s;
}

void Append(TextTokens* to, const ModelString& s) {
    if (!s.empty()) to->insert(to->end(), s.tokens.begin(), s.tokens.end());
}

// ---- Text-only mode -------------------------------------------------------

TextTokens ExpectedText(const RandomDrawing& d, bool moreText) {
    TextTokens t;
    for (const ModelEntity* e : d.TextObjectsInHandleOrder()) {
        switch (e->kind) {
            case ModelEntity::kXrecord:
                for (const ModelString& s : e->items) Append(&t, s);
                break;
            default:
                Append(&t, e->value);
                if (moreText) Append(&t, e->tag);
                if (moreText && e->kind == ModelEntity::kAttdef) Append(&t, e->prompt);
                break;
        }
    }
    return t;
}

void CheckTextOnly(const RandomDrawing& d, bool graphicsAsked, uint32_t pgFlags) {
    PluginSession s(pgFlags);
    ASSERT_TRUE(s.OpenBytes(d.bytes, graphicsAsked)) << "error " << s.error();
    EXPECT_DOUBLE_EQ(s.profile.dPageWidth, 8.5);
    EXPECT_EQ(s.handle->fpGetPageNames, nullptr);
    std::vector<Page> pages = DrainPages(s);
    ASSERT_EQ(int32_t(pages.size()), s.profile.nPages);
    TextTokens all;
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("text page " + std::to_string(i + 1));
        const Page& p = pages[i];
        const bool last = i + 1 == pages.size();
        ASSERT_FALSE(p.ids.empty());
        EXPECT_EQ(p.ids.back(), last ? theEndObjID : nxtPageObjID);
        // A string cut at a code may continue on the next page.
        for (const TextToken& k : p.tokens) {
            if (k.kind == TextToken::kText && !all.empty() && all.back().kind == TextToken::kText &&
                all.back().charSet == k.charSet) {
                all.back().bytes += k.bytes;
                all.back().chars += k.chars;
            } else {
                all.push_back(k);
            }
        }
        if (p.ids.size() == 2) continue;  // a drawing without text: no frame
        ASSERT_GE(p.ids.size(), 7u);
        EXPECT_EQ(p.ids[0], filledAreaAttObjID);
        EXPECT_EQ(p.ids[1], rectangleObjID);
        EXPECT_EQ(p.ids[2], textStartObjID);
        EXPECT_EQ(p.ids[p.ids.size() - 2], textEndObjID);
        // A page is closed before the object at which more than 99 lines are counted.
        int64_t n = 1;
        for (const auto& o : p.body) {
            EXPECT_LE(n, 99) << "a page ran past 99 lines";
            // A run counts a line for each 64 characters begun, a line break or paragraph end one, a tab none.
            n += o.first == textStringObjID ? o.second / 64 + 1 : o.first == tabObjID ? 0 : 1;
        }
        if (!last) {
            EXPECT_GT(n, 99) << "a page closed early";
        }
    }
    const TextTokens want = ExpectedText(d, (pgFlags & 0x10) != 0);
    tally.pages += int(pages.size());
    tally.tokens += int(want.size());
    for (size_t k = 0; k < all.size() || k < want.size(); ++k) {
        if (k < all.size() && k < want.size() && all[k] == want[k]) continue;
        ADD_FAILURE() << "text differs at token " << k << " of " << all.size() << " (want " << want.size()
                      << ")\n  got  " << Show(TextTokens(all.begin() + long(std::min(k, all.size())), all.begin() + long(std::min(k + 3, all.size()))))
                      << "\n  want " << Show(TextTokens(want.begin() + long(std::min(k, want.size())), want.begin() + long(std::min(k + 3, want.size()))));
        break;
    }
}

// ---- Graphics mode --------------------------------------------------------

// A page name as the host gives it: the layout's name converted from the
// drawing's code page to the host's output set, by iconv's names of the sets.
std::string Converted(const std::string& name, uint32_t from, uint32_t to) {
    if (from == to) return name;
    static const std::map<uint32_t, const char*> kNames = {
        {1, "SHIFT_JIS"}, {2, "GB2312"}, {3, "BIG5"}, {4, "EUC-KR"}, {5, "WINDOWS-1250"}, {6, "WINDOWS-1251"},
        {7, "WINDOWS-1252"}, {8, "WINDOWS-1253"}, {9, "WINDOWS-1254"}, {15, "ISO-8859-2"}, {53, "UTF-8"}};
    if (!kNames.count(from) || !kNames.count(to)) return "(no converter named for the sets)";
    iconv_t cd = iconv_open(kNames.at(to), kNames.at(from));
    if (cd == iconv_t(-1)) return "(iconv cannot convert)";
    std::string in = name, result(name.size() * 4 + 8, '\0');
    char* ip = in.data();
    char* op = result.data();
    size_t il = in.size(), ol = result.size();
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == size_t(-1)) return "(iconv failed)";
    result.resize(result.size() - ol);
    return result;
}

// The page transform: trunc(v x scale) + offset, the sum saturated to 32
// bits (the terms themselves may lie beyond them for a drawing far from its
// origin).
int32_t Clamp32(int64_t v) { return int32_t(std::min<int64_t>(INT32_MAX, std::max<int64_t>(INT32_MIN, v))); }

struct Transform {
    double scale = 1;
    int64_t offsetX = 0, offsetY = 0;
    Window window;
    int32_t x(double v) const { return Clamp32(int64_t(std::trunc(v * scale)) + offsetX); }
    int32_t y(double v) const { return Clamp32(int64_t(std::trunc(v * scale)) + offsetY); }
    int32_t length(double v) const { return docsuite::SaturateCast<int32_t>(v * scale); }
};

// The window fitted into the landscape page with half an inch around it;
// the smaller of the two ratios keeps it on the page whatever its shape.
Transform Fit(const Window& e) {
    Transform t;
    t.window = e;
    t.scale = std::fmin((32767 - kUnitsPerInch) / e.width(), (25319 - kUnitsPerInch) / e.height());
    const int64_t half = int64_t(kUnitsPerInch * 0.5);
    t.offsetX = -int64_t(std::trunc(e.minX * t.scale)) + half;
    t.offsetY = -int64_t(std::trunc(e.minY * t.scale)) + half;
    return t;
}

bool In(const Window& w, double x, double y) { return w.minX <= x && x <= w.maxX && w.minY <= y && y <= w.maxY; }

struct Expected {
    std::vector<Item> items;
    std::vector<std::string> what;  // the entity each item comes from
};

Item TextItem(const Transform& t, double x, double y, double boxHeight, double boxWidth, double rotationDeg,
              uint32_t align, double textHeight, const ModelString& s) {
    Item it{Item::kText, {}, 0, {}, 0, align, s.tokens, {textParaAttObjID, textCharAttObjID}, 0};
    it.fontHeight = -t.length(textHeight);
    it.box[0] = t.x(x);
    it.box[3] = t.y(y);
    it.box[1] = it.box[3] + t.length(boxHeight);
    it.box[2] = it.box[0] + t.length(boxWidth);
    it.rotation = int32_t(rotationDeg * 10.0);
    return it;
}

// What the drawing of one entity leaves for the next on its page: the last
// MTEXT's insertion point, the model transform and window a viewport sets.
struct DrawState {
    bool mtext = false;
    double mtextX = 0;
    Transform model;
    Window modelWindow;
};

void Draw(const ModelEntity& e, const Transform& t, const Window& w, DrawState* st, Expected* out) {
    const auto& p = e.points;
    const std::string what = "entity " + std::to_string(e.handle);
    auto polyline = [&](const std::vector<std::pair<double, double>>& pts) {
        Item it{Item::kPolyline, {}, 0, {}, 0, 0, {}, {}, 0};
        for (const auto& q : pts) it.points.push_back({t.x(q.first), t.y(q.second)});
        out->items.push_back(it);
        out->what.push_back(what);
    };
    switch (e.kind) {
        case ModelEntity::kLine:
            if (In(w, p[0].first, p[0].second) && In(w, p[1].first, p[1].second)) polyline(p);
            break;
        case ModelEntity::kLwpolyline:
        case ModelEntity::kPolyline2d:
            if (In(w, p[0].first, p[0].second)) polyline(p);
            break;
        case ModelEntity::kCircle:
        case ModelEntity::kArc:
            if (In(w, p[0].first, p[0].second)) {
                Item it{e.kind == ModelEntity::kCircle ? Item::kCircle : Item::kPolyline,
                        {{t.x(p[0].first), t.y(p[0].second)}}, t.length(e.radius), {}, 0, 0, {}, {}, 0};
                // An arc: its centre and radius stand in for the points, checked apart.
                it.rotation = e.kind == ModelEntity::kArc ? 1 : 0;
                it.box[0] = int32_t(e.startAngle * 1e6);
                it.box[1] = int32_t(e.endAngle * 1e6);
                out->items.push_back(it);
                out->what.push_back(what);
            }
            break;
        case ModelEntity::kText:
        case ModelEntity::kAttdef: {
            const ModelString& s = e.kind == ModelEntity::kText ? e.value : e.tag;
            if (s.empty() || !In(w, p[0].first, p[0].second) || !In(w, p[0].first, p[0].second + e.height)) break;
            const uint32_t align = e.kind == ModelEntity::kText ? 0 : uint32_t(3 * e.horzAlign + e.vertAlign);
            out->items.push_back(TextItem(t, p[0].first, p[0].second, e.height,
                                          e.rotation == 0.0 ? t.window.maxX - p[0].first : 0.0,
                                          e.rotation * kDegreesPerRadian, align, e.height, s));
            out->what.push_back(what);
            break;
        }
        case ModelEntity::kLeader:
            if (!p.empty() && In(w, p[0].first, p[0].second)) {
                polyline(p);
                if (e.annotation == 0) {
                    // A stroke toward the last MTEXT, at the last vertex's height.
                    const _GFTPpoint last = out->items.back().points.back();
                    out->items.back().points.push_back({st->mtext ? t.x(st->mtextX) : last.x, last.y});
                }
            }
            break;
        case ModelEntity::kMtext:
            st->mtext = true;
            st->mtextX = p[0].first;
            if (e.value.empty() || !In(w, p[0].first, p[0].second) ||
                !In(w, p[0].first + e.rectWidth, p[0].second + e.rectHeight))
                break;
            out->items.push_back(TextItem(t, p[0].first, p[0].second, e.rectHeight > 0 ? e.rectHeight : e.height,
                                          e.rectWidth, e.dirY == 1.0 ? 90.0 : 0.0, 0, e.height, e.value));
            out->what.push_back(what);
            break;
        default:
            break;
    }
}

// The page of layout L: its block, then every block no other layout owns,
// each once; a paper layout's block through the layout's transform and
// window, every other block through the model's.
// A viewport of the layout's own block: model space drawn after it shows
// the viewport's view, fitted so that the view lines up with the viewport.
void View(const ModelEntity& v, const Window& E, DrawState* st) {
    const double cx = v.points[0].first, cy = v.points[0].second;
    if (v.viewHeight == v.rectHeight || !(v.rectHeight > 0) || !(v.viewHeight > 0)) return;
    const double vw = v.rectWidth / v.rectHeight * v.viewHeight;
    st->modelWindow = {v.viewX - vw / 2, v.viewY - v.viewHeight / 2, v.viewX + vw / 2, v.viewY + v.viewHeight / 2};
    const double r = v.viewHeight / v.rectHeight;
    st->model = Fit({v.viewX - (cx - E.minX) * r, v.viewY - (cy - E.minY) * r, v.viewX + (E.maxX - cx) * r,
                     v.viewY + (E.maxY - cy) * r});
}

Expected ExpectedPage(const RandomDrawing& d, const ModelLayout& L, const Transform& layout, const Transform& model,
                      DrawState* st) {
    Expected out;
    *st = DrawState{};
    st->model = model;
    st->modelWindow = model.window;
    std::vector<bool> drawn(d.blocks.size(), false);
    auto drawBlock = [&](size_t bi) {
        if (drawn[bi]) return;
        drawn[bi] = true;
        const ModelBlock& b = d.blocks[bi];
        const bool paper = b.layout >= 0 && !b.model;
        for (const ModelEntity& e : b.entities) {
            if (e.kind == ModelEntity::kViewport) {
                View(e, L.extents, st);
            } else if (paper) {
                Draw(e, layout, L.extents, st, &out);
            } else {
                Draw(e, st->model, st->modelWindow, st, &out);
            }
        }
    };
    drawBlock(size_t(L.block));
    for (size_t bi = 0; bi < d.blocks.size(); ++bi) {
        const ModelBlock& b = d.blocks[bi];
        if (b.layout >= 0 && !b.model && b.layout != int(&L - d.layouts.data())) continue;
        drawBlock(bi);
    }
    return out;
}

std::string ShowItem(const Item& it) {
    std::string s = it.kind == Item::kPolyline ? "polyline" : it.kind == Item::kCircle ? "circle" : "text";
    for (const _GFTPpoint& p : it.points) s += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    if (it.kind == Item::kCircle) s += " r" + std::to_string(it.radius);
    if (it.kind == Item::kText) {
        s += " box";
        for (int32_t v : it.box) s += " " + std::to_string(v);
        s += " rot " + std::to_string(it.rotation) + " align " + std::to_string(it.align) + " font " +
             std::to_string(it.fontHeight) + " head";
        for (uint32_t id : it.head) s += " " + std::to_string(id);
        s += " " + Show(it.tokens);
    }
    return s;
}

bool Near(int64_t a, int64_t b, int64_t tolerance = 1) { return std::llabs(a - b) <= tolerance; }

// An actual item against the model's, within rounding.
bool Matches(const Item& got, const Item& want) {
    if (want.kind == Item::kPolyline && want.rotation == 1) {
        // An arc: the host's points run from the start angle to the end
        // angle at the radius.
        if (got.kind != Item::kPolyline || got.points.size() < 2) return false;
        const _GFTPpoint c = want.points[0];
        const double r = want.radius;
        for (const _GFTPpoint& p : got.points)
            if (std::fabs(std::hypot(double(p.x) - c.x, double(p.y) - c.y) - r) > 2.5) return false;
        const double a0 = want.box[0] / 1e6, a1 = want.box[1] / 1e6;
        const _GFTPpoint& f = got.points.front();
        const _GFTPpoint& l = got.points.back();
        return std::hypot(f.x - (c.x + r * std::cos(a0)), f.y - (c.y + r * std::sin(a0))) <= 3 &&
               std::hypot(l.x - (c.x + r * std::cos(a1)), l.y - (c.y + r * std::sin(a1))) <= 3;
    }
    if (got.kind != want.kind || got.points.size() != want.points.size()) return false;
    for (size_t i = 0; i < got.points.size(); ++i)
        if (!Near(got.points[i].x, want.points[i].x) || !Near(got.points[i].y, want.points[i].y)) return false;
    if (want.kind == Item::kCircle) return Near(got.radius, want.radius);
    if (want.kind == Item::kText) {
        for (int i = 0; i < 4; ++i)
            if (!Near(got.box[i], want.box[i], 2)) return false;
        return Near(got.rotation, want.rotation) && got.align == want.align && got.head == want.head &&
               Near(got.fontHeight, want.fontHeight) && Show(got.tokens) == Show(want.tokens);
    }
    return true;
}

// The window a layout's page is fitted to: its limits (Model) or extents,
// the model's when those span nothing (a layout whose extents are unset).
const Window& LayoutWindow(const RandomDrawing& d, const ModelLayout& L) {
    const Window& w = L.model ? L.limits : L.extents;
    return w.minX <= w.maxX && w.minY <= w.maxY && (w.width() > 0 || w.height() > 0) ? w : d.modelExtents;
}

void CheckPage(const RandomDrawing& d, const ModelLayout& L, size_t i, size_t count, const Page& p, DrawState* st) {
    SCOPED_TRACE("page " + std::to_string(i + 1) + " (" + L.name + ")");
    ASSERT_GE(p.ids.size(), 6u);
    EXPECT_EQ(p.ids[0], filledAreaAttObjID);
    EXPECT_EQ(p.ids[1], rectangleObjID);
    EXPECT_EQ(p.ids[2], filledAreaAttObjID);
    EXPECT_EQ(p.ids[3], polylineAttObjID);
    EXPECT_EQ(p.ids.back(), i + 1 == count ? theEndObjID : nxtPageObjID);
    const Window& lw = LayoutWindow(d, L);
    const Transform layout = Fit(lw);
    // The layout's rectangle.
    ASSERT_EQ(p.rects.size(), 2u);
    EXPECT_TRUE(Near(p.rects[1].rcBox[0], layout.x(lw.minX)) && Near(p.rects[1].rcBox[1], layout.y(lw.minY)) &&
                Near(p.rects[1].rcBox[2], layout.x(lw.maxX)) && Near(p.rects[1].rcBox[3], layout.y(lw.maxY)))
        << p.rects[1].rcBox[0] << " " << p.rects[1].rcBox[1] << " " << p.rects[1].rcBox[2] << " " << p.rects[1].rcBox[3];
    const Expected want = ExpectedPage(d, L, layout, Fit(d.modelExtents), st);
    size_t k = 0;
    for (; k < want.items.size() && k < p.items.size(); ++k) {
        if (!Matches(p.items[k], want.items[k])) {
            ADD_FAILURE() << "item " << k << " (" << want.what[k] << ")\n  got  " << ShowItem(p.items[k])
                          << "\n  want " << ShowItem(want.items[k]);
            return;
        }
    }
    tally.pages += 1;
    tally.items += int(k);
    EXPECT_EQ(p.items.size(), want.items.size())
        << "next: " << (k < p.items.size() ? "got " + ShowItem(p.items[k]) : "want " + ShowItem(want.items[k]));
}

void CheckGraphics(const RandomDrawing& d) {
    PluginSession s;
    ASSERT_TRUE(s.OpenBytes(d.bytes, true)) << "error " << s.error();
    EXPECT_DOUBLE_EQ(s.profile.dPageWidth, 11.0);
    // Pages in tab order, named by their layouts.
    std::vector<const ModelLayout*> byTab(d.layouts.size(), nullptr);
    for (const ModelLayout& l : d.layouts) byTab[size_t(l.tab)] = &l;
    ASSERT_EQ(s.profile.nPages, int32_t(byTab.size()));
    uint32_t n = 0;
    char** names = nullptr;
    ASSERT_EQ(s.handle->fpGetPageNames(s.handle, &n, &names), 1);
    ASSERT_EQ(n, byTab.size());
    const uint32_t out = s.host.genServices()->nOutCharSet;
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_EQ(std::string(names[i] ? names[i] : ""), Converted(byTab[i]->name, d.charSet, out)) << "page " << i + 1;
    std::vector<Page> pages = DrainPages(s);
    ASSERT_EQ(pages.size(), byTab.size());
    DrawState st;
    for (size_t i = 0; i < pages.size(); ++i) CheckPage(d, *byTab[i], i, pages.size(), pages[i], &st);
    // Pages again in random order: each is built afresh and reads the same.
    dwgtest::DrawingRng rng(d.seed);
    for (int k = 0; k < 3; ++k) {
        const size_t i = size_t(rng.below(int(pages.size())));
        ASSERT_EQ(s.handle->fpGotoPage(s.handle, int32_t(i + 1)), 1);
        std::vector<Page> one = DrainPages(s, true);
        ASSERT_EQ(one.size(), 1u);
        SCOPED_TRACE("again");
        CheckPage(d, *byTab[i], i, pages.size(), one[0], &st);
    }
}

// The drawing's layouts and blocks, for the report of a failure.
std::string Describe(const RandomDrawing& d) {
    static const char* kinds[] = {"line",   "circle", "arc",     "lwpolyline", "polyline2d", "text",  "mtext",
                                  "attdef", "attrib", "insert", "xrecord",    "viewport",   "leader",
                                  "point",  "ellipse", "solid",  "dimension", "wipeout", "proxy"};
    std::string s;
    for (const ModelLayout& l : d.layouts)
        s += "layout " + std::to_string(l.handle) + " '" + l.name + "' tab " + std::to_string(l.tab) + " block " +
             std::to_string(l.block) + "\n";
    for (size_t i = 0; i < d.blocks.size(); ++i) {
        const ModelBlock& b = d.blocks[i];
        s += "block " + std::to_string(i) + " " + b.name + " header " + std::to_string(b.header) + " layout " +
             std::to_string(b.layout) + ":";
        for (const ModelEntity& e : b.entities) {
            s += ' ';
            s += kinds[e.kind];
            s += ' ';
            s += std::to_string(e.handle);
        }
        s += "\n";
    }
    return s;
}

void Count(const RandomDrawing& d, Tally* t) {
    ++t->drawings;
    for (const ModelBlock& b : d.blocks) t->entities += int(b.entities.size());
    t->texts += int(d.TextObjectsInHandleOrder().size());
}

void RunVersion(uint32_t version, const char* name) {
    const uint64_t seed = Seed();
    tally = Tally{};
    for (int i = 0; i < Count(); ++i) {
        const uint64_t one = seed * 1000 + uint64_t(i);
        const RandomDrawing d = dwgtest::MakeRandomDrawing(one, version);
        SCOPED_TRACE(std::string(name) + " drawing of seed " + std::to_string(one) + " (DWG_RANDOM_SEED=" +
                     std::to_string(seed) + ", number " + std::to_string(i) + ")");
        Count(d, &tally);
        CheckTextOnly(d, version >= 8, i % 2 ? 0x10 : 0);
        if (version < 8) CheckGraphics(d);
        if (::testing::Test::HasFailure()) {
            printf("%s", Describe(d).c_str());
            break;
        }
    }
    printf("%s seed %llu: %d drawings, %d entities in blocks, %d text objects; %d pages, %d drawn items and %d text "
           "tokens matched\n",
           name, static_cast<unsigned long long>(seed), tally.drawings, tally.entities, tally.texts, tally.pages,
           tally.items, tally.tokens);
}

TEST(RandomDrawings, R2000) { RunVersion(6, "R2000"); }
TEST(RandomDrawings, R2004) { RunVersion(7, "R2004"); }
TEST(RandomDrawings, R2007) { RunVersion(8, "R2007"); }

}  // namespace
