// Tables of contents: the document's ("TOC") and the current page's ("TOCB"),
// the entry texts and the entry's anchor.
#include <cctype>
#include <cstring>
#include <vector>

#include "export/macros/process.h"
#include "export/macros/strip.h"
#include "export/templates/output.h"
#include "export/templates/tokenize.h"

namespace outfitter {

namespace {

// Marks a record that continues the page itself rather than one of its headings; it is compared
// with the record's nHeading.
constexpr uint32_t kNoHeading = 0xFFFFFFFFu;
// Upper limit on the title bytes that the last branch of entryTextMacro copies; a longer title is
// cut there.
constexpr size_t kTocPeCopy = 4096;

// Records sit in blocks of five and only the last block may be partly filled, so three blocks with
// nContUsed 2 give 2 * 5 + 2 = 12.
size_t continuationCount(ExportContext* c) {
    if (!c->ppContBlocks || c->nContBlocks == 0) return 0;
    return size_t(c->nContBlocks - 1) * 5 + c->nContUsed;
}

// Index 7 is entry 2 of block 1. Null comes back past the end and also for a record without a
// name, so either one ends the loop in listContinuations.
SplitContinuation* continuationAt(ExportContext* c, size_t k) {
    if (k >= continuationCount(c)) return nullptr;
    SplitContinuation* r = &c->ppContBlocks[k / 5][k % 5];
    return r->pszName ? r : nullptr;
}

// Keeps the level within 1 to 6, so that L + 18 stays in slots 19 to 24 and L + 37 in slots 38 to
// 43.
int32_t clampLevel(int32_t level) { return level > 6 ? 6 : level < 1 ? 1 : level; }

bool given(ExportContext* c, uint32_t slot) { return slot < uint32_t(kTemplateSlots) && c->aTemplates[slot].pszText; }

// Moves one level at a time so that each opening slot is matched by its closing one: going from 1
// to 3 runs slots 14 and 15, going back runs 27 and 26. Level 1 has no slot here, because the
// callers run 13 and 25 around the whole list.
void moveLevel(ExportContext* c, int32_t* level, int32_t to) {
    while (*level < to) {
        processQuiet(c, uint32_t(13 + *level));
        ++*level;
    }
    while (*level > to) {
        processQuiet(c, uint32_t(24 + *level));
        --*level;
    }
}

bool belongs(const SplitContinuation* r, uint32_t page, uint32_t heading) {
    return r && r->nPage == page && r->nHeading == heading;
}

// Lists the continuation records of (page, heading) from *cursor on.
void listContinuations(ExportContext* c, size_t* cursor, uint32_t page, uint32_t heading,
                       bool (*leaf)(ExportContext*, size_t, void*), void* arg) {
    // The record bit outlives this call: topAnchorMacro goes on writing the last listed name until
    // tocMacro clears the bit for the next page. The entry bit is dropped at the end, so
    // entryTextMacro returns to titles.
    c->nStateBits |= kStateContinuationEntry | kStateContinuationRecord;
    while (SplitContinuation* r = continuationAt(c, *cursor)) {
        // The cursor stops at the first record of another page or heading, so the records must lie
        // in the order in which tocMacro walks the document.
        if (!belongs(r, page, heading)) break;
        c->pCurContinuation = r;
        processQuiet(c, leaf(c, *cursor, arg) ? 38 : 19);
        ++*cursor;
    }
    c->nStateBits &= ~kStateContinuationEntry;
}

// Filled once for a group of records and read by the leaf callback for each of them. pageLeaf uses
// neither headingLeafGiven nor headingLast, so the page case passes false for both.
struct LeafArgs {
    uint32_t page, heading;
    bool pageHasHeadings;
    bool headingLeafGiven;
    bool headingLast;   // h is the last heading or the next is not deeper
};

// Chooses slot 38 for a record with nothing below it. On a page with headings the last record
// takes slot 19, since the headings follow it: three records run 38, 38, 19.
bool pageLeaf(ExportContext* c, size_t k, void* a) {
    auto* la = static_cast<LeafArgs*>(a);
    if (!given(c, 38)) return false;
    bool further = belongs(continuationAt(c, k + 1), la->page, la->heading);
    return !(la->pageHasHeadings && !further);
}

// When the next heading is deeper, the last record of this heading takes slot 19 and the ones
// before it 38. If the heading's own L + 37 slot has no text, they all take 19.
bool headingLeaf(ExportContext* c, size_t k, void* a) {
    auto* la = static_cast<LeafArgs*>(a);
    bool further = belongs(continuationAt(c, k + 1), la->page, la->heading);
    return la->headingLeafGiven && (la->headingLast || further);
}

}  // namespace

bool tocMacro(ExportContext* c, uint32_t slot) {
    // These are the entry slots that this function runs itself; accepting the macro inside one
    // would start the whole table again from each entry.
    if ((slot >= 19 && slot <= 24) || (slot >= 38 && slot <= 43)) return false;
    if (c->nStateBits & kStateCounting) return true;
    RQXPage* pages = c->PageInfo.pPages;
    const int32_t keepPage = c->nCurPage, keepHeading = c->nCurHeading;
    const AnchorName keepCur = c->CurrentAnchor, keepPrev = c->PreviousAnchor, keepNext = c->NextAnchor;
    processQuiet(c, 13);
    size_t cursor = 0;
    const bool split = c->pTemplateSet && c->pTemplateSet->bSplit;
    for (uint32_t p = 0; pages && p < c->PageInfo.nPages; ++p) {
        RQXPage& pg = pages[p];
        c->CurrentAnchor = c->pAnchors && int32_t(p) < c->nAnchors ? c->pAnchors[p].page : AnchorName{};
        c->nCurPage = int32_t(p);
        c->nCurHeading = -1;
        c->nSplitBlock = 2;
        c->nStateBits &= ~kStateContinuationRecord;
        const bool hasHeadings = pg.nHeadings > 0 && pg.pHeadings;
        const bool pendingHere = belongs(continuationAt(c, cursor), p, kNoHeading);
        // A page without headings is a leaf. One with headings still gets slot 38 while records of
        // its own are pending, because the last of those records then takes over slot 19.
        uint32_t entry = given(c, 38) && (!hasHeadings || pendingHere) ? 38 : 19;
        // In a split set a page with neither title nor headings would drop out of the table. The
        // bit lets it through, and entryTextMacro then looks for another name; it is cleared right
        // after the entry.
        if (split && !pg.pHeadings && (!pg.pszTitle || pg.nTitleLen == 0)) c->nStateBits |= kStateUntitledEntry;
        if (pg.pszTitle || (c->nStateBits & kStateUntitledEntry)) processQuiet(c, entry);
        c->nStateBits &= ~kStateUntitledEntry;
        if (pendingHere) {
            LeafArgs la{p, kNoHeading, hasHeadings, false, false};
            listContinuations(c, &cursor, p, kNoHeading, pageLeaf, &la);
        }
        int32_t level = 1;
        for (int32_t h = 0; hasHeadings && h < pg.nHeadings; ++h) {
            const RQXHeading& hd = pg.pHeadings[h];
            if (!hd.pszTitle) continue;
            const int32_t L = clampLevel(hd.nLevel);
            c->nCurHeading = h;
            const bool last = h + 1 >= pg.nHeadings;
            const bool nextNotDeeper = last || clampLevel(pg.pHeadings[h + 1].nLevel) <= L;
            const bool pendingHeading = belongs(continuationAt(c, cursor), p, uint32_t(h));
            // A level 2 heading runs slot 39 if that slot has text and either no deeper heading
            // follows or records are pending; otherwise it runs slot 20.
            entry = given(c, uint32_t(L + 37)) && (nextNotDeeper || pendingHeading) ? uint32_t(L + 37) : uint32_t(L + 18);
            moveLevel(c, &level, L);
            processQuiet(c, entry);
            if (pendingHeading) {
                // Continuation records are listed at level 1, so the open levels are closed first
                // and the next heading opens its levels again from there.
                moveLevel(c, &level, 1);
                c->nCurHeading = -1;
                LeafArgs la{p, uint32_t(h), hasHeadings, given(c, uint32_t(L + 37)), nextNotDeeper};
                listContinuations(c, &cursor, p, uint32_t(h), headingLeaf, &la);
                level = 1;
            }
        }
        moveLevel(c, &level, 1);
    }
    uint32_t err = 0;
    // Only this closing slot decides the return value; the results of the earlier slots are not
    // looked at.
    uint32_t ok = rqxProcess(c, 25, &err);
    c->nCursorPos = 0;
    // The loop moved the page, heading and anchor, so the caller's values go back before the rest
    // of its template is processed.
    c->nCurPage = keepPage;
    c->nCurHeading = keepHeading;
    c->CurrentAnchor = keepCur;
    c->PreviousAnchor = keepPrev;
    c->NextAnchor = keepNext;
    return ok != 0;
}

// Lists the current page with slots 19 to 24 only; leaf slots and continuation records play no
// part here.
void tocPageMacro(ExportContext* c) {
    const TemplateSet* t = c->pTemplateSet;
    if (t && (t->nSplitValue || t->nSplitSize)) return;
    RQXPage* pages = c->PageInfo.pPages;
    if (!pages || c->nCurPage < 0 || uint32_t(c->nCurPage) >= c->PageInfo.nPages) return;
    RQXPage& pg = pages[c->nCurPage];
    const int32_t keepHeading = c->nCurHeading;
    processQuiet(c, 13);
    // The page title is listed only when no heading is current, that is, when nCurHeading is -1.
    if (c->nCurHeading == -1 && pg.pszTitle) processQuiet(c, 19);
    int32_t level = 1;
    for (int32_t h = 0; pg.pHeadings && h < pg.nHeadings; ++h) {
        if (!pg.pHeadings[h].pszTitle) continue;
        c->nCurHeading = h;
        const int32_t L = clampLevel(pg.pHeadings[h].nLevel);
        moveLevel(c, &level, L);
        processQuiet(c, uint32_t(L + 18));
    }
    moveLevel(c, &level, 1);
    processQuiet(c, 25);
    c->nCurHeading = keepHeading;
}

bool entryTextMacro(ExportContext* c, uint32_t id) {
    const uint32_t bits = c->nStateBits;
    if (bits & kStateUntitledEntry) {
        rqxSummaryValue(c, 1);
        const tag_RQSummaryInfoEx& s = c->Summary;
        if (s.pElems && s.nElems > 1 && s.pElems[1].bSet == 1 && s.pElems[1].nType == RQSUM_STRING8 && s.pElems[1].uValue) {
            // One letter or digit in the summary string is enough to stop here; a value of only
            // blanks or punctuation goes on to the names below. The cast matters because isalnum
            // is undefined for negative char values.
            for (const char* q = reinterpret_cast<const char*>(s.pElems[1].uValue); *q; ++q)
                if (isalnum(static_cast<unsigned char>(*q))) return true;
        }
        // The first name present wins: the source name, then the current continuation record, then
        // the page's anchor.
        if (c->pExportOptions && c->pExportOptions->pszSourceName) {
            writeOut(c, c->pExportOptions->pszSourceName);
        } else if ((bits & kStateContinuationRecord) && c->pCurContinuation && c->pCurContinuation->pszName) {
            writeOut(c, c->pCurContinuation->pszName, c->pCurContinuation->nLen);
        } else if (c->CurrentAnchor.nLen) {
            writeOut(c, c->CurrentAnchor.psz, c->CurrentAnchor.nLen);
        }
        return true;
    }
    // A continuation entry has no title of its own, so slot 32 supplies its text.
    if (bits & kStateContinuationEntry) {
        uint32_t err = 0;
        return rqxProcess(c, 32, &err) != 0;
    }
    RQXPage* pages = c->PageInfo.pPages;
    if (!pages || c->nCurPage < 0 || uint32_t(c->nCurPage) >= c->PageInfo.nPages) return true;
    RQXPage& pg = pages[c->nCurPage];
    char* title = pg.pszTitle;
    uint32_t len = pg.nTitleLen;
    if (c->nCurHeading >= 0) {
        if (!pg.pHeadings || c->nCurHeading >= pg.nHeadings) return true;
        title = pg.pHeadings[c->nCurHeading].pszTitle;
        len = pg.pHeadings[c->nCurHeading].nTitleLen;
    }
    if (!title) return true;
    // Drops the top bit of the stored length, so that n cannot be negative.
    int32_t n = int32_t(len & 0x7FFFFFFF);
    if (id == kKwTocE) {
        writeOut(c, title, size_t(n));
    } else if (id == kKwTocTE) {
        stripText(c, reinterpret_cast<uint8_t*>(title), n, StripMode::kWriteEscaped, false);
    } else {
        // Working on a copy leaves the stored title unchanged for later entries.
        std::vector<uint8_t> copy(title, title + std::min<size_t>(size_t(n), kTocPeCopy));
        stripText(c, copy.data(), int32_t(copy.size()), StripMode::kWrite, true);
    }
    return true;
}

// A continuation name replaces the page's anchor. In a revision head the revision file is written
// even after such a name, and the page's anchor is not used at all.
void topAnchorMacro(ExportContext* c) {
    bool wrote = false;
    if ((c->nStateBits & kStateContinuationRecord) && c->pCurContinuation && c->pCurContinuation->pszName) {
        writeOut(c, c->pCurContinuation->pszName, c->pCurContinuation->nLen);
        wrote = true;
    }
    if (c->nStateBits & kStateRevisionHead) {
        if (c->RevisionFile.psz) writeOut(c, c->RevisionFile.psz, c->RevisionFile.nLen);
    } else if (!wrote && c->CurrentAnchor.nLen) {
        writeOut(c, c->CurrentAnchor.psz, c->CurrentAnchor.nLen);
    }
}

}  // namespace outfitter
