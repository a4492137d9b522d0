// Font spans: one element carrying font name, size and colours, written when
// content follows and closed when something it carries changes. With inline
// CSS it is a span with a style attribute; without, a font element, since
// browsers read face, size and color on font alone.
#include <cstring>

#include "common/markup/markup_text.h"
#include "html/operations.h"
#include "html/writer.h"

// A font name inside font-family:'...': anything but letters, digits, blank,
// '-' and '_' becomes a CSS escape, so the name cannot end the string or the
// attribute around it. Bytes of multi-byte characters stay.
std::string htmCssFontName(const char* name) { return mkCssString(name); }

// Follows the kind recorded when the span was opened, so the end tag matches its start tag.
const char* htmFontSpanEnd(const TAG_HTMLCnv* ctx, bool lineEnd) {
    if (ctx->bSpanIsFont) return lineEnd ? "</font>\n" : "</font>";
    return lineEnd ? "</span>\n" : "</span>";
}

int htmCloseFontSpan(TAG_HTMLCnv* ctx) {
    if (!ctx->bSpanOpen) return 1;
    // Cleared before the write, so a failed write is not followed by a second end tag.
    ctx->bSpanOpen = 0;
    // The line break is added only outside a paragraph, where it cannot show up as a blank in the
    // text.
    return htmWriteStr(ctx, htmFontSpanEnd(ctx, !ctx->bParaOpen));
}

