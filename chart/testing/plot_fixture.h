// The chart layout engine under test: the plug-in loaded by file name through
// the stand-in host, its exported operations looked up by name, plots made
// from SPEC text (platform/filterhost/chart_spec.h), and what a laid-out plot
// holds: its plot list and the world's call log.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/filterhost/chart_spec.h"
#include "platform/host/host.h"

namespace charttest {

std::string pluginDir();

class Engine {
public:
    Engine();
    bool loaded() const { return lib_.loaded(); }
    gfhost::Host& host() { return *host_; }
    template <class F>
    F fn(const char* name) const {
        return reinterpret_cast<F>(lib_.symbol(name));
    }
    GraphCreatePlotFn create() const { return fn<GraphCreatePlotFn>("createGraphPlot"); }

private:
    std::unique_ptr<gfhost::Host> host_;
    gfhost::Library lib_;
};

// The engine every test of a run shares.
Engine& engine();

// One object of a plot list, as the tests look at it.
struct Obj {
    uint32_t id = 0;
    std::vector<_GFTPpoint> points;  // polylines
    int32_t box[4] = {};             // text starts
    int32_t rotation = 0;
    int32_t radius = 0;              // circles
    _GFTPpoint centre{};             // circles
    std::string text;                // text strings
};

// A plot made from SPEC text, laid out (or not) and destroyed at the end.
class Plot {
public:
    Plot(Engine& e, const std::string& spec, bool define = true);
    ~Plot();
    GraphPlot* get() { return plot_; }
    GraphChartRecord* chart() { return records_->chart(); }
    void define();
    // The plot list's objects in order (not taken off the list).
    std::vector<Obj> plotList() const;
    // The world's call log, as lines.
    std::vector<std::string> worldLog() const;
    // Log lines that start with the prefix.
    std::vector<std::string> calls(const std::string& prefix) const;
    // Drains the plot: every object up to the first end object.
    std::vector<Obj> drain(size_t limit = 10000000);

private:
    Engine& engine_;
    chartspec::ChartSpec spec_;
    std::unique_ptr<chartspec::ChartRecords> records_;
    GraphPlot* plot_ = nullptr;
};

Obj describe(const _GFTPobject* o);
// The log lines' numbers after "key=" (e.g. "n=4" gives 4).
long long field(const std::string& line, const std::string& key);

}  // namespace charttest
