// The exported table of main-stream names of OLE attachment storages.
#pragma once

namespace wrapsack {

// "\1Ole10Native", "Workbook", ... "\6Primary", then a null pointer.
const char* const* oleStreamNames();

}  // namespace wrapsack
