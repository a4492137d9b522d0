// The objects behind the layout and block tables (DICTIONARY, LAYOUT,
// BLOCK_CONTROL, BLOCK_HEADER, BLOCK) and those that steer the drawing
// (INSERT, VIEWPORT). Tables change only at start; names the tables do not
// keep are skipped whatever their length.
#include <algorithm>
#include <cstring>

#include "dwg/bits/bitstream.h"
#include "dwg/graphics/entities.h"
#include "dwg/objects/object_record.h"
#include "dwg/objects/page_transform.h"

namespace draftmoor {
namespace {

constexpr uint32_t kMaxTableEntries = 0x8000;
constexpr char kLayoutEntry[] = "ACAD_LAYOUT";
constexpr char kPaperSpace[] = "*Paper_Space";

bool atStart(const GFTPDWGsGlobal* g) { return g->bGraphics && g->nCurPage == 0; }

bool sameName(const uint8_t* name, uint32_t len, const char* want) {
    return name != nullptr && len == strlen(want) && memcmp(name, want, len) == 0;
}

struct Name {
    GFTPDWGsGlobal* g;
    uint8_t* text = nullptr;
    uint32_t bytes = 0;
    bool unicode = false;
    explicit Name(GFTPDWGsGlobal* ctx) : g(ctx) {}
    Name(const Name&) = delete;
    Name& operator=(const Name&) = delete;
    ~Name() { dwgFree(g, text); }
    int read() { return dwgVariableText(g, &unicode, nullptr, &text, &bytes); }
    // Hands the block to a table entry that has no name yet.
    void giveTo(uint8_t** name, uint32_t* len, uint8_t* isUnicode) {
        if (*name != nullptr || text == nullptr || bytes == 0) return;
        *name = text;
        *len = bytes;
        *isUnicode = unicode ? 1 : 0;
        text = nullptr;
    }
};

int skipText(GFTPDWGsGlobal* g, int n = 1) {
    int s = kOk;
    for (int i = 0; i < n && s == kOk; ++i) s = dwgVariableText(g, nullptr, nullptr, nullptr, nullptr);
    return s;
}

int skip(GFTPDWGsGlobal* g, int (*read)(GFTPDWGsGlobal*), int n) {
    int s = kOk;
    for (int i = 0; i < n && s == kOk; ++i) s = read(g);
    return s;
}
int BD(GFTPDWGsGlobal* g) { return dwgBitDouble(g, nullptr); }
int BS(GFTPDWGsGlobal* g) { return dwgBitShort(g, nullptr); }
int BD2(GFTPDWGsGlobal* g) { return dwg2BitDouble(g, nullptr, nullptr); }
int BD3(GFTPDWGsGlobal* g) { return dwg3BitDouble(g, nullptr, nullptr, nullptr); }
int B(GFTPDWGsGlobal* g) { return dwgBit(g, nullptr); }

uint64_t entryHandle(const GFTPDWGsGlobal* g, bool layouts, uint32_t i) {
    return layouts ? g->pLayouts[i].handle : g->pBlocks[i].header;
}

int findEntry(GFTPDWGsGlobal* g, bool layouts) {
    const uint64_t h = g->obj.hHandle;
    uint32_t& cur = layouts ? g->nCurLayout : g->nCurBlock;
    const uint32_t n = layouts ? g->nLayouts : g->nBlocks;
    if (cur >= 1 && cur <= n && entryHandle(g, layouts, cur - 1) == h) return kOk;
    const int64_t i = dwgTableEntry(g, layouts, h);
    if (i < 0) return kNothingFound;
    cur = uint32_t(i) + 1;
    return kOk;
}

}  // namespace

int dwgIndexTable(GFTPDWGsGlobal* g, bool layouts) {
    uint32_t*& index = layouts ? g->pLayoutIndex : g->pBlockIndex;
    const uint32_t n = layouts ? g->nLayouts : g->nBlocks;
    dwgFree(g, index);
    index = nullptr;
    if (n == 0) return kOk;
    index = static_cast<uint32_t*>(g->pObj->GFmalloc(g->pObj, int64_t(n) * 4));
    if (index == nullptr) return kNoMemory;
    for (uint32_t i = 0; i < n; ++i) index[i] = i;
    std::stable_sort(index, index + n,
                     [&](uint32_t a, uint32_t b) { return entryHandle(g, layouts, a) < entryHandle(g, layouts, b); });
    return kOk;
}

int64_t dwgTableEntry(const GFTPDWGsGlobal* g, bool layouts, uint64_t handle) {
    const uint32_t* index = layouts ? g->pLayoutIndex : g->pBlockIndex;
    const uint32_t n = layouts ? g->nLayouts : g->nBlocks;
    if (index == nullptr) return -1;
    const uint32_t* it = std::lower_bound(
        index, index + n, handle, [&](uint32_t i, uint64_t h) { return entryHandle(g, layouts, i) < h; });
    if (it == index + n || entryHandle(g, layouts, *it) != handle) return -1;
    return *it;
}

int dwgDICTIONARY(GFTPDWGsGlobal* g) {
    const uint32_t v = g->nVersion;
    uint64_t count;
    int s = dwgBitLong(g, &count);
    if (s == kOk && v == kVerR14) s = dwgRawChar(g, nullptr);
    if (s == kOk && v >= kVerR2000) s = dwgBitShort(g, nullptr);
    if (s == kOk && v >= kVerR2000) s = dwgRawChar(g, nullptr);
    if (s != kOk) return s;
    if (int32_t(uint32_t(count)) < 0) return kMalformed;
    const bool layouts = g->hLayoutDict != 0 && g->obj.hHandle == g->hLayoutDict && atStart(g);
    if (layouts && g->pLayouts == nullptr && count > 0) {
        if (count >= kMaxTableEntries) return kMalformed;
        g->pLayouts = static_cast<DwgLayout*>(g->pObj->GFcalloc(g->pObj, int64_t(count), sizeof(DwgLayout)));
        if (g->pLayouts == nullptr) return kNoMemory;
        g->nLayouts = uint32_t(count);
    }
    const int64_t i0 = g->obj.nCommonHandles;
    for (uint64_t k = 0; k < count; ++k) {
        Name name(g);
        s = name.read();
        if (s != kOk) return s;
        if (layouts && k < g->nLayouts) {
            DwgLayout& e = g->pLayouts[k];
            name.giveTo(&e.name, &e.nameLen, &e.bUnicode);
            e.handle = dwgHandleAt(g, i0 + int64_t(k));
        } else if (g->hLayoutDict == 0 && !name.unicode && sameName(name.text, name.bytes, kLayoutEntry)) {
            g->hLayoutDict = dwgHandleAt(g, i0 + int64_t(k));
        }
    }
    return layouts ? dwgIndexTable(g, true) : kOk;
}

int dwgLAYOUT(GFTPDWGsGlobal* g) {
    if (!g->bGraphics || g->pLayouts == nullptr) {
        ErrorLog("dwgLAYOUT(): No layouts");
        return kNothingFound;
    }
    if (findEntry(g, true) != kOk) {
        ErrorLog("dwgLAYOUT(): Layout not found");
        return kNothingFound;
    }
    DwgLayout& e = g->pLayouts[g->nCurLayout - 1];
    const uint32_t v = g->nVersion;
    // Plot settings, read and dropped.
    int s = skipText(g, 2);
    if (s == kOk) s = skip(g, BS, 1);
    if (s == kOk) s = skip(g, BD, 6);
    if (s == kOk) s = skipText(g);
    if (s == kOk) s = skip(g, BD2, 1);
    if (s == kOk) s = skip(g, BS, 3);
    if (s == kOk) s = skip(g, BD2, 2);
    if (s == kOk && v <= kVerR2000) s = skipText(g);
    if (s == kOk) s = skip(g, BD, 2);
    if (s == kOk) s = skipText(g);
    if (s == kOk) s = skip(g, BS, 1);
    if (s == kOk) s = skip(g, BD, 1);
    if (s == kOk) s = skip(g, BD2, 1);
    if (s == kOk && v >= kVerR2004) s = skip(g, BS, 3);
    if (s != kOk) return s;
    const bool start = atStart(g);
    {
        Name name(g);
        s = name.read();
        if (s != kOk) return s;
        // The layout's own name is the one its tab shows; the dictionary's
        // entry name (which may differ in case) stands in when it has none.
        if (start && name.text != nullptr && name.bytes > 0) {
            if (e.name != nullptr && (name.bytes != e.nameLen || memcmp(name.text, e.name, e.nameLen) != 0))
                ErrorLog("dwgLAYOUT(): Layout name different from layouts dictionary");
            dwgFree(g, e.name);
            e.name = nullptr;
            name.giveTo(&e.name, &e.nameLen, &e.bUnicode);
        }
    }
    uint16_t tab = 0;
    s = dwgBitShort(g, &tab);
    if (s == kOk) s = dwgBitShort(g, nullptr);
    if (s != kOk) return s;
    if (int16_t(tab) < 0 || uint32_t(int16_t(tab)) >= g->nLayouts) return kMalformed;
    if (start) e.tabOrder = int16_t(tab);
    double l0x = 0, l0y = 0, l1x = 0, l1y = 0, e0x = 0, e0y = 0, e1x = 0, e1y = 0;
    s = skip(g, BD3, 1);
    if (s == kOk) s = dwg2RawDouble(g, &l0x, &l0y);
    if (s == kOk) s = dwg2RawDouble(g, &l1x, &l1y);
    if (s == kOk) s = skip(g, BD3, 3);
    if (s == kOk) s = skip(g, BD, 1);
    if (s == kOk) s = skip(g, BS, 1);
    if (s == kOk) s = dwg3BitDouble(g, &e0x, &e0y, nullptr);
    if (s == kOk) s = dwg3BitDouble(g, &e1x, &e1y, nullptr);
    if (s == kOk && v >= kVerR2004) s = dwgRawLong(g, nullptr);
    if (s != kOk) return s;
    if (!start) return kOk;
    dwgSetWindow(&e.limits, l0x, l0y, l1x, l1y);
    dwgSetWindow(&e.extents, e0x, e0y, e1x, e1y);
    int64_t at = g->obj.nCommonHandles;
    if (v >= kVerR2004 && at + 1 < int64_t(g->obj.nHandles)) ++at;
    if (v >= kVerR2007 && at + 1 < int64_t(g->obj.nHandles)) ++at;
    if (at < int64_t(g->obj.nHandles)) {
        e.block = g->obj.pHandles[at];
        e.useLimits = e.block == g->hModelSpaceBlock ? 1 : 0;
    }
    return kOk;
}

int dwgBLOCK_CONTROL(GFTPDWGsGlobal* g) {
    uint64_t count;
    int s = dwgBitLong(g, &count);
    if (s != kOk) return s;
    if (int32_t(uint32_t(count)) < 0) return kMalformed;
    if (!atStart(g) || g->pBlocks != nullptr) return kOk;
    const uint64_t n = count + 2;
    if (n >= kMaxTableEntries) return kMalformed;
    g->pBlocks = static_cast<DwgBlock*>(g->pObj->GFcalloc(g->pObj, int64_t(n), sizeof(DwgBlock)));
    if (g->pBlocks == nullptr) return kNoMemory;
    g->nBlocks = uint32_t(n);
    for (uint64_t k = 0; k < n; ++k) g->pBlocks[k].header = dwgHandleAt(g, g->obj.nCommonHandles + int64_t(k));
    return dwgIndexTable(g, false);
}

int dwgBLOCK_HEADER(GFTPDWGsGlobal* g) {
    if (!g->bGraphics || g->pBlocks == nullptr) {
        ErrorLog("dwgBLOCK_HEADER(): No blocks");
        return kNothingFound;
    }
    if (findEntry(g, false) != kOk) {
        ErrorLog("dwgBLOCK_HEADER(): Block not found");
        return kNothingFound;
    }
    DwgBlock& e = g->pBlocks[g->nCurBlock - 1];
    const uint32_t v = g->nVersion;
    const bool start = atStart(g);
    {
        Name name(g);
        int s = name.read();
        if (s != kOk) return s;
        if (start && !name.unicode && sameName(name.text, name.bytes, kPaperSpace)) e.paperSpace = 1;
        if (start) name.giveTo(&e.name, &e.nameLen, &e.bUnicode);
    }
    uint8_t isXref = 0, overlaid = 0;
    uint64_t owned = 0;
    int s = B(g);
    if (s == kOk) s = BS(g);
    if (s == kOk) s = skip(g, B, 3);
    if (s == kOk) s = dwgBit(g, &isXref);
    if (s == kOk) s = dwgBit(g, &overlaid);
    if (s == kOk && v >= kVerR2000) s = B(g);
    if (s == kOk && v >= kVerR2004) s = dwgBitLong(g, &owned);
    if (s == kOk) s = BD3(g);
    if (s == kOk) s = skipText(g);
    uint64_t inserts = 0;
    if (s == kOk && v >= kVerR2000) {
        for (;;) {
            uint8_t b;
            s = dwgRawChar(g, &b);
            if (s != kOk || b == 0) break;
            ++inserts;
        }
        if (s == kOk) s = skipText(g);
        uint64_t preview = 0;
        if (s == kOk) s = dwgBitLong(g, &preview);
        if (s == kOk) s = dwgSkipBits(g, preview * 8);
    }
    if (s == kOk && v >= kVerR2007) {
        s = BS(g);
        if (s == kOk) s = B(g);
        if (s == kOk) s = dwgRawChar(g, nullptr);
    }
    if (s != kOk) return s;
    int64_t at = g->obj.nCommonHandles + 1;  // past the xref block's handle
    const uint64_t blockEntity = dwgHandleAt(g, at++);
    if (start) e.blockEntity = blockEntity;
    uint64_t entities = v <= kVerR2000 ? ((isXref || overlaid) ? 0 : 2) : owned;
    if (start && !e.hasEntities) {
        // The handles must be in the record: a count is bounded by them, not
        // by a fixed limit (model space holds as many entities as it has).
        if (entities > uint64_t(g->obj.nHandles)) return kMalformed;
        if (entities > 0) {
            e.entities = static_cast<uint64_t*>(g->pObj->GFcalloc(g->pObj, int64_t(entities), 8));
            if (e.entities == nullptr) return kNoMemory;
        }
        for (uint64_t k = 0; k < entities; ++k) e.entities[k] = dwgHandleAt(g, at + int64_t(k));
        e.nEntities = int32_t(entities);
        e.hasEntities = 1;
    }
    at += int64_t(entities);
    const uint64_t endBlock = dwgHandleAt(g, at++);
    if (start) e.endBlock = endBlock;
    if (v >= kVerR2000) {
        if (inserts > 0x7FFF) return kMalformed;
        if (start && !e.hasInserts) {
            if (inserts > 0) {
                e.inserts = static_cast<uint64_t*>(g->pObj->GFcalloc(g->pObj, int64_t(inserts), 8));
                if (e.inserts == nullptr) return kNoMemory;
            }
            for (uint64_t k = 0; k < inserts; ++k) e.inserts[k] = dwgHandleAt(g, at + int64_t(k));
            e.nInserts = int32_t(inserts);
            e.hasInserts = 1;
        }
        at += int64_t(inserts);
        const uint64_t layout = dwgHandleAt(g, at);
        if (start) e.layout = layout;
    }
    return kOk;
}

int dwgBLOCK(GFTPDWGsGlobal* g) { return skipText(g); }

int dwgINSERT(GFTPDWGsGlobal* g) {
    g->hInsertBlock = 0;
    // The block header is the first handle after the common entity handles
    // this record carries.
    if (dwgDrawing(g)) g->hInsertBlock = dwgHandleAt(g, g->obj.nEntityHandles);
    return kOk;
}

int dwgVIEWPORT_ENTITY(GFTPDWGsGlobal* g) {
    double cx = 0, cy = 0, width = 0, height = 0, viewHeight = 0, vcx = 0, vcy = 0;
    int s = dwg3BitDouble(g, &cx, &cy, nullptr);
    if (s == kOk) s = dwgBitDouble(g, &width);
    if (s == kOk) s = dwgBitDouble(g, &height);
    const bool views = g->nVersion >= kVerR2000;
    if (s == kOk && views) {
        s = skip(g, BD3, 2);
        if (s == kOk) s = BD(g);
        if (s == kOk) s = dwgBitDouble(g, &viewHeight);
        if (s == kOk) s = skip(g, BD, 4);
        if (s == kOk) s = dwg2RawDouble(g, &vcx, &vcy);
    }
    if (s != kOk) return s;
    if (!dwgDrawing(g) || g->nCurLayout < 1 || g->nCurLayout > g->nLayouts || g->bModelPass) return kOk;
    const DwgLayout& L = g->pLayouts[g->nCurLayout - 1];
    const DwgWindow* E = dwgUsableWindow(L.useLimits ? &L.limits : &L.extents, &g->xfLayout.window);
    if (E == nullptr) return kOk;
    dwgScale(g, E, nullptr);
    // Before R2000 a viewport carries no view: it sets no model window.
    if (!views || viewHeight == height || !(height > 0) || !(viewHeight > 0)) return kOk;
    const double viewWidth = width / height * viewHeight;
    dwgSetWindow(&g->winModel, vcx - viewWidth / 2, vcy - viewHeight / 2, vcx + viewWidth / 2, vcy + viewHeight / 2);
    const double r = viewHeight / height;
    DwgWindow m;
    dwgSetWindow(&m, vcx - (cx - E->minX) * r, vcy - (cy - E->minY) * r, vcx + (E->maxX - cx) * r,
                 vcy + (E->maxY - cy) * r);
    if (dwgUsableWindow(&m, nullptr) != nullptr) dwgScale(g, nullptr, &m);
    return kOk;
}

int dwgGraphicsData(GFTPDWGsGlobal* g) {
    int s;
    const char* what;
    switch (g->obj.nType) {
        case kTypeBlock: s = dwgBLOCK(g); what = "dwgBLOCK"; break;
        case kTypeInsert: s = dwgINSERT(g); what = "dwgINSERT"; break;
        case kTypeVertex2d: s = dwgVERTEX_2D(g); what = "dwgVERTEX_2D"; break;
        case kTypePolyline2d: s = dwgPOLYLINE_2D(g); what = "dwgPOLYLINE_2D"; break;
        case kTypeArc: s = dwgARC(g); what = "dwgARC"; break;
        case kTypeCircle: s = dwgCIRCLE(g); what = "dwgCIRCLE"; break;
        case kTypeLine: s = dwgLINE(g); what = "dwgLINE"; break;
        case kTypeViewport: s = dwgVIEWPORT_ENTITY(g); what = "dwgVIEWPORT_ENTITY"; break;
        case kTypeDictionary: s = dwgDICTIONARY(g); what = "dwgDICTIONARY"; break;
        case kTypeLeader: s = dwgLEADER(g); what = "dwgLEADER"; break;
        case kTypeBlockControl: s = dwgBLOCK_CONTROL(g); what = "dwgBLOCK_CONTROL"; break;
        case kTypeBlockHeader: s = dwgBLOCK_HEADER(g); what = "dwgBLOCK_HEADER"; break;
        case kTypeLwpolyline: s = dwgLWPLINE(g); what = "dwgLWPLINE"; break;
        case kTypeLayout: s = dwgLAYOUT(g); what = "dwgLAYOUT"; break;
        default: return kOk;
    }
    (void)what;
    if (s != kOk) ErrorLog("dwgObjectData(): handler failed");
    return s;
}

}  // namespace draftmoor
