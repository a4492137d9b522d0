// The 23 properties the style-sheet reader understands, and the hash table
// through which it finds their handlers.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "html/operations.h"
#include "html/writer.h"

// Turns the name and value pairs of a style sheet into fields of a class's CssParaState.
// HTM_CreateCSSHashTable must run first: it chains the static property table into the context's
// buckets. HTM_ProcessNameValuePairs then finds the handler by exact name, checks the class index
// and calls the handler, which parses the value and stores it. A handler returns 0 only for lack
// of memory, which can happen in fontFamily alone.
int32_t htmScaledNumber(const char* text, int32_t divisor);

namespace {

// Does not check the index; handlers rely on HTM_ProcessNameValuePairs having done so.
CssParaState& stateOf(TAG_HTMLCnv* ctx, int32_t i) { return ctx->pClasses[i].state; }

int display(TAG_HTMLCnv* c, int32_t i, const char* v) {
    // The position in this list is the stored number, so none is 3. An unknown word leaves the
    // field as it was.
    static const char* const k[] = {"block", "inline", "list-item", "none"};
    for (uint32_t n = 0; n < 4; ++n)
        if (strcmp(v, k[n]) == 0) stateOf(c, i).nDisplay = n;
    return 1;
}
// The document's font index is not known while a sheet is read, so the name is parked in a list
// and HTM_CaptureSourceFileFontNames fills in nFont later.
int fontFamily(TAG_HTMLCnv* c, int32_t i, const char* v) { return HTM_StoreCSSFileFontNames(c, i, v); }
int fontSize(TAG_HTMLCnv* c, int32_t i, const char* v) {
    // Sizes are whole points: 10.5pt gives 10 and 1in gives 72. Zero means no size.
    stateOf(c, i).nFontSize = int32_t(HTM_SetFontSize(v));
    return 1;
}
int color(TAG_HTMLCnv* c, int32_t i, const char* v) {
    stateOf(c, i).nTextColour = HTM_SetColorValue(v);
    return 1;
}
int backgroundColor(TAG_HTMLCnv* c, int32_t i, const char* v) {
    // All 64 bits set lies outside the range of 24-bit colours, so transparent cannot be mistaken
    // for one of them.
    stateOf(c, i).nBackground = strcmp(v, "transparent") == 0 ? ~uint64_t(0) : HTM_SetColorValue(v);
    return 1;
}
// The numbers are those HTM_GenerateCSS turns back into words; 0, the reset value, is left.
int textAlign(TAG_HTMLCnv* c, int32_t i, const char* v) {
    if (strcmp(v, "right") == 0) stateOf(c, i).nAlignment = 1;
    if (strcmp(v, "center") == 0) stateOf(c, i).nAlignment = 2;
    if (strcmp(v, "justify") == 0) stateOf(c, i).nAlignment = 3;
    return 1;
}
int textIndent(TAG_HTMLCnv* c, int32_t i, const char* v) {
    stateOf(c, i).nFirstIndent = htmScaledNumber(v, 1);
    return 1;
}
// A line-height with a unit has no paragraph-relative meaning here: single spacing.
int lineHeight(TAG_HTMLCnv* c, int32_t i, const char* v) {
    if (HTM_SetTwipsPerUnit(v) != 0) {
        stateOf(c, i).nLineSpacing = 2;
        return 1;
    }
    // Stored in half lines and cut to a whole number: 1.5 gives 3, and 1.2 gives 2.4, stored as 2.
    double d = strtod(v, nullptr) * 2;
    // Converting a negative, infinite or too large double to uint32_t is undefined, hence the
    // tests and the ceiling. Zero makes the rule writer leave line-height out.
    stateOf(c, i).nLineSpacing = std::isfinite(d) && d > 0 ? (d > 1e9 ? 1000000000u : uint32_t(d)) : 0;
    return 1;
}
// "ltr" is left to right: only "rtl" sets the right-to-left flag.
int direction(TAG_HTMLCnv* c, int32_t i, const char* v) {
    const char* p = reinterpret_cast<const char*>(HTM_EatWhiteSpace(reinterpret_cast<const uint8_t*>(v)));
    // Compares three characters only, so blanks after the word do no harm. The flag is also
    // cleared, so a later ltr overrides an earlier rtl.
    if (strncmp(p, "rtl", 3) == 0)
        stateOf(c, i).nFlags |= 0x20;
    else
        stateOf(c, i).nFlags &= ~0x20u;
    return 1;
}
// Each use defines one handler that stores a width in one field; the handlers differ in nothing
// else.
#define WIDTH_FIELD(fn, expr)                                   \
    int fn(TAG_HTMLCnv* c, int32_t i, const char* v) {        \
        stateOf(c, i).expr = int32_t(HTM_WidthValue(v));      \
        return 1;                                               \
    }
WIDTH_FIELD(marginTop, nSpaceBefore)
WIDTH_FIELD(marginRight, nRightMargin)
WIDTH_FIELD(marginBottom, nSpaceAfter)
WIDTH_FIELD(marginLeft, nLeftMargin)
WIDTH_FIELD(paddingTop, anPadding[0])
WIDTH_FIELD(paddingRight, anPadding[1])
WIDTH_FIELD(paddingBottom, anPadding[2])
WIDTH_FIELD(paddingLeft, anPadding[3])
WIDTH_FIELD(borderTopWidth, anBorderWidth[0])
WIDTH_FIELD(borderRightWidth, anBorderWidth[1])
WIDTH_FIELD(borderBottomWidth, anBorderWidth[2])
WIDTH_FIELD(borderLeftWidth, anBorderWidth[3])
#undef WIDTH_FIELD

// Cuts a value at blanks into up to four pieces; a blank at the end starts
// one more, empty piece.
int pieces(const char* v, std::string out[4]) {
    // The count is at least 1, since an empty value gives one empty piece. "2pt " gives "2pt" and
    // "", and text after a fourth blank is ignored.
    int n = 0;
    const char* p = v;
    while (n < 4) {
        const char* b = strchr(p, ' ');
        if (!b) {
            out[n++] = p;
            break;
        }
        out[n++] = std::string(p, size_t(b - p));
        p = b + 1;
    }
    return n;
}
// Which piece each side (top, right, bottom, left) takes for 1 to 4 pieces.
const int kSidePiece[5][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};

int borderWidth(TAG_HTMLCnv* c, int32_t i, const char* v) {
    std::string p[4];
    int n = pieces(v, p);
    // Row n of the table picks the piece: with "1pt 2pt 3pt" left takes piece 1, the same 2pt as
    // right.
    for (int s = 0; s < 4; ++s) stateOf(c, i).anBorderWidth[s] = int32_t(HTM_WidthValue(p[kSidePiece[n][s]].c_str()));
    return 1;
}
int borderColor(TAG_HTMLCnv* c, int32_t i, const char* v) {
    std::string p[4];
    int n = pieces(v, p);
    for (int s = 0; s < 4; ++s) stateOf(c, i).anBorderColour[s] = HTM_SetColorValue(p[kSidePiece[n][s]].c_str());
    return 1;
}

struct CssProperty {
    char name[32];
    CssPropertyHandler handler;
};

// The hash nodes point at these names and do not copy them, so the table must outlive every
// context.
const CssProperty CssPropertyTable[23] = {
    {"display", display},
    {"font-family", fontFamily},
    {"font-size", fontSize},
    {"color", color},
    {"background-color", backgroundColor},
    {"text-align", textAlign},
    {"text-indent", textIndent},
    {"line-height", lineHeight},
    {"direction", direction},
    {"margin-top", marginTop},
    {"margin-right", marginRight},
    {"margin-bottom", marginBottom},
    {"margin-left", marginLeft},
    {"padding-top", paddingTop},
    {"padding-right", paddingRight},
    {"padding-bottom", paddingBottom},
    {"padding-left", paddingLeft},
    {"border-top-width", borderTopWidth},
    {"border-right-width", borderRightWidth},
    {"border-bottom-width", borderBottomWidth},
    {"border-left-width", borderLeftWidth},
    {"border-width", borderWidth},
    {"border-color", borderColor},
};

}  // namespace

