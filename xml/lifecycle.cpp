// The converter interface: opening and closing a context, starting and
// ending chunks with their zone elements, page ends.
#include <cstring>
#include <new>
#include <string>

#include "common/markup/nesting.h"
#include "xml/operations.h"
#include "xml/writer.h"

namespace {

void freeParaStyles(TAG_Tagloom* ctx) {
    while (XmlParaStyle* p = ctx->pParaStyles) {
        ctx->pParaStyles = p->pNext;
        xmlFree(ctx, p);
    }
}

void freeSavedStyle(TAG_Tagloom* ctx) {
    if (XmlStyleCopy* c = ctx->pSavedStyle) {
        xmlFree(ctx, c->pszStart);
        xmlFree(ctx, c->pszEnd);
        xmlFree(ctx, c);
    }
    ctx->pSavedStyle = nullptr;
}

// Re-opens the open list levels at the start of a chunk: those above the
// base, started at the current table level (the levels around a table stay
// open across it, holding it in an item). In a table whose next cell is
// pending, the starts wait for that cell.
int reopenLists(TAG_Tagloom* ctx) {
    std::string t;
    const int32_t written = ctx->nListTop - ((ctx->nState & XS_LEVEL_PENDING) ? 1 : 0);
    for (int32_t i = ctx->nListBase + 1; i <= written && i < ctx->nListCap; ++i) {
        const XmlListLevel& l = ctx->pListStack[i];
        if (l.nKind == 0)
            t += mkFormat("\n<ol start=\"%d\"", l.nNumber);
        else if (l.nKind == 1)
            t += "\n<ul";
        else
            t += "\n<dl";
        t += ">\n";
    }
    if (ctx->nListTop <= ctx->nListBase) return 1;
    ctx->nState |= XS_LISTS_ACTIVE;
    if (ctx->bInTable && (!ctx->bCellOpen || (ctx->nState & XS_CELL_PENDING))) {
        const std::string held = (ctx->pszPendingListStart ? std::string(ctx->pszPendingListStart) : std::string()) + t;
        char* c = xmlStrdup(ctx, held.c_str());
        if (!c) return 0;
        xmlFree(ctx, ctx->pszPendingListStart);
        ctx->pszPendingListStart = c;
        return 1;
    }
    return xmlWrite(ctx, t);
}

// The end text of a list level at a chunk end (the item is still open).
std::string levelEnd(TAG_Tagloom* ctx, const XmlListLevel& l) {
    if (l.nKind == 2) {
        if (ctx->bDtOpen) {
            ctx->bDtOpen = ctx->bDdOpen = 0;
            return "</dt><dd></dd>\n</dl>";
        }
        if (ctx->bDdOpen) {
            ctx->bDdOpen = 0;
            return "</dd>\n</dl>";
        }
        return "\n</dl>";
    }
    const char* end = l.nKind == 1 ? "</ul>" : "</ol>";
    if (ctx->bListItemOpen) {
        ctx->bListItemOpen = 0;
        if (l.nKind == 0 && (ctx->nState & XS_ZONE_ENDED) && xmlInnermostZone(ctx) == XZ_ITEM) {
            xmlWriteZoneEnd(ctx, 0);
            return "</li></Zone>\n</ol>";
        }
        return std::string("</li>\n") + end;
    }
    return std::string("\n") + end;
}

int closeListsAtChunkEnd(TAG_Tagloom* ctx) {
    // Starts held for a cell not yet open were never written: the next
    // chunk holds them again.
    if (ctx->pszPendingListStart && ctx->bInTable && (!ctx->bCellOpen || (ctx->nState & XS_CELL_PENDING))) {
        xmlFreeField(ctx, ctx->pszPendingListStart);
        return 1;
    }
    for (int32_t i = ctx->nListTop; i > ctx->nListBase && i >= 0 && i < ctx->nListCap; --i) {
        if (i == ctx->nListTop && (ctx->nState & XS_LEVEL_PENDING)) {
            // A pending level has written nothing; an item of the level
            // below is still open.
            if (ctx->bListItemOpen) {
                if (!xmlWriteStr(ctx, "</li>\n")) return 0;
                ctx->bListItemOpen = 0;
            }
            continue;
        }
        if (!ctx->nContinuing && ctx->nSpansOpen && !xmlTerminateSpans(ctx)) return 0;
        if (!xmlWrite(ctx, levelEnd(ctx, ctx->pListStack[i]))) return 0;
        if (!ctx->nContinuing && ctx->nLastClass != -1 && !xmlTerminateCSSClass(ctx)) return 0;
    }
    // The levels stay: the next chunk that is not continuing re-opens them.
    return 1;
}

}  // namespace

