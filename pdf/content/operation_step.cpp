// One operation step over the decoded content in strRead: operands into the
// slots (or string, array and dictionary operands into strOperand), operator
// lookup and dispatch, the quote operators, comments, inline images and the
// carry-over of an operation cut by the end of a page content stream.
#include <cstring>

#include "pdf/base/brackets.h"
#include "pdf/content/inline_image.h"
#include "pdf/content/interpreter.h"
#include "pdf/content/operators.h"
#include "pdf/context.h"
#include "pdf/syntax/lexer.h"

namespace {

// Internal results of the gathering besides the codes of CPDFPrepareOperand.
constexpr int kQuoteOp = 2;    // op holds ' or ": the quote operation is ready
constexpr int kIncomplete = PDF_FINISHED;

bool IsOperandStart(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '/'; }

const char* SkipWhite(const char* p, const char* end) {
    // Long runs of blanks (padding) go eight bytes at a time.
    constexpr uint64_t kBlanks = 0x2020202020202020ull;
    for (uint64_t word; end - p >= 8 && (memcpy(&word, p, 8), word == kBlanks);) p += 8;
    while (p < end && PDFIsWhite(static_cast<unsigned char>(*p))) ++p;
    return p;
}

int32_t Span(const char* p, const char* end) {
    int64_t n = end - p;
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

int Tok(const char* p, const char* end, char* tok, const char** next) {
    if (p >= end) {
        tok[0] = '\0';
        *next = end;
        return PDF_NOT_FOUND;
    }
    return CPDFGetNextToken(p, next, tok, Span(p, end));
}

// End of the string, hex string, array or dictionary that opens at p: the
// byte after its closing bracket, or null when it is not closed before end.
const char* ItemEnd(const char* p, const char* end) { return PDFMatchBracket(p, end).pEnd; }

int SetOperand(PDFContext* ctx, const char* from, const char* to) {
    return PDFStringAssign(ctx, &ctx->content.strOperand, from, to - from);
}

// The dash array at p "[a b ...] phase d": slots 0 and 1 the first two values
// ("0" for each missing), slot 2 the phase.
int ReadDash(PDFContext* ctx, const char* p, const char* end) {
    auto& ops = ctx->content.aOperands;
    char tok[PDF_TOKEN_BUF];
    const char* next = p;
    if (Tok(p, end, tok, &next) != 1) return PDF_MALFORMED;  // "["
    int n = 0;
    strcpy(ops[0], "0");
    strcpy(ops[1], "0");
    while (true) {
        int r = Tok(next, end, tok, &next);
        if (r != 1) return r == PDF_NOT_FOUND ? kIncomplete : PDF_MALFORMED;
        if (tok[0] == ']') break;
        if (n < 2) strcpy(ops[n], tok);
        ++n;
    }
    int r = Tok(next, end, tok, &next);
    if (r != 1) return r == PDF_NOT_FOUND ? kIncomplete : PDF_MALFORMED;
    strcpy(ops[2], tok);
    return 1;
}

// An operation that begins with a string, hex string or array.
int StringPath(PDFContext* ctx, const char* start, const char* end, const char** next, char* op,
               int32_t* stringFlag) {
    *stringFlag = 1;
    const char* close = ItemEnd(start, end);
    if (close == nullptr || close >= end) return kIncomplete;
    const char* p = SkipWhite(close, end);
    if (p >= end) return kIncomplete;
    char tok[PDF_TOKEN_BUF];
    int r = Tok(p, end, tok, next);
    if (r == PDF_MALFORMED) return PDF_MALFORMED;
    if (r != 1) return kIncomplete;
    bool showText = tok[0] == 'T' && (tok[1] == 'j' || tok[1] == 'J') && tok[2] == '\0';
    if (showText || tok[0] == '\'') {
        if (SetOperand(ctx, start, close) == 0) return 0;
        strcpy(op, showText ? tok : "'");
        return showText ? 1 : kQuoteOp;
    }
    // Numbers and names may follow the array: the dash operation.
    int counted = 0;
    while (IsOperandStart(tok[0]) && counted < PDF_OPERAND_MAX - 1) {
        r = Tok(*next, end, tok, next);
        if (r == PDF_MALFORMED) return PDF_MALFORMED;
        if (r != 1) return kIncomplete;
        ++counted;
    }
    PDFStringClear(&ctx->content.strOperand);
    if (strcmp(tok, "d") == 0 && *start == '[') {
        *stringFlag = 0;
        const char* after = *next;
        int dr = ReadDash(ctx, start, end);
        *next = after;
        if (dr != 1) return dr;
        strcpy(op, "d");
        return 1;
    }
    if (*next >= end) return kIncomplete;
    return PDF_NOT_FOUND;  // passed over with its operands
}

}  // namespace

int CPDFPrepareOperand(PDFContext* ctx, const char* start, const char* last, const char** next, char* op,
                       int32_t* stringFlag, int32_t* count) {
    PDFContentState& cs = ctx->content;
    const char* end = last + 1;
    op[0] = '\0';
    *stringFlag = 0;
    *count = 0;
    *next = start;
    // Every slot starts empty (the slots are read as C strings).
    for (auto& slot : cs.aOperands) slot[0] = '\0';
    const char* p = SkipWhite(start, end);
    if (p >= end) {
        PDFStringClear(&cs.strOperand);
        *next = end;
        return kIncomplete;
    }
    if (*p == '(' || *p == '[' || (*p == '<' && !(p + 1 < end && p[1] == '<')))
        return StringPath(ctx, p, end, next, op, stringFlag);

    char tok[PDF_TOKEN_BUF];
    const char* tokStart = p;
    int r = Tok(p, end, tok, next);
    while (r == PDF_MALFORMED && *next < end) {  // over-long tokens are passed over
        tokStart = SkipWhite(*next, end);
        r = Tok(*next, end, tok, next);
    }
    if (r == PDF_MALFORMED) return PDF_MALFORMED;
    if (r != 1) return kIncomplete;

    int32_t k = 0;
    bool overflow = false;
    while (true) {
        if (strcmp(tok, "<<") == 0) {
            const char* dictEnd = ItemEnd(tokStart, end);
            if (dictEnd == nullptr) {
                // Not closed: carried into the next stream in page content;
                // in a form the first "<<" alone is passed over so the step
                // moves on, and a second drops the rest of the form: each is
                // scanned to the form's end, and many would take time
                // growing with the square of the form's length.
                if (cs.nResScope == 1 || PDFContentWaits(ctx)) return kIncomplete;
                return cs.nUnclosedDicts++ == 0 ? PDF_MALFORMED : kIncomplete;
            }
            if (SetOperand(ctx, tokStart, dictEnd) == 0) return 0;
            *next = SkipWhite(dictEnd, end);
            strcpy(op, "<<");
            *count = k;
            return 1;
        }
        if (!IsOperandStart(tok[0])) break;
        if (k < PDF_OPERAND_MAX) strcpy(cs.aOperands[k++], tok);
        else overflow = true;
        tokStart = SkipWhite(*next, end);
        r = Tok(*next, end, tok, next);
        if (r == PDF_MALFORMED) return PDF_MALFORMED;
        if (r != 1) return kIncomplete;
    }
    if (overflow) {
        // More operands than the slots hold: the operation is passed over.
        strcpy(op, tok);
        return PDF_MALFORMED;
    }
    if (k == 2 && (tok[0] == '(' || tok[0] == '<')) {
        // aw ac string "
        const char* close = ItemEnd(tokStart, end);
        if (close == nullptr || close >= end) return kIncomplete;
        r = Tok(close, end, tok, next);
        if (r == PDF_MALFORMED) return PDF_MALFORMED;
        if (r != 1) return kIncomplete;
        if (strcmp(tok, "\"") != 0) {
            PDFStringClear(&cs.strOperand);
            return *next >= end ? kIncomplete : PDF_MALFORMED;
        }
        const char* first = SkipWhite(start, end);
        if (SetOperand(ctx, first, close) == 0) return 0;
        strcpy(op, "\"");
        *count = 2;
        return kQuoteOp;
    }
    if (tok[0] == '(' || tok[0] == '[') {
        *next = tokStart;  // the next step begins with the string or array
        return PDF_NOT_FOUND;
    }
    if (tok[0] == '%' && tok[1] == '\0') {
        // A comment: the next step starts at the end of the line.
        const char* q = tokStart + 1;
        while (q < end && *q != '\r' && *q != '\n') ++q;
        *next = q;
    }
    strcpy(op, tok);
    *count = k;
    return 1;
}

int CPDFInCompleteOperation(PDFContext* ctx, const char* start, const char* last) {
    PDFContentState& cs = ctx->content;
    PDFStringBuffer& rd = ctx->text.strRead;
    int64_t n = last + 1 - start;
    if (PDFContentWaits(ctx)) {
        // The end of a piece of the stream: the operation waits, where it
        // stands (white space before it dropped), for the next piece.
        const char* from = SkipWhite(start, last + 1);
        rd.pData = const_cast<char*>(from);
        rd.nLength = static_cast<int32_t>(last + 1 - from);
        return PDF_FINISHED;
    }
    // Nothing follows the page's last stream: the cut operation is dropped
    // rather than joined to the next page.
    bool lastStream = cs.pContentObjs == nullptr || cs.nContentIndex + 1 >= cs.nContentCap ||
                      cs.pContentObjs[cs.nContentIndex + 1] <= 0;
    if (cs.nLastOpResult == PDF_MALFORMED || n > PDF_MAX_CARRY || lastStream) {
        rd.nLength = 0;
        PDFStringClear(&cs.strCarry);
        cs.bCarryPending = 0;
        return PDF_FINISHED;
    }
    if (n > 0) {
        if (PDFStringAssign(ctx, &cs.strCarry, start, n) == 0) return 0;
        cs.bCarryPending = 1;
    }
    rd.nLength = 0;
    return PDF_FINISHED;
}

static void Consume(PDFStringBuffer& rd, const char* next) {
    int64_t used = next - rd.pData;
    if (used >= rd.nLength) {
        rd.pData += rd.nLength;
        rd.nLength = 0;
        return;
    }
    rd.pData += used;
    rd.nLength -= static_cast<int32_t>(used);
}

static int QuoteOperation(PDFContext* ctx, const char* op) {
    auto& ops = ctx->content.aOperands;
    if (op[0] == '"') {
        int r = XPDFTw(ctx);
        if (r == 0) return 0;
        memcpy(ops[0], ops[1], sizeof(ops[0]));
        r = XPDFTc(ctx);
        if (r == 0) return 0;
    }
    int r = XPDFTStar(ctx);
    if (r == 0) return 0;
    r = XPDFTj(ctx);
    if (r == 0) return 0;
    return r == 1 ? PDF_OP_STEP : r;
}

int CPDFProcessOperation(PDFContext* ctx) {
    PDFContentState& cs = ctx->content;
    PDFStringBuffer& rd = ctx->text.strRead;
    if (rd.nLength <= 0 || rd.pData == nullptr) {
        rd.nLength = 0;
        return PDF_FINISHED;
    }
    const char* start = rd.pData;
    const char* last = start + rd.nLength - 1;
    const char* next = start;
    char op[PDF_TOKEN_BUF];
    int32_t stringFlag = 0, k = 0;
    int r = CPDFPrepareOperand(ctx, start, last, &next, op, &stringFlag, &k);
    if (r == 0) return 0;
    if (r == kIncomplete) {
        if ((cs.nResScope == 1 && cs.nFormLevel < 0) || PDFContentWaits(ctx))
            return CPDFInCompleteOperation(ctx, start, last);
        rd.nLength = 0;  // the rest of a form's content is dropped
        return PDF_NOT_FOUND;
    }
    if (r == PDF_NOT_FOUND || r == PDF_MALFORMED) {
        if (next <= start) next = start + 1;  // always move on
        Consume(rd, next);
        return r;
    }
    if (r == kQuoteOp) {
        Consume(rd, next);
        return QuoteOperation(ctx, op);
    }
    const PDFOpNode* node = PDFLookupOperator(ctx, op);
    if (node == nullptr && next > last && ((cs.nResScope == 1 && cs.nFormLevel < 0) || PDFContentWaits(ctx)) &&
        strcmp(op, "<<") != 0 &&
        strcmp(op, "BI") != 0 && strcmp(op, "%") != 0) {
        return CPDFInCompleteOperation(ctx, start, last);  // the token may be cut off
    }
    if (node != nullptr && stringFlag == 0 && node->nOperands > 0 && k > static_cast<int32_t>(node->nOperands)) {
        // Surplus operands: the handler reads the last n of them.
        int32_t n = static_cast<int32_t>(node->nOperands);
        memmove(cs.aOperands[0], cs.aOperands[k - n], sizeof(cs.aOperands[0]) * n);
        memset(cs.aOperands[n], 0, sizeof(cs.aOperands[0]) * (PDF_OPERAND_SLOTS - n));
    }
    if (next <= start) next = start + 1;
    Consume(rd, next);
    if (PDFMarkedContentStep(ctx, op) == 0) return 0;
    if (strcmp(op, "BI") == 0) return PDFInlineImageStep(ctx, start);
    if (op[0] == '%' && op[1] == '\0') return 1;  // the comment was passed over
    if (node != nullptr) return node->fnHandler(ctx);
    return 1;
}
