// OLE attachment objects: the object's document taken from its storage
// through the outside OLE library.
#pragma once
#include <cstdint>

#include "mail/tnef/heap.h"
#include "mail/tnef/tnef_types.h"

namespace wrapsack {

// Extraction of an attachment of kind 2 (OLE object) into output.
// Strings written into the extraction record come from the caller's heap.
uint32_t tnefExtractOleAttachment(TnefContext* c, TnefAttachment* r, _GFTPIOobj64* output,
                                  tag_RQSubFileExtractInfo* info, tag_RQCTNHeap* heap);

// The object's document from its storage data into output: 0 (written,
// linked object described, or copied as it is), 6 the OLE processing failed,
// 16 nothing could be done.
uint32_t oleExtractSubFileFromOleStream(tag_TPZAPIServices* s, const Heap& heap, OLEInterface* ole,
                                        _GFTPIOobj64* storageData, _GFTPIOobj64* output, tag_RQSubFileExtractInfo* info);

}  // namespace wrapsack
