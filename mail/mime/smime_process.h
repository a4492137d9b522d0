// S/MIME attachments of a TNEF message: the attachment opened as a MIME
// message through the outside EML reader, its parts presented as records.
#pragma once
#include <cstdint>

#include "mail/tnef/tnef_types.h"

namespace wrapsack {

// Allocates the context's MIME context and runs the S/MIME processing on the
// attachment: the opening's error.
uint32_t tnefStartSMIME(TnefContext* c, TnefAttachment* attachment, uint32_t kind);
// Releases what a MIME context holds (the block stays its owner's).
void freeMIMEcontext(MimeContext* m);
// Extraction of a MIME part record (kind 4) into output.
uint32_t tnefExtractMimePart(TnefContext* c, TnefAttachment* r, _GFTPIOobj64* output);

}  // namespace wrapsack
