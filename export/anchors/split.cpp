/*
 * Cuts the output of one page into several files. A wrapper stream hands writes on to the page's
 * real stream and counts the bytes; at the template set's split size it raises bSplitPending and
 * tells the exporter through fpSplit. Callback id 1 then reaches splitPage, which names a new
 * file, ends the old one, relinks the anchors and wraps the next stream with a fresh count.
 * Wrapper and counter live in the context, so wrapping a second stream redirects the first wrapper
 * too.
 */
#include "export/anchors/split.h"

#include <cstring>

#include "export/anchors/callback.h"
#include "export/macros/process.h"
#include "export/templates/output.h"

namespace outfitter {

namespace {

CountingState* state(OutputStream* s) { return static_cast<CountingState*>(s->pPrivate); }

int countOpen(OutputStream* s, const char* mode) { return openOut(state(s)->target, mode) ? 1 : 0; }
int countSeek(OutputStream* s, int64_t off, int origin) {
    OutputStream* t = state(s)->target;
    return t && t->fpSeek ? t->fpSeek(t, off, origin) : 0;
}
int64_t countTell(OutputStream* s) { return tellOut(state(s)->target); }
int countClose(OutputStream* s) {
    OutputStream* t = state(s)->target;
    return t && t->fpClose ? t->fpClose(t) : 0;
}
// Counts what the target reports as written, not what was asked for. With a split size of 1000,
// full writes of 600 and 500 bytes raise the flag at 1100, and the second write still lands whole
// in the old file. Counting then rests until splitPage clears the flag.
uint32_t countWrite(OutputStream* s, const void* bytes, uint32_t n) {
    CountingState* st = state(s);
    ExportContext* c = st->ctx;
    OutputStream* t = st->target;
    uint32_t r = t && t->fpWrite ? t->fpWrite(t, bytes, n) : 0;
    if (!c->bSplitPending) {
        st->count += r;
        const TemplateSet* ts = c->pTemplateSet;
        int64_t size = ts ? int64_t(ts->nSplitSize) : 0;
        if (int64_t(st->count) >= size) {
            c->bSplitPending = 1;
            // A size of 0, or no template set, raises the flag on the first write but sends no
            // split request.
            if (size != 0 && c->Exporter.fpSplit && c->hExporter) c->Exporter.fpSplit(c->hExporter, c->pCurBlock);
        }
    }
    return r;
}

// Records are handed out from blocks of five that stay where they are; only the list of block
// pointers is reallocated, so earlier records keep their addresses. The list grows by five slots
// at block counts 0, 5, 10 and so on: the sixth record needs a new block but no longer list.
SplitContinuation* nextContinuation(ExportContext* c) {
    if (!c->ppContBlocks || c->nContUsed == 5) {
        auto* blk = static_cast<SplitContinuation*>(xCalloc(c, 5, sizeof(SplitContinuation)));
        if (!blk) return nullptr;
        if (c->nContBlocks % 5 == 0) {
            auto* list = static_cast<SplitContinuation**>(
                xRealloc(c, c->ppContBlocks, (c->nContBlocks + 5) * sizeof(SplitContinuation*)));
            if (!list) {
                xFree(c, blk);
                return nullptr;
            }
            c->ppContBlocks = list;
        }
        c->ppContBlocks[c->nContBlocks++] = blk;
        c->nContUsed = 0;
    }
    return &c->ppContBlocks[c->nContBlocks - 1][c->nContUsed++];
}

}  // namespace

OutputStream* rqxWrapOutputStream(ExportContext* c, OutputStream* target) {
    c->Counting = {c, target, 0};
    OutputStream& s = c->CountingStream;
    s.pPrivate = &c->Counting;
    s.fpOpen = countOpen;
    s.fpWrite = countWrite;
    s.fpSeek = countSeek;
    s.fpTell = countTell;
    s.fpClose = countClose;
    return &s;
}

OutputStream* splitPage(ExportContext* c) {
    const TemplateSet* t = c->pTemplateSet;
    if (!c->PageInfo.pPages || !c->apPageStreams || !t ||
        (c->StreamOptions.nSplitValue == 0 && (!t->nSplitSize || !t->pszTemplate32)))
        return c->pCurOutput;
    if (c->nCurPage < 0 || uint32_t(c->nCurPage) >= c->PageInfo.nPages) return c->pCurOutput;
    const int32_t keptHeading = c->nCurHeading;
    // Naming and the end template run with heading -1; the failure exits below put the saved value
    // back.
    c->nCurHeading = -1;
    const uint32_t p = uint32_t(c->nCurPage);
    const uint32_t last = c->PageInfo.nPages - 1;
    OutputStream fresh{};
    TextRequest rq{nullptr, 0, nullptr, 0, kIdPage, &fresh};
    if (!rqxGetText(c, &rq) || !fresh.fpOpen) {
        // Without a file for the rest of the page the page goes on where it is.
        xFree(c, rq.pszName);
        c->nCurHeading = keptHeading;
        return c->pCurOutput;
    }
    const AnchorName fresh_name{rq.pszName, uint32_t(rq.nLen)};
    // Set before the end template runs, so that template can already refer to the new file.
    if (p == last) c->NextAnchor = fresh_name;
    uint32_t err = 0;
    SplitContinuation* rec = nullptr;
    if (rqxProcess(c, c->nEndTemplate, &err)) {
        processQuiet(c, 34);
        closeOut(c->pCurOutput);
        rec = nextContinuation(c);
    }
    if (!rec) {
        xFree(c, rq.pszName);
        c->nCurHeading = keptHeading;
        if (c->bThumbnail) c->bThumbnailStop = 1;
        return c->pCurOutput;
    }
    c->PreviousAnchor = c->CurrentAnchor;
    c->CurrentAnchor = c->NextAnchor;
    PageAnchors* anchors = c->pAnchors;
    // On the last page the fresh file takes the continuation. On an earlier page the continuation
    // takes the file prepared for page p + 1, and that page gets the fresh one: with page 0 in A,
    // page 1 in B and a fresh F, page 0 goes on in B and page 1 moves to F.
    if (p == last) {
        *rec = {fresh_name.psz, fresh_name.nLen, p, 0};
        c->NextAnchor = anchors ? anchors[0].page : AnchorName{};
        c->apPageStreams[p] = fresh;
    } else {
        *rec = {anchors[p + 1].page.psz, anchors[p + 1].page.nLen, p, 0};
        anchors[p + 1].page = fresh_name;
        c->NextAnchor = fresh_name;
        c->apPageStreams[p] = c->apPageStreams[p + 1];
        c->apPageStreams[p + 1] = fresh;
    }
    // Cleared before the begin template, so bytes written through the new wrapper count towards
    // the next split.
    c->bSplitPending = 0;
    rec->nHeading = uint32_t(keptHeading);
    c->pCurOutput = rqxWrapOutputStream(c, &c->apPageStreams[p]);
    if (openOut(&c->apPageStreams[p], "wb")) {
        processQuiet(c, 33);
        if (rqxProcess(c, c->nBeginTemplate, &err)) c->nCurHeading = keptHeading;
    }
    if (c->bThumbnail) c->bThumbnailStop = 1;
    return c->pCurOutput;
}

}  // namespace outfitter
