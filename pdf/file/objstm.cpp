// Objects stored inside compressed object streams, through three cache slots.
#include <algorithm>
#include <cstring>

#include "pdf/context.h"
#include "pdf/heap.h"
#include "pdf/file/objects.h"
#include "pdf/file/xref.h"
#include "pdf/file/stream_decode.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"

// Serves objects that live inside compressed object streams by decoding a stream once and keeping
// its text and its number/offset pairs in one of three slots. CPDFGetStmObj takes a
// cross-reference entry, looks for the stream among the slots, has CPDFGetObjStmContent fill a
// slot on a miss, and puts the object's bytes into ctx->objs.strObject. Slots are refilled in
// turn, and nStmObj is UINT32_MAX while a slot holds nothing usable. FindPair steps in when the
// entry's index does not fit. Results are 1, 0 for a fatal failure such as lack of memory, or
// PDF_MALFORMED.
int PDFAllocObjStmCache(PDFContext* ctx) {
    for (PDFObjStmSlot& s : ctx->objs.aObjStmCache) {
        // A slot that already has its buffer is passed over, so a repeated call (recovery makes
        // one before CPDFInitTrailerInfo does) allocates nothing twice.
        if (s.strData.pBase == nullptr && CPDFStringMemAlloc(ctx, &s.strData, 4096) == 0) return 0;
    }
    return 1;
}

// Puts the slots back to the empty state instead of just releasing memory: pointers become null
// and nStmObj the empty mark, so a later lookup misses and refills.
void PDFFreeObjStmCache(PDFContext* ctx) {
    for (PDFObjStmSlot& s : ctx->objs.aObjStmCache) {
        CPDFStringMemFree(ctx, &s.strData);
        PDFFree(ctx, s.pPairs);
        s.pPairs = nullptr;
        PDFFree(ctx, s.pByNumber);
        s.pByNumber = nullptr;
        // The capacity must go to zero together with pPairs, or the next fill would write through
        // a null pointer instead of growing the array.
        s.nPairsCap = 0;
        s.nStmObj = UINT32_MAX;
    }
}

// Linear search of the streams now being loaded, a stack of nObjStmLoading entries that
// CPDFGetObjStmContent pushes and pops.
static bool IsLoading(const PDFObjectState& o, uint32_t stm) {
    for (int i = 0; i < o.nObjStmLoading; ++i)
        if (o.aObjStmLoading[i] == stm) return true;
    return false;
}

