// R13-R2000 file structure: section locators, header variables, classes and
// the object map; the three section readers also serve the later containers.
#pragma once
#include "dwg/context.h"

namespace draftmoor {

int dwgR15Init(GFTPDWGsGlobal* g);
int dwgR15Header(GFTPDWGsGlobal* g, tag_RQSummaryInfoEx* summary);
int dwgR15Class(GFTPDWGsGlobal* g);
int dwgR15ObjectMap(GFTPDWGsGlobal* g);
int dwgR15SumInfo(GFTPDWGsGlobal* g, tag_RQSummaryInfoEx* summary);

// Appends one entry to the object map (geometric growth); status 2 when refused.
int dwgMapAppend(GFTPDWGsGlobal* g, uint64_t handle, int64_t location);
// Builds the by-handle index of the object map; call once the map is complete.
int dwgMapIndex(GFTPDWGsGlobal* g);
// The first map entry (in map order) with the handle, or null.
const DwgMapEntry* dwgMapFind(const GFTPDWGsGlobal* g, uint64_t handle);

// Section sentinels.
extern const uint8_t kHeaderStartSentinel[16];
extern const uint8_t kHeaderEndSentinel[16];
extern const uint8_t kClassesStartSentinel[16];
extern const uint8_t kClassesEndSentinel[16];
extern const uint8_t kFileStartSentinel[16];

}  // namespace draftmoor
