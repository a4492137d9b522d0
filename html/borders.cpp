// Border style texts for cells and paragraphs from the host's border record.
#include <cstring>

#include "html/operations.h"
#include "html/writer.h"

// Turns a border record's four side colours and types into the style text for a cell or paragraph
// tag. HTM_BuildBorderStyle looks up a width and a style word for each type, swaps each colour's
// red and blue bytes for the hex notation, and stores the text in the context slot for a cell, a
// zone paragraph or another paragraph. The context owns that text, and the one it replaces is
// freed.
uint32_t HTM_SwapRGB(uint32_t c) { return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF); }

// Types above 11 give 0; within the table type 6 is 8 points and type 9 is 3.
uint32_t HTM_BorderWidth(uint32_t type) {
    static const uint32_t w[] = {0, 1, 2, 3, 4, 6, 8, 1, 2, 3, 1, 1};
    return type <= 11 ? w[type] : 0;
}

namespace {
const char* styleWord(uint64_t type) {
    if (type >= 1 && type <= 6) return "solid";
    if (type >= 7 && type <= 9) return "double";
    if (type == 10) return "dotted";
    if (type == 11) return "dashed";
    return "none";
}
}  // namespace

char* HTM_BorderStyle(TAG_HTMLCnv* ctx, uint32_t type) {
    // Seven bytes fit the longest words, such as dashed, with their terminator; a longer word
    // needs a larger buffer.
    char* t = static_cast<char*>(htmAlloc(ctx, 7));
    if (t) strcpy(t, styleWord(type));
    return t;
}

int HTM_BuildBorderStyle(TAG_HTMLCnv* ctx, tag_RQDocVEBorder r, int32_t kind) {
    if (kind != 0 && kind != 1) return 0;
    std::string t = kind == 1 ? " style=\"" : "<p style=\"";
    auto width = [](uint64_t type) { return type <= 11 ? HTM_BorderWidth(uint32_t(type)) : 0u; };
    auto colour = [](uint64_t c) { return HTM_SwapRGB(uint32_t(c) & 0xFFFFFF); };
    if (r.nLeftColour == r.nTopColour && r.nTopColour == r.nRightColour && r.nRightColour == r.nBottomColour &&
        r.nLeftType == r.nTopType && r.nTopType == r.nRightType && r.nRightType == r.nBottomType) {
        if (r.nTopColour) t += htmFormat("border-color:#%06X;", colour(r.nTopColour));
        if (r.nTopType) {
            t += htmFormat("border-width:%upt;", width(r.nTopType));
            t += htmFormat("border-style:%s;", styleWord(r.nTopType));
        }
    } else {
        struct Side {
            const char* name;
            uint64_t c, type;
        } sides[] = {{"left", r.nLeftColour, r.nLeftType},
                     {"top", r.nTopColour, r.nTopType},
                     {"right", r.nRightColour, r.nRightType},
                     {"bottom", r.nBottomColour, r.nBottomType}};
        for (int i = 0; i < 4; ++i) {
            // With mixed sides the left border is written only for the first cell after a row
            // start, which uses up the flag.
            if (i == 0) {
                if (!ctx->bRowStart) continue;
                ctx->bRowStart = 0;
            }
            const Side& s = sides[i];
            if (s.c) t += htmFormat("border-%s-color:#%06X;", s.name, colour(s.c));
            if (s.type) {
                t += htmFormat("border-%s-width:%upt;", s.name, width(s.type));
                t += htmFormat("border-%s-style:%s;", s.name, styleWord(s.type));
            }
        }
    }
    if (!(ctx->nState & HS_RTL_DIV)) {
        if ((kind == 0 && (ctx->nState & HS_RTL_PARA)) || (kind == 1 && (ctx->nState & HS_RTL_TABLE))) t += "direction:rtl;";
    } else if ((kind == 0 && !(ctx->nState & HS_RTL_PARA)) || (kind == 1 && !(ctx->nState & HS_RTL_TABLE))) {
        t += "direction:ltr;";
    }
    // Without any declaration a cell text stays at 8 characters and a paragraph text reaches 12,
    // both under 14, so the slot keeps its old value and the result is still 1.
    if (t.size() >= 9) t += "\">";
    if (t.size() >= 14) {
        char* copy = htmDupBytes(ctx, t.data(), t.size());
        if (!copy) return 0;
        char*& slot = kind == 1 ? ctx->pCellBorderCSS : (ctx->nState & HS_ZONE) ? ctx->pParaBorderCSS2 : ctx->pParaBorderCSS;
        htmFree(ctx, slot);
        slot = copy;
    }
    return 1;
}