// Multiplies by 37 and adds each byte, wrapping as unsigned. For "abc" the sum is 136518, which
// falls in bucket 13. An empty name gives 0.
uint32_t HTM_HashValue(const uint8_t* name) {
    uint32_t h = 0;
    for (const uint8_t* p = name; *p; ++p) h = *p + 37u * h;
    return h % HTM_CSS_HASH;
}

// Call it once per context, as a second call would chain every property twice. After a failure the
// nodes made so far stay chained, and HTM_FreeCSSHashTable can free them.
int HTM_CreateCSSHashTable(TAG_HTMLCnv* ctx) {
    for (const CssProperty& e : CssPropertyTable) {
        auto* n = static_cast<CssPropNode*>(htmAlloc(ctx, sizeof(CssPropNode)));
        if (!n) return 0;
        n->pszName = e.name;
        n->fpHandler = e.handler;
        uint32_t b = HTM_HashValue(reinterpret_cast<const uint8_t*>(e.name));
        n->pNext = ctx->apCssHash[b];
        ctx->apCssHash[b] = n;
    }
    return 1;
}

void HTM_FreeCSSHashTable(TAG_HTMLCnv* ctx) {
    // Taking the head by reference leaves each bucket null, so a second call finds nothing to
    // free.
    for (CssPropNode*& head : ctx->apCssHash) {
        while (CssPropNode* n = head) {
            head = n->pNext;
            htmFree(ctx, n);
        }
    }
}

CssPropertyHandler htmFindCssProperty(TAG_HTMLCnv* ctx, const char* name) {
    for (CssPropNode* n = ctx->apCssHash[HTM_HashValue(reinterpret_cast<const uint8_t*>(name))]; n; n = n->pNext)
        if (strcmp(n->pszName, name) == 0) return n->fpHandler;
    return nullptr;
}

int HTM_ProcessNameValuePairs(TAG_HTMLCnv* ctx, int32_t classIndex, const char* name, const char* value) {
    CssPropertyHandler h = htmFindCssProperty(ctx, name);
    // An unknown property is skipped and counts as success.
    if (!h || classIndex < 0 || classIndex >= ctx->nClasses) return 1;
    return h(ctx, classIndex, value);
}
