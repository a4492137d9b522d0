// Container information, sub-file information records and record times.
#pragma once
#include <cstdint>

#include "mail/tnef/tnef_types.h"

namespace wrapsack {

uint32_t tnefGetContainerInfo(TnefContext* c, tag_RQContainerInfo* info, tag_RQCTNHeap* heap);
uint32_t tnefGetSubFileInfo(TnefContext* c, int32_t index, tag_RQSubFileInfo* info, tag_RQCTNHeap* heap);
// 6 when the record has no properties; else 0 (the time stays 0 when none is found).
uint32_t tnefGetSubfileTime(TnefContext* c, TnefAttachment* r);

}  // namespace wrapsack
