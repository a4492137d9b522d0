// Character modes on a stack, written lazily and kept properly nested.
#include <cstring>

#include "html/operations.h"
#include "html/writer.h"

namespace {

// Either bit of 0x201, in the character or the paragraph style, stops mode tags from being
// written. Turning modes on, off or clearing them then reports success and leaves the stack as it
// was, so a caller that waits for the stack to shrink must handle that itself. htmPushMode does
// not ask and still stacks the mode.
bool suppressed(const TAG_HTMLCnv* ctx) {
    return (ctx->nCharStyleFlags & 0x201) || (htmParaStyleFlags(ctx) & 0x201);
}

// Must stay in step with the opening tags in HTMLTurnOnModes. A mode without a tag, such as
// hidden, gives an empty string, so callers can append the result unconditionally.
const char* closingTag(uint32_t mode) {
    switch (mode) {
    case CNV_ATTR_BOLD: return "</b>";
    case CNV_ATTR_ITALIC: return "</i>";
    case CNV_ATTR_UNDERLINE: return "</u>";
    case CNV_ATTR_STRIKE: return "</strike>";
    case CNV_ATTR_INSERTED: return "</ins>";
    case CNV_ATTR_DELETED: return "</del>";
    case CNV_ATTR_SUPER: return "</sup>";
    case CNV_ATTR_SUB: return "</sub>";
    default: return "";
    }
}

// Returns null when there is no table or the index lies outside it, including the -1 that stands
// for no mark.
const HtmRevMark* currentMark(const TAG_HTMLCnv* ctx) {
    if (!ctx->pRevMarks || ctx->nRevMarkTop < 0 || ctx->nRevMarkTop >= ctx->nRevMarkCap) return nullptr;
    return &ctx->pRevMarks[ctx->nRevMarkTop];
}

// "<del ...>" or "<ins ...>" with the revision details; author, date, label
// and style text are escaped as attribute values. Sets the summary table.
bool revisionElement(TAG_HTMLCnv* ctx, bool deleted, std::string* out) {
    const HtmRevMark* m = currentMark(ctx);
    const char* author = "";
    const char* date = "";
    int32_t authorIndex = -1;
    if (m) {
        authorIndex = m->nAuthor;
        // An index outside the author list leaves the name empty. authorIndex keeps its value,
        // though, and can still select a style below.
        if (authorIndex >= 0 && authorIndex < ctx->nRevAuthors && ctx->ppRevAuthors && ctx->ppRevAuthors[authorIndex])
            author = ctx->ppRevAuthors[authorIndex];
        if (m->pszDate) date = m->pszDate;
    }
    std::string eAuthor = htmEscape(ctx, author), eDate = htmEscape(ctx, date);
    uint32_t titleMode = deleted ? ctx->nRevDelTitleMode : ctx->nRevInsTitleMode;
    const char* label = deleted ? ctx->pszRevDelLabel : ctx->pszRevInsLabel;
    int32_t labelLen = deleted ? ctx->nRevDelLabelLen : ctx->nRevInsLabelLen;
    std::string el = deleted ? "<del" : "<ins";
    std::string styleText;
    std::string style, title;
    if (m && authorIndex >= 0 && ctx->nRevStyles > 0 && ctx->ppRevStyles) {
        // Styles repeat when there are more authors than styles: with 5 styles, author 7 gets
        // style 2.
        const char* st = ctx->ppRevStyles[authorIndex % ctx->nRevStyles];
        if (st && strlen(st) <= 999) {
            styleText = htmEscape(ctx, st);
            style = " style=\"" + styleText + "\"";
        }
    }
    // Mode 1 adds the author to the label, 2 the date, and 3 both with a comma between them. With
    // the label "Deleted:", mode 3 gives "Deleted: Eve, 2024-05-06".
    if (titleMode != 0) {
        title = " title=\"";
        if (label && labelLen >= 1 && labelLen <= 999) title += htmEscape(ctx, label, size_t(labelLen));
        if ((titleMode == 1 || titleMode == 3) && *author) {
            std::string a = htmFormat(titleMode == 3 ? " %s," : " %s", eAuthor.c_str());
            // A part that would pass the limit is left out whole, so an escape sequence is never
            // cut in the middle.
            if (title.size() + a.size() <= 999) title += a;
        }
        if ((titleMode == 2 || titleMode == 3) && *date) {
            std::string d = " " + eDate;
            if (title.size() + d.size() <= 999) title += d;
        }
        title += "\"";
    }
    // The 4 is the length of the opening "<del" or "<ins". If style and title don't fit together,
    // both are dropped.
    if (style.size() + title.size() + 4 < 2000) el += style + title;
    std::string cite = " cite=\"mailto:" + eAuthor + "\" datetime=\"" + eDate + "\"";
    if (el.size() + cite.size() + 1 <= 1999) el += cite;
    el += ">";
    // The limit here covers everything gathered so far, not just this element. The bare tag is
    // added even then, because an end tag will follow for this mode.
    if (out->size() + el.size() > 1999) el = deleted ? "<del>" : "<ins>";
    *out += el;
    ctx->nRevKind = deleted ? 1 : 2;
    if (ctx->bRevSummary) {
        std::string table = htmFormat(
            "\n<table border=1 style=\"border:none;border-top:solid windowtext 1.5pt;%s\"><tr><td width=200>%s</td>"
            "<td width=200>%s</td><td width=200>%s</td></tr></table>",
            styleText.c_str(), deleted ? "Deleted" : "Inserted", eAuthor.c_str(), eDate.c_str());
        // The new copy is made before the old one is freed, so when memory runs out the previous
        // summary is still in place.
        char* copy = htmDupBytes(ctx, table.data(), table.size());
        if (!copy) return false;
        htmFree(ctx, ctx->pszRevSummary);
        ctx->pszRevSummary = copy;
    }
    return true;
}

}  // namespace