TAG_Tagloom* xmlInitCnv(void* host, CnvCallback callback, void*, CnvStreamState* state, tag_TPZAPIServices* services,
                        uint32_t, tag_RQXSAOpenStreamOptions* options, uint32_t flags) {
    if (!services || !callback || !state || !services->fpCalloc) return nullptr;
    auto* ctx = static_cast<TAG_Tagloom*>(services->fpCalloc(&services->pHeapCtx, 1, sizeof(TAG_Tagloom)));
    if (!ctx) return nullptr;
    ctx->pHost = host;
    ctx->fpCallback = callback;
    ctx->pStreamState = state;
    ctx->pServices = services;
    ctx->pOptions = options;
    ctx->nFlags = flags;
    ctx->pNesting = new (std::nothrow) MkNesting(false);
    if (!ctx->pNesting) {
        xmlFree(ctx, ctx);
        return nullptr;
    }
    // Hidden text is masked with 'X' unless the options name another
    // character: a NUL byte would make the output unreadable as XML.
    ctx->cHiddenChar = 'X';
    if (options) {
        if (options->nMode != 0) {
            options->nStyleSheetKind = 0;
            ctx->bAttributeMode = 1;
        } else {
            if (options->cHiddenChar) ctx->cHiddenChar = options->cHiddenChar;
            ctx->bExternalCSS = options->nStyleSheetKind == 3 && options->pszStyleSheetPath;
            ctx->bAttributeMode = options->bDocTypeDecl != 0;
        }
    }
    ctx->nModeTop = ctx->nListTop = ctx->nListBase = ctx->nRevMarkTop = -1;
    ctx->nFontSize = 12;
    ctx->nModes = 0xA00000;
    ctx->nPageWidth = 12240;
    ctx->nPageHeight = 15840;
    ctx->nMarginLeft = ctx->nMarginRight = 1440;
    ctx->bMarginsChanged = 1;
    ctx->nPage = ctx->nPageCount = 1;
    ctx->ParaState.nLineSpacing = 2;
    ctx->ParaState.nBackground = XML_NO_COLOUR;
    ctx->nLastClass = ctx->nCurrentClass = -1;
    ctx->nShadeColour = XML_NO_COLOUR;
    return ctx;
}

int xmlDoneCnv(TAG_Tagloom* ctx, int) {
    if (!ctx) return 1;
    // The elements still open end the output.
    int ok = 1;
    std::string rest;
    ctx->pNesting->finish(&rest);
    if (!rest.empty() && !ctx->fpCallback(ctx->pHost, cbWrite, rest.data(), rest.size())) ok = 0;
    delete ctx->pNesting;
    xmlFree(ctx, ctx->pText);
    xmlFree(ctx, ctx->pListStack);
    freeParaStyles(ctx);
    xmlFreeStyleSheet(ctx);
    xmlFreeNotes(ctx);
    freeSavedStyle(ctx);
    xmlFree(ctx, ctx->pszTableTag);
    for (int32_t i = 0; i < ctx->nTableDepth; ++i) xmlFree(ctx, ctx->aTableStack[i].pszTableTag);
    xmlFree(ctx, ctx->pszPendingAnchor);
    xmlFree(ctx, ctx->pszPendingListStart);
    xmlFree(ctx, ctx->pszPendingZone);
    xmlFree(ctx, ctx->pZoneKinds);
    xmlFree(ctx, ctx->pZoneEnded);
    xmlFree(ctx, ctx->pZoneLogical);
    xmlFree(ctx, ctx->pPos);
    for (int32_t i = 0; i < ctx->nRevAuthors && ctx->ppRevAuthors; ++i) xmlFree(ctx, ctx->ppRevAuthors[i]);
    xmlFree(ctx, ctx->ppRevAuthors);
    for (int32_t i = 0; i < ctx->nRevMarkCap && ctx->pRevMarks; ++i) xmlFree(ctx, ctx->pRevMarks[i].pszDate);
    xmlFree(ctx, ctx->pRevMarks);
    xmlFree(ctx, ctx);
    return ok;
}

