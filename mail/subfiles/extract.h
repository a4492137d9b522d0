// Extraction of one sub-file into a caller's stream.
#pragma once
#include <cstdint>

#include "mail/tnef/tnef_types.h"

namespace wrapsack {

uint32_t tnefExtractSubFileToIOobj64(TnefContext* c, int32_t index, _GFTPIOobj64* output,
                                     tag_RQSubFileExtractInfo* info, tag_RQCTNHeap* heap, uint32_t flags);
// Copies a record's data (dataLength bytes from dataPosition) to output:
// 0, or 16 when the input ends early (the bytes that came are kept) or a
// write fails.
uint32_t copyRecordData(TnefContext* c, TnefAttachment* r, _GFTPIOobj64* output);

}  // namespace wrapsack
