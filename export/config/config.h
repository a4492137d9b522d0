// Configuration of an export context between conversions.
#pragma once
#include "export/context/context.h"

namespace outfitter {

// Adds or replaces an element-map entry; 0, 2 (memory) or 6 (no data).
int64_t setElementMapEntry(ExportContext* c, RQXInfo* info);
// Revision-mark settings; 0 or 2.
int64_t setRevisionMarks(ExportContext* c, uint32_t value, const RevisionMarkRecord* data);
void freeRevisionMarks(ExportContext* c);
void freeStyleMapping(ExportContext* c);

}  // namespace outfitter
