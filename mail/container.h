// The container operations that run the reader's stages in order: opening
// (the TNEF parse, then the S/MIME attachment through the MIME stage, then
// the message's default metadata), shutdown, and extraction, which hands
// each kind of sub-file to its stage.
#pragma once
#include <cstdint>

#include "mail/tnef/tnef_types.h"

namespace wrapsack {

TnefContext* tnefInit(_GFTPIOobj64* input, tag_TPZAPIServices* services, uint32_t openFlags, void* reserved1,
                      void* reserved2, uint32_t* error);
// tnefInit with a trace of the parse.
TnefContext* tnefInitTraced(_GFTPIOobj64* input, tag_TPZAPIServices* services, uint32_t openFlags, uint32_t* error,
                            const TnefTrace* trace);
void tnefShutdown(TnefContext* c);

uint32_t tnefExtractSubFileToIOobj64(TnefContext* c, int32_t index, _GFTPIOobj64* output,
                                     tag_RQSubFileExtractInfo* info, tag_RQCTNHeap* heap, uint32_t flags);

}  // namespace wrapsack
