// Object lookup by number and by offset.
#include "pdf/file/objects.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pdf/context.h"
#include "pdf/file/file_io.h"
#include "pdf/file/stream_decode.h"
#include "pdf/file/xref.h"
#include "pdf/syntax/lexer.h"

// The order the stream records must be sorted in for the bsearch in CPDFGetObjInfo2. Comparing
// instead of subtracting avoids overflow.
int CPDFCmpObj(const void* a, const void* b) {
    int32_t x = static_cast<int32_t>(static_cast<const PDFStmXrefRecord*>(a)->nObjNum);
    int32_t y = static_cast<int32_t>(static_cast<const PDFStmXrefRecord*>(b)->nObjNum);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Length 0 means unknown: the end is then found by searching for endobj.
int CPDFGetObjInfo(PDFContext* ctx, int32_t objnum) { return CPDFGetObjInfo2(ctx, objnum, 0); }

void PDFObjectLoaderInit(PDFContext* ctx) { ctx->text.loader = PDFObjectLoader{CPDFGetObjInfo, PDFObjectGeneration}; }

// Counts a failed lookup in a classic-only file; true when the count calls
// for a rebuild.
static bool CountFailure(PDFContext* ctx) {
    PDFXrefState& x = ctx->xref;
    // From a state of 0, the first three failures return false and the fourth returns true. A
    // state of -1, set after a rebuild, stops the counting.
    if ((x.nXrefKind == 0 || x.nXrefKind == 1) && x.nRebuildState >= 0) {
        int before = x.nRebuildState++;
        return before >= 3;
    }
    return false;
}

// A large object's text (an image, a long content stream) moves from the
// work buffer into strObject instead of being copied, and the work buffer
// goes back to a window's size, so that the text is held once.
constexpr int32_t kLargeObjectBytes = 65536;
constexpr int32_t kWorkBlockBytes = 4096;

static int TakeWorkBlock(PDFContext* ctx) {
    PDFStringBuffer& w = ctx->text.strWork;
    PDFStringBuffer& obj = ctx->objs.strObject;
    // The old block is freed before the struct copy overwrites its pointer. After the copy both
    // buffers refer to one block, so strWork must get its own at once; strObject now owns the
    // text.
    CPDFStringMemFree(ctx, &obj);
    obj = w;
    obj.pBase[obj.nLength] = '\0';
    return CPDFStringMemAlloc(ctx, &w, kWorkBlockBytes) ? 1 : 0;
}

// Reads the object whose header starts at `start` into strObject.
static int ReadObjectAt(PDFContext* ctx, int64_t start, int64_t candidate, int64_t length) {
    PDFObjectState& o = ctx->objs;
    // Remembers how far the real header lies from the recorded offset, as a hint for later
    // lookups: recorded 1000, found at 1012, shift 12.
    if (start != candidate) o.nObjShift = start - candidate;
    if (length >= 1) return CPDFFindObjEnd2(ctx, start, length) > 0 ? 1 : PDF_MALFORMED;
    PDFStringBuffer& w = ctx->text.strWork;
    // A start found by a header search leaves other text in strWork, so the window is loaded
    // again, from the cache when it holds that offset.
    if (o.nWindowCacheOffset == start && o.strWindowCache.nLength > 0) {
        if (PDFStringAssign(ctx, &w, o.strWindowCache.pData, o.strWindowCache.nLength) == 0) return 0;
    } else {
        int64_t got = PDFReadAt(ctx, start, &w, 4096);
        if (got == PDF_READ_NO_MEMORY) return 0;
        if (got <= 0) return PDF_MALFORMED;
    }
    int64_t end = CPDFFindObjEnd(ctx, start);
    if (end == 0) return 0;
    if (end < 1) return PDF_MALFORMED;
    // Moving the block requires text that begins at pBase, since TakeWorkBlock hands over the
    // whole block, and a spare byte for the NUL it writes. Other text goes through
    // PDFStringAssign.
    if (w.nLength > kLargeObjectBytes && w.pData == w.pBase && w.nLength < w.nCapacity) return TakeWorkBlock(ctx);
    return PDFStringAssign(ctx, &o.strObject, w.pData, w.nLength) ? 1 : 0;
}

// Loads object `objnum` into strObject: 1 on success, 0 on a fatal error such as no memory,
// otherwise PDF_MALFORMED or PDF_NOT_FOUND. The offset comes from the classic table, then the
// stream records, then a scan of the file, and the header found there must carry the right number.
// A second pass runs after a rebuild of the table.
int CPDFGetObjInfo2(PDFContext* ctx, int32_t objnum, int64_t length) {
    PDFObjectState& o = ctx->objs;
    PDFXrefState& x = ctx->xref;
    o.bObjHasHeader = 1;
    if (objnum < 1) return PDF_MALFORMED;
    PDFStringClear(&o.strObject);
    for (int pass = 0; pass < 2; ++pass) {
        int64_t candidate = -1;
        bool rebuild = false;
        if (x.nXrefKind != 2) {
            PDFXrefRecord* rec = objnum < x.nSize ? PDFXrefEntry(ctx, objnum) : nullptr;
            if (rec == nullptr) {
                // With kinds other than 0 and 1, a number missing from the classic table may still
                // be in the stream records, so the lookup goes on when there are any.
                if (x.nXrefKind == 0 || x.nXrefKind == 1 || x.pStmXref == nullptr) return PDF_MALFORMED;
            } else if (rec->nOffset > 0) {
                candidate = rec->nOffset;
            } else {
                rebuild = CountFailure(ctx);
            }
        }
        if (rebuild) goto do_rebuild;
        if (candidate < 0) {
            if (x.pStmXref != nullptr) {
                if (x.nStmXrefUsed < 1) return PDF_MALFORMED;
                PDFStmXrefRecord key{};
                key.nObjNum = static_cast<uint32_t>(objnum);
                auto* e = static_cast<PDFStmXrefRecord*>(
                    bsearch(&key, x.pStmXref, x.nStmXrefUsed, sizeof(PDFStmXrefRecord), CPDFCmpObj));
                if (e == nullptr) return PDF_MALFORMED;
                // Type 1 records hold a file offset. Type 2 objects live inside an object stream,
                // where they have no "n g obj" header, so bObjHasHeader is cleared for whoever
                // parses strObject.
                if (e->nType == 1) {
                    candidate = static_cast<int64_t>(e->nField2);
                } else if (e->nType == 2) {
                    int r = CPDFGetStmObj(ctx, e, objnum);
                    if (r == PDF_MALFORMED || r == 0) return r;
                    o.bObjHasHeader = 0;
                    return r;
                } else {
                    return PDF_MALFORMED;
                }
            } else {
                // After a rebuild the scanned table is complete: searching the
                // whole file again for every missing object would make hostile
                // files quadratic.
                if (x.nRebuildState == -1 && x.pXrefTable != nullptr) return PDF_NOT_FOUND;
                int64_t found = CPDFSearchObjInfo(ctx, objnum);
                if (found == PDF_MALFORMED || found == PDF_NOT_FOUND) return static_cast<int>(found);
                if (found == 0) return 0;
                candidate = found;
            }
        }
        {
            int32_t foundNum = -1;
            int64_t start = CPDFFindObjStart(ctx, candidate, &foundNum);
            if (start < 1) return PDF_MALFORMED;
            // A recorded offset may land in or near another object, so the number in the header
            // decides, not the table.
            if (foundNum == objnum) return ReadObjectAt(ctx, start, candidate, length);
            rebuild = CountFailure(ctx);
            if (rebuild) goto do_rebuild;
            int64_t shifted = 0;
            // A table offset near the 64-bit limit must not overflow here.
            if (o.nObjShift != 0 && !__builtin_add_overflow(candidate, o.nObjShift, &shifted) && shifted > 0) {
                // Tries the shift learned from an earlier object: with shift 12, a recorded 2000
                // is looked up at 2012.
                start = CPDFFindObjStart(ctx, shifted, &foundNum);
                if (start < 1) return PDF_MALFORMED;
                if (foundNum == objnum) {
                    int64_t keep = o.nObjShift;
                    // Passing start as its own candidate keeps ReadObjectAt from recording a new
                    // shift.
                    int r = ReadObjectAt(ctx, start, start, length);
                    o.nObjShift = keep;
                    return r;
                }
            }
            char header[64];
            snprintf(header, sizeof header, "%i 0 obj", objnum);
            // Last resort before a rebuild: the literal header, with generation 0, first below the
            // recorded offset and then above it, within the search range.
            int64_t hit = CPDFSearchDownTag(ctx, header, candidate, 1);
            if (hit <= 0) hit = CPDFSearchUpTag(ctx, header, candidate, 1);
            if (hit > 0) return ReadObjectAt(ctx, hit, candidate, length);
            // Kinds 0 and 1 fall through to the rebuild here even when the failure count has not
            // called for one.
            if (x.nXrefKind == 2 || x.nXrefKind == 3 || x.nRebuildState == -1) return PDF_NOT_FOUND;
        }
    do_rebuild:
        // The state becomes -1 after a successful rebuild, so later failures end as not found
        // instead of scanning the file again.
        if (pass == 1 || x.nRebuildState == -1) return PDF_NOT_FOUND;
        if (CPDFCreateCrossRef(ctx) != 1) return 0;
        x.nRebuildState = -1;
        o.bObjHasHeader = 1;
    }
    return PDF_NOT_FOUND;
}

// Finds an object of the given type at or near *offset, and on success updates *offset and *objnum
// and leaves the text in strObject. The object around the offset is tried first, then the one
// holding the nearest occurrence of `type`.
int CPDFGetObjByOffset(PDFContext* ctx, int64_t* offset, const char* type, int32_t* objnum) {
    PDFObjectState& o = ctx->objs;
    PDFStringBuffer& w = ctx->text.strWork;
    // Exits go through here so that strWork is left cleared; results needed from it must be copied
    // out before.
    auto done = [&](int r) {
        PDFStringClear(&w);
        return r;
    };
    int32_t num = -1;
    int64_t start = CPDFFindObjStart(ctx, *offset, &num);
    if (start < 1) return done(PDF_MALFORMED);
    int64_t end = CPDFFindObjEnd(ctx, start);
    if (end == 0) return done(0);
    if (end < 0) return done(PDF_MALFORMED);
    int64_t got = PDFReadAt(ctx, start, &o.strObject, end - start + 1);
    if (got == PDF_READ_NO_MEMORY) return done(0);
    if (got <= 0) return done(PDF_MALFORMED);
    char* t = CPDFStrStr("/Type", 1, &o.strObject);
    if (t == nullptr) t = CPDFStrStr("/Type", 0, &o.strObject);
    if (t != nullptr) {
        char token[PDF_TOKEN_BUF];
        const char* next = nullptr;
        const char* tend = o.strObject.pData + o.strObject.nLength;
        if (CPDFGetNextToken(t + 5, &next, token, static_cast<int32_t>(tend - t - 5)) == 1 &&
            strcmp(token, type) == 0) {
            if (CPDFGetNextToken(o.strObject.pData, &next, token, o.strObject.nLength) != 1 ||
                !CPDFIsNumericString(token) || token[0] == '\0')
                return done(PDF_MALFORMED);
            *objnum = static_cast<int32_t>(PDFTokenToInt(token));
            *offset = start;
            return done(1);
        }
    }
    int64_t up = CPDFSearchUpTag(ctx, type, start, 1);
    int64_t down = CPDFSearchDownTag(ctx, type, end, 1);
    int64_t pick;
    if (up > 0 && down > 0) {
        // The nearer hit wins and a tie goes up: from 1000, hits at 900 and 1200 are 100 and 200
        // away, so 900 is picked.
        pick = (*offset - up <= down - *offset) ? up : down;
    } else if (up > 0) {
        pick = up;
    } else if (down > 0) {
        pick = down;
    } else {
        return done(PDF_MALFORMED);
    }
    *offset = pick;
    // The hit lies somewhere inside an object, so its header is located again. The type is not
    // checked a second time.
    start = CPDFFindObjStart(ctx, pick, &num);
    if (start < 1) return done(PDF_MALFORMED);
    end = CPDFFindObjEnd(ctx, start);
    if (end == 0) return done(0);
    if (end < 0) return done(PDF_MALFORMED);
    *objnum = num;
    *offset = start;
    if (PDFStringAssign(ctx, &o.strObject, w.pData, w.nLength) == 0) return done(0);
    return done(1);
}

int64_t CPDFSearchObjInfo(PDFContext* ctx, int32_t objnum) {
    char header[64];
    snprintf(header, sizeof header, "%i 0 obj", objnum);
    int64_t saved = ctx->nSearchRange;
    // Widens the range to the whole file for this one search and restores it before any return,
    // since other searches share the field.
    ctx->nSearchRange = ctx->nFileSize;
    int64_t hit = CPDFSearchDownTag(ctx, header, 0, 1);
    ctx->nSearchRange = saved;
    if (hit == PDF_MALFORMED) return PDF_MALFORMED;
    if (hit <= 0) return PDF_NOT_FOUND;
    int64_t got = PDFReadAt(ctx, hit, &ctx->text.strWork, 4096);
    if (got == PDF_READ_NO_MEMORY) return 0;
    if (got <= 0) return PDF_MALFORMED;
    // Records the hit so that the next lookup of this number goes straight to it. Generation 0
    // matches the header that was searched for.
    if (PDFXrefRecord* rec = PDFXrefEntry(ctx, objnum)) {
        rec->nOffset = hit;
        rec->nGeneration = 0;
    }
    return hit;
}
