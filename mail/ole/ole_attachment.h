// OLE attachment objects: the object's document taken from its storage
// through the outside OLE library.
#pragma once
#include <cstdint>

#include "mail/tnef/tnef_types.h"

namespace wrapsack {

// Extraction of an attachment of kind 2 (OLE object) into output.
uint32_t tnefExtractOleAttachment(TnefContext* c, TnefAttachment* r, _GFTPIOobj64* output,
                                  tag_RQSubFileExtractInfo* info);

}  // namespace wrapsack
