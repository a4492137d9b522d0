/*
 * Takes a TnefContext through its life: opening builds it, extraction serves sub-files from it one
 * at a time, and shutdown releases it. Opening can return a context together with an error, so the
 * caller must still shut that context down. Each extraction that passes its first checks resets
 * the body options and output character set on the context, and reads textConverted back from it
 * after the handler has run.
 */
#include "mail/container.h"

#include "mail/mime/smime_process.h"
#include "mail/ole/ole_attachment.h"
#include "mail/render/render.h"
#include "mail/subfiles/extract.h"
#include "mail/subfiles/metadata.h"
#include "mail/tnef/heap.h"
#include "mail/tnef/tnef.h"

namespace wrapsack {

TnefContext* tnefInitTraced(_GFTPIOobj64* input, tag_TPZAPIServices* services, uint32_t openFlags, uint32_t* error,
                            const TnefTrace* trace) {
    uint32_t dummy = 0;
    // The later stages test and set *error, so a caller that passes null gets a local one.
    if (!error) error = &dummy;
    TnefContext* c = tnefOpen(input, services, openFlags, error, trace);
    if (!c || c->recordCount == 0) return c;
    // The S/MIME attachment is opened whatever the parse's error; its own
    // error counts only after a clean parse, and so does the metadata.
    if (c->smimeAttachment) {
        uint32_t e = tnefStartSMIME(c, c->smimeAttachment, c->smimeKind);
        if (*error == MAIL_OK) *error = e;
    }
    if (*error == MAIL_OK) *error = tnefGetDefaultMetaData(c);
    return c;
}

TnefContext* tnefInit(_GFTPIOobj64* input, tag_TPZAPIServices* services, uint32_t openFlags, void*, void*,
                      uint32_t* error) {
    return tnefInitTraced(input, services, openFlags, error, nullptr);
}

void tnefShutdown(TnefContext* c) {
    if (!c) return;
    if (c->mime) {
        // The order matters: first what the MIME context holds, then its own block, then the
        // TnefContext, whose services pointer is still needed for the free.
        freeMIMEcontext(c->mime);
        Heap::services(c->services).free(c->mime);
        c->mime = nullptr;
    }
    tnefFreeContext(c);
}

uint32_t tnefExtractSubFileToIOobj64(TnefContext* c, int32_t index, _GFTPIOobj64* output,
                                     tag_RQSubFileExtractInfo* info, tag_RQCTNHeap* heap, uint32_t flags) {
    if (!c || !output) return MAIL_BAD_ARGUMENT;
    // With the root flag, index 0 is the root entry, which succeeds with nothing written, and the
    // others shift down by one: index 3 reads record 2.
    bool root = c->openFlags & RQINIT_FLAG_ROOT;
    if (root && index == 0) return MAIL_OK;
    c->bodyOnly = (flags & RQEXTRACT_NO_HEADER_BLOCK) ? 1 : 0;
    c->preferRichBody = (flags & RQEXTRACT_PREFER_RICH_BODY) ? 1 : 0;
    c->textConverted = 0;
    c->outputCharset = 0;
    if (info && info->nCharSetAsked) {
        c->outputCharset = info->nCharSetAsked;
        // The request moves into the context and is zeroed in info, so a caller reusing the record
        // must set it again.
        info->nCharSetAsked = 0;
    }
    TnefAttachment* r = tnefRecord(c, root ? index - 1 : index);
    if (!r) return MAIL_NOT_FOUND;
    // These four callbacks are required and checked before the stream is opened; the tell callback
    // is optional.
    if (!output->qnOpenFunc || !output->qnCloseFunc || !output->qnSeekFunc || !output->qnWriteFunc ||
        !output->qnOpenFunc(output))
        return MAIL_STREAM;
    output->qnSeekFunc(output, 0, GFSEEK_SET);
    uint32_t result = MAIL_OK;
    // The record class is tested first, so a message record never gets as far as the tests of
    // kind.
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
    // What a cut record holds is written, but it is not the whole sub-file.
    if (result == MAIL_OK && r->cut) result = r->cut;
    if (c->textConverted && info) info->nFlags |= RQEXTRACT_FLAG_CONVERTED;
    // This runs after a failed handler too, so an opened stream is always closed. The seek to the
    // end makes the told position the size.
    output->qnSeekFunc(output, 0, GFSEEK_END);
    if (output->qnTellFunc) output->llSize = output->qnTellFunc(output);
    output->qnCloseFunc(output);
    return result;
}

}  // namespace wrapsack
