// The operation loop, the /Contents list and the interpreter's blocks.
#include <cstring>

#include "pdf/content/colour.h"
#include "pdf/content/interpreter.h"
#include "pdf/content/paths.h"
#include "pdf/content/resources.h"
#include "pdf/context.h"
#include "pdf/syntax/lexer.h"

namespace {

// Runs the operations of the content text held in strRead, reads the /Contents array into a list
// of object numbers, and sets up and releases the interpreter's state. XPDFProcessOutput first
// joins any text carried over from an earlier stream, then PDFRunOperations calls
// CPDFProcessOperation until the text is used up or a result is not among those accepted here. A
// malformed operation is among them, so it does not end the stream, whereas 0 stops the run at
// once.
bool Continues(int r) { return r == 1 || r == PDF_NOT_FOUND || r == PDF_MALFORMED || r == PDF_QUEUED || r == PDF_OP_STEP; }

}  // namespace

// With compact set, unread text is moved back to the start of the buffer. Several stops are
// reported as PDF_FINISHED, so nLastOpResult keeps the code of the last operation itself.
int PDFRunOperations(PDFContext* ctx, bool compact) {
    PDFContentState& cs = ctx->content;
    PDFStringBuffer& rd = ctx->text.strRead;
    int r = 1;
    cs.nLastOpResult = 1;
    while (Continues(r)) {
        if (rd.nLength <= 0) {
            rd.nLength = 0;
            if (compact) rd.pData = rd.pBase;
            return PDF_FINISHED;
        }
        r = CPDFProcessOperation(ctx);
        cs.nLastOpResult = r;
        if (r == 0) return 0;
    }
    if (rd.nLength > 0 && compact) {
        if (rd.pData == rd.pBase) return PDF_FINISHED;
        // The unread text may overlap its destination in the same buffer, which memmove allows and
        // memcpy does not.
        memmove(rd.pBase, rd.pData, static_cast<size_t>(rd.nLength));
        rd.pData = rd.pBase;
        return r;
    }
    if (compact) rd.pData = rd.pBase;
    return PDF_FINISHED;
}

int CPDFGetContentInfo(PDFContext* ctx, const char* text, int32_t length) {
    PDFContentState& cs = ctx->content;
    if (length <= 0 || text == nullptr) return 0;
    if (cs.pContentObjs == nullptr || cs.nContentCap < 2) {
        // The new list is obtained before the old one is freed, so a failed allocation leaves the
        // state as it was.
        int32_t* list = static_cast<int32_t*>(PDFCalloc(ctx, 30, sizeof(int32_t)));
        if (list == nullptr) return 0;
        PDFFree(ctx, cs.pContentObjs);
        cs.pContentObjs = list;
        cs.nContentCap = 30;
    }
    const char* end = text + length;
    const char* next = text;
    char tok[PDF_TOKEN_BUF];
    if (CPDFGetNextToken(next, &next, tok, static_cast<int32_t>(end - next)) != 1) return PDF_MALFORMED;
    if (tok[0] == ']') return 1;
    if (tok[0] != '[') next = text;  // the text may start after the bracket
    for (int32_t i = 0;; ++i) {
        if (CPDFGetNextToken(next, &next, tok, static_cast<int32_t>(end - next)) != 1) return PDF_MALFORMED;
        if (tok[0] == ']') return 1;
        if (!CPDFIsNumericString(tok) || tok[0] == '\0') return PDF_MALFORMED;
        int64_t num = PDFTokenToInt(tok);
        // Zero marks the end of the list, so a number outside 1 to INT32_MAX is stored as -1. A
        // reference "0 0 R" therefore keeps its place without cutting off the entries after it.
        cs.pContentObjs[i] = (num > 0 && num <= INT32_MAX) ? static_cast<int32_t>(num) : -1;
        // The next two tokens, the generation and the R, are skipped without looking at their
        // content; only running out of text here is an error.
        if (CPDFGetNextToken(next, &next, tok, static_cast<int32_t>(end - next)) != 1) return PDF_MALFORMED;
        if (CPDFGetNextToken(next, &next, tok, static_cast<int32_t>(end - next)) != 1) return PDF_MALFORMED;
        if (i + 1 < cs.nContentCap) {
            cs.pContentObjs[i + 1] = 0;
        } else {
            // Room for the closing zero is made as soon as an entry is stored. With 30 slots,
            // storing entry 29 doubles the list to 60 and clears slots 30 to 59.
            int64_t cap = int64_t(cs.nContentCap) * 2;
            if (cap > INT32_MAX / 8) return 0;
            auto* grown = static_cast<int32_t*>(PDFRealloc(ctx, cs.pContentObjs, cap * int64_t(sizeof(int32_t))));
            if (grown == nullptr) return 0;
            memset(grown + cs.nContentCap, 0, sizeof(int32_t) * static_cast<size_t>(cap - cs.nContentCap));
            cs.pContentObjs = grown;
            cs.nContentCap = static_cast<int32_t>(cap);
        }
    }
}

