// Form XObjects: the cache of decoded forms by nesting level, the nested run
// of the interpreter between q and Q, and the Do operator.
#include <cstdlib>
#include <cstring>

#include "pdf/content/interpreter.h"
#include "pdf/content/matrix.h"
#include "pdf/content/operators.h"
#include "pdf/content/paths.h"
#include "pdf/content/resources.h"
#include "pdf/context.h"
#include "pdf/file/stream_decode.h"
#include "pdf/fonts/fonts.h"
#include "pdf/content/image_paint.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"

namespace {

constexpr uint32_t kFirstEntries = 5;
constexpr int32_t kFirstLevels = 5;
// What one level keeps of the forms it has read. Level 0 lives for the whole
// document: without a bound, a document whose every page draws its own forms
// would keep all of them. A level that holds more drops its forms when a new
// one is read (those drawn again are read again).
constexpr int64_t kLevelBytes = int64_t(4) << 20;
constexpr uint32_t kLevelEntries = 4096;

void FreeEntry(PDFContext* ctx, PDFFormEntry& e) {
    CPDFStringMemFree(ctx, &e.strContent);
    if (e.bHasRes) CPDFFreeResource(ctx, &e.res);
    e.bHasRes = 0;
    e.nObj = -1;
}

int InitLevel(PDFContext* ctx, PDFFormLevel& lv, int32_t parent, uint32_t number) {
    lv = PDFFormLevel{};
    lv.pEntries = static_cast<PDFFormEntry*>(PDFCalloc(ctx, kFirstEntries, sizeof(PDFFormEntry)));
    if (lv.pEntries == nullptr) return 0;
    for (uint32_t i = 0; i < kFirstEntries; ++i) lv.pEntries[i].nObj = -1;
    lv.nCap = kFirstEntries;
    lv.nCount = 0;
    lv.nLevel = number;
    lv.nParent = parent;
    return 1;
}

void ResetLevel(PDFContext* ctx, PDFFormLevel& lv, int32_t parent) {
    for (uint32_t i = 0; i < lv.nCount; ++i) FreeEntry(ctx, lv.pEntries[i]);
    lv.nCount = 0;
    lv.nHeldBytes = 0;
    PDFIndexReset(ctx, lv.index);
    lv.nCurrent = 0;
    lv.nParent = parent;
    lv.pResources = nullptr;
}

// Makes level L usable: allocated, or reset when a new parent draws its first form.
int PrepareLevel(PDFContext* ctx, int32_t L) {
    PDFContentState& cs = ctx->content;
    if (cs.pFormTree == nullptr) {
        cs.pFormTree = static_cast<PDFFormLevel*>(PDFCalloc(ctx, kFirstLevels, sizeof(PDFFormLevel)));
        if (cs.pFormTree == nullptr) return 0;
        cs.nFormLevelCap = kFirstLevels;
        cs.nFormLevelMax = -1;
    }
    while (cs.nFormLevelMax < L) {
        int32_t n = cs.nFormLevelMax + 1;
        if (n >= cs.nFormLevelCap) {
            int64_t cap = int64_t(cs.nFormLevelCap) * 2;
            auto* grown = static_cast<PDFFormLevel*>(PDFRealloc(ctx, cs.pFormTree, cap * int64_t(sizeof(PDFFormLevel))));
            if (grown == nullptr) return 0;
            memset(grown + cs.nFormLevelCap, 0, sizeof(PDFFormLevel) * static_cast<size_t>(cap - cs.nFormLevelCap));
            cs.pFormTree = grown;
            cs.nFormLevelCap = static_cast<int32_t>(cap);
        }
        if (InitLevel(ctx, cs.pFormTree[n], n - 1, static_cast<uint32_t>(n)) == 0) return 0;
        cs.nFormLevelMax = n;
    }
    // The first form of level L inside a new form of level L - 1: the forms
    // cached for the previous parent are released.
    if (L > 0 && L - 1 >= cs.nFormDone) ResetLevel(ctx, cs.pFormTree[L], L - 1);
    return 1;
}

constexpr int64_t kNoEntry = -1;

// The entry of level lv that holds objnum, or -1.
int32_t FindEntry(PDFContext* ctx, PDFFormLevel& lv, int32_t objnum) {
    const PDFFormEntry* entries = lv.pEntries;
    return PDFIndexFind(
        ctx, lv.index, static_cast<int32_t>(lv.nCount), PDFHashNumber(objnum),
        [entries](int32_t j) { return PDFHashNumber(entries[j].nObj); },
        [entries, objnum](int32_t j) { return entries[j].nObj == objnum; });
}

// The entry for objnum at level L (found, or a new one), or kNoEntry when
// the level cannot grow.
int64_t ChooseEntry(PDFContext* ctx, PDFFormLevel& lv, int32_t objnum, bool* cached) {
    int32_t found = FindEntry(ctx, lv, objnum);
    if (found >= 0) {
        *cached = true;
        return found;
    }
    *cached = false;
    if (lv.nCount >= lv.nCap) {
        int64_t cap = int64_t(lv.nCap) * 2;
        auto* grown = static_cast<PDFFormEntry*>(PDFRealloc(ctx, lv.pEntries, cap * int64_t(sizeof(PDFFormEntry))));
        if (grown == nullptr) return kNoEntry;
        memset(grown + lv.nCap, 0, sizeof(PDFFormEntry) * static_cast<size_t>(cap - lv.nCap));
        for (int64_t i = lv.nCap; i < cap; ++i) grown[i].nObj = -1;
        lv.pEntries = grown;
        lv.nCap = static_cast<uint32_t>(cap);
    }
    return lv.nCount;
}

// Reads "[" and count numbers of key from the form dictionary in dict.
// 1 read, -3 absent, -4 malformed, 0 fatal.
int ReadNumbers(PDFContext* ctx, const PDFStringBuffer& dict, const char* key, int count, char out[][PDF_OPERAND_TEXT]) {
    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest(key, dict));
    if (r == 0) return 0;
    if (r != 1) return PDF_NOT_FOUND;
    const char* text = v.pText;
    int32_t length = v.nLength;
    if (v.bIsRef) {
        int64_t num = PDFTokenToInt(v.szToken);
        if (num < 1) return PDF_NOT_FOUND;
        if (num > INT32_MAX || CPDFGetObjInfo(ctx, static_cast<int32_t>(num)) != 1) return PDF_MALFORMED;
        const PDFStringBuffer& obj = ctx->objs.strObject;
        const char* open = static_cast<const char*>(memchr(obj.pData, '[', static_cast<size_t>(obj.nLength)));
        if (open == nullptr) return PDF_MALFORMED;
        text = open;
        length = static_cast<int32_t>(obj.pData + obj.nLength - open);
    }
    const char* end = text + length;
    const char* next = text;
    char tok[PDF_TOKEN_BUF];
    if (CPDFGetNextToken(next, &next, tok, length) != 1 || tok[0] != '[') return PDF_MALFORMED;
    for (int i = 0; i < count; ++i) {
        if (CPDFGetNextToken(next, &next, tok, static_cast<int32_t>(end - next)) != 1) return PDF_MALFORMED;
        if (tok[0] == '\0' || !CPDFIsNumericString(tok)) return PDF_MALFORMED;
        memcpy(out[i], tok, PDF_OPERAND_TEXT);
    }
    return 1;
}