int CPDFGetObjStmContent(PDFContext* ctx, uint32_t stmobj, int32_t* slotOut) {
    PDFObjectState& o = ctx->objs;
    // A stream that is already being loaded names itself through another
    // stream: refuse instead of recursing without end.
    if (IsLoading(o, stmobj) || o.nObjStmLoading >= PDF_MAX_OBJSTM_NESTING) return PDF_MALFORMED;
    // The number is cast to int32_t for the loaders below, so larger values are refused first.
    if (stmobj > INT32_MAX) return PDF_MALFORMED;
    if (o.nObjStmNext >= 3 || o.nObjStmNext < 0) o.nObjStmNext = 0;
    int32_t index = o.nObjStmNext;
    // The cursor moves on before the load starts, so a load nested inside this one begins with the
    // following slot and not with this half-filled one.
    o.nObjStmNext = (index + 1) % 3;
    PDFObjStmSlot& slot = o.aObjStmCache[index];
    slot.nStmObj = UINT32_MAX;  // empty while it is being refilled
    // The ordered index describes the old pairs. FindPair builds a new one only when it finds null
    // here. The pPairs array itself is kept and reused up to nPairsCap.
    PDFFree(ctx, slot.pByNumber);
    slot.pByNumber = nullptr;
    if (slot.strData.pBase == nullptr && CPDFStringMemAlloc(ctx, &slot.strData, 4096) == 0) return 0;
    o.aObjStmLoading[o.nObjStmLoading++] = stmobj;
    // From the push above onward, returns go through finish, which pops the number again. A plain
    // return would leave the stream marked as loading and make later requests for it fail.
    auto finish = [&](int r) {
        --o.nObjStmLoading;
        return r;
    };
    int r = CPDFGetObjInfo2(ctx, static_cast<int32_t>(stmobj), 0);
    if (r == 0) return finish(0);
    if (r != 1) return finish(PDF_MALFORMED);
    PDFStringBuffer& obj = o.strObject;
    int64_t n = 0;
    r = PDFGetIntValue(ctx, "/N", obj.pData, obj.nLength, &n);
    if (r == 0) return finish(0);
    if (r == PDF_MALFORMED) return finish(PDF_MALFORMED);
    if (r == 1) {
        // The pair count is bounded by what a file of this size can hold, which also limits how
        // far the pairs array can grow.
        if (n < 0 || n > PDFMaxObjects(ctx)) return finish(PDF_MALFORMED);
        slot.nObjects = static_cast<int32_t>(n);
    }
    int64_t first = 0;
    r = PDFGetIntValue(ctx, "/First", obj.pData, obj.nLength, &first);
    if (r == 0) return finish(0);
    if (r == PDF_MALFORMED) return finish(PDF_MALFORMED);
    if (r == 1) {
        if (first < 0 || first > INT32_MAX) return finish(PDF_MALFORMED);
        slot.nFirst = static_cast<int32_t>(first);
    }
    PDFStringBuffer decoded{};
    if (CPDFStringMemAlloc(ctx, &decoded, obj.nLength > 0 ? obj.nLength : 1) == 0) return finish(0);
    // Mode 0 loads the object again by number and so replaces the text in strObject. That is why
    // /N and /First are read from obj before this call.
    r = PDFDecodeStream(ctx, static_cast<int32_t>(stmobj), &decoded, 0);
    if (r != 1) {
        CPDFStringMemFree(ctx, &decoded);
        return finish(r == 0 ? 0 : PDF_MALFORMED);
    }
    const char* text = decoded.pData;
    const char* end = text + decoded.nLength;
    char token[PDF_TOKEN_BUF];
    const char* next = text;
    int32_t count = 0;
    auto fail = [&](int code) {
        CPDFStringMemFree(ctx, &decoded);
        return finish(code);
    };
    // The loop expects the first object number to be in token already, so it is read here; an
    // empty stream ends here as malformed.
    if (decoded.nLength <= 0 || CPDFGetNextToken(text, &next, token, decoded.nLength) != 1) return fail(PDF_MALFORMED);
    // Each turn takes a number and an offset and then reads one token ahead. With /N 2 and the
    // text "11 0 12 40 <<", the pairs become (11, 0) and (12, 40), and the loop ends on "<<".
    while (next < end && count < slot.nObjects) {
        if (!CPDFIsNumericString(token) || token[0] == '\0') return fail(PDF_MALFORMED);
        int64_t num = PDFTokenToInt(token);
        if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) return fail(PDF_MALFORMED);
        if (!CPDFIsNumericString(token) || token[0] == '\0') return fail(PDF_MALFORMED);
        int64_t off = PDFTokenToInt(token);
        if (count >= slot.nPairsCap) {
            // Room grows by 300 pairs beyond the current count: 300 at first, then 600. The result
            // goes to a separate pointer, so the slot still owns its old array if the call fails.
            int64_t cap = static_cast<int64_t>(count) + 300;
            auto* grown = static_cast<PDFObjPair*>(PDFRealloc(ctx, slot.pPairs, cap * sizeof(PDFObjPair)));
            if (grown == nullptr) return fail(PDF_MALFORMED);
            memset(grown + slot.nPairsCap, 0, (cap - slot.nPairsCap) * sizeof(PDFObjPair));
            slot.pPairs = grown;
            slot.nPairsCap = static_cast<int32_t>(cap);
        }
        // Values outside the int32_t range become -1. CPDFGetStmObj refuses a negative offset, so
        // such a pair cannot lead outside the data.
        slot.pPairs[count].nObjNum = (num < 0 || num > INT32_MAX) ? -1 : static_cast<int32_t>(num);
        slot.pPairs[count].nOffset = (off < 0 || off > INT32_MAX) ? -1 : static_cast<int32_t>(off);
        ++count;
        const char* here = next;
        if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) return fail(PDF_MALFORMED);
        if (!CPDFIsNumericString(token) || count >= slot.nObjects) {
            // The token read ahead belongs to the first object, not to the pair list, so the
            // position goes back to where the list ended.
            next = here;
            break;
        }
    }
    if (next >= end) return fail(PDF_MALFORMED);
    // The count becomes the number of pairs really read, which may be below /N, so that indices
    // under nObjects always refer to a filled pair.
    slot.nObjects = count;
    slot.nFirst = static_cast<int32_t>(next - text);
    if (PDFStringAssign(ctx, &slot.strData, next, end - next) == 0) return fail(0);
    CPDFStringMemFree(ctx, &decoded);
    // The slot gets its stream number last. A failure at an earlier step leaves it marked empty,
    // and a half-read stream is never found by a lookup.
    slot.nStmObj = stmobj;
    *slotOut = index;
    return finish(1);
}