// Puts the mode on the stack and writes nothing; HTMLTurnOnModes does that later. A mode already
// present, or one that finds the stack full, is ignored, and the result is 1 in those cases too.
int htmPushMode(TAG_HTMLCnv* ctx, uint32_t mode) {
    for (int i = 0; i <= ctx->nModeTop; ++i)
        if (ctx->anModeStack[i] == mode) return 1;
    if (ctx->nModeTop + 1 >= HTM_MODE_STACK) return 1;
    ctx->anModeStack[++ctx->nModeTop] = mode;
    return 1;
}

// Acts at a block start only. The style is closed but stays selected, and bCharStyleStartPending
// notes that its start text is due again.
int htmCloseUserStyle(TAG_HTMLCnv* ctx) {
    if (ctx->pCharStyle && ctx->bCharStyleOpen && (ctx->nModes & HM_BLOCK_START)) {
        ctx->bCharStyleStartPending = 1;
        ctx->bCharStyleOpen = 0;
        if (ctx->pCharStyle->nEndLen && ctx->pCharStyle->pszEnd &&
            !htmWrite(ctx, ctx->pCharStyle->pszEnd, ctx->pCharStyle->nEndLen))
            return 0;
    }
    return 1;
}

// Entries below nModesWritten have their tags in the output; those from there up to nModeTop are
// waiting. This writes the waiting ones in stack order and then counts them as written.
int HTMLTurnOnModes(TAG_HTMLCnv* ctx) {
    if (suppressed(ctx) || ctx->bPreSpanOpen || ctx->nModesWritten > ctx->nModeTop) return 1;
    std::string out;
    for (int i = ctx->nModesWritten; i <= ctx->nModeTop; ++i) {
        switch (ctx->anModeStack[i]) {
        case CNV_ATTR_BOLD: out += "<b>"; break;
        case CNV_ATTR_ITALIC: out += "<i>"; break;
        case CNV_ATTR_UNDERLINE: out += "<u>"; break;
        case CNV_ATTR_STRIKE: out += "<strike>"; break;
        case CNV_ATTR_SUPER: out += "<sup>"; break;
        case CNV_ATTR_SUB: out += "<sub>"; break;
        case CNV_ATTR_DELETED:
            if (!revisionElement(ctx, true, &out)) return 0;
            break;
        case CNV_ATTR_INSERTED:
            if (!revisionElement(ctx, false, &out)) return 0;
            break;
        default: break;
        }
    }
    // Reached when the waiting modes have no tags, such as hidden alone. They stay counted as
    // waiting, which does no harm because they add no text next time either.
    if (out.empty()) return 1;
    ctx->nModesWritten = ctx->nModeTop + 1;
    return htmOut(ctx, out);
}

