// The page walk: page and heading templates around the exporter's blocks,
// page files, database markers and progress.
#include <cstdio>
#include <string>

#include "export/anchors/callback.h"
#include "export/anchors/split.h"
#include "export/db/database.h"
#include "export/macros/process.h"
#include "export/templates/frame.h"
#include "export/templates/output.h"
#include "export/walk/run.h"

namespace outfitter {

namespace {

// The level-1 heading template, which is also the last page's end template.
constexpr uint8_t kFirstHeadingTemplate = 7;

// The walk sets on and perPage once before its loop. The other fields are worked out by
// setupPageProgress for each page, and only when a page is worth at least one percent.
struct Progress {
    bool on = false;          // a continue callback and whole percents per page
    bool perPage = false;     // more than 100 pages: one report per page
    // Where nProgress must stand after the page. The walk jumps to it, capped at 99, so what
    // integer division loses within a page does not add up.
    uint32_t pageEnd = 0;
    uint32_t share = 0;       // exporter share of a block
    bool perHeading = false;
    uint32_t interval = 1;
};

// A page beyond the anchor table gets an empty name, not an error.
AnchorName pageAnchor(ExportContext* c, uint32_t p) {
    return c->pAnchors && int32_t(p) < c->nAnchors ? c->pAnchors[p].page : AnchorName{};
}

const char* headingAnchor(ExportContext* c, uint32_t p, int32_t h) {
    if (!c->pAnchors || int32_t(p) >= c->nAnchors) return nullptr;
    const PageAnchors& a = c->pAnchors[p];
    return a.pHeadings && h < a.nHeadings ? a.pHeadings[h].psz : nullptr;
}

// "\n<% NAME %>\n" before a page or heading of a database conversion; the
// output position after it, or -1.
int64_t dbMarker(ExportContext* c, const char* name) {
    std::string m = std::string("\n<% ") + (name ? name : "") + " %>\n";
    writeOut(c, m.data(), m.size());
    return tellOut(c->pCurOutput);
}

// Stops at 99 because 100 is reported only once, at the end of the walk.
void addProgress(ExportContext* c, uint32_t by) {
    uint64_t v = uint64_t(c->nProgress) + by;
    c->nProgress = uint32_t(v > 99 ? 99 : v);
}

// Needs nPageShare above 0, since it divides by it. B counts the page's headings plus its own
// block, at least 1. With 3 pages the page share is 33; a page with a block and one heading has B
// = 2, share = 33 / 5 / 2 * 2 = 6 and nBlockShare = 16.
void setupPageProgress(ExportContext* c, Progress& pr, const RQXPage& pg) {
    pr.pageEnd = c->nProgress + c->nPageShare;
    c->nBlockDone = 0;
    uint32_t B = uint32_t(pg.nHeadings > 0 ? pg.nHeadings : 0) + (pg.nBlock != RQX_NO_BLOCK ? 1 : 0);
    if (B == 0) B = 1;
    pr.perHeading = false;
    if (!pg.pHeadings) {
        pr.share = c->nPageShare / 5 ? c->nPageShare / 5 : 1;
    } else {
        pr.share = (c->nPageShare / 5 / B) * B;
        if (pr.share == 0) {
            // A fifth of the page share is less than one percent per block. With page share 33 and
            // B = 7, 6 / 7 is 0, but 7 blocks fit into 33 percent, so the share becomes 1.
            if (B <= c->nPageShare) {
                pr.share = 1;
            } else {
                // More blocks than percents: the walk itself reports every interval headings. Page
                // share 10 and B = 30 give 30 / 10 * 5 = 15.
                pr.perHeading = true;
                pr.interval = (B / c->nPageShare) * 5;
                if (pr.interval == 0) pr.interval = 1;
            }
        }
    }
    if (pg.pHeadings && pr.share > 0 && !pr.perHeading) {
        c->nBlockShare = c->nPageShare / B ? c->nPageShare / B : 1;
    } else {
        c->nBlockShare = c->nPageShare;
    }
}

// One exporter block, stepped until it is done; the last step's result.
int runBlock(ExportContext* c, uint32_t block, uint32_t mark, uint32_t share) {
    // A block that cannot begin counts as failed, and there is nothing to end.
    void* b = c->Exporter.fpBeginBlock(c->hExporter, block, c->pCurOutput, mark, share);
    if (!b) return 0;
    c->pCurBlock = b;
    uint32_t stop = 0;
    int r;
    // Goes on only while a step answers 1 and leaves stop at 0. The block is ended after a failed
    // step too, and pCurBlock is set only while it is open.
    do {
        r = c->Exporter.fpConvertStep(c->hExporter, b, &stop);
    } while (r == 1 && stop == 0);
    c->Exporter.fpEndBlock(c->hExporter, b);
    c->pCurBlock = nullptr;
    return r;
}

}  // namespace

bool splitFileMode(ExportContext* c) {
    const TemplateSet* t = c->pTemplateSet;
    return t && t->bSplit && (t->pszTemplate32 || (t->nSplitValue && t->nSplitSize));
}

// Differs from splitFileMode in which setting suffices alone: here a split value, there template
// 32. A split size needs template 32 here, but a split value there if template 32 is absent.
bool byteCounting(ExportContext* c) {
    const TemplateSet* t = c->pTemplateSet;
    return t && t->bSplit && (t->nSplitValue || (t->nSplitSize && t->pszTemplate32));
}

// Returns 0 at the first failure that ends the walk, otherwise the continue callback's answer to
// 100 percent.
uint32_t rqxPrcTOC(ExportContext* c) {
    const uint32_t n = c->PageInfo.nPages;
    RQXPage* pages = c->PageInfo.pPages;
    const bool db = (c->nInitFlags & kInitDatabase) != 0;
    const bool xmlFrame = (c->nInitFlags & kInitXmlFrame) != 0;
    Progress pr;
    pr.on = c->pCallbacks && c->pCallbacks->fpContinue && n > 0;
    if (pr.on) {
        c->nProgress = 0;
        // 3 pages give 33 percent each; 150 pages give 0, which switches to one report per page.
        c->nPageShare = 100 / n;
        pr.perPage = c->nPageShare == 0;
    }
    // Every return below goes through here, so the caller gets the client's output back and no
    // counting bit even when a page file was current.
    auto finish = [&](uint32_t r) {
        c->nStateBits &= ~kStateCounting;
        c->pCurOutput = c->pClientOutput;
        return r;
    };
    if (!pages || n == 0) return finish(0);
    if (db) {
        if (DbDocEntry* e = currentDbEntry(c)) e->nTocStart = uint32_t(tellOut(c->pCurOutput));
    }
    if (c->nInitFlags & kInitVolumeHead) {
        int64_t pos = 0;
        if (db) {
            pos = dbMarker(c, "dobmk0");
            if (pos == -1) return finish(0);
        }
        writeOut(c, "<A NAME=\"dobmk0\"></A>");
        c->bVolumePass = 1;
        processQuiet(c, 44);
        c->bVolumePass = 0;
        if (db && c->pVolume) {
            RQXPage vol{};
            vol.pszTitle = c->pVolume->pszVolumeText;
            vol.nTitleLen = vol.pszTitle ? uint32_t(strlen(vol.pszTitle)) : 0;
            // The volume record belongs to no heading, so nCurHeading is -1 while it is stored.
            int32_t keep = c->nCurHeading;
            c->nCurHeading = -1;
            rqxStoreDBEntry(c, &vol, uint32_t(pos));
            c->nCurHeading = keep;
        }
    }
    const bool skipHeadingTemplates = c->bPdfWordRoute && !(c->StreamOptions.nConfigBits & 0x8);
    for (uint32_t p = 0; p < n; ++p) {
        RQXPage& pg = pages[p];
        uint32_t markIndex;
        // Tested before the last-page case, so a single page takes templates 2 and 3, not 6 and 7.
        if (p == 0) {
            c->nBeginTemplate = 2;
            c->nEndTemplate = 3;
            markIndex = 0;
        } else if (p == n - 1) {
            c->nBeginTemplate = 6;
            c->nEndTemplate = 7;
            markIndex = 2;
        } else {
            c->nBeginTemplate = 4;
            c->nEndTemplate = 5;
            markIndex = 1;
        }
        c->nPageMark = c->anTocMarks[markIndex];
        c->nCurPage = int32_t(p);
        c->nCurHeading = -1;
        const bool pageFile = c->bSplitting && c->apPageStreams;
        if (pageFile) {
            OutputStream* target = &c->apPageStreams[p];
            if (byteCounting(c)) {
                // The wrapper goes in before openOut, so the page file is opened and written
                // through the counting stream.
                c->pCurOutput = rqxWrapOutputStream(c, target);
                c->nStateBits |= kStateCounting;
            } else {
                c->pCurOutput = target;
            }
            if (!openOut(c->pCurOutput, "wb")) return finish(0);
            c->bSplitPending = 0;
        }
        // The first page uses the anchors already in the context. After that they shift by one,
        // and the last page's next anchor is page 0, which closes the ring of links.
        if (p > 0) {
            c->PreviousAnchor = c->CurrentAnchor;
            c->CurrentAnchor = c->NextAnchor;
            c->NextAnchor = pageAnchor(c, p + 1 < n ? p + 1 : 0);
        }
        int64_t lastPos = 0;
        if (db) {
            lastPos = dbMarker(c, pageAnchor(c, p).psz);
            if (lastPos == -1) return finish(0);
        }
        if (pageFile) {
            // The prolog must come before template 33, as an XML declaration is valid only at the
            // very start of a file.
            if (c->pszXmlProlog && !writeOut(c, c->pszXmlProlog, c->nXmlProlog)) {
                closeOut(c->pCurOutput);
                return finish(0);
            }
            processQuiet(c, 33);
        }
        // The result is not looked at: a failing begin template does not end the walk.
        processQuiet(c, c->nBeginTemplate);
        const bool progress = pr.on && !pr.perPage && c->nPageShare > 0;
        if (progress) setupPageProgress(c, pr, pg);
        const uint32_t share = progress ? pr.share : 0;
        int pageResult = 1;
        if (pg.nBlock != RQX_NO_BLOCK) pageResult = runBlock(c, pg.nBlock, c->nPageMark, share);
        const bool hasHeadings = pg.nHeadings > 0 && pg.pHeadings;
        if (db && hasHeadings) {
            if (c->StreamOptions.nExporter336) pg.nDbValue1 = pg.nDbValue2 = c->nPictureCounter;
            // The page's own record, stored while nCurHeading is still -1. A page without headings
            // gets its record after the end template instead.
            rqxStoreDBEntry(c, &pg, uint32_t(lastPos));
        }
        int32_t lastWritten = -1;
        if (pageResult && hasHeadings) {
            for (int32_t h = 0; h < pg.nHeadings; ++h) {
                if (c->bThumbnailStop) break;
                const RQXHeading& hd = pg.pHeadings[h];
                // A heading without a block gets no marker, template or record, and lastWritten
                // stays where it was.
                if (hd.nBlock == RQX_NO_BLOCK) continue;
                c->nCurHeading = h;
                // Levels are held to 1 to 6, so L + 6 picks templates 7 to 12 and L + 1 picks
                // marks 2 to 7. Level 9 becomes 6 and takes template 12.
                const int32_t L = hd.nLevel > 6 ? 6 : hd.nLevel < 1 ? 1 : hd.nLevel;
                int64_t hpos = lastPos;
                if (db) {
                    hpos = dbMarker(c, headingAnchor(c, p, h));
                    if (hpos == -1) return finish(0);
                    // Kept beyond the loop, because the last heading's record is stored only after
                    // the end template.
                    lastPos = hpos;
                }
                if (!skipHeadingTemplates) {
                    uint32_t err = 0;
                    if (!rqxProcess(c, uint32_t(L + 6), &err)) return finish(0);
                }
                if (progress && !pr.perHeading) {
                    // What the block before this one did not report; the first
                    // heading of a page without a block of its own has none
                    // before it.
                    if (!(h == 0 && pg.nBlock == RQX_NO_BLOCK)) addProgress(c, c->nBlockShare - c->nBlockDone);
                    c->nBlockDone = 0;
                }
                int r = runBlock(c, hd.nBlock, c->anTocMarks[L + 1], share);
                // With page share 10, 30 headings and interval 15, heading 15 reports 10 * 15 / 30
                // = 5 percent into the page.
                if (progress && pr.perHeading && uint32_t(h) % pr.interval == 0)
                    rqxCallBack(c, 2, 0, intptr_t(uint64_t(c->nPageShare) * uint32_t(h) / uint32_t(pg.nHeadings)));
                // The page's last heading is left out here; its record follows the end template.
                if (db && h + 1 < pg.nHeadings) rqxStoreDBEntry(c, &pg, uint32_t(hpos));
                lastWritten = h;
                if (!r) return finish(0);
            }
        }
        if (progress && pageResult) c->nProgress = pr.pageEnd > 99 ? 99 : pr.pageEnd;
        if (!pageResult) return finish(0);
        // The end template belongs to the page, so the heading left by the loop is cleared first.
        c->nCurPage = int32_t(p);
        c->nCurHeading = -1;
        if (toggleWanted(c)) {
            uint32_t err = 0;
            rqxWriteToggleScript(c, &err);
            c->pServices->bHiddenTextShown = 0;
        }
        uint32_t err = 0;
        // Template 7 serves both level-1 headings and the end of the last page; the flag marks the
        // second use.
        c->bSharedEndPass = c->nEndTemplate == kFirstHeadingTemplate;
        pageResult = int(rqxProcess(c, c->nEndTemplate, &err));
        c->bSharedEndPass = 0;
        if (db) {
            int32_t keep = c->nCurHeading;
            // The record below is stored for the last heading written, then nCurHeading is put
            // back.
            c->nCurHeading = lastWritten;
            // The last heading's record when it was the page's last; a page
            // without headings has its own record here.
            if (lastWritten < 0 ? !hasHeadings : lastWritten + 1 == pg.nHeadings)
                rqxStoreDBEntry(c, &pg, uint32_t(lastPos));
            c->nCurHeading = keep;
        }
        if (pageFile) {
            // Replaces the end template's result, so with page files only template 34 decides
            // pageResult.
            pageResult = int(rqxProcess(c, 34, &err));
            if (xmlFrame && !writeXmlClosing(c)) {
                closeOut(c->pCurOutput);
                return finish(0);
            }
            closeOut(c->pCurOutput);
            c->pCurOutput = c->pClientOutput;
            c->nStateBits &= ~kStateCounting;
        }
        if (pr.on && pr.perPage && pageResult) {
            // With 150 pages, page 1 gives 0 and is not reported, page 75 gives 50 and page 149
            // gives 99. Only a rise is reported, so values never repeat.
            uint32_t percent = uint32_t(uint64_t(p) * 100 / n);
            if (percent > c->nProgress && percent <= 99) {
                c->nProgress = percent;
                if (!rqxContinueCallBack(c, percent)) {
                    c->pServices->nLastError = kErrCancelled;
                    return finish(0);
                }
            }
        } else if (c->bThumbnail) {
            // Thumbnail mode ends after the first page, except when the branch above was taken: a
            // document of over 100 pages with a continue callback goes on until a page's result is
            // 0.
            break;
        }
    }
    if (db) rqxStoreDBText(c);
    // A refusal even at 100 percent makes the whole walk count as cancelled.
    uint32_t answer = rqxContinueCallBack(c, 100);
    if (!answer) {
        c->pServices->nLastError = kErrCancelled;
        return finish(0);
    }
    return finish(answer);
}

}  // namespace outfitter
