#include "pdf/page/page_tree.h"

#include <cstring>
#include <utility>

#include "pdf/context.h"
#include "pdf/file/objects.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"

static bool IsBoxNumber(const char* t) {
    return (t[0] >= '0' && t[0] <= '9') || t[0] == '-' || t[0] == '.';
}

static int32_t BoxValue(const char* token) {
    int64_t v = PDFTokenToInt(token);
    if (v > INT32_MAX / 1000) v = INT32_MAX / 1000;
    if (v < -(INT32_MAX / 1000)) v = -(INT32_MAX / 1000);
    return static_cast<int32_t>(v);
}

// Reads up to four numbers after "[" at text into box; returns how many.
// A number may be given as a reference ("612 0 R" written for a number
// object): its object number goes to refs[i] (0 for a direct number), and
// the caller reads the object once the array's text is no longer needed.
static int ReadBox(const char* text, int32_t len, int32_t box[4], int32_t refs[4]) {
    const char* end = text + len;
    char token[PDF_TOKEN_BUF];
    const char* next = nullptr;
    if (CPDFGetNextToken(text, &next, token, len) != 1 || strcmp(token, "[") != 0) return PDF_NONE;
    int n = 0;
    while (n < 4 && CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) == 1 && IsBoxNumber(token)) {
        box[n] = BoxValue(token);
        refs[n] = 0;
        // "num gen R": the two tokens after a whole number decide.
        char gen[PDF_TOKEN_BUF], r[PDF_TOKEN_BUF];
        const char* after = next;
        if (CPDFIsNumericString(token) && CPDFGetNextToken(after, &after, gen, static_cast<int32_t>(end - after)) == 1 &&
            CPDFIsNumericString(gen) && CPDFGetNextToken(after, &after, r, static_cast<int32_t>(end - after)) == 1 &&
            strcmp(r, "R") == 0) {
            const int64_t num = PDFTokenToInt(token);
            refs[n] = num >= 1 && num <= INT32_MAX ? static_cast<int32_t>(num) : -1;
            next = after;
        }
        ++n;
    }
    return n;
}

// Replaces the numbers of box that were given as references by the numbers
// those objects hold; a reference to anything else counts as 0. strObject
// is overwritten.
static int ResolveBoxRefs(PDFContext* ctx, int n, int32_t box[4], const int32_t refs[4]) {
    PDFStringBuffer& obj = ctx->objs.strObject;
    for (int i = 0; i < n; ++i) {
        if (refs[i] == 0) continue;
        box[i] = 0;
        if (refs[i] < 0) continue;
        const int lr = CPDFGetObjInfo(ctx, refs[i]);
        if (lr == 0) return 0;
        if (lr != 1) continue;
        // The number follows the "num gen obj" header when the text keeps it.
        char token[PDF_TOKEN_BUF];
        const char* next = obj.pData;
        const char* end = obj.pData + obj.nLength;
        bool read = true;
        for (int k = ctx->objs.bObjHasHeader ? 4 : 1; k > 0 && read; --k)
            read = CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) == 1;
        if (read && IsBoxNumber(token)) box[i] = BoxValue(token);
    }
    return 1;
}

// ReadBox, then the numbers given as references read, with strObject kept.
static int ReadBoxResolved(PDFContext* ctx, const char* text, int32_t len, int32_t box[4], int* numbersRead) {
    int32_t refs[4] = {0, 0, 0, 0};
    int n = ReadBox(text, len, box, refs);
    *numbersRead = n < 0 ? 0 : n;
    if (refs[0] == 0 && refs[1] == 0 && refs[2] == 0 && refs[3] == 0) return 1;
    PDFStringBuffer& obj = ctx->objs.strObject;
    PDFStringBuffer saved{};
    if (PDFStringAssign(ctx, &saved, obj.pData, obj.nLength) == 0) return 0;
    int result = ResolveBoxRefs(ctx, *numbersRead, box, refs);
    if (PDFStringAssign(ctx, &obj, saved.pData, saved.nLength) == 0) result = 0;
    CPDFStringMemFree(ctx, &saved);
    return result;
}