namespace {

// Maps points to the HTML sizes 1 to 7. With a table, the first of six upper bounds that is not
// below the size decides, and a size above all of them is 7. Without one, 11 gives 2, 12 gives 3,
// 13 gives 4 and 30 gives 7.
uint32_t htmlSize(const TAG_HTMLCnv* ctx) {
    int32_t s = ctx->nFontSize;
    const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
    if (o && o->bFontSizeTable) {
        for (int i = 0; i < 6; ++i)
            if (s <= o->anFontSizes[i]) return uint32_t(i + 1);
        return 7;
    }
    if (s == 12) return 3;
    if (s < 10) return 1;
    if (s < 12) return 2;
    if (s < 16) return 4;
    if (s < 21) return 5;
    if (s < 30) return 6;
    return 7;
}

// Closes what stands between the old span and a new one.
int closeBeforeSpan(TAG_HTMLCnv* ctx) {
    // The direction span is closed even when no font span is open. The rest goes from the inside
    // out: modes, preformatted span, position div and last the font span.
    if (ctx->nState & HS_DIR_SPAN) {
        if (!htmWriteStr(ctx, "</span>\n")) return 0;
        ctx->nState &= ~HS_DIR_SPAN;
    }
    if (!ctx->bSpanOpen) return 1;
    if (!HTMLClearModes(ctx, 0)) return 0;
    if (ctx->bPreSpanOpen) {
        if (!htmWriteStr(ctx, "</span>\n")) return 0;
        ctx->bPreSpanOpen = 0;
    }
    if (ctx->bPosDivOpen) {
        if (!htmWriteStr(ctx, "</div>\n")) return 0;
        ctx->bPosDivOpen = 0;
    }
    return htmCloseFontSpan(ctx);
}

// Collects what differs from the last written font, size and colours, and writes one start tag for
// it. If nothing differs, it returns success without touching the open span. The nWritten fields
// are the memory that both this function and HTMLEndFont compare against.
int writeFont(TAG_HTMLCnv* ctx, bool closeOld) {
    tag_TPZAPIServices* s = ctx->pServices;
    char name[48] = {};
    if (s->fpGetFontName) s->fpGetFontName(s, int32_t(ctx->nFont), name);
    // Cuts the name to 32 bytes.
    name[32] = 0;
    // At a block start or on renewal the attributes are written again even if unchanged; being in
    // a table has the same effect in the tests below.
    const bool forced = (ctx->nModes & (HM_BLOCK_START | HM_RENEW)) != 0;
    const bool hidden = (ctx->nModes & CNV_ATTR_HIDDEN) != 0;
    // A percentage, limited to 100: 40 is written as opacity 0.40 and alpha 40.
    const uint32_t opacity = s->nOpacity > 100 ? 100 : s->nOpacity;
    std::string attrs;  // attributes of plain HTML
    std::string decl;   // declarations of the style attribute
    // A new colour repeats the name too, because the element that carried it is about to be
    // closed.
    if (*name && (ctx->nWrittenFont != ctx->nFont || ctx->nWrittenColour != ctx->nTextColour || forced || ctx->bInTable)) {
        if (ctx->bInlineCSS)
            decl += "font-family:'" + htmCssFontName(name) + "';";
        else if (!ctx->pOptions || ctx->pOptions->bFontFace)
            attrs += "face=\"" + htmEscape(ctx, name) + "\" ";
        // The copy is made before the old name is freed, so a failed allocation leaves the old one
        // in place.
        if (!ctx->pszWrittenFont || strcmp(ctx->pszWrittenFont, name) != 0) {
            char* copy = htm_strdup(ctx, name);
            if (!copy) return 0;
            htmFree(ctx, ctx->pszWrittenFont);
            ctx->pszWrittenFont = copy;
        }
        ctx->nWrittenFont = ctx->nFont;
    }
    // Must be worked out before nWrittenColour is updated further down.
    const bool sameLook = ctx->nWrittenSize == ctx->nFontSize && ctx->nWrittenColour == ctx->nTextColour && !forced &&
                          !ctx->bInTable;
    if (!ctx->bInlineCSS) {
        ctx->nHtmlFontSize = htmlSize(ctx);
        if (!sameLook) {
            int hs = int(ctx->nHtmlFontSize);
            // Relative sizes count from 3: size 5 becomes +2, size 2 becomes -1, and 3 itself is
            // written without a sign.
            if (ctx->pOptions && ctx->pOptions->bRelativeFontSizes)
                attrs += hs > 3 ? htmFormat("size=\"+%d\" ", hs - 3) : hs < 3 ? htmFormat("size=\"-%d\" ", 3 - hs)
                                                                             : std::string("size=\"3\" ");
            else
                attrs += htmFormat("size=\"%d\" ", hs);
            ctx->nWrittenSize = ctx->nFontSize;
        }
        // Colour 0 gets no attribute here, whereas the inline CSS branch does write it when the
        // colour has changed.
        uint32_t c = ctx->nTextColour;
        if (c != 0 && (c != ctx->nWrittenColour || (ctx->nModes & (HM_COLOUR_SET | HM_BLOCK_START | HM_RENEW)) ||
                       ctx->bInTable))
            attrs += htmFormat("color=\"#%.2x%.2x%.2x\" ", htmRed(c), htmGreen(c), htmBlue(c));
        // Plain HTML has no opacity attribute: hidden text carries it in a style attribute.
        if (hidden)
            attrs += htmFormat("style=\"opacity:%.2f; filter:alpha(opacity=%u)\" ", opacity / 100.0, opacity);
    } else {
        // Stored in the context, so that later comparisons also see 12.
        if (ctx->nFontSize < 1) ctx->nFontSize = 12;
        if (!sameLook) {
            decl += htmFormat("font-size:%dpt;", ctx->nFontSize);
            ctx->nWrittenSize = ctx->nFontSize;
        }
        uint32_t c = ctx->nTextColour;
        if (c != ctx->nWrittenColour || (c != 0 && (ctx->nModes & (HM_COLOUR_SET | HM_BLOCK_START | HM_RENEW))) ||
            ctx->bInTable)
            decl += htmFormat("color:#%.2x%.2x%.2x;", htmRed(c), htmGreen(c), htmBlue(c));
        uint32_t b = ctx->nBackColour;
        // A background equal to the text colour is left out, since it would make the text
        // unreadable. Any other one is written each time, changed or not.
        if (ctx->nSubChunk == 0 && b != HTM_NO_COLOUR && b != ctx->nTextColour) {
            decl += htmFormat("background-color:#%.2x%.2x%.2x;", htmRed(b), htmGreen(b), htmBlue(b));
            ctx->nWrittenBackColour = b;
        }
        if (hidden) decl += htmFormat("opacity:%.2f; filter:alpha(opacity=%u);", opacity / 100.0, opacity);
    }
    ctx->nWrittenColour = ctx->nTextColour;
    if (attrs.empty() && decl.empty()) return 1;
    std::string tag;
    if (ctx->bInlineCSS) {
        tag = "<span style=\"" + decl + "\">";
    } else {
        // Each attribute ends in a blank; the last blank becomes the closing bracket.
        tag = "<font " + attrs;
        if (!tag.empty() && tag.back() == ' ') tag.back() = '>';
        else tag += ">";
    }
    if (tag.size() < 8) return 1;
    // The old span is closed only now that a new tag is certain to follow.
    if (closeOld && !closeBeforeSpan(ctx)) return 0;
    if (!htmOut(ctx, tag)) return 0;
    ctx->bSpanOpen = 1;
    ctx->bSpanIsFont = ctx->bInlineCSS ? 0 : 1;
    return 1;
}

}  // namespace

