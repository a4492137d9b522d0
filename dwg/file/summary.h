// Summary-information elements, DWG dates and the code-page table.
#pragma once
#include <cstdint>

#include "dwg/context.h"

namespace draftmoor {

uint32_t dwgCharSet(const void* ignored, int32_t codePage);
int dwgFileTime(tag_TPZAPIServices* gen, int64_t julianDay, int64_t milliseconds, uint8_t isSpan, uint64_t* out);
int dwgSumInfo(_GFTPgfifServices* obj, tag_RQSummaryInfoEx* pInfo, int32_t slot, const char* name, uint32_t type,
               const uint8_t* value, int32_t length);

}  // namespace draftmoor
