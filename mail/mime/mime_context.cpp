// MIME messages through the outside EML reader.
#include "mail/mime/mime_exports.h"
#include "mail/mime/smime_process.h"
#include "mail/subfiles/extract.h"

namespace wrapsack {

struct MimeContext {
    uint32_t kind;
};

uint32_t tnefStartSMIME(TnefContext*, TnefAttachment*, uint32_t) { return MAIL_OK; }
void freeMIMEcontext(MimeContext*) {}
uint32_t tnefExtractMimePart(TnefContext* c, TnefAttachment* r, _GFTPIOobj64* output) {
    return copyRecordData(c, r, output);
}
uint32_t unwrapSMIMEImpl(tag_TPZAPIServices*, void*, _GFTPIOobj64*, _GFTPIOobj64*) { return MAIL_ENCRYPTED; }
uint32_t getMIMEmsgbodyImpl(MimeContext*, int32_t, _GFTPIOobj64*) { return MAIL_BAD_ARGUMENT; }
uint32_t extractMIMEattImpl(MimeContext*, _GFTPIOobj64*, int32_t) { return MAIL_BAD_ARGUMENT; }

}  // namespace wrapsack
