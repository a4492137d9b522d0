#include "pdf/file/file_io.h"

#include "pdf/context.h"

int64_t PDFReadRaw(PDFContext* ctx, int64_t offset, void* out, int64_t count) {
    _GFTPIOobj* io = ctx->hdr.pIOobj;
    if (offset < 0) offset = 0;
    if (count <= 0 || offset >= ctx->nFileSize) return 0;
    if (count > ctx->nFileSize - offset) count = ctx->nFileSize - offset;
    io->qnSeekFunc(io, offset, GFSEEK_SET);
    int64_t got = 0;
    char* p = static_cast<char*>(out);
    while (got < count) {
        int64_t want = count - got;
        if (want > (1 << 30)) want = 1 << 30;
        int n = io->qnReadFunc(io, p + got, static_cast<int>(want));
        if (n <= 0) break;
        got += n;
    }
    return got;
}

int64_t PDFReadAt(PDFContext* ctx, int64_t offset, PDFStringBuffer* buf, int64_t count) {
    if (offset < 0) offset = 0;
    if (count > ctx->nFileSize - offset) count = ctx->nFileSize - offset;
    if (count <= 0) {
        PDFStringClear(buf);
        return 0;
    }
    buf->nLength = 0;
    buf->pData = buf->pBase;
    if (PDFStringReserve(ctx, buf, count + 1) == 0) return PDF_READ_NO_MEMORY;
    int64_t got = PDFReadRaw(ctx, offset, buf->pBase, count);
    buf->pData = buf->pBase;
    buf->nLength = got > 0 ? static_cast<int32_t>(got) : 0;
    buf->pBase[buf->nLength] = '\0';
    return got;
}
