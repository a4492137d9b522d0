#include "mail/ole/ole_attachment.h"

#include "mail/subfiles/extract.h"

namespace wrapsack {

uint32_t tnefExtractOleAttachment(TnefContext* c, TnefAttachment* r, _GFTPIOobj64* output, tag_RQSubFileExtractInfo*) {
    return copyRecordData(c, r, output);
}

}  // namespace wrapsack
