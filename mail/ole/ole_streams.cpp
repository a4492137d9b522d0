// The main-stream names of OLE attachment storages, in the order the OLE
// extraction tries them; the table is also exported under its own name.
#include "mail/ole/ole_streams.h"

extern "C" __attribute__((visibility("default"))) const char* const g_rgszOleStreams[] = {
    "\1Ole10Native", "Workbook", "Contents", "CONTENTS", "CONTENTSV30", "SVDATA", "Tabulo Property",
    "AttachContents", "package_stream", "Package", "\6Primary", nullptr};

namespace wrapsack {
const char* const* oleStreamNames() { return g_rgszOleStreams; }
}  // namespace wrapsack