int xmlInitChunk(TAG_Tagloom* ctx, uint32_t attributes, int32_t font, int32_t size, int32_t align, int32_t continuing,
                 uint32_t zone) {
    ctx->nContinuing = uint32_t(continuing);
    ctx->nZone = zone;
    if (!continuing && !ctx->bFirstChunkDone) {
        ctx->bFirstChunkDone = 1;
        ctx->nState = ctx->nModes = ctx->nTextColour = ctx->nCharStyleFlags = 0;
        ctx->nWrittenFont = ctx->nWrittenSize = 0;
        ctx->nWrittenColour = 0;
        ctx->bParaOpen = ctx->bCellHasContent = ctx->bMarginsChanged = ctx->bInLink = ctx->bFontOpen = 0;
        ctx->nCellColour = ctx->nBackColour = ctx->nSavedBackColour = XML_NO_COLOUR;
        ctx->nPage = 1;
        ctx->nModeTop = ctx->nListTop = -1;
        ctx->nLastClass = -1;
        if (ctx->pOptions && ctx->pOptions->nStyleSheetKind == 3 && ctx->bExternalCSS && !xmlReadExternalCSSFile(ctx))
            return 0;
    }
    if (zone) {
        ctx->nBackColour = ctx->nSavedBackColour;
        ctx->nTextColour = 0;
        ctx->ParaState.nTextColour = 0;
        ctx->nModes |= XM_FONT_CHANGED;
        ctx->bInLink = ctx->bFontOpen = 0;
        std::string z;
        switch (zone) {
        case 1: z = mkFormat("<Header id=\"h%u\">\n", ctx->nHeaderCount++); break;
        case 2: z = mkFormat("<Footer id=\"f%u\">\n", ctx->nFooterCount++); break;
        case 4: z = mkFormat("<Note id=\"fn%u\" type=\"footnote\">\n", ctx->pFootRefs ? ctx->pFootRefs->nNumber : 0); break;
        case 8: z = mkFormat("<Note id=\"en%u\" type=\"endnote\">\n", ctx->pEndRefs ? ctx->pEndRefs->nNumber : 0); break;
        case 16: z = "<Headers>\n"; break;
        case 32: z = "<Footers>\n"; break;
        case 64: z = "<Notes>\n"; break;
        default: break;  // other zones write no element
        }
        if (!xmlWrite(ctx, z)) return 0;
    }
    if (!continuing && ctx->nListTop >= 0 && !reopenLists(ctx)) return 0;
    ctx->nFont = ctx->ParaState.nFont = font < 0 ? 0 : font;
    ctx->nFontSize = ctx->ParaState.nFontSize = size < 1 ? 12 : size;
    ctx->nModes |= attributes & XM_MODE_BITS;
    if (ctx->pOptions && ctx->pOptions->bNoFontMarkup) ctx->nModes |= XM_FONT_CHANGED;
    ctx->nModes &= ~XM_JUSTIFY;
    if (align == 2) {
        ctx->nModes |= XM_CENTRE;
        strcpy(ctx->szAlign, "center");
    } else if (align == 1) {
        ctx->nModes |= XM_RIGHT;
        strcpy(ctx->szAlign, "right");
    } else if (align != 0) {
        ctx->nModes |= XM_JUSTIFY;
        strcpy(ctx->szAlign, "justify");
    } else {
        strcpy(ctx->szAlign, (ctx->nState & XS_RTL_PARA) ? "left" : "");
    }
    if (!continuing) ctx->ParaState.nAlignment = align == 1 ? 1 : align == 2 ? 2 : align == 0 ? 0 : 3;
    ctx->nModes |= 0x20E00000;
    static const uint32_t order[] = {XM_BOLD, XM_ITALIC, XM_UNDERLINE, XM_STRIKE, XM_SUPER, XM_SUB, XM_DELETED, XM_INSERTED};
    for (uint32_t m : order)
        if (attributes & m) xmlPushMode(ctx, m);
    return 1;
}

