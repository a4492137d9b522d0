#include "platform/filterhost/chart_spec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "common/i18n.h"
#include "common/saturate.h"
#include "platform/host/host.h"

namespace chartspec {
namespace {

constexpr int32_t kLabelHeight = -160;  // an 8-point em height in twips, negated as a LOGFONT gives it
constexpr int32_t kTitleHeight = 200;
constexpr uint32_t kMarkerSize = 80;
constexpr uint32_t kLineWidth = 30;  // a line series, 1.5 points in twips
constexpr int kMaxObjects = 50000000;  // a drain that never ends is cut here

// Series fill colours (red, green, blue).
constexpr _GFTPcolor kPalette[] = {{0x4F, 0x81, 0xBD, 0}, {0xC0, 0x50, 0x4D, 0}, {0x9B, 0xBB, 0x59, 0},
                                   {0x80, 0x64, 0xA2, 0}, {0x4B, 0xAC, 0xC6, 0}, {0xF7, 0x96, 0x46, 0}};
constexpr _GFTPcolor kBlack{0, 0, 0, 0};
constexpr _GFTPcolor kGrey{0xA0, 0xA0, 0xA0, 0};

// A word of the description as a message shows it: control bytes, bytes
// past ASCII and backslashes as escapes, so that a damaged description can
// neither cut the message short (a zero byte) nor send codes to the terminal.
std::string shown(const std::string& word) {
    std::string out;
    for (unsigned char ch : word) {
        if (ch == '\\') {
            out += "\\\\";
        } else if (ch < 32 || ch > 126) {
            char b[8];
            snprintf(b, sizeof b, "\\x%02X", ch);
            out += b;
        } else {
            out.push_back(char(ch));
        }
    }
    return out;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

bool number(const std::string& s, double* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    *v = strtod(s.c_str(), &end);
    return end && *end == 0;
}

template <class Int>
bool integer(const std::string& s, Int* v) {
    double d;
    if (!number(s, &d)) return false;
    *v = docsuite::SaturateCast<Int>(d);
    return true;
}

// The rest of a line after its first n words.
std::string restAfter(const std::string& line, size_t n) {
    size_t i = 0;
    for (size_t k = 0; k < n; ++k) {
        while (i < line.size() && isspace(uint8_t(line[i]))) ++i;
        while (i < line.size() && !isspace(uint8_t(line[i]))) ++i;
    }
    while (i < line.size() && isspace(uint8_t(line[i]))) ++i;
    size_t e = line.size();
    while (e > i && isspace(uint8_t(line[e - 1]))) --e;
    return line.substr(i, e - i);
}

bool parseAxis(const std::string& line, const std::vector<std::string>& w, ChartSpec* s, std::string* why) {
    uint32_t a;
    if (w.size() < 3 || !integer(w[1], &a) || a > 3) return *why = "axis needs a number 0 to 3 and a setting", false;
    AxisSpec& ax = s->axes[a];
    for (size_t i = 2; i < w.size();) {
        const std::string& k = w[i];
        if (k == "title") {
            ax.title = restAfter(line, i + 1);
            return true;
        }
        bool two = k == "ticks" || k == "grid";
        if (i + (two ? 2 : 1) >= w.size()) return *why = "axis " + k + " needs a value", false;
        const std::string& v = w[i + 1];
        bool ok = true;
        if (k == "scale") ok = integer(v, &ax.scale);
        else if (k == "reversed") ok = integer(v, &ax.reversed);
        else if (k == "min") ok = number(v, &ax.min), ax.minSet = true;
        else if (k == "max") ok = number(v, &ax.max), ax.maxSet = true;
        else if (k == "major") ok = number(v, &ax.major);
        else if (k == "minor") ok = number(v, &ax.minor);
        else if (k == "cross") ok = number(v, &ax.cross), ax.crossSet = true;
        else if (k == "skip") ok = integer(v, &ax.skip);
        else if (k == "labels") ok = integer(v, &ax.labels);
        else if (k == "ticks") ok = integer(v, &ax.majorTicks) && integer(w[i + 2], &ax.minorTicks);
        else if (k == "grid") ok = integer(v, &ax.majorGrid) && integer(w[i + 2], &ax.minorGrid);
        else return (*why = "unknown axis setting ") += shown(k), false;
        if (!ok) return *why = "bad value for axis " + k, false;
        i += two ? 3 : 2;
    }
    return true;
}

bool parseLine(const std::string& line, ChartSpec* s, std::string* why) {
    std::vector<std::string> w = words(line);
    if (w.empty()) return true;
    const std::string& k = w[0];
    auto need = [&](size_t n) {
        if (w.size() < n + 1) {
            *why = k + " needs " + std::to_string(n) + " values";
            return false;
        }
        return true;
    };
    auto ints = [&](std::initializer_list<int32_t*> out) {
        size_t i = 1;
        for (int32_t* o : out)
            if (!integer(w[i++], o)) return *why = "bad number in " + k, false;
        return true;
    };
    if (k == "type") return need(1) && (integer(w[1], &s->type) || (*why = "bad type", false));
    if (k == "view") {
        if (!need(4) || !ints({&s->view.x, &s->view.y, &s->view.width, &s->view.height})) return false;
        s->view.square = w.size() > 5 && w[5] == "square";
        return true;
    }
    if (k == "group") {
        uint32_t g;
        if (!need(2) || !integer(w[2], &g)) return *why = "group needs a kind and a number", false;
        if (w[1] == "bar") s->barGrouping = g;
        else if (w[1] == "area") s->areaGrouping = g;
        else if (w[1] == "line") s->lineGrouping = g;
        else return *why = "group kind is bar, area or line", false;
        return true;
    }
    if (k == "bars") {
        int32_t shape, clustered;
        if (!need(4) || !ints({&s->overlap, &s->gap, &shape, &clustered})) return false;
        s->shape = uint32_t(shape), s->clustered3D = uint32_t(clustered);
        return true;
    }
    if (k == "angles") return need(3) && ints({&s->rotation, &s->elevation, &s->perspective});
    if (k == "stock") {
        int32_t v, u;
        if (!need(2) || !ints({&v, &u})) return false;
        s->volume = uint32_t(v), s->upDown = uint32_t(u);
        return true;
    }
    if (k == "axiscount") return need(1) && ints({&s->axisCount});
    if (k == "axis") return parseAxis(line, w, s, why);
    if (k == "category") {
        s->categories.push_back(restAfter(line, 1));
        return true;
    }
    if (k == "series") {
        SeriesSpec r;
        if (!need(3) || !integer(w[1], &r.kind) || !integer(w[2], &r.axis))
            return *why = "series needs a kind, an axis and a name", false;
        r.name = w[3] == "-" ? "" : w[3];
        for (size_t i = 4; i < w.size(); ++i) {
            double v;
            if (!number(w[i], &v)) return (*why = "bad series value ") += shown(w[i]), false;
            r.values.push_back(v);
        }
        s->series.push_back(std::move(r));
        return true;
    }
    (*why = "unknown setting ") += shown(k);
    return false;
}

}  // namespace

bool parse(const std::string& text, ChartSpec* out, std::string* error, bool skipBad) {
    ChartSpec s;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::string why;
        if (!parseLine(line, &s, &why) && !skipBad) {
            if (error) *error = std::string("line ") + std::to_string(n) + ": " + why;
            return false;
        }
    }
    *out = std::move(s);
    return true;
}

// ---- records ------------------------------------------------------------------

struct ChartRecords::Impl {
    struct HostObject {
        GraphHost host;  // first: the engine sees only this
        ChartRecords* owner;
    } host{};
    std::vector<GraphSeriesRecord> series;
    std::vector<GraphCategoryRecord> categories;
    std::vector<std::vector<double>> values;
    std::vector<_GFTPobjList*> lists;  // every text list made, freed at the end
};

namespace {

int getPointFormat(GraphHost*, GraphChartRecord* chart, int series, int, GraphPointFormat* out) {
    if (!out) return 0;
    *out = GraphPointFormat{};
    const _GFTPcolor colour = kPalette[size_t(std::max(series, 0)) % (sizeof kPalette / sizeof kPalette[0])];
    // Lines (line series, the Y series of XY charts, and the high-low lines
    // and open and close ticks of stock charts) are drawn with their edge: in
    // the series colour and wide enough to see. Solids get a fill in the
    // series colour and a thin black edge.
    bool known = chart && chart->series && series >= 0 && series < chart->seriesCount;
    uint32_t kind = known ? chart->series[series].kind : 2;
    bool line = kind == 0 || kind == 5 || (kind >= 8 && kind <= 11);
    out->fill.nEdgeStyle = 1;
    out->fill.nEdgeWidth = line ? kLineWidth : 1;
    out->fill.edgeColor = line ? colour : kBlack;
    out->fill.bEdge = 1;
    out->fill.nFillKind = 1;
    out->fill.fillColor = colour;
    return 1;
}

int getMarkerFormat(GraphHost*, GraphChartRecord*, int series, int, GraphMarkerFormat* out) {
    if (!out) return 0;
    *out = GraphMarkerFormat{};
    out->nKind = 1;
    out->nSize = kMarkerSize;
    out->fillColor = kPalette[size_t(std::max(series, 0)) % (sizeof kPalette / sizeof kPalette[0])];
    out->edgeColor = kBlack;
    return 1;
}

void formatAxisValue(GraphHost*, const uint8_t*, char* buffer, int size, double value) {
    if (buffer && size > 0) snprintf(buffer, size_t(size), "%g", value);
}

// A text object list: text start, character attributes, the text, text end.
_GFTPobjList* textList(_GFTPgfifServices* t, const std::string& text, int32_t height) {
    _GFTPobjList* list = nullptr;
    auto add = [&](_GFTPobject* o) {
        if (!o) return false;
        if (!t->GFaddObjList(t, &list, o, -1)) {
            t->GFdestroyObject(t, o);
            return false;
        }
        return true;
    };
    bool ok = add(t->GFcreateObject(t, textStartObjID));
    _GFTPobject* att = ok ? t->GFcreateObject(t, textCharAttObjID) : nullptr;
    if (att) {
        att->u.textCharAtt.lfHeight = height;
        att->u.textCharAtt.lfWeight = 400;
        strncpy(att->u.textCharAtt.lfFaceName, "Arial", sizeof att->u.textCharAtt.lfFaceName - 1);
    }
    ok = ok && add(att);
    _GFTPobject* str = ok ? t->GFcreateObject(t, textStringObjID) : nullptr;
    if (str) {
        auto* b = static_cast<uint8_t*>(t->GFcalloc(t, int64_t(text.size()) + 1, 1));
        if (b) {
            memcpy(b, text.data(), text.size());
            str->u.textString.pText = b;
            str->u.textString.llBytes = int64_t(text.size());
            str->u.textString.llChars = int64_t(text.size());
            str->u.textString.nCharSet = RQCS_UTF8;
        } else {
            t->GFdestroyObject(t, str);
            str = nullptr;
        }
    }
    ok = ok && add(str) && add(t->GFcreateObject(t, textEndObjID));
    if (!ok && list) t->GFfreeObjList(t, &list);
    return ok ? list : nullptr;
}

GraphLineAttr line(uint32_t style, _GFTPcolor colour) {
    GraphLineAttr l{};
    l.nStyle = style;
    l.nWidth = 1;
    l.color = colour;
    return l;
}

bool isFinite(double v) { return std::isfinite(v); }

}  // namespace

ChartRecords::ChartRecords(_GFTPgfifServices* services) : t_(services), impl_(std::make_unique<Impl>()) {}

ChartRecords::~ChartRecords() {
    for (_GFTPobjList*& l : impl_->lists)
        if (l) t_->GFfreeObjList(t_, &l);
}

GraphHost* ChartRecords::host() { return &impl_->host.host; }

bool ChartRecords::build(const ChartSpec& s) {
    Impl& m = *impl_;
    m.host.host.services = t_;
    m.host.host.GetPointFormat = getPointFormat;
    m.host.host.GetMarkerFormat = getMarkerFormat;
    m.host.host.FormatAxisValue = formatAxisValue;
    m.host.owner = this;
    view_ = s.view;
    auto list = [&](const std::string& text, int32_t height) -> _GFTPobjList* {
        if (text.empty()) return nullptr;
        _GFTPobjList* l = textList(t_, text, height);
        if (l) m.lists.push_back(l);
        return l;
    };
    GraphChartRecord& c = chart_;
    c = GraphChartRecord{};
    c.chartType = s.type;
    c.rotation = s.rotation;
    c.elevation = s.elevation;
    c.perspective = s.perspective;
    c.axisCount = s.axisCount;
    c.volume = s.volume;
    c.stockOption = s.upDown;
    c.barGrouping = s.barGrouping;
    c.areaGrouping = s.areaGrouping;
    c.lineGrouping = s.lineGrouping;
    c.overlap = s.overlap;
    c.gapWidth = s.gap;
    c.barShape = s.shape;
    c.clustered3D = s.clustered3D;
    for (int a = 0; a < 4; ++a) {
        const AxisSpec& in = s.axes[a];
        GraphAxisRecord& ax = c.axes[a];
        ax.scaleType = in.scale;
        ax.reversed = in.reversed;
        ax.userMin = in.min, ax.userMinSet = in.minSet;
        ax.userMax = in.max, ax.userMaxSet = in.maxSet;
        ax.crossValue = in.cross, ax.crossSet = in.crossSet;
        ax.lineStyle = 1, ax.lineWidth = 1, ax.lineColour = kBlack;
        ax.wallFormat.fill.nEdgeStyle = 1;
        ax.wallFormat.fill.nEdgeWidth = 1;
        ax.wallFormat.fill.edgeColor = kGrey;
        ax.majorUnit = in.major;
        ax.minorUnit = in.minor;
        ax.majorTickType = in.majorTicks;
        ax.minorTickType = in.minorTicks;
        ax.majorTickLine = line(1, kBlack);
        ax.minorTickLine = line(1, kBlack);
        ax.majorGrid = line(in.majorGrid, kGrey);
        ax.minorGrid = line(in.minorGrid, kGrey);
        ax.labelSkip = in.skip;
        ax.labelFont.lfHeight = kLabelHeight;
        ax.labelFont.lfWeight = 400;
        strncpy(ax.labelFont.lfFaceName, "Arial", sizeof ax.labelFont.lfFaceName - 1);
        ax.labelPosition = in.labels;
        ax.title = list(in.title, kTitleHeight);
        if (!in.title.empty() && !ax.title) return false;
    }
    size_t N = s.series.size(), K = s.categories.size();
    if (K == 0)
        for (const SeriesSpec& r : s.series) K = std::max(K, r.values.size());
    m.values.assign(N, {});
    m.series.assign(N, GraphSeriesRecord{});
    for (size_t i = 0; i < N; ++i) {
        const SeriesSpec& r = s.series[i];
        m.values[i] = r.values;
        GraphSeriesRecord& sr = m.series[i];
        sr.kind = r.kind;
        sr.valueAxis = r.axis;
        sr.valueCount = int32_t(std::min<size_t>(r.values.size(), INT32_MAX));
        sr.values = m.values[i].empty() ? nullptr : m.values[i].data();
        sr.nameList = list(r.name, kLabelHeight);
        if (!r.name.empty() && !sr.nameList) return false;
        bool any = false;
        for (double v : r.values)
            if (isFinite(v)) sr.minValue = any ? std::min(sr.minValue, v) : v, any = true;
    }
    // The data extremes of each axis, from the finite values of its series;
    // the X values of XY charts belong to the X axis.
    bool seen[4] = {};
    for (size_t i = 0; i < N; ++i) {
        uint32_t a = s.series[i].kind == 4 ? 0 : s.series[i].axis;
        if (a > 3) continue;
        for (double v : s.series[i].values) {
            if (!isFinite(v)) continue;
            GraphAxisRecord& ax = c.axes[a];
            ax.dataMin = seen[a] ? std::min(ax.dataMin, v) : v;
            ax.dataMax = seen[a] ? std::max(ax.dataMax, v) : v;
            seen[a] = true;
        }
    }
    m.categories.assign(K, GraphCategoryRecord{});
    for (size_t k = 0; k < s.categories.size(); ++k) {
        m.categories[k].nameList = list(s.categories[k], kLabelHeight);
        if (!s.categories[k].empty() && !m.categories[k].nameList) return false;
    }
    // Stacked extremes per category, value axis and kind: the stacked value of
    // each series is its own value plus the earlier ones of its kind on its
    // axis of the same sign (all of them in charts whose areas stack), with
    // the absolute values of lines and areas in 3-D charts.
    bool withSigns = s.areaGrouping == 1 || s.areaGrouping == 2;
    for (size_t k = 0; k < K; ++k) {
        GraphCategoryRecord& cat = m.categories[k];
        double pos[4][3] = {}, neg[4][3] = {};
        bool have[4][3] = {};
        for (size_t i = 0; i < N; ++i) {
            const SeriesSpec& r = s.series[i];
            int kind = r.kind == 0 ? 0 : r.kind == 1 ? 1 : r.kind == 2 ? 2 : -1;
            if (kind < 0 || r.axis > 3) continue;
            double v = k < r.values.size() && isFinite(r.values[k]) ? r.values[k] : 0;
            if (kind < 2 && (s.type == 3 || s.type == 4)) v = std::fabs(v);
            double& p = pos[r.axis][kind];
            double& n = neg[r.axis][kind];
            double stacked = v + (withSigns ? p + n : v >= 0 ? p : n);
            (v >= 0 ? p : n) += v;
            double* mins[3] = {cat.lineMin, cat.areaMin, cat.barMin};
            double* maxs[3] = {cat.lineMax, cat.areaMax, cat.barMax};
            double& lo = mins[kind][r.axis];
            double& hi = maxs[kind][r.axis];
            lo = have[r.axis][kind] ? std::min(lo, stacked) : stacked;
            hi = have[r.axis][kind] ? std::max(hi, stacked) : stacked;
            have[r.axis][kind] = true;
        }
    }
    c.seriesCount = int32_t(N);
    c.series = m.series.empty() ? nullptr : m.series.data();
    c.categoryCount = int32_t(std::min<size_t>(K, INT32_MAX));
    c.categories = m.categories.empty() ? nullptr : m.categories.data();
    return true;
}

// ---- a run of the engine ---------------------------------------------------------

namespace {

// The services table handed to the engine: the host's, with every allocating,
// creating and measuring call counted when it fails. The table comes first,
// so a call's table argument finds the count; it is also the text context.
struct Counting {
    _GFTPgfifServices table;
    _GFTPgfifServices* real;
    int64_t failures;
};

Counting* counting(_GFTPgfifServices* t) { return reinterpret_cast<Counting*>(t); }

template <class R>
R note(_GFTPgfifServices* t, R r) {
    if (!r) ++counting(t)->failures;
    return r;
}

void* cMalloc(_GFTPgfifServices* t, int64_t n) { return note(t, counting(t)->real->GFmalloc(counting(t)->real, n)); }
void* cCalloc(_GFTPgfifServices* t, int64_t n, int64_t s) {
    return note(t, counting(t)->real->GFcalloc(counting(t)->real, n, s));
}
_GFTPobject* cCreate(_GFTPgfifServices* t, uint32_t id) {
    return note(t, counting(t)->real->GFcreateObject(counting(t)->real, id));
}
_GFTPptsList* cPts(_GFTPgfifServices* t, int32_t n) {
    return note(t, counting(t)->real->GFcreatePtsList(counting(t)->real, n));
}
_GFTPobjList* cCopy(_GFTPgfifServices* t, _GFTPobjList* l) { return note(t, counting(t)->real->GFcopyObjList(t, l)); }
int cAdd(_GFTPgfifServices* t, _GFTPobjList** head, _GFTPobject* o, int32_t pos) {
    return note(t, counting(t)->real->GFaddObjList(t, head, o, pos));
}
int cExtent(void* context, _GFTPobjList* list, int32_t flags) {
    auto* c = static_cast<Counting*>(context);
    int r = c->real->GFtextListExtent(nullptr, list, flags);
    if (!r) ++c->failures;
    return r;
}

}  // namespace

bool runChart(gfhost::Host& host, GraphCreatePlotFn create, const ChartSpec& spec, const ObjectSink& sink,
              RunResult* out, std::string* error) {
    *out = RunResult{};
    _GFTPgfifServices* real = host.objServices();
    Counting wrap{*real, real, 0};
    wrap.table.GFmalloc = cMalloc;
    wrap.table.GFcalloc = cCalloc;
    wrap.table.GFcreateObject = cCreate;
    wrap.table.GFcreatePtsList = cPts;
    wrap.table.GFcopyObjList = cCopy;
    wrap.table.GFaddObjList = cAdd;
    wrap.table.GFtextListExtent = cExtent;
    _GFTPgfifServices* t = &wrap.table;
    ChartRecords records(t);
    if (!records.build(spec)) {
        *error = "cannot build the chart records (out of memory)";
        return false;
    }
    records.chart()->textContext = &wrap;
    int ok = 0;
    GraphPlot* plot = create(records.host(), records.chart(), &ok);
    if (!plot || !ok) {
        *error = "createGraphPlot failed: the 3-D world library depthmill or its create3Dworld cannot be had";
        return false;
    }
    out->defineResult = plot->fpDefineView(plot, &records.view());
    for (int i = 0; i < kMaxObjects; ++i) {
        _GFTPobject* o = plot->fpProcess(plot);
        if (!o) {
            ++wrap.failures;
            break;
        }
        if (o->objectID == theEndObjID) {
            t->GFdestroyObject(t, o);
            break;
        }
        ++out->objects;
        if (sink)
            sink(o);
        else
            t->GFdestroyObject(t, o);
    }
    plot->fpGetExtent(plot, 1, &out->view);
    plot->fpGetExtent(plot, 0, &out->plot);
    gfhost::Library world;
    std::string ignored;
    size_t refusals = 0;
    if (world.open(host.libraryPath("depthmill"), &ignored)) {
        using LogFn = const char* (*)(Graph3DWorld*, size_t*);
        if (auto fn = reinterpret_cast<LogFn>(world.symbol("depthmillCallLog"))) out->worldLog = fn(plot->world, &refusals);
    }
    plot->fpDestroy(plot);
    out->failed = wrap.failures + int64_t(refusals);
    return true;
}

}  // namespace chartspec