// Closes the old span and what stands inside it before writing; HTMLWriteNewFont leaves that out
// and is otherwise the same.
int HTMLWriteFont(TAG_HTMLCnv* ctx) { return writeFont(ctx, true); }
int HTMLWriteNewFont(TAG_HTMLCnv* ctx) { return writeFont(ctx, false); }

// Closes the font span if the current font no longer matches what was written, and leaves it open
// otherwise. The tests mirror those of writeFont, so a change to one needs the same change in the
// other.
int HTMLEndFont(TAG_HTMLCnv* ctx) {
    char name[48] = {};
    tag_TPZAPIServices* s = ctx->pServices;
    if (s->fpGetFontName) s->fpGetFontName(s, int32_t(ctx->nFont), name);
    const bool forced = (ctx->nModes & (HM_BLOCK_START | HM_RENEW)) != 0;
    // With no font name there is nothing to compare, so the name counts as matching.
    bool nameOk = !*name || (ctx->nWrittenFont == ctx->nFont && ctx->nWrittenColour == ctx->nTextColour && !forced &&
                             !ctx->bInTable);
    bool matches = nameOk && ctx->nWrittenSize == ctx->nFontSize && ctx->nWrittenColour == ctx->nTextColour && !forced &&
                   !ctx->bInTable && !((ctx->nModes & HM_COLOUR_SET) && ctx->nTextColour != 0) &&
                   !(ctx->nModes & CNV_ATTR_HIDDEN);
    // Inline CSS writes such a background with every span, so its presence alone rules out a
    // match.
    if (matches && ctx->bInlineCSS && ctx->nSubChunk == 0 && ctx->nBackColour != HTM_NO_COLOUR &&
        ctx->nBackColour != ctx->nTextColour)
        matches = false;
    if (matches) return 1;
    if (ctx->nState & HS_DIR_SPAN) {
        if (!htmWriteStr(ctx, "</span>\n")) return 0;
        ctx->nState &= ~HS_DIR_SPAN;
    }
    if (!ctx->bSpanOpen) return 1;
    if (!HTMLClearModes(ctx, 0)) return 0;
    if (ctx->bPreSpanOpen) {
        if (!htmWriteStr(ctx, "</span>\n")) return 0;
        ctx->bPreSpanOpen = 0;
    }
    if (ctx->bPosDivOpen) {
        if (!htmWriteStr(ctx, "</div>\n")) return 0;
        ctx->bPosDivOpen = 0;
    }
    return htmCloseFontSpan(ctx);
}
