/*
 * Serves positioned reads of the input from a few cached blocks, and opens data-folder files as
 * separate streams that bypass that cache. PDFReadAt clamps the request, grows the string buffer
 * and hands over to PDFReadRaw, which copies out of the blocks BlockAt finds or loads; a request
 * larger than one block goes straight to the stream. The blocks and their use clock live in
 * ctx->objs.readCache and stay allocated until PDFReadCacheFree.
 */
#include "pdf/file/file_io.h"

#include <cstring>

#include "pdf/context.h"
#include "pdf/heap.h"

// Reads straight from the stream.
static int64_t ReadStream(PDFContext* ctx, int64_t offset, void* out, int64_t count) {
    _GFTPIOobj* io = ctx->hdr.pIOobj;
    io->qnSeekFunc(io, offset, GFSEEK_SET);
    int64_t got = 0;
    char* p = static_cast<char*>(out);
    // A read may return less than asked, so the loop goes on until the count is met or the stream
    // gives nothing more. The 1 GiB cap keeps the request within the int that qnReadFunc takes.
    while (got < count) {
        int64_t want = count - got;
        if (want > (1 << 30)) want = 1 << 30;
        int n = io->qnReadFunc(io, p + got, static_cast<int>(want));
        if (n <= 0) break;
        got += n;
    }
    return got;
}

void PDFReadCacheFree(PDFContext* ctx) {
    PDFReadCache& c = ctx->objs.readCache;
    for (PDFReadSlot& s : c.aSlots) PDFFree(ctx, s.pBlock);
    c = PDFReadCache{};
}

// The slot that holds the block starting at blockStart, read into the least
// recently used slot when none does; null when no block can be allocated.
static PDFReadSlot* BlockAt(PDFContext* ctx, int64_t blockStart) {
    PDFReadCache& c = ctx->objs.readCache;
    PDFReadSlot* victim = nullptr;
    for (PDFReadSlot& s : c.aSlots) {
        if (s.nLength > 0 && s.nOffset == blockStart) {
            s.nUsed = ++c.nClock;
            return &s;
        }
        // An empty slot first, else the one used least recently.
        const bool empty = s.nLength == 0;
        // With slots last used at 5, empty, and 3, the victim moves from the first to the second
        // and stays there, since a filled slot does not replace an empty one.
        if (victim == nullptr || (empty && victim->nLength != 0) ||
            (empty == (victim->nLength == 0) && s.nUsed < victim->nUsed))
            victim = &s;
    }
    if (victim->pBlock == nullptr) {
        victim->pBlock = static_cast<char*>(PDFMalloc(ctx, PDF_READ_BLOCK));
        if (victim->pBlock == nullptr) return nullptr;
    }
    int64_t got = ReadStream(ctx, blockStart, victim->pBlock, PDF_READ_BLOCK);
    victim->nOffset = blockStart;
    // A failed read leaves length 0, which marks the slot empty, so a later lookup cannot match
    // its offset.
    victim->nLength = got > 0 ? static_cast<int32_t>(got) : 0;
    victim->nUsed = ++c.nClock;
    return victim;
}

int64_t PDFReadRaw(PDFContext* ctx, int64_t offset, void* out, int64_t count) {
    if (offset < 0) offset = 0;
    if (count <= 0 || offset >= ctx->nFileSize) return 0;
    if (count > ctx->nFileSize - offset) count = ctx->nFileSize - offset;
    if (count > PDF_READ_BLOCK) return ReadStream(ctx, offset, out, count);
    char* to = static_cast<char*>(out);
    int64_t copied = 0;
    while (copied < count) {
        const int64_t at = offset + copied;
        // Rounds down to the block grid: offset 65546 gives block 65536, and the copy starts 10
        // bytes into it.
        const int64_t blockStart = at - at % PDF_READ_BLOCK;
        PDFReadSlot* s = BlockAt(ctx, blockStart);
        if (s == nullptr) return copied + ReadStream(ctx, at, to + copied, count - copied);
        const int64_t avail = s->nLength - (at - blockStart);
        if (avail <= 0) break;  // the stream ended early
        const int64_t n = avail < count - copied ? avail : count - copied;
        memcpy(to + copied, s->pBlock + (at - blockStart), static_cast<size_t>(n));
        copied += n;
        if (s->nLength < PDF_READ_BLOCK) break;  // a short block: nothing after it
    }
    return copied;
}

int64_t PDFReadAt(PDFContext* ctx, int64_t offset, PDFStringBuffer* buf, int64_t count) {
    if (offset < 0) offset = 0;
    if (count > ctx->nFileSize - offset) count = ctx->nFileSize - offset;
    if (count <= 0) {
        PDFStringClear(buf);
        return 0;
    }
    // Object lookups advance pData past text they skip, so it goes back to pBase before the buffer
    // is filled again.
    buf->nLength = 0;
    buf->pData = buf->pBase;
    if (PDFStringReserve(ctx, buf, count + 1) == 0) return PDF_READ_NO_MEMORY;
    int64_t got = PDFReadRaw(ctx, offset, buf->pBase, count);
    buf->pData = buf->pBase;
    buf->nLength = got > 0 ? static_cast<int32_t>(got) : 0;
    buf->pBase[buf->nLength] = '\0';
    return got;
}

_GFTPIOobj* PDFOpenDataFile(PDFContext* ctx, const char* name) {
    tag_TPZAPIServices* gs = ctx->pGenServices;
    if (gs == nullptr || gs->fpCreateIOObjFromPath == nullptr) return nullptr;
    char path[sizeof ctx->szDataDir + 16];
    // The folder and name are joined with no separator, so szDataDir has to end in one. Both
    // lengths are bounded to leave room for the NUL; a name that does not fit is cut.
    const size_t dirLen = strnlen(ctx->szDataDir, sizeof ctx->szDataDir - 1);
    const size_t nameLen = strnlen(name, sizeof path - dirLen - 1);
    std::memcpy(path, ctx->szDataDir, dirLen);
    std::memcpy(path + dirLen, name, nameLen);
    path[dirLen + nameLen] = '\0';
    _GFTPIOobj* s = gs->fpCreateIOObjFromPath(gs, path, "rb");
    if (s == nullptr) return nullptr;
    if (s->qnOpenFunc == nullptr || s->qnOpenFunc(s) == 0) {
        if (s->qnReleaseFunc != nullptr) s->qnReleaseFunc(s);
        return nullptr;
    }
    return s;
}

void PDFCloseDataFile(_GFTPIOobj* s) {
    if (s == nullptr) return;
    if (s->qnCloseFunc != nullptr) s->qnCloseFunc(s);
    if (s->qnReleaseFunc != nullptr) s->qnReleaseFunc(s);
}