// Index of the pair naming objnum: PDF_NONE, or kPairIndexFailed when the
// heap fails. The ordered
// index is made once per slot, so that a stream whose entries all carry
// wrong indices costs a logarithmic search per object, not a linear one.
constexpr int32_t kPairIndexFailed = -2;

static int32_t FindPair(PDFContext* ctx, PDFObjStmSlot& slot, int32_t objnum) {
    if (slot.nObjects <= 0) return PDF_NONE;
    if (slot.pByNumber == nullptr) {
        slot.pByNumber = static_cast<int32_t*>(PDFMalloc(ctx, static_cast<int64_t>(slot.nObjects) * sizeof(int32_t)));
        if (slot.pByNumber == nullptr) return kPairIndexFailed;
        // The index holds positions in pPairs, ordered by object number. For pairs numbered 12, 7,
        // 9 it becomes 1, 2, 0; a search for 9 hits the middle entry and returns position 2. The
        // pairs keep their stream order, which CPDFGetStmObj needs to find where an object ends.
        for (int32_t i = 0; i < slot.nObjects; ++i) slot.pByNumber[i] = i;
        const PDFObjPair* pairs = slot.pPairs;
        std::sort(slot.pByNumber, slot.pByNumber + slot.nObjects,
                  [pairs](int32_t x, int32_t y) { return pairs[x].nObjNum < pairs[y].nObjNum; });
    }
    int32_t lo = 0, hi = slot.nObjects - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int32_t n = slot.pPairs[slot.pByNumber[mid]].nObjNum;
        if (n == objnum) return slot.pByNumber[mid];
        if (n < objnum) lo = mid + 1;
        else hi = mid - 1;
    }
    return PDF_NONE;
}

// Here nField2 of the entry is the number of the object stream and nField3 the position of the
// object in its pair list. The entry may be corrected in place.
int CPDFGetStmObj(PDFContext* ctx, PDFStmXrefRecord* entry, int32_t objnum) {
    PDFObjectState& o = ctx->objs;
    uint64_t stm64 = entry->nField2;
    if (stm64 > INT32_MAX) return PDF_MALFORMED;
    uint32_t stm = static_cast<uint32_t>(stm64);
    uint32_t index = entry->nField3;
    int32_t slotIndex = -1;
    for (int i = 0; i < 3; ++i) {
        if (o.aObjStmCache[i].nStmObj == UINT32_MAX) break;
        if (o.aObjStmCache[i].nStmObj == stm) {
            slotIndex = i;
            break;
        }
    }
    if (slotIndex < 0) {
        // An object stream cannot contain itself, so such an entry is refused before anything is
        // loaded.
        if (stm == static_cast<uint32_t>(objnum)) return PDF_MALFORMED;
        int r = CPDFGetObjStmContent(ctx, stm, &slotIndex);
        if (r == 0) return 0;
        if (r != 1) return PDF_MALFORMED;
    }
    PDFObjStmSlot& slot = o.aObjStmCache[slotIndex];
    // The range test must come first, as it keeps pPairs from being read beyond its filled part.
    if (index >= static_cast<uint32_t>(slot.nObjects) || slot.pPairs[index].nObjNum != objnum) {
        // The entry's index is wrong: find the object by its number and keep
        // the right index in the entry for later lookups.
        int32_t found = FindPair(ctx, slot, objnum);
        if (found == kPairIndexFailed) return 0;
        if (found < 0) return PDF_MALFORMED;
        entry->nField3 = static_cast<uint32_t>(found);
        index = static_cast<uint32_t>(found);
    }
    int32_t dataLen = slot.strData.nLength;
    int32_t off = slot.pPairs[index].nOffset;
    if (off < 0 || off >= dataLen) return PDF_MALFORMED;
    int64_t stop = dataLen;
    // An object ends where the next pair's begins, and the last one at the end of the data. With
    // offsets 0 and 40 and 100 bytes, the objects have 40 and 60 bytes. An unusable next offset
    // leaves the end of the data as the limit.
    if (static_cast<int64_t>(index) < static_cast<int64_t>(slot.nObjects) - 1) {
        int32_t nextOff = slot.pPairs[index + 1].nOffset;
        if (nextOff >= 0 && nextOff < stop) stop = nextOff;
    }
    int64_t len = stop - off;
    // Offsets that run backwards, such as 40 followed by 10, give a negative length and are
    // refused here.
    if (len < 1) return PDF_MALFORMED;
    return PDFStringAssign(ctx, &o.strObject, slot.strData.pData + off, len) ? 1 : 0;
}