// Closes from the top down to the given mode, takes it off the stack and leaves the modes above it
// waiting to be written again. With bold and italic written, turning off bold gives </i></b>, and
// the next HTMLTurnOnModes writes <i>. The bit in nModes is left to the caller.
int HTMLTurnOffModes(TAG_HTMLCnv* ctx, uint32_t mode) {
    if (suppressed(ctx)) return 1;
    if (!htmCloseUserStyle(ctx)) return 0;
    if (ctx->bPreSpanOpen) {
        if (!htmWriteStr(ctx, "</span>\n")) return 0;
        ctx->bPreSpanOpen = 0;
    }
    std::string out;
    int found = -1;
    for (int i = ctx->nModeTop; i >= 0; --i) {
        // A mode still waiting has no start tag in the output, so it gets no end tag.
        if (i < ctx->nModesWritten) {
            out += closingTag(ctx->anModeStack[i]);
            if (ctx->anModeStack[i] == CNV_ATTR_INSERTED || ctx->anModeStack[i] == CNV_ATTR_DELETED) ctx->nRevKind = 0;
        }
        if (ctx->anModeStack[i] == mode) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        for (int i = found; i < ctx->nModeTop; ++i) ctx->anModeStack[i] = ctx->anModeStack[i + 1];
        --ctx->nModeTop;
        // If the mode itself was still waiting, nothing was closed and the written count stays
        // right as it is.
        if (found < ctx->nModesWritten) ctx->nModesWritten = found;
    } else {
        // The mode was not on the stack, so the loop has closed every written tag. The stack is
        // kept, and all its modes will be written again.
        ctx->nModesWritten = 0;
    }
    return htmOut(ctx, out);
}

// Closes the tags but keeps the stack, so the same modes can be written again afterwards. With
// full set it goes on to the wrappers around them: direction span, font span, alignment div and
// blockquote.
int HTMLClearModes(TAG_HTMLCnv* ctx, int full) {
    if (suppressed(ctx)) return 1;
    if (!htmCloseUserStyle(ctx)) return 0;
    if (ctx->bPreSpanOpen) {
        if (!htmWriteStr(ctx, "</span>\n")) return 0;
        ctx->bPreSpanOpen = 0;
    }
    std::string out;
    for (int i = ctx->nModesWritten - 1; i >= 0; --i) {
        // Entries above nModeTop are no longer on the stack, even if nModesWritten still counts
        // them.
        if (i > ctx->nModeTop) continue;
        out += closingTag(ctx->anModeStack[i]);
        if (ctx->anModeStack[i] == CNV_ATTR_INSERTED || ctx->anModeStack[i] == CNV_ATTR_DELETED) ctx->nRevKind = 0;
    }
    if (!htmOut(ctx, out)) return 0;
    ctx->nModesWritten = 0;
    if (full) {
        if (ctx->nState & HS_DIR_SPAN) {
            if (!htmWriteStr(ctx, "</span>\n")) return 0;
            ctx->nState &= ~HS_DIR_SPAN;
        }
        if (ctx->bPreSpanOpen) {
            if (!htmWriteStr(ctx, "</span>\n")) return 0;
            ctx->bPreSpanOpen = 0;
        }
        if (!htmCloseFontSpan(ctx)) return 0;
        // The alignment div is closed at a block start and outside an open cell; in other places
        // it stays open with its flag set.
        if ((ctx->nModes & HM_BLOCK_START) && (ctx->nModes & HM_ALIGN_DIV) && !ctx->bCellOpen) {
            if (!htmWriteStr(ctx, "</div>\n")) return 0;
            ctx->nModes &= ~HM_ALIGN_DIV;
        }
        if (ctx->bBlockquoteIndent && (ctx->nModes & HM_INDENT) && (ctx->nModes & HM_BLOCKQUOTE)) {
            if (!htmWriteStr(ctx, "\n</blockquote>")) return 0;
            ctx->nModes &= ~(HM_INDENT | HM_BLOCKQUOTE);
        }
    }
    // The mode bits go once the stack is empty; while entries remain, the bits must stay to match
    // them.
    if ((ctx->nModes & HM_MODE_BITS) && ctx->nModeTop < 0) ctx->nModes &= ~HM_MODE_BITS;
    return 1;
}

// Drops the character style for good, unlike htmCloseUserStyle, which keeps it for re-opening.
int HTM_EndUserStyle(TAG_HTMLCnv* ctx) {
    if (ctx->pCharStyle && ctx->pCharStyle->nEndLen && ctx->pCharStyle->pszEnd && ctx->bCharStyleOpen &&
        !htmWrite(ctx, ctx->pCharStyle->pszEnd, ctx->pCharStyle->nEndLen))
        return 0;
    ctx->pCharStyle = nullptr;
    ctx->bCharStyleStartPending = ctx->bCharStyleOpen = 0;
    // Must come before HTMLClearModes: with a suppressing bit still set, that call would return at
    // once and close nothing. pCharStyle is already null by then, so the end text can't be written
    // a second time.
    ctx->nCharStyleFlags = 0;
    return HTMLClearModes(ctx, 1);
}
