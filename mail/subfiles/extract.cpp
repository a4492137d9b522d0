#include "mail/subfiles/extract.h"

#include "mail/tnef/input.h"
#include "mail/tnef/tnef.h"

namespace wrapsack {

uint32_t copyRecordData(TnefContext* c, TnefAttachment* r, _GFTPIOobj64* output) {
    if (r->dataLength <= 0) return MAIL_OK;
    if (!seekTo(c->input, r->dataPosition)) return MAIL_STREAM;
    int64_t copied = 0;
    // A short read keeps what was copied but is not a success.
    return copyStream(c->input, output, r->dataLength, &copied) == CopyEnd::Complete ? MAIL_OK : MAIL_STREAM;
}

}  // namespace wrapsack