// Decodes a form's content into its entry, or marks the entry as streamed
// when the content runs beyond what a form keeps. Results as
// CPDFProcessFilter.
int KeepContent(PDFContext* ctx, int32_t objnum, PDFFormEntry& e) {
    PDFContentPieces pieces{};
    int r = PDFOpenContentPieces(ctx, objnum, &pieces);
    if (r != 1) return r;
    PDFStringBuffer& b = e.strContent;
    b.nLength = 0;
    // Up to one byte more than is kept, which tells that more follows.
    for (int64_t room = 4096; b.nLength <= PDF_MAX_FORM_KEPT; room *= 2) {
        if (room > int64_t(PDF_MAX_FORM_KEPT) + 1) room = int64_t(PDF_MAX_FORM_KEPT) + 1;
        if (PDFStringReserve(ctx, &b, room + 1) == 0) {
            PDFCloseContentPieces(ctx, &pieces);
            return 0;
        }
        b.pData = b.pBase;
        int32_t n = 0;
        while (b.nLength < room &&
               (n = PDFStreamPiecesRead(&ctx->filt, &pieces.stream, b.pBase + b.nLength,
                                        static_cast<int32_t>(room - b.nLength))) > 0) {
            b.nLength += n;
        }
        if (n <= 0 && b.nLength < room) break;  // the stream is used up
    }
    PDFCloseContentPieces(ctx, &pieces);
    if (b.nLength > PDF_MAX_FORM_KEPT) {
        e.bStreamed = 1;
        CPDFStringMemFree(ctx, &b);
        return 1;
    }
    b.pBase[b.nLength] = '\0';
    return 1;
}

