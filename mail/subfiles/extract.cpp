#include "mail/subfiles/extract.h"

#include "mail/mime/smime_process.h"
#include "mail/ole/ole_attachment.h"
#include "mail/render/render.h"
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

uint32_t tnefExtractSubFileToIOobj64(TnefContext* c, int32_t index, _GFTPIOobj64* output,
                                     tag_RQSubFileExtractInfo* info, tag_RQCTNHeap* heap, uint32_t flags) {
    if (!c || !output) return MAIL_BAD_ARGUMENT;
    bool root = c->openFlags & RQINIT_FLAG_ROOT;
    if (root && index == 0) return MAIL_OK;
    c->bodyOnly = (flags & RQEXTRACT_NO_HEADER_BLOCK) ? 1 : 0;
    c->preferRichBody = (flags & RQEXTRACT_PREFER_RICH_BODY) ? 1 : 0;
    c->textConverted = 0;
    c->outputCharset = 0;
    if (info && info->nCharSetAsked) {
        c->outputCharset = info->nCharSetAsked;
        info->nCharSetAsked = 0;
    }
    TnefAttachment* r = tnefRecord(c, root ? index - 1 : index);
    if (!r) return MAIL_NOT_FOUND;
    if (!output->qnOpenFunc || !output->qnCloseFunc || !output->qnSeekFunc || !output->qnWriteFunc ||
        !output->qnOpenFunc(output))
        return MAIL_STREAM;
    output->qnSeekFunc(output, 0, GFSEEK_SET);
    uint32_t result = MAIL_OK;
    if (r->recordClass == kRecordMessage) {
        result = tnefExtractMsgToIOobj(c, r, output);
    } else if (r->kind == ATTACH_MIME_PART) {
        result = tnefExtractMimePart(c, r, output);
    } else if (r->kind == ATTACH_BY_REFERENCE) {
        result = MAIL_OK;
    } else if (r->kind == ATTACH_OLE) {
        result = tnefExtractOleAttachment(c, r, output, info, heap);
    } else {
        result = copyRecordData(c, r, output);
    }
    if (c->textConverted && info) info->nFlags |= RQEXTRACT_FLAG_CONVERTED;
    output->qnSeekFunc(output, 0, GFSEEK_END);
    if (output->qnTellFunc) output->llSize = output->qnTellFunc(output);
    output->qnCloseFunc(output);
    return result;
}

}  // namespace wrapsack
