// filterhost chart [--log FILE] SPEC OUT.emf: a chart laid out by the chart
// layout engine and written as one EMF file.
#pragma once
#include <string>
#include <vector>

#include "platform/host/host.h"

namespace filterhost {

struct ChartOptions {
    std::string spec, out, log;
};

bool parseChartArgs(const std::vector<std::string>& args, ChartOptions* o, std::string* error);
int runChartCommand(gfhost::Host& host, const ChartOptions& o);

}  // namespace filterhost