// Reads matrix, box, resources and content of a form into entry e; the form
// dictionary is in dict. 1, -3 empty, -4, 0.
int ReadForm(PDFContext* ctx, PDFFormEntry& e, int32_t objnum, const PDFStringBuffer& dict) {
    static const char* kIdentity[6] = {"1", "0", "0", "1", "0", "0"};
    int r = ReadNumbers(ctx, dict, "/Matrix", 6, e.aMatrix);
    if (r == 0) return 0;
    if (r == PDF_MALFORMED) return PDF_MALFORMED;
    if (r == PDF_NOT_FOUND)
        for (int i = 0; i < 6; ++i) strcpy(e.aMatrix[i], kIdentity[i]);
    char box[4][PDF_OPERAND_TEXT];
    r = ReadNumbers(ctx, dict, "/BBox", 4, box);
    if (r == 0) return 0;
    if (r == PDF_MALFORMED) return PDF_MALFORMED;
    e.bHasBBox = r == 1;
    for (int i = 0; i < 4; ++i) e.aBBox[i] = e.bHasBBox ? atof(box[i]) : 0;

    PDFTagValue v;
    r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Resources", dict));
    if (r == 0) return 0;
    if (r == 1) {
        PDFStringBuffer res{};
        if (CPDFStringMemAlloc(ctx, &res, 1024) == 0) return 0;
        if (v.bIsRef) {
            int64_t num = PDFTokenToInt(v.szToken);
            r = (num >= 1 && num <= INT32_MAX) ? CPDFGetObjInfo(ctx, static_cast<int32_t>(num)) : PDF_MALFORMED;
            if (r == 1) r = CPDFGetDictContent(ctx, &res, PDFMakeRequest("", ctx->objs.strObject));
        } else {
            r = CPDFGetDictContent(ctx, &res, PDFMakeRequest("", v.pText, v.nLength));
        }
        if (r == 1 && res.nLength > 0) {
            if (!e.bHasRes) {
                e.res = PDFResources{};
                if (CPDFInitResource(ctx, &e.res) == 0) r = 0;
                else e.bHasRes = 1;
            }
            if (r == 1 && CPDFResourcePro(ctx, &e.res, 2, &res) == 0) r = 0;
        }
        CPDFStringMemFree(ctx, &res);
        if (r == 0) return 0;
        if (r == PDF_MALFORMED) return PDF_MALFORMED;
    }
    PDFDecodeParms parms = ctx->filt.parms;
    r = KeepContent(ctx, objnum, e);
    ctx->filt.parms = parms;
    if (r == 0) return 0;
    if (r == PDF_MALFORMED) return PDF_MALFORMED;
    if (r != 1 || (e.strContent.nLength <= 0 && !e.bStreamed)) return PDF_NOT_FOUND;
    return 1;
}