static void OrderBox(int32_t b[4]) {
    if (b[0] > b[2]) std::swap(b[0], b[2]);
    if (b[1] > b[3]) std::swap(b[1], b[3]);
}

// Looks up a box key of the object in strObject. Result 1 with the box
// filled, -3 absent, -4 malformed, 0 fatal; strObject is kept.
static int LookUpBox(PDFContext* ctx, const char* key, int32_t box[4], int* numbersRead, bool strictRef) {
    PDFStringBuffer& obj = ctx->objs.strObject;
    *numbersRead = 0;
    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest(key, obj));
    if (r != 1) return r;
    if (v.bIsRef) {
        int64_t num = CPDFIsNumericString(v.szToken) ? PDFTokenToInt(v.szToken) : 0;
        if (num < 1 || num > INT32_MAX) return strictRef ? PDF_MALFORMED : PDF_NOT_FOUND;
        PDFStringBuffer saved{};
        if (PDFStringAssign(ctx, &saved, obj.pData, obj.nLength) == 0) return 0;
        int lr = CPDFGetObjInfo(ctx, static_cast<int32_t>(num));
        int result;
        if (lr == 0) {
            result = 0;
        } else if (lr != 1) {
            result = strictRef ? PDF_MALFORMED : PDF_NOT_FOUND;
        } else {
            char* open = CPDFStrStr("[", 0, &obj);
            if (open == nullptr) {
                result = strictRef ? PDF_MALFORMED : PDF_NOT_FOUND;
            } else {
                result = ReadBoxResolved(ctx, open, static_cast<int32_t>(obj.pData + obj.nLength - open), box,
                                         numbersRead);
            }
        }
        if (PDFStringAssign(ctx, &obj, saved.pData, saved.nLength) == 0) result = 0;
        CPDFStringMemFree(ctx, &saved);
        return result;
    }
    if (strcmp(v.szToken, "[") != 0) return PDF_MALFORMED;
    return ReadBoxResolved(ctx, v.pText, v.nLength, box, numbersRead);
}

int XPDFGetMediaBoxInfo(PDFContext* ctx, int nodeFlag) {
    int from = nodeFlag ? (ctx->nTreeDepth > 0 ? ctx->nTreeDepth - 1 : 0) : ctx->nTreeDepth;
    memcpy(ctx->rcMediaCur, ctx->aTreeLevels[from].rcMedia, sizeof ctx->rcMediaCur);
    int32_t box[4];
    memcpy(box, ctx->rcMediaCur, sizeof box);
    int n = 0;
    int r = LookUpBox(ctx, "/MediaBox", box, &n, false);
    if (r == 0) return 0;
    if (r == 1) {
        memcpy(ctx->rcMediaCur, box, sizeof box);
        OrderBox(ctx->rcMediaCur);
    }
    // A page whose box has no area (none given anywhere up the tree, or one
    // whose numbers are damaged) would hold nothing: everything on it lies
    // outside. Viewers show such a page at US Letter size, and so does the
    // reader, so that its content is kept.
    if (!nodeFlag && (ctx->rcMediaCur[0] == ctx->rcMediaCur[2] || ctx->rcMediaCur[1] == ctx->rcMediaCur[3])) {
        static const int32_t kLetter[4] = {0, 0, 612, 792};
        memcpy(ctx->rcMediaCur, kLetter, sizeof ctx->rcMediaCur);
    }
    if (nodeFlag) {
        memcpy(ctx->aTreeLevels[ctx->nTreeDepth].rcMedia, ctx->rcMediaCur, sizeof ctx->rcMediaCur);
    } else if (ctx->pPages != nullptr) {
        memcpy(ctx->pPages[ctx->nPagesFound].rcMedia, ctx->rcMediaCur, sizeof ctx->rcMediaCur);
    }
    return 1;
}