int xmlDoneChunk(TAG_Tagloom* ctx) {
    while (ctx->nModeTop >= 0) {
        const int32_t before = ctx->nModeTop;
        if (!xmlTurnOffModes(ctx, ctx->anModeStack[ctx->nModeTop])) return 0;
        if (ctx->nModeTop == before) ctx->nModeTop = before - 1;
    }
    // A font element opened inside the link closes before it.
    if (ctx->bInLink) {
        if (!xmlResetModesThenFont(ctx) || !xmlWriteStr(ctx, "</a>\n")) return 0;
        ctx->bInLink = 0;
    }
    if (ctx->nListTop >= 0 && !xmlResetModesThenFont(ctx)) return 0;
    if (!closeListsAtChunkEnd(ctx)) return 0;
    ctx->bContentHit = 0;
    // A pending cell keeps what it is pending with: the row it starts (else
    // a break at a table's start would count a cell twice) and its merge.
    // A list level still pending stays pending: it wrote nothing, and the
    // next chunk re-opens only the levels written.
    ctx->nState &= XS_CELL_PENDING | XS_CELL_COLOUR | XS_RTL_RUN | XS_RTL_PARA | XS_RTL_TABLE | XS_RTL_DOC |
                   ((ctx->nState & XS_CELL_PENDING) ? XS_NEW_ROW | XS_MERGE_PENDING : 0) |
                   (ctx->nListTop >= 0 ? XS_LEVEL_PENDING : 0);
    // Zones outlive chunks: an ended zone still closes at its structure's end.
    xmlSyncZoneBit(ctx);
    ctx->nModes = ((ctx->nModes & XM_COLOUR_CHANGED) || ctx->nTextColour) ? 0xC0000000 : 0;
    ctx->nModeTop = -1;
    ctx->nModesWritten = 0;
    if (ctx->bCharStyleOpen && ctx->pCharStyle) {
        if ((ctx->pCharStyle->nFlags & 0x400) && ctx->bParaOpen && !xmlEndParagraph(ctx)) return 0;
        if (!xmlEndCharStyleMarkup(ctx)) return 0;
    }
    if (ctx->bFontOpen && !xmlResetFontElement(ctx)) return 0;
    // In class mode the class element stands for the paragraph: its own end
    // closes it (a "</p>" would close an element that was never opened).
    if (ctx->bParaOpen && (!xmlCloseZoneOf(ctx, XZ_RUN) || !xmlEndParagraph(ctx))) return 0;
    // The chunk end is a structural end: zones whose end has been seen and
    // whose paragraph or run is closed now close with it.
    while ((ctx->nState & XS_ZONE_ENDED) && (xmlInnermostZone(ctx) == XZ_PARA || xmlInnermostZone(ctx) == XZ_RUN))
        if (!xmlWriteZoneEnd(ctx, 1)) return 0;
    if (ctx->pCharStyle && !xmlEndUserStyle(ctx)) return 0;
    ctx->bCharStyleStartPending = 0;
    if (!ctx->nContinuing && ctx->pClasses && !xmlTerminateSpansAndClass(ctx)) return 0;
    if (ctx->nZone) {
        ctx->nTextColour = ctx->nSavedTextColour;
        ctx->ParaState.nTextColour = ctx->nSavedTextColour;
        ctx->nBackColour = ctx->nSavedBackColour;
        ctx->ParaState.nBackground = ctx->nSavedBackColour;
        const char* end = nullptr;
        switch (ctx->nZone) {
        case 1: end = "</Header>\n"; break;
        case 2: end = "</Footer>\n"; break;
        case 4:
        case 8: end = "</Note>\n"; break;
        case 16: end = "</Headers>\n"; break;
        case 32: end = "</Footers>\n"; break;
        case 64: end = "</Notes>\n"; break;
        default: break;
        }
        if (end) return xmlWriteStr(ctx, end);
    }
    return 1;
}

int xmlEndPage(TAG_Tagloom* ctx) {
    ctx->bPageEnded = 1;
    return 1;
}
