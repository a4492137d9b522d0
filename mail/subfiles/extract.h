// The copy of a record's data by value, which the extraction of plain
// attachments and MIME parts shares.
#pragma once
#include <cstdint>

#include "mail/tnef/tnef_types.h"

namespace wrapsack {

// Copies a record's data (dataLength bytes from dataPosition) to output:
// 0, or 16 when the input ends early (the bytes that came are kept) or a
// write fails.
uint32_t copyRecordData(TnefContext* c, TnefAttachment* r, _GFTPIOobj64* output);

}  // namespace wrapsack
