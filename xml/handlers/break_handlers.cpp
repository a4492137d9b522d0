// Page, paragraph and line breaks.
#include "xml/handlers/handler_util.h"

namespace {

// Closes the modes, the font element and an open link.
int closeRun(TAG_Tagloom* ctx) {
    // Modes and font go first because they may have been opened inside the link, and elements must
    // close in reverse order.
    if (!xmlResetModesThenFont(ctx)) return 0;
    if (ctx->bInLink) {
        if (!xmlWriteStr(ctx, "</a>\n")) return 0;
        ctx->bInLink = 0;
    }
    return 1;
}

}  // namespace

XML_DEFINE_HANDLER(xmlPageBreak) {
    const uint32_t adv = xmlAdvance(t);
    if (xmlSuppressed(ctx)) return adv;
    if (xmlRaw(ctx)) return xmlWriteStr(ctx, "\n") ? adv : CNV_TOKEN_FAILED;
    const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
    // With a split value set the host is told of the break and this handler writes nothing. If the
    // host refuses, the 0 is passed on in place of the advance.
    if (o && o->nSplitValue) return ctx->fpCallback(ctx->pHost, cbGetBreakInfo, nullptr, 0) ? adv : 0;
    XML_TRY(closeRun(ctx));
    // Elements close from the inside out: the run's zone, the paragraph, then whatever zones are
    // left around it.
    if (ctx->bParaOpen) {
        XML_TRY(xmlCloseZoneOf(ctx, XZ_RUN));
        XML_TRY(xmlEndParagraph(ctx));
    } else {
        XML_TRY(xmlTerminateSpansAndClass(ctx));
    }
    if (!xmlCloseZoneOf(ctx, XZ_RUN) || !xmlCloseZoneOf(ctx, XZ_PARA)) return 0;
    // Page elements are written only at the top level of the body, since closing a Page inside a
    // table, list or zone would break the nesting. A break in a list or zone outside a table takes
    // the branch below and gets a rule instead, unless nContinuing is set.
    if (ctx->bAttributeMode && o && !ctx->bInTable && !ctx->nContinuing && !(ctx->nState & XS_LISTS_ACTIVE) && !ctx->nZone) {
        std::string e;
        switch (o->nPageElementMode) {
        case 3: e = mkFormat("\n</Page>\n<Page id=\"page%d\">", ctx->nPage + 1); break;
        case 2: e = mkFormat("<Page id=\"page%d\"/>\n", ctx->nPage); break;
        case 1: e = "<Page/>\n"; break;
        default: e = "\n"; break;
        }
        XML_TRY(xmlWrite(ctx, e));
    } else if (!ctx->bInTable && !ctx->nContinuing) {
        XML_TRY(xmlTerminateSpansAndClass(ctx));
        XML_TRY(xmlWriteStr(ctx, "\n<hr/>\n"));
    }
    // Leaves the next paragraph to be opened by its first content. Until then a paragraph break
    // counts as an empty paragraph.
    ctx->nModes |= XM_PARA_PENDING;
    ++ctx->nPage;
    if (ctx->nContinuing) ++ctx->nPageCount;
    return adv;
}

XML_DEFINE_HANDLER(xmlParaBreak) {
    const uint32_t adv = xmlAdvance(t);
    ctx->nShadeColour = XML_NO_COLOUR;
    const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
    if (ctx->nModes & XM_PARA_PENDING) {
        // No content since the last break: an empty paragraph.
        if (o && o->nEmptyParaMode && !(ctx->nState & XS_LISTS_ACTIVE)) {
            // Set only while this empty paragraph is being written, and cleared again below before
            // the handler goes on.
            if (o->nEmptyParaMode == 1) ctx->bEmptyParaBreak = 1;
            if (ctx->bParaOpen) {
                XML_TRY(xmlResetModesThenFont(ctx));
                XML_TRY(xmlHitContent(ctx));
            }
            if (o->nEmptyParaMode == 1) {
                XML_TRY(xmlWriteStr(ctx, "\n<p/>"));
            } else {
                // The filler is content: it needs its paragraph.
                if (!ctx->bParaOpen) XML_TRY(xmlHitContent(ctx));
                XML_TRY(xmlWriteStr(ctx, "&#160;"));
            }
            // A character style still in force ends with the empty paragraph unless its flag 0x400
            // is set.
            if (ctx->pCharStyle && !(ctx->pCharStyle->nFlags & 0x400)) XML_TRY(xmlEndUserStyle(ctx));
            ctx->bEmptyParaBreak = 0;
        } else if (ctx->bParaOpen) {
            XML_TRY(closeRun(ctx));
            XML_TRY(xmlCloseZoneOf(ctx, XZ_RUN));
            XML_TRY(xmlEndParagraph(ctx));
        }
    } else if (ctx->bFontOpen || ctx->nModesWritten > 0) {
        XML_TRY(xmlCloseZoneOf(ctx, XZ_RUN));
        XML_TRY(closeRun(ctx));
    }
    // The state is saved before the host is told that the page has ended and restored after it
    // answers. This path returns before the pending flag is set at the end.
    if (ctx->bPageEnded && !ctx->bInTable) {
        ctx->bPageEnded = 0;
        XML_TRY(xmlSaveCurrentState(ctx));
        if (!ctx->fpCallback(ctx->pHost, cbGetBreakInfo, nullptr, 0)) return 0;
        return xmlRestoreCurrentState(ctx) ? adv : CNV_TOKEN_FAILED;
    }
    if (xmlSuppressed(ctx)) return adv;
    if (xmlRaw(ctx)) return xmlWriteStr(ctx, "\n") ? adv : CNV_TOKEN_FAILED;
    // A zone whose end has already been met stays open until the paragraph it surrounds is
    // finished, so the paragraph must be closed before the zone's end is written.
    if ((ctx->nState & XS_ZONE_ENDED) && xmlInnermostZone(ctx) == XZ_PARA) {
        XML_TRY(xmlResetModesThenFont(ctx));
        if (ctx->bParaOpen) {
            XML_TRY(xmlCloseZoneOf(ctx, XZ_RUN));
            XML_TRY(xmlEndParagraph(ctx));
        }
        // Every ended paragraph zone around the paragraph closes with it.
        while ((ctx->nState & XS_ZONE_ENDED) && xmlInnermostZone(ctx) == XZ_PARA) XML_TRY(xmlWriteZoneEnd(ctx, 1));
        if (ctx->nZoneDepth == 0) ctx->bParaZoneSeen = 0;
    } else if (xmlInnermostZone(ctx) == XZ_RUN) {
        XML_TRY(xmlResetModesThenFont(ctx));
        XML_TRY(xmlWriteZoneEnd(ctx, 1));
    }
    // Reached only on the normal path: suppressed and raw output have returned by now without
    // marking a paragraph as pending.
    ctx->nModes |= XM_PARA_PENDING;
    return adv;
}

XML_DEFINE_HANDLER(xmlLineBreak) {
    const uint32_t adv = xmlAdvance(t);
    if (xmlRaw(ctx)) return xmlWriteStr(ctx, "\n") ? adv : CNV_TOKEN_FAILED;
    // Tested after raw output, which therefore still gets its line feed when bit 0x4 turns line
    // breaks off.
    if (xmlConfigBits(ctx) & 0x4) return adv;
    return xmlWriteStr(ctx, "\n<br/>\n") ? adv : CNV_TOKEN_FAILED;
}