int PDFContentStateInit(PDFContext* ctx) {
    PDFContentState& cs = ctx->content;
    cs.nResScope = 1;
    cs.nFormLevel = -1;
    cs.nFormDone = -1;
    cs.bInlineImage = 0;
    cs.bCarryPending = 0;
    // Blocks that already exist are kept, so a repeated call resets the counters and flags above
    // without allocating these again. A failure returns 0 and leaves the earlier blocks in place
    // for PDFContentStateFree.
    if (cs.pContentObjs == nullptr) {
        cs.pContentObjs = static_cast<int32_t*>(PDFCalloc(ctx, 30, sizeof(int32_t)));
        if (cs.pContentObjs == nullptr) return 0;
        cs.nContentCap = 30;
    }
    if (cs.strOperand.pBase == nullptr && CPDFStringMemAlloc(ctx, &cs.strOperand, 1024) == 0) return 0;
    if (cs.strCarry.pBase == nullptr && CPDFStringMemAlloc(ctx, &cs.strCarry, 1024) == 0) return 0;
    if (cs.strFormWork.pBase == nullptr && CPDFStringMemAlloc(ctx, &cs.strFormWork, 1024) == 0) return 0;
    if (cs.aOpBuckets[0] == nullptr && CPDFCreateHashTable(ctx, PDF_OP_COUNT) == 0) return 0;
    if (cs.resPage.fonts.pEntries == nullptr && CPDFInitResource(ctx, &cs.resPage) == 0) return 0;
    if (PDFPathInit(ctx) == 0) return 0;
    PDFColourInit(ctx);
    if (ctx->gstate.strPalette.pBase == nullptr && CPDFStringMemAlloc(ctx, &ctx->gstate.strPalette, 1024) == 0)
        return 0;
    PDFGraphicsStateInit(ctx);
    return 1;
}

void PDFContentStateFree(PDFContext* ctx) {
    PDFContentState& cs = ctx->content;
    CPDFFreeHashTable(ctx);
    PDFFree(ctx, cs.pOpTable);
    cs.pOpTable = nullptr;
    CPDFFreeResource(ctx, &cs.resPage);
    CPDFFreeFormTree(ctx);
    PDFFree(ctx, cs.pContentObjs);
    cs.pContentObjs = nullptr;
    cs.nContentCap = 0;
    CPDFStringMemFree(ctx, &cs.strOperand);
    CPDFStringMemFree(ctx, &cs.strCarry);
    PDFCloseContentPieces(ctx, &cs.pagePieces);
    // PDFContentWaits follows this pointer, so it is cleared along with the pieces and then
    // reports that nothing is waiting.
    cs.pRunning = nullptr;
    CPDFStringMemFree(ctx, &cs.strFormWork);
    CPDFCleanGraphicStateStack(ctx);
    PDFPathFree(ctx);
    CPDFStringMemFree(ctx, &ctx->gstate.strPalette);
}

// A page content stream's text in strRead, after what an earlier stream left
// unfinished (strCarry), runs through the operation loop.
int XPDFProcessOutput(PDFContext* ctx) {
    PDFContentState& c = ctx->content;
    PDFStringBuffer& rd = ctx->text.strRead;
    // Pending carry goes in front of the new text, with a space so that tokens do not merge: "0 0
    // 10" and "10 re" would otherwise read as "0 0 1010 re". Carry that is not pending is dropped,
    // and the open text object ends with it.
    if (c.strCarry.nLength > 0 && c.bCarryPending == 1) {
        PDFStringBuffer& w = ctx->text.strWork;
        if (PDFStringAssign(ctx, &w, c.strCarry.pData, c.strCarry.nLength) == 0) return 0;
        if (PDFStringAppend(ctx, &w, " ", 1) == 0) return 0;
        if (PDFStringAppend(ctx, &w, rd.pData, rd.nLength) == 0) return 0;
        if (PDFStringAssign(ctx, &rd, w.pData, w.nLength) == 0) return 0;
        // The carry is given up only after all copies have succeeded; an earlier return of 0
        // leaves it and its flag untouched.
        c.bCarryPending = 0;
        PDFStringClear(&c.strCarry);
    } else if (c.strCarry.nLength > 0) {
        PDFStringClear(&c.strCarry);
        c.bInTextObject = 0;
    } else {
        c.bCarryPending = 0;
    }
    return PDFRunOperations(ctx, true);
}
