// The header-variables walk: summary dates, extents, limits and the handles
// of the table controls, dictionaries and space blocks.
#pragma once
#include "dwg/context.h"

namespace draftmoor {

// Checks a section's sentinels, size and CRC on the window that starts at the
// section; positions at offset 20 and gives the data size.
int dwgSectionEnvelope(GFTPDWGsGlobal* g, const uint8_t start[16], const uint8_t end[16], uint32_t minSize,
                       uint32_t* dataSize);

// Reads the variables from the current position (offset 20 of the section).
int dwgHeaderVariables(GFTPDWGsGlobal* g, tag_RQSummaryInfoEx* summary);

}  // namespace draftmoor
