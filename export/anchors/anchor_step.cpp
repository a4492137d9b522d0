// The anchor step before the templates: the database file, a name for every
// page and heading, page streams, the extra file and the revision summary.
#include <cstring>

#include "export/anchors/callback.h"
#include "export/context/export_api.h"
#include "export/context/unguarded.h"

namespace outfitter {

namespace {

// Names everything the export refers to before any template is handled. The database stream comes
// first when that flag is set, then one text request per page and per heading fills the anchor
// array, and the extra file and revision summary follow. Arrays go onto the context as soon as
// they are allocated, so an early return of 0 leaves them reachable there. In database mode the
// bookmark counter advances in step with the requests, so their order decides the numbering.
bool nameDatabase(ExportContext* c) {
    auto* db = static_cast<OutputStream*>(xCalloc(c, 1, sizeof(OutputStream)));
    if (!db) return false;
    c->pDatabase = db;
    c->bOwnDatabase = 1;
    char name[4096] = {};
    uint32_t ok;
    if (c->pCallbacks && c->pCallbacks->fpAnchorName) {
        uint32_t id = (c->nInitFlags & kInitHtml) ? 12 : 13;
        ok = c->pCallbacks->fpAnchorName(c->pUserData, id, name, sizeof name, nullptr, 0);
        name[sizeof name - 1] = 0;
    } else {
        ok = rqxGetAnchorUnguarded(c, kIdDatabase, name, sizeof name);
    }
    return ok && rqxAuxOutputCallBack(c, kIdDatabase, name, db);
}

}  // namespace

uint32_t rqxPrcAnchor(ExportContext* c) {
    const bool db = (c->nInitFlags & kInitDatabase) != 0;
    // A database stream already on the context is kept and not named again.
    if (db && !c->pDatabase && !nameDatabase(c)) return 0;
    const uint32_t n = c->PageInfo.nPages;
    RQXPage* pages = c->PageInfo.pPages;
    // Bounds the allocation below 2 GB, which also lets the count fit nAnchors; past this check at
    // least one page exists, so pAnchors[0] and pAnchors[n - 1] are valid.
    if (n == 0 || !pages || n > 0x7FFFFFFF / sizeof(PageAnchors)) return 0;
    c->pAnchors = static_cast<PageAnchors*>(xCalloc(c, n, sizeof(PageAnchors)));
    if (!c->pAnchors) return 0;
    c->nAnchors = int32_t(n);
    const bool split = c->pTemplateSet && c->pTemplateSet->bSplit;
    if (split) {
        c->apPageStreams = static_cast<OutputStream*>(xCalloc(c, n, sizeof(OutputStream)));
        if (!c->apPageStreams) return 0;
    }
    if (db && (c->nInitFlags & kInitVolumeHead)) ++c->nBookmarkCounter;
    uint32_t result = 1;
    for (uint32_t p = 0; p < n; ++p) {
        RQXPage& pg = pages[p];
        TextRequest rq{nullptr, 0, pg.pszTitle, pg.nTitleLen, kIdPage, split ? &c->apPageStreams[p] : nullptr};
        result = rqxGetText(c, &rq);
        if (result) c->pAnchors[p].page = {rq.pszName, uint32_t(rq.nLen)};
        if (pg.nHeadings > 0 && pg.pHeadings) {
            c->pAnchors[p].pHeadings = static_cast<AnchorName*>(xCalloc(c, size_t(pg.nHeadings), sizeof(AnchorName)));
            if (!c->pAnchors[p].pHeadings) return 0;
            c->pAnchors[p].nHeadings = pg.nHeadings;
            for (int32_t h = 0; h < pg.nHeadings; ++h) {
                // Counted before each heading's request, and once more after the page's last
                // heading. Starting from 0, a page with two headings is requested at 0, its
                // headings at 1 and 2, and the next page at 3.
                if (db) ++c->nBookmarkCounter;
                const RQXHeading& hd = pg.pHeadings[h];
                TextRequest hr{nullptr, 0, hd.pszTitle, hd.nTitleLen, kIdHeading, nullptr};
                result = rqxGetText(c, &hr);
                if (result) c->pAnchors[p].pHeadings[h] = {hr.pszName, uint32_t(hr.nLen)};
            }
        }
        if (db) ++c->nBookmarkCounter;
    }
    const AnchorName& first = c->pAnchors[0].page;
    const AnchorName& last = c->pAnchors[n - 1].page;
    c->CurrentAnchor = first;
    c->PreviousAnchor = last;
    // The neighbours start out circular: previous is the last page, and a single page is its own
    // next.
    c->NextAnchor = n > 1 ? c->pAnchors[1].page : last;
    if (c->aTemplates[31].pszText && result) {
        TextRequest rq{nullptr, 0, nullptr, 0, kIdExtraFile, &c->ExtraStream};
        xFreeText(c, &c->ExtraFile.psz);
        c->ExtraFile.nLen = 0;
        if (rqxGetText(c, &rq)) {
            c->ExtraFile = {rq.pszName, uint32_t(rq.nLen)};
        } else {
            result = 0;
        }
    }
    tag_TPZAPIServices* g = c->pServices;
    if (g->bRevisionMarks && g->pRevisionMarks && g->pRevisionMarks->bRevisionSummary) {
        TextRequest rq{nullptr, 0, nullptr, 0, kIdRevisionSummary, &g->RevisionStream};
        // On failure the earlier revision file name stays in place, since it is freed only once a
        // new one has arrived.
        if (!rqxGetText(c, &rq)) return 0;
        xFree(c, c->RevisionFile.psz);
        c->RevisionFile = {rq.pszName, uint32_t(rq.nLen)};
    }
    return result;
}

}  // namespace outfitter
