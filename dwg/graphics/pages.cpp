// Graphics mode: the layout and block tables built at start, pages numbered
// by the layouts' tab order, and each page drawn when it becomes current:
// the white page, the layout's rectangle, its block and every block no other
// layout owns.
#include <cstdint>
#include <cstring>
#include <vector>

#include "dwg/bits/bitstream.h"
#include "dwg/graphics/draw.h"
#include "dwg/graphics/entities.h"
#include "dwg/graphics/graphics.h"
#include "dwg/objects/object_record.h"
#include "dwg/objects/page_transform.h"

namespace draftmoor {
namespace {

constexpr char kModelName[] = "Model";
constexpr uint32_t kMaxBlockDepth = 64;
// Objects decoded for one page stay within a multiple of the drawing's
// objects, however the blocks refer to one another.
constexpr uint32_t kPageDecodesPerObject = 8;
constexpr uint32_t kPageDecodesSlack = 1024;

bool budgetSpent(const GFTPDWGsGlobal* g) {
    return g->nCurPage > 0 && g->nPageDecodes >= uint64_t(g->nObjects) * kPageDecodesPerObject + kPageDecodesSlack;
}

// Decodes an object for the page; status 12 once the page's budget is spent.
int decode(GFTPDWGsGlobal* g, uint64_t h) {
    if (budgetSpent(g)) return kNothingFound;
    if (g->nCurPage > 0) ++g->nPageDecodes;
    return dwgGetObject(g, h);
}

// The window a layout's page is fitted to: its limits or extents, or, for
// the synthesized "Model" entry and layouts without either, the model's.
const DwgWindow* layoutWindow(const GFTPDWGsGlobal* g, const DwgLayout& L) {
    const DwgWindow* model = dwgUsableWindow(&g->winModelExtents, &g->winModelLimits);
    return dwgUsableWindow(L.useLimits ? &L.limits : &L.extents, model);
}

int addModelEntry(GFTPDWGsGlobal* g) {
    void* grown = g->pObj->GFresize(g->pObj, g->pLayouts, int64_t(g->nLayouts + 1) * int64_t(sizeof(DwgLayout)));
    if (grown == nullptr) return kNoMemory;
    g->pLayouts = static_cast<DwgLayout*>(grown);
    DwgLayout& e = g->pLayouts[g->nLayouts];
    memset(&e, 0, sizeof e);
    e.name = static_cast<uint8_t*>(g->pObj->GFmalloc(g->pObj, sizeof kModelName));
    if (e.name == nullptr) return kNoMemory;
    memcpy(e.name, kModelName, sizeof kModelName);
    e.nameLen = 5;
    e.useLimits = 1;
    e.valid = 1;
    ++g->nLayouts;
    // Its page is the model's window.
    if (const DwgWindow* w = dwgUsableWindow(&g->winModelExtents, &g->winModelLimits)) e.extents = e.limits = *w;
    return kOk;
}

int addFront(GFTPDWGsGlobal* g, uint32_t id, int* status, _GFTPobject** out) {
    *out = dwgNewObject(g, id, status);
    if (*out == nullptr) return *status;
    return dwgPageObject(g, *out, 0);
}

// White page, the page rectangle, outline fill and line attributes, put at
// the front of the page in that order.
int pageHead(GFTPDWGsGlobal* g) {
    int s = kOk;
    _GFTPobject* o;
    if (addFront(g, polylineAttObjID, &s, &o) != kOk) return s;
    o->u.lineAtt.nStyle = 1;
    o->u.lineAtt.nWidth = 1;
    if (addFront(g, filledAreaAttObjID, &s, &o) != kOk) return s;
    o->u.fillAtt.nEdgeStyle = 1;
    o->u.fillAtt.nEdgeWidth = 1;
    o->u.fillAtt.bEdge = 1;
    o->u.fillAtt.nFillKind = 0;
    o->u.fillAtt.fillColor = {127, 127, 127, 0};
    o->u.fillAtt.bOpaqueBack = 1;
    if (addFront(g, rectangleObjID, &s, &o) != kOk) return s;
    memcpy(o->u.rect.rcBox, g->header.pProfile->rcPage, sizeof o->u.rect.rcBox);
    if (addFront(g, filledAreaAttObjID, &s, &o) != kOk) return s;
    o->u.fillAtt.nFillKind = 1;
    o->u.fillAtt.fillColor = {255, 255, 255, 0};
    o->u.fillAtt.bOpaqueBack = 1;
    return kOk;
}

// Every layout's own block record but model space's is paper space, not
// only the active layout's "*Paper_Space": the others ("*Paper_Space0", ...)
// own their entities as blocks do, and those are drawn through their
// layout's transform and window all the same.
void markLayoutBlocks(GFTPDWGsGlobal* g) {
    for (uint32_t i = 0; i < g->nBlocks; ++i) {
        DwgBlock& b = g->pBlocks[i];
        if (b.header == 0 || b.header == g->hModelSpaceBlock) continue;
        bool layoutBlock = b.layout != 0 && dwgTableEntry(g, true, b.layout) >= 0;
        for (uint32_t k = 0; k < g->nLayouts && !layoutBlock; ++k)
            layoutBlock = g->pLayouts[k].valid && g->pLayouts[k].block == b.header;
        if (layoutBlock) b.paperSpace = 1;
    }
}

}  // namespace

int dwgBlock(GFTPDWGsGlobal* g, uint64_t header);

int dwgLayout(GFTPDWGsGlobal* g, DwgLayout* L) {
    g->nCurLayout = 0;
    if (L->handle != 0) {
        int s = decode(g, L->handle);
        if (s != kOk) return s;
        if (g->obj.nType != kTypeLayout) {
            ErrorLog("dwgLayout(): dwgGetObject() failed");
            return kOk;
        }
        if (g->nCurPage == 0) return kOk;
    } else if (g->nCurPage == 0) {
        ErrorLog("dwgLayout(): Layout handle NULL");
        return kBadArgument;
    }
    g->nCurLayout = uint32_t(L - g->pLayouts) + 1;
    const DwgWindow* w = layoutWindow(g, *L);
    dwgScale(g, w, dwgUsableWindow(&g->winModelExtents, &g->winModelLimits));
    if (w != nullptr) {
        int s = kOk;
        _GFTPobject* o = dwgNewObject(g, rectangleObjID, &s);
        if (o == nullptr) return s;
        const DwgTransform& t = g->xfLayout;
        g->dScale = t.scale;
        g->nOffsetX = t.offsetX;
        g->nOffsetY = t.offsetY;
        o->u.rect.rcBox[0] = dwgPageX(g, w->minX);
        o->u.rect.rcBox[1] = dwgPageY(g, w->minY);
        o->u.rect.rcBox[2] = dwgPageX(g, w->maxX);
        o->u.rect.rcBox[3] = dwgPageY(g, w->maxY);
        s = dwgPageObject(g, o, -1);
        if (s != kOk) return s;
    }
    for (uint32_t i = 0; i < g->nBlocks; ++i) g->pBlocks[i].drawn = 0;
    g->bModelPass = 0;
    if (L->block != 0 && dwgBlock(g, L->block) != kOk) ErrorLog("dwgLayout(): dwgBlock() failed");
    g->bModelPass = 1;
    for (uint32_t i = 0; i < g->nBlocks; ++i) {
        const DwgBlock& b = g->pBlocks[i];
        if (b.header == 0) continue;
        const bool otherPaper =
            b.layout != 0 && b.header != g->hModelSpaceBlock && dwgTableEntry(g, true, b.layout) >= 0;
        if (otherPaper) continue;
        if (dwgBlock(g, b.header) != kOk) ErrorLog("dwgLayout(): dwgBlock() failed");
    }
    return kOk;
}

int dwgBlock(GFTPDWGsGlobal* g, uint64_t header) {
    int s = decode(g, header);
    if (s != kOk) return s;
    if (g->obj.nType != kTypeBlockHeader || g->nCurBlock < 1) {
        ErrorLog("dwgBlock(): dwgGetObject() failed (block header)");
        return kOk;
    }
    const uint32_t index = g->nCurBlock - 1;
    if (g->nCurPage == 0 || g->pBlocks[index].drawn) return kOk;
    if (g->nBlockDepth >= kMaxBlockDepth) return kOk;
    g->pBlocks[index].drawn = 1;
    ++g->nBlockDepth;
    const DwgBlock b = g->pBlocks[index];
    s = decode(g, b.blockEntity);
    if (s != kOk || g->obj.nType != kTypeBlock) {
        ErrorLog("dwgBlock(): dwgGetObject() failed (block)");
        --g->nBlockDepth;
        return s;
    }
    if (g->nVersion <= kVerR2000) {
        if (b.nEntities > 0 && b.nEntities != 2) {
            --g->nBlockDepth;
            return kNothingFound;
        }
        if (b.nEntities == 2) {
            uint64_t h = b.entities[0];
            const uint64_t last = b.entities[1];
            for (uint32_t n = 0; h != 0 && h <= last && n < g->nObjects && !budgetSpent(g); ++n) {
                const int r = decode(g, h);
                if (r != kOk) ErrorLog("dwgBlock(): dwgGetObject() failed (block entity)");
                const uint64_t next = r == kOk ? g->obj.hNextEntity : h + 1;
                if (h == last || next <= h) break;
                h = next;
            }
        }
    } else {
        for (int32_t i = 0; i < b.nEntities && !budgetSpent(g); ++i)
            if (decode(g, b.entities[i]) != kOk) ErrorLog("dwgBlock(): dwgGetObject() failed (block entity)");
    }
    for (int32_t i = 0; i < b.nInserts; ++i) {
        if (decode(g, b.inserts[i]) != kOk || g->obj.nType != kTypeInsert) continue;
        const uint64_t inner = g->hInsertBlock;
        if (inner != 0 && dwgBlock(g, inner) != kOk) ErrorLog("dwgBlock(): dwgBlock() failed (insert)");
    }
    s = decode(g, b.endBlock);
    if (s == kOk && g->obj.nType != kTypeEndblk) {
        ErrorLog("dwgBlock(): dwgGetObject() failed (end block)");
    }
    --g->nBlockDepth;
    return s;
}

int dwgInitGraphics(GFTPDWGsGlobal* g) {
    memset(&g->winModel, 0, sizeof g->winModel);
    g->nCurPage = 0;
    g->pfnGraphicsData = dwgGraphicsData;
    if (g->hLayoutDict == 0 && (decode(g, g->hNamedObjectsDict) != kOk || g->obj.nType != kTypeDictionary))
        ErrorLog("dwgInitGraphics(): dwgGetObject() failed (named objects dictionary)");
    if (g->hLayoutDict != 0 && (decode(g, g->hLayoutDict) != kOk || g->obj.nType != kTypeDictionary))
        ErrorLog("dwgInitGraphics(): dwgGetObject() failed (layouts dictionary)");
    bool anyValid = false;
    for (uint32_t i = 0; i < g->nLayouts; ++i) {
        if (dwgLayout(g, &g->pLayouts[i]) == kOk) {
            g->pLayouts[i].valid = 1;
            anyValid = true;
        } else {
            ErrorLog("dwgInitGraphics(): dwgLayout() failed");
        }
    }
    if (!anyValid) {
        int s = addModelEntry(g);
        if (s != kOk) return s;
        s = dwgIndexTable(g, true);
        if (s != kOk) return s;
    }
    // Pages in tab order: the first valid entry of each tab order 0, 1, ...
    _GFTPprofile* p = g->header.pProfile;
    std::vector<uint32_t> firstOfTab(g->nLayouts, UINT32_MAX);
    for (uint32_t i = g->nLayouts; i-- > 0;) {
        const DwgLayout& L = g->pLayouts[i];
        if (L.valid && L.tabOrder >= 0 && uint32_t(L.tabOrder) < g->nLayouts) firstOfTab[uint32_t(L.tabOrder)] = i;
    }
    int32_t page = 0;
    for (uint32_t t = 0; t < g->nLayouts; ++t)
        if (firstOfTab[t] != UINT32_MAX) g->pLayouts[firstOfTab[t]].page = ++page;
    p->nPages = page;
    int s = decode(g, g->hBlockControl);
    if (s != kOk) return s;
    if (g->obj.nType != kTypeBlockControl) {
        ErrorLog("dwgInitGraphics(): dwgGetObject() failed (block control object)");
        return kOk;
    }
    if (g->nBlocks == 0) {
        ErrorLog("dwgInitGraphics(): No blocks found");
        return kNothingFound;
    }
    for (uint32_t i = 0; i < g->nBlocks; ++i)
        if (g->pBlocks[i].header != 0 && dwgBlock(g, g->pBlocks[i].header) != kOk)
            ErrorLog("dwgInitGraphics(): dwgBlock() failed");
    markLayoutBlocks(g);
    if (g->pMainObjList != nullptr) {
        ErrorLog("dwgInitGraphics(): Main object list not empty...");
        return kBadArgument;
    }
    return kOk;
}

int dwgPageGraphics(GFTPDWGsGlobal* g, int32_t page) {
    // A page starts from an empty list, whatever another page left.
    if (g->pMainObjList != nullptr) g->pObj->GFfreeObjList(g->pObj, &g->pMainObjList);
    g->nCurLayout = 0;
    if (g->nLayouts == 0) return kNothingFound;
    DwgLayout* L = nullptr;
    for (uint32_t i = 0; i < g->nLayouts && L == nullptr; ++i)
        if (g->pLayouts[i].page == page) L = &g->pLayouts[i];
    if (L == nullptr) return kNothingFound;
    g->nCurLayout = uint32_t(L - g->pLayouts) + 1;
    g->nCurPage = page;
    // The view of another page's viewport, the MTEXT another page's leader
    // points to, are not this page's: a page shows the same whichever pages
    // were built before it.
    memset(&g->winModel, 0, sizeof g->winModel);
    g->bLastMtext = 0;
    g->nPageDecodes = 0;
    g->nBlockDepth = 0;
    const int layoutStatus = dwgLayout(g, L);
    if (layoutStatus != kOk) ErrorLog("dwgPageGraphics(): dwgLayout() failed");
    int s = pageHead(g);
    if (s != kOk) return s;
    // Pages that follow are reached through the next-page object, also
    // after a layout that failed.
    _GFTPobject* end = dwgNewObject(g, page >= g->header.pProfile->nPages ? theEndObjID : nxtPageObjID, &s);
    if (end == nullptr) return s;
    s = dwgPageObject(g, end, -1);
    if (s != kOk) return s;
    // A layout that cannot be drawn whole still gives its page.
    return kOk;
}

void dwgFreeGraphics(GFTPDWGsGlobal* g) {
    for (uint32_t i = 0; i < g->nLayouts; ++i) dwgFree(g, g->pLayouts[i].name);
    dwgFree(g, g->pLayouts);
    for (uint32_t i = 0; i < g->nBlocks; ++i) {
        dwgFree(g, g->pBlocks[i].name);
        dwgFree(g, g->pBlocks[i].entities);
        dwgFree(g, g->pBlocks[i].inserts);
    }
    dwgFree(g, g->pBlocks);
    dwgFree(g, g->pLayoutIndex);
    dwgFree(g, g->pBlockIndex);
    g->pLayoutIndex = g->pBlockIndex = nullptr;
    g->pLayouts = nullptr;
    g->pBlocks = nullptr;
    g->nLayouts = g->nBlocks = 0;
}

}  // namespace draftmoor
