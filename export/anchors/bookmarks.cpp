// Bookmark names and links for the exporters: a name per bookmark id of the
// sections, made on demand, and links into page files or the database view.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "export/anchors/callback.h"
#include "export/anchors/indexes.h"
#include "export/context/export_api.h"
#include "export/context/unguarded.h"

namespace outfitter {

namespace {

// Turns a bookmark id into its name or into a link to it. The first request allocates one name
// slot per bookmark id across all sections and builds two lookups, id to slot and section, and
// page block to page. A name is made when its id is first asked for and then kept on the context,
// so the target and all links to it agree. Links are either a fragment, with a page file in front
// when needed, or a script call carrying database numbers.
void buildIndex(ExportContext* c, BookmarkIndex& ix) {
    uint32_t flat = 0;
    for (int32_t s = 0; s < c->Sections.nSections; ++s) {
        const RQXSection& sec = c->Sections.pSections[s];
        // The slot number advances even for a section without an id array, so it stays in line
        // with the total that sized the name table. With emplace, the first section to list a
        // repeated id keeps it.
        for (uint32_t i = 0; i < sec.nBookmarkIds; ++i, ++flat)
            if (sec.pBookmarkIds) ix.byId.emplace(sec.pBookmarkIds[i], std::make_pair(flat, uint32_t(s)));
    }
    for (uint32_t p = 0; p < c->PageInfo.nPages && c->PageInfo.pPages; ++p)
        ix.pageByBlock.emplace(c->PageInfo.pPages[p].nBlock, int32_t(p));
    ix.built = true;
}

// The number after "dobmk" in an anchor name, or -1.
int64_t dbNumber(const char* name) {
    if (!name) return -1;
    size_t n = strnlen(name, 64);
    // Five characters or fewer leave nothing after the prefix; "dobmk12" gives 12.
    if (n <= 5) return -1;
    return strtoll(name + 5, nullptr, 10);
}

bool copyCut(const std::string& s, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return false;
    // Text that is too long is cut to size - 1 bytes and still counts as success.
    size_t n = std::min<size_t>(s.size(), size - 1);
    memcpy(buffer, s.data(), n);
    buffer[n] = 0;
    return true;
}

}  // namespace

uint32_t rqxGetBookmark(void* context, char* buffer, uint32_t size, uint32_t bookmarkId, uint32_t mode) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c || c->Sections.nSections <= 0 || !c->Sections.pSections) return 0;
    BookmarkIndex& ix = bookmarkIndex(c);
    if (!ix.built) {
        uint64_t total = 0;
        for (int32_t s = 0; s < c->Sections.nSections; ++s) total += c->Sections.pSections[s].nBookmarkIds;
        if (total == 0 || total > 0x7FFFFFFF / sizeof(char*)) return 0;
        c->ppBookmarkNames = static_cast<char**>(xCalloc(c, size_t(total), sizeof(char*)));
        if (!c->ppBookmarkNames) return 0;
        c->nBookmarkNames = uint32_t(total);
        buildIndex(c, ix);
    }
    auto found = ix.byId.find(bookmarkId);
    if (found == ix.byId.end()) return 0;
    const uint32_t flat = found->second.first;
    const RQXSection& sec = c->Sections.pSections[found->second.second];
    if (!c->ppBookmarkNames[flat]) {
        char name[4096] = {};
        uint32_t saved = c->nInitFlags;
        // The database flag is off only while the name is made, and is restored before the result
        // is tested so that a failure cannot leave it cleared.
        c->nInitFlags &= ~kInitDatabase;
        uint32_t ok = c->pCallbacks && c->pCallbacks->fpAnchorName
                          ? c->pCallbacks->fpAnchorName(c->pUserData, 3, name, sizeof name, nullptr, 0)
                          : rqxGetAnchorUnguarded(c, 3, name, sizeof name);
        c->nInitFlags = saved;
        if (!ok) return 0;
        name[sizeof name - 1] = 0;
        c->ppBookmarkNames[flat] = c->pServices->fpStrDup ? c->pServices->fpStrDup(c->pServices, name) : xStrDup(c, name);
        if (!c->ppBookmarkNames[flat]) return 0;
    }
    const char* bmk = c->ppBookmarkNames[flat];
    // Mode 0 asks for the bare name, any other mode for a link.
    if (mode == 0) return copyCut(bmk, buffer, size) ? 1 : 0;
    const RQXPage* pages = c->PageInfo.pPages;
    const bool db = (c->nInitFlags & kInitDatabase) != 0;
    int32_t page = -1;
    // The current page wins when its block matches, because the block lookup holds just the first
    // page of each block.
    if (pages && c->nCurPage >= 0 && uint32_t(c->nCurPage) < c->PageInfo.nPages &&
        pages[c->nCurPage].nBlock == sec.nPageBlock && !db) {
        page = c->nCurPage;
    } else {
        auto pb = ix.pageByBlock.find(sec.nPageBlock);
        if (pb != ix.pageByBlock.end()) page = pb->second;
    }
    if (!db) {
        std::string link;
        // Only a target in another page's block during a split export gets the file name, as in
        // "p2.htm#name"; otherwise the link is "#name".
        if (pages && c->nCurPage >= 0 && uint32_t(c->nCurPage) < c->PageInfo.nPages &&
            sec.nPageBlock != pages[c->nCurPage].nBlock && c->bSplitting) {
            if (page < 0) return 0;
            if (c->pAnchors && c->pAnchors[0].page.psz) {
                const char* a = c->pAnchors[page].page.psz ? c->pAnchors[page].page.psz : "";
                if (strlen(a) >= size) return 0;
                link = a;
            }
        }
        link += '#';
        link += bmk;
        return copyCut(link, buffer, size) ? 1 : 0;
    }
    if (page < 0) return 0;
    const RQXPage& pg = pages[page];
    const char* pageAnchor = c->pAnchors && page < c->nAnchors ? c->pAnchors[page].page.psz : nullptr;
    const int64_t P = dbNumber(pageAnchor);
    int64_t Q = -1, H = -1;
    // P is the page's number, H that of the target's heading and Q that of its parent entry. A
    // target in the page's own block uses P for all three.
    if (sec.nOwnBlock == sec.nPageBlock) {
        Q = H = P;
    } else {
        int64_t latest[8];
        for (int64_t& v : latest) v = -1;
        int32_t hit = -1;
        for (int32_t h = 0; h < pg.nHeadings && pg.pHeadings; ++h) {
            // Levels are clamped to 1 through 7 to stay inside latest, which holds the last number
            // seen at each level.
            int32_t L = pg.pHeadings[h].nLevel > 6 ? 7 : pg.pHeadings[h].nLevel;
            if (L < 1) L = 1;
            const char* ha = c->pAnchors && c->pAnchors[page].pHeadings && h < c->pAnchors[page].nHeadings
                                 ? c->pAnchors[page].pHeadings[h].psz
                                 : nullptr;
            if (pg.pHeadings[h].nBlock == sec.nOwnBlock) {
                hit = h;
                H = dbNumber(ha);
                bool last = h + 1 >= pg.nHeadings;
                int32_t nextLevel = last ? 0 : pg.pHeadings[h + 1].nLevel;
                // A heading followed by a deeper one is its own parent entry. Otherwise the search
                // goes up to level 2 and falls back to the page. With page 10 and headings 11, 12,
                // 13 at levels 1, 2, 3, a target under 13 gives (10, 12, 13) and one under 12
                // gives (10, 12, 12).
                if (!last && nextLevel > pg.pHeadings[h].nLevel) {
                    Q = H;
                } else {
                    Q = P;
                    for (int32_t l = L - 1; l >= 2; --l)
                        if (latest[l] >= 0) {
                            Q = latest[l];
                            break;
                        }
                }
                break;
            }
            latest[L] = dbNumber(ha);
        }
        if (hit < 0) Q = H = -1;
    }
    // Holds the longest case: a 4095-byte name, three numbers of up to 20 characters and the fixed
    // text.
    char out[4200];
    snprintf(out, sizeof out, "javascript:Bmk(%lld, %lld, %lld, '%s');", (long long)P, (long long)Q, (long long)H, bmk);
    return copyCut(out, buffer, size) ? 1 : 0;
}

}  // namespace outfitter
