// The MIME and S/MIME operations the reader exports.
#pragma once
#include <cstdint>

#include "mail/tnef/tnef_types.h"

namespace wrapsack {

uint32_t unwrapSMIMEImpl(tag_TPZAPIServices* services, void* credentials, _GFTPIOobj64* input, _GFTPIOobj64* output);
uint32_t getMIMEmsgbodyImpl(MimeContext* m, int32_t charset, _GFTPIOobj64* output);
uint32_t extractMIMEattImpl(MimeContext* m, _GFTPIOobj64* output, int32_t partIndex);

}  // namespace wrapsack