// Runs a form too large to keep from pieces of its stream, in strRead (the
// caller saved and restores what it held). Results as PDFRunOperations.
int RunStreamedForm(PDFContext* ctx, int32_t objnum) {
    PDFContentState& cs = ctx->content;
    PDFStringBuffer& rd = ctx->text.strRead;
    rd = PDFStringBuffer{};
    PDFContentPieces pieces{};
    PDFContentPieces* outer = cs.pRunning;
    PDFDecodeParms parms = ctx->filt.parms;
    int r = PDFOpenContentPieces(ctx, objnum, &pieces);
    ctx->filt.parms = parms;
    if (r == 1) {
        cs.pRunning = &pieces;
        do {
            r = PDFReadContentPiece(ctx, &pieces);
            if (r == 0) break;
            r = PDFRunOperations(ctx, true);
        } while (r != 0 && pieces.bMore);
        cs.pRunning = outer;
    } else if (r != 0) {
        r = PDF_FINISHED;
    }
    PDFCloseContentPieces(ctx, &pieces);
    CPDFStringMemFree(ctx, &rd);
    return r;
}

// The bytes an entry holds on the heap.
int64_t EntryBytes(const PDFFormEntry& e) {
    int64_t n = int64_t(sizeof(PDFFormEntry)) + (e.strContent.pBase != nullptr ? e.strContent.nCapacity : 0);
    if (e.bHasRes) {
        const PDFResTable* tables[4] = {&e.res.fonts, &e.res.xobjects, &e.res.colorSpaces, &e.res.extGStates};
        for (const PDFResTable* t : tables) n += int64_t(t->nCap) * int64_t(sizeof(PDFResEntry));
    }
    return n;
}

// Whether CPDFProFormXObject would now take form objnum from the cache of
// the next level (which it resets first when a new form of the level above
// has begun): a form drawn again need not be loaded to be known as a form.
bool CachedAtNextLevel(PDFContext* ctx, int32_t objnum) {
    PDFContentState& cs = ctx->content;
    const int32_t L = cs.nFormLevel + 1;
    if (cs.pFormTree == nullptr || L < 0 || L > cs.nFormLevelMax) return false;
    if (L > 0 && L - 1 >= cs.nFormDone) return false;
    return FindEntry(ctx, cs.pFormTree[L], objnum) >= 0;
}

// Whether objnum is being drawn at a level above L (a form drawing itself).
bool OnStack(const PDFContentState& cs, int32_t L, int32_t objnum) {
    for (int32_t i = 0; i < L && i <= cs.nFormLevelMax; ++i) {
        const PDFFormLevel& lv = cs.pFormTree[i];
        if (lv.nCurrent < lv.nCount && lv.pEntries[lv.nCurrent].nObj == objnum) return true;
    }
    return false;
}

}  // namespace

void CPDFFreeFormTree(PDFContext* ctx) {
    PDFContentState& cs = ctx->content;
    if (cs.pFormTree != nullptr) {
        for (int32_t i = 0; i <= cs.nFormLevelMax; ++i) {
            PDFFormLevel& lv = cs.pFormTree[i];
            for (uint32_t j = 0; j < lv.nCount; ++j) FreeEntry(ctx, lv.pEntries[j]);
            PDFFree(ctx, lv.pEntries);
            PDFIndexFree(ctx, lv.index);
        }
        PDFFree(ctx, cs.pFormTree);
    }
    cs.pFormTree = nullptr;
    cs.nFormLevelMax = -1;
    cs.nFormLevelCap = 0;
}

