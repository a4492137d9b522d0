/*
 * Finds the handler and operand count for a content stream operator through a chained hash table
 * held in the context. CPDFCreateHashTable copies the static rows into the context and links one
 * node per row, and must run before PDFLookupOperator can find anything. CPDFProcessOperation then
 * looks up each token, trims surplus operands by the node's count and calls its handler. Freeing
 * removes the nodes but keeps the copied rows for a rebuild.
 */
#include <cstring>

#include "pdf/content/interpreter.h"
#include "pdf/content/operators.h"
#include "pdf/context.h"

// The number is the most operands a handler receives: with three before "g", only the last is
// kept. A count of 0 turns this trimming off.
const PDFOpEntry kPDFOperatorTable[PDF_OP_COUNT] = {
    {"BT", 0, XPDFBT},      {"Tf", 2, XPDFTf},       {"k", 4, XPDFk},        {"rg", 3, XPDFrg},
    {"g", 1, XPDFg},        {"K", 4, GFPDFK},        {"RG", 3, GFPDFRG},     {"G", 1, GFPDFG},
    {"Tj", 1, XPDFTj},      {"TJ", 1, XPDFTJ},       {"Tc", 1, XPDFTc},      {"Tw", 1, XPDFTw},
    {"Tz", 1, XPDFTz},      {"Tr", 1, XPDFTr},       {"TL", 1, XPDFTL},      {"Td", 2, XPDFTd},
    {"TD", 2, XPDFTD},      {"Tm", 6, XPDFTm},       {"T*", 0, XPDFTStar},   {"cm", 6, XPDFcm},
    {"Do", 1, XPDFDo},      {"q", 0, XPDFq},         {"Q", 0, XPDFQ},        {"Ts", 1, XPDFTs},
    {"cs", 1, XPDFcs},      {"sc", 6, XPDFsc},       {"scn", 6, XPDFscn},    {"CS", 1, GFPDFCS},
    {"SC", 6, GFPDFSC},     {"SCN", 6, GFPDFSCN},    {"ET", 0, XPDFET},      {"w", 1, GFPDFw},
    {"gs", 1, GFPDFgs},     {"d", 3, GFPDFd},        {"m", 2, GFPDFm},       {"l", 2, GFPDFl},
    {"c", 6, GFPDFc},       {"v", 4, GFPDFv},        {"y", 4, GFPDFy},       {"h", 0, GFPDFh},
    {"re", 4, GFPDFre},     {"S", 0, GFPDFS},        {"s", 0, GFPDFs},       {"f", 0, GFPDFf},
    {"F", 0, GFPDFF},       {"f*", 0, GFPDFfStar},   {"B", 0, GFPDFB},       {"B*", 0, GFPDFBStar},
    {"b", 0, GFPDFb},       {"b*", 0, GFPDFbStar},   {"n", 0, GFPDFn},       {"W", 0, GFPDFW},
    {"W*", 0, GFPDFWStar},
};

// For "Tj" the hash is 84 * 31 + 106 = 2710 before the modulo. PDFLookupOperator repeats this
// formula inline, so both must change together or lookups would search the wrong bucket.
static uint32_t Bucket(const char* name) {
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) h = h * 31u + *p;
    return h % PDF_OP_BUCKETS;
}

int CPDFCreateHashTable(PDFContext* ctx, int32_t count) {
    PDFContentState& cs = ctx->content;
    if (count < 1) return 1;
    if (count > PDF_OP_COUNT) count = PDF_OP_COUNT;
    if (cs.pOpTable == nullptr) {
        cs.pOpTable = static_cast<PDFOpEntry*>(PDFMalloc(ctx, sizeof(kPDFOperatorTable)));
        if (cs.pOpTable == nullptr) return 0;
        memcpy(cs.pOpTable, kPDFOperatorTable, sizeof(kPDFOperatorTable));
    }
    // Dropping the old nodes first keeps a repeated call from linking duplicates.
    CPDFFreeHashTable(ctx);
    for (int32_t i = 0; i < count; ++i) {
        const PDFOpEntry& row = cs.pOpTable[i];
        auto* node = static_cast<PDFOpNode*>(PDFMalloc(ctx, sizeof(PDFOpNode)));
        // Nodes linked so far stay in their buckets, where CPDFFreeHashTable can still reach them.
        if (node == nullptr) return 0;
        memcpy(node->szOp, row.szOp, sizeof(node->szOp));
        node->szOp[sizeof(node->szOp) - 1] = '\0';
        node->nOperands = static_cast<uint32_t>(row.nOperands);
        node->fnHandler = row.fnHandler;
        uint32_t b = Bucket(node->szOp);
        node->pNext = cs.aOpBuckets[b];
        cs.aOpBuckets[b] = node;
    }
    return 1;
}

void CPDFFreeHashTable(PDFContext* ctx) {
    // Taking the head by reference leaves each bucket null, so a second call finds nothing to
    // free.
    for (PDFOpNode*& head : ctx->content.aOpBuckets) {
        while (head != nullptr) {
            PDFOpNode* next = head->pNext;
            PDFFree(ctx, head);
            head = next;
        }
    }
}

const PDFOpNode* PDFLookupOperator(const PDFContext* ctx, const char* token) {
    if (token == nullptr) return nullptr;
    // The length and the bucket's hash in one pass over at most 8 bytes.
    uint32_t h = 0;
    size_t n = 0;
    for (; n < 8 && token[n] != '\0'; ++n) h = h * 31u + static_cast<unsigned char>(token[n]);
    // Empty tokens and those of eight or more characters match nothing.
    if (n == 0 || n >= 8) return nullptr;
    // Comparing n + 1 bytes includes the terminator, so "sc" does not match the node for "scn".
    for (const PDFOpNode* node = ctx->content.aOpBuckets[h % PDF_OP_BUCKETS]; node != nullptr; node = node->pNext)
        if (node->szOp[0] == token[0] && memcmp(node->szOp, token, n + 1) == 0) return node;
    return nullptr;
}