int XPDFGetCropBoxInfo(PDFContext* ctx, int nodeFlag) {
    memcpy(ctx->rcCropCur, ctx->rcMediaCur, sizeof ctx->rcCropCur);
    int32_t box[4];
    memcpy(box, ctx->rcCropCur, sizeof box);
    int n = 0;
    int r = LookUpBox(ctx, "/CropBox", box, &n, true);
    if (r == 0) return 0;
    int result = r;
    if (r == 1) {
        memcpy(ctx->rcCropCur, box, sizeof box);
        if (n == 4) OrderBox(ctx->rcCropCur);
    }
    if (!nodeFlag && ctx->pPages != nullptr) {
        PDFPageRecord& rec = ctx->pPages[ctx->nPagesFound];
        if (result == PDF_MALFORMED) memset(rec.rcCrop, 0, sizeof rec.rcCrop);
        else memcpy(rec.rcCrop, ctx->rcCropCur, sizeof rec.rcCrop);
    }
    return result;
}

int XPDFPagesProcess(PDFContext* ctx, const char* kidsText, int32_t length) {
    int r = XPDFGetMediaBoxInfo(ctx, 1);
    if (r != 1) return r;
    r = XPDFGetCropBoxInfo(ctx, 1);
    if (r == 0 || r == PDF_MALFORMED) return r;
    const char* end = kidsText + length;
    char token[PDF_TOKEN_BUF];
    const char* next = nullptr;
    if (CPDFGetNextToken(kidsText, &next, token, length) != 1) return PDF_MALFORMED;  // "/Kids"
    PDFStringBuffer refText{};
    if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) return PDF_MALFORMED;
    if (token[0] && CPDFIsNumericString(token)) {
        int64_t num = PDFTokenToInt(token);
        if (num < 1 || num > INT32_MAX) return PDF_MALFORMED;
        int lr = CPDFGetObjInfo(ctx, static_cast<int32_t>(num));
        if (lr == 0) return 0;
        if (lr == PDF_MALFORMED || lr == PDF_NOT_FOUND) return PDF_MALFORMED;
        if (lr != 1) return 1;
        PDFStringBuffer& obj = ctx->objs.strObject;
        char* open = CPDFStrStr("[", 0, &obj);
        if (open == nullptr) return PDF_MALFORMED;
        if (PDFStringAssign(ctx, &refText, open, obj.pData + obj.nLength - open) == 0) return 0;
        kidsText = refText.pData;
        end = kidsText + refText.nLength;
        if (CPDFGetNextToken(kidsText, &next, token, refText.nLength) != 1) {
            CPDFStringMemFree(ctx, &refText);
            return PDF_MALFORMED;
        }
    }
    auto finish = [&](int code) {
        CPDFStringMemFree(ctx, &refText);
        return code;
    };
    if (strcmp(token, "[") != 0) return finish(PDF_MALFORMED);
    PDFTreeLevel& level = ctx->aTreeLevels[ctx->nTreeDepth];
    level.nKidIndex = 0;
    if (level.pKids != nullptr) {
        memset(level.pKids, 0, level.nKidCap * sizeof(uint32_t));
    } else {
        level.pKids = static_cast<uint32_t*>(PDFCalloc(ctx, 100, sizeof(uint32_t)));
        if (level.pKids == nullptr) return finish(0);
        level.nKidCap = 100;
    }
    if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) return finish(PDF_MALFORMED);
    if (strcmp(token, "]") == 0) return finish(1);
    for (uint32_t i = 0;; ++i) {
        if (i >= level.nKidCap - 1) {
            int64_t cap = static_cast<int64_t>(level.nKidCap) * 2;
            auto* grown = static_cast<uint32_t*>(PDFRealloc(ctx, level.pKids, cap * sizeof(uint32_t)));
            if (grown == nullptr) return finish(0);
            memset(grown + level.nKidCap, 0, (cap - level.nKidCap) * sizeof(uint32_t));
            level.pKids = grown;
            level.nKidCap = static_cast<uint32_t>(cap);
        }
        if (!token[0] || !CPDFIsNumericString(token)) return finish(PDF_MALFORMED);
        int64_t kid = PDFTokenToInt(token);
        if (kid < 1 || kid > INT32_MAX) return finish(PDF_MALFORMED);
        level.pKids[i] = static_cast<uint32_t>(kid);
        if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) return finish(PDF_MALFORMED);
        if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) return finish(PDF_MALFORMED);
        if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) return finish(PDF_MALFORMED);
        if (strcmp(token, "]") == 0) return finish(1);
    }
}