const PDFFormEntry* PDFCurrentForm(const PDFContext* ctx) {
    const PDFContentState& cs = ctx->content;
    if (cs.nFormLevel < 0 || cs.pFormTree == nullptr || cs.nFormLevel > cs.nFormLevelMax) return nullptr;
    const PDFFormLevel& lv = cs.pFormTree[cs.nFormLevel];
    return lv.nCurrent < lv.nCount ? &lv.pEntries[lv.nCurrent] : nullptr;
}

int CPDFProFormXObject(PDFContext* ctx, int32_t objnum) {
    PDFContentState& cs = ctx->content;
    PDFGraphicsState& g = ctx->gstate;
    const int32_t L = cs.nFormLevel + 1;
    if (L >= PDF_MAX_FORM_DEPTH || cs.nFormRuns >= PDF_MAX_FORM_RUNS) return PDF_MALFORMED;
    if (cs.pFormTree != nullptr && OnStack(cs, L, objnum)) return PDF_MALFORMED;
    if (PrepareLevel(ctx, L) == 0) return 0;
    bool cached = false;
    int64_t e = ChooseEntry(ctx, cs.pFormTree[L], objnum, &cached);
    if (e < 0) return 0;
    if (!cached) {
        // No form of level L is being drawn now, so its forms can be dropped.
        PDFFormLevel& lv = cs.pFormTree[L];
        if (lv.nHeldBytes > kLevelBytes || lv.nCount >= kLevelEntries) {
            ResetLevel(ctx, lv, lv.nParent);
            e = 0;
        }
        // The dictionary is kept aside: reading resources and content
        // replaces the loaded object.
        if (PDFStringAssign(ctx, &cs.strFormWork, ctx->objs.strObject.pData, ctx->objs.strObject.nLength) == 0)
            return 0;
        PDFFormEntry& entry = cs.pFormTree[L].pEntries[e];
        entry = PDFFormEntry{};
        entry.nObj = objnum;
        cs.pFormTree[L].nCount += 1;
        int r = ReadForm(ctx, cs.pFormTree[L].pEntries[e], objnum, cs.strFormWork);
        if (r != 1) {
            // Kept as an entry without content, so that the form is not read again.
            CPDFStringMemFree(ctx, &cs.pFormTree[L].pEntries[e].strContent);
        }
        cs.pFormTree[L].nHeldBytes += EntryBytes(cs.pFormTree[L].pEntries[e]);
        if (r != 1) return r;
    }
    PDFFormEntry& entry = cs.pFormTree[L].pEntries[e];
    if (entry.strContent.nLength <= 0 && !entry.bStreamed) return PDF_NOT_FOUND;
    cs.nFormRuns += 1;

    // The box through the form matrix and the enclosing CTM; the text matrix
    // record starts as that product.
    double mv[6];
    for (int i = 0; i < 6; ++i) mv[i] = atof(entry.aMatrix[i]);
    TransformRecord m, t;
    PDFIdentity(ctx, &m);
    XPDFSetMatrix(ctx, &m, mv[0], mv[1], mv[2], mv[3], mv[4], mv[5]);
    t = m;
    XPDFConcatMatrix(ctx, &t, &m, &g.tmCTM);
    if (entry.bHasBBox) {
        g.tmText = t;
        double p0[2] = {entry.aBBox[0], entry.aBBox[1]}, p1[2] = {entry.aBBox[2], entry.aBBox[3]};
        XPDFTransformPoint(ctx, p0, &t);
        XPDFTransformPoint(ctx, p1, &t);
        entry.rcBBox[0] = static_cast<int32_t>(p0[0] < p1[0] ? p0[0] : p1[0]);
        entry.rcBBox[1] = static_cast<int32_t>(p0[1] < p1[1] ? p0[1] : p1[1]);
        entry.rcBBox[2] = static_cast<int32_t>(p0[0] < p1[0] ? p1[0] : p0[0]);
        entry.rcBBox[3] = static_cast<int32_t>(p0[1] < p1[1] ? p1[1] : p0[1]);
    }

    PDFStringBuffer& rd = ctx->text.strRead;
    const PDFStringBuffer saved = rd;
    const int32_t savedFloor = g.nGStateFloor;
    const int32_t savedScope = cs.nResScope;
    if (XPDFq(ctx) == 0) return 0;
    const int32_t depth = g.nGStateDepth;
    for (int i = 0; i < 6; ++i) memcpy(cs.aOperands[i], entry.aMatrix[i], PDF_OPERAND_TEXT);
    if (XPDFcm(ctx) == 0) {
        g.nGStateFloor = savedFloor;
        return 0;
    }
    cs.nResScope = 2;
    cs.nFormDone = L;
    cs.nFormLevel = L;
    cs.pFormTree[L].nCurrent = static_cast<uint32_t>(e);
    cs.pFormTree[L].pResources = entry.bHasRes ? &entry.res : nullptr;
    // The text state (font, size, spacings, scale, leading, rise, mode) is
    // part of the graphics state: the form starts with the one in force, and
    // the Q after the form restores it.
    // The form reads its cached content in place; its own Q cannot reach the
    // states saved outside it.
    g.nGStateFloor = depth;
    PDFDecodeParms parms = ctx->filt.parms;
    PDFContentPieces* outer = cs.pRunning;
    cs.pRunning = nullptr;  // a cut operation of a kept form does not wait
    const int32_t outerUnclosed = cs.nUnclosedDicts;
    cs.nUnclosedDicts = 0;
    int r;
    if (entry.bStreamed) {
        r = RunStreamedForm(ctx, objnum);
    } else {
        rd = PDFStringBuffer{entry.strContent.pBase, entry.strContent.pBase, entry.strContent.nLength, 0};
        r = PDFRunOperations(ctx, false);
    }
    cs.pRunning = outer;
    cs.nUnclosedDicts = outerUnclosed;
    ctx->filt.parms = parms;
    rd = saved;
    // States the form saved and did not restore are dropped.
    while (g.nGStateDepth > depth && g.pGStateTop != nullptr) {
        PDFGState* s = g.pGStateTop;
        g.pGStateTop = s->pNextSaved;
        --g.nGStateDepth;
        CPDFFreeGraphState(ctx, s);
    }
    g.nGStateFloor = savedFloor;
    cs.pFormTree[L].pResources = nullptr;
    cs.nFormLevel = L - 1;
    // The content around the form reads its own resources again and is
    // measured against its own box (the page's, or the enclosing form's).
    cs.nResScope = savedScope;
    if (r == 0) return 0;
    int q = XPDFQ(ctx);
    cs.nFormDone = L;
    if (q == 0) return 0;
    return 1;
}

int XPDFDo(PDFContext* ctx) {
    const char* name = ctx->content.aOperands[0];
    if (name[0] == '\0') return PDF_MALFORMED;
    const PDFResEntry* entry = nullptr;
    if (PDFFindResource(ctx, PDF_RES_XOBJECT, name, &entry) != 1) return PDF_MALFORMED;
    int32_t objnum = static_cast<int32_t>(entry->nObj);
    if (objnum < 1) return PDF_MALFORMED;
    if (!CachedAtNextLevel(ctx, objnum)) {
        int r = CPDFGetObjInfo(ctx, objnum);
        if (r != 1) return r;
        PDFTagValue v;
        r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Subtype", ctx->objs.strObject));
        if (r == PDF_MALFORMED || r == 0) return r;
        if (r == 1 && strcmp(v.szToken, "/Image") == 0) return PDFDrawImageXObject(ctx, objnum);
        if (r != 1 || strcmp(v.szToken, "/Form") != 0) return PDF_MALFORMED;
    }
    int r = CPDFProFormXObject(ctx, objnum);
    if (r == PDF_MALFORMED || r == 0) return r;
    if (XPDFRefreshState(ctx) == 0) return 0;
    return r;
}
