// libFuzzer target: bytes as a chart description (SPEC lines; lines that do
// not parse are left out), the records built through the host, the plot
// created, laid out and drained, every object destroyed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chart/plotsmith.h"
#include "platform/filterhost/chart_spec.h"
#include "platform/host/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static gfhost::Host* host = [] {
        gfhost::HostOptions o;
        o.pluginDir = gfhost::executableDir();  // depthmill lies beside the target
        return new gfhost::Host(o);
    }();
    chartspec::ChartSpec spec;
    std::string error;
    if (!chartspec::parse(std::string(reinterpret_cast<const char*>(data), size), &spec, &error, true)) return 0;
    chartspec::RunResult run;
    chartspec::runChart(*host, createGraphPlot, spec, nullptr, &run, &error);
    return 0;
}
