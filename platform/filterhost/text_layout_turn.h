// The layout of the text of one turn of a page (runs whose baselines are
// turned alike), for the page layout that parts the runs by turn.
#pragma once
#include <string>
#include <vector>

#include "platform/filterhost/text_layout.h"

namespace filterhost {

// The text of runs turned alike, each placed in the frame of its own
// baseline, or all in the frame of the baseline at *frame (tenths of a
// degree) when frame is given.
std::string layoutTurn(const std::vector<const TextRun*>& runs, const double* frame);

}  // namespace filterhost