int GFPDFInitAllPages(PDFContext* ctx) {
    // Nodes already walked: a tree whose kids lead back to a node (a cycle, or
    // a node shared by several parents) is walked once per node, so the walk
    // always ends and costs no more than the tree's size.
    int64_t nodeSlots = ctx->xref.nSize > 0 ? ctx->xref.nSize : 1;
    auto* seen = static_cast<uint8_t*>(PDFCalloc(ctx, nodeSlots, 1));
    if (seen == nullptr) return 0;
    auto finish = [&](int code) {
        PDFFree(ctx, seen);
        return code;
    };
    uint32_t root = ctx->aTreeLevels[0].nNodeObj;
    if (root < nodeSlots) seen[root] = 1;
    PDFStringBuffer& obj = ctx->objs.strObject;
    while (ctx->nPagesFound < ctx->hdr.pProfile->nPages) {
        PDFTreeLevel* level0 = &ctx->aTreeLevels[0];
        if (level0->pKids == nullptr || level0->pKids[level0->nKidIndex] == 0) return finish(1);
        PDFTreeLevel& level = ctx->aTreeLevels[ctx->nTreeDepth];
        uint32_t kid = level.pKids ? level.pKids[level.nKidIndex] : 0;
        if (kid == 0) {
            if (ctx->nTreeDepth == 0) return finish(1);
            ctx->nTreeDepth -= 1;
            ctx->aTreeLevels[ctx->nTreeDepth].nKidIndex += 1;
            continue;
        }
        int r = CPDFGetObjInfo(ctx, static_cast<int32_t>(kid));
        if (r == 0) return finish(0);
        if (r != 1) {
            level.nKidIndex += 1;
            continue;
        }
        if (CPDFStrStr("/Kids", 0, &obj) != nullptr) {
            bool revisit = kid < nodeSlots && seen[kid];
            if (revisit) {
                level.nKidIndex += 1;  // a cycle or a shared node
                continue;
            }
            // A tree nested deeper than the walk keeps levels: its pages
            // there cannot be reached, and the document is refused rather
            // than read without them.
            if (ctx->nTreeDepth + 1 >= PDF_TREE_LEVELS) return finish(PDF_MALFORMED);
            if (kid < nodeSlots) seen[kid] = 1;
            ctx->nTreeDepth += 1;
            PDFTreeLevel& child = ctx->aTreeLevels[ctx->nTreeDepth];
            child.nNodeObj = kid;
            child.nKidIndex = 0;
            char* kids = CPDFStrStr("/Kids", 0, &obj);
            PDFStringBuffer text{};
            if (PDFStringAssign(ctx, &text, kids, obj.pData + obj.nLength - kids) == 0) return finish(0);
            r = XPDFPagesProcess(ctx, text.pData, text.nLength);
            CPDFStringMemFree(ctx, &text);
            if (r == 0) return finish(0);
            if (r != 1) {
                if (child.pKids) memset(child.pKids, 0, child.nKidCap * sizeof(uint32_t));
                ctx->nTreeDepth -= 1;
                ctx->aTreeLevels[ctx->nTreeDepth].nKidIndex += 1;
            }
            continue;
        }
        PDFPageRecord& rec = ctx->pPages[ctx->nPagesFound];
        rec.nPageIndex = static_cast<uint32_t>(ctx->nPagesFound + 1);
        rec.nPageObj = kid;
        XPDFGetMediaBoxInfo(ctx, 0);
        XPDFGetCropBoxInfo(ctx, 0);
        level.nKidIndex += 1;
        ctx->nPagesFound += 1;
    }
    return finish(1);
}
