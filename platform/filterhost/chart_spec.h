// Charts for the command-line host: the SPEC text format, the chart records
// built from it through the host's services (with the host object's point,
// marker and number callbacks), and a run of the layout engine that drains
// every drawing object of the plot.
//
// SPEC: one setting per line, '#' starts a comment, numbers in C syntax
// ("nan" and "inf" allowed).
//   type N | view X Y W H [square] | group bar|area|line N
//   bars OVERLAP GAP SHAPE CLUSTERED3D | angles ROTATION ELEVATION PERSPECTIVE
//   stock VOLUME UPDOWN | axiscount N
//   axis A KEY VALUE... (scale, reversed, min, max, major, minor, cross, skip,
//                        labels, ticks MAJOR MINOR, grid MAJOR MINOR, title TEXT)
//   category TEXT | series KIND AXIS NAME|- V...
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/gf_services.h"
#include "common/graph_records.h"

namespace gfhost {
class Host;
}

namespace chartspec {

struct AxisSpec {
    uint32_t scale = 0, reversed = 0;
    bool minSet = false, maxSet = false, crossSet = false;
    double min = 0, max = 0, major = 0, minor = 0, cross = 0;
    int32_t skip = 0;
    uint32_t labels = 0;
    uint32_t majorTicks = 2, minorTicks = 0;
    uint32_t majorGrid = 0, minorGrid = 0;
    std::string title;  // empty: none
};

struct SeriesSpec {
    uint32_t kind = 0;
    uint32_t axis = 1;
    std::string name;  // empty: none
    std::vector<double> values;
};

struct ChartSpec {
    uint32_t type = 0;
    GraphViewRect view{0, 0, 0, 0, 7200, 4320};
    uint32_t barGrouping = 0, areaGrouping = 0, lineGrouping = 0;
    int32_t overlap = 0, gap = 150;
    uint32_t shape = 0, clustered3D = 0;
    int32_t rotation = 20, elevation = 15, perspective = 30;
    uint32_t volume = 0, upDown = 0;
    int32_t axisCount = 2;
    AxisSpec axes[4];
    std::vector<std::string> categories;
    std::vector<SeriesSpec> series;
};

// Parses SPEC text; false with "line N: reason" in *error. With skipBad, a
// line that does not parse is left out instead (fuzzing).
bool parse(const std::string& text, ChartSpec* out, std::string* error, bool skipBad = false);

// The chart records of a spec, built with the services table given (which
// must outlive them). The host object's callbacks give each series a fill
// colour of its own, black edges and square markers.
class ChartRecords {
public:
    explicit ChartRecords(_GFTPgfifServices* services);
    ChartRecords(const ChartRecords&) = delete;
    ChartRecords& operator=(const ChartRecords&) = delete;
    ~ChartRecords();

    // False when a text list cannot be made.
    bool build(const ChartSpec& spec);

    GraphChartRecord* chart() { return &chart_; }
    GraphHost* host();
    const GraphViewRect& view() const { return view_; }

    struct Impl;

private:
    _GFTPgfifServices* t_;
    GraphChartRecord chart_{};
    GraphViewRect view_{};
    std::unique_ptr<Impl> impl_;
};

struct RunResult {
    int defineResult = 0;   // what the define-view operation returned
    int64_t failed = 0;     // allocating, creating or measuring calls that failed
    int64_t objects = 0;    // objects drawn, end objects not counted
    GraphViewRect view{};   // GraphPlotGetExtent(1)
    GraphViewRect plot{};   // GraphPlotGetExtent(0)
    std::string worldLog;   // the world's call log
};

// Runs the layout engine's entry point on the spec: builds the records
// through the host's services (wrapped to count failures), creates the plot,
// defines the view, hands every object up to the first end object to sink
// (which owns it; null destroys it), and destroys the plot. False with a
// reason in *error when the plot cannot be made.
using ObjectSink = std::function<void(_GFTPobject*)>;
bool runChart(gfhost::Host& host, GraphCreatePlotFn create, const ChartSpec& spec, const ObjectSink& sink,
              RunResult* out, std::string* error);

}  // namespace chartspec
