// Opening, chunk bracketing and closing of a conversion.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/markup/nesting.h"
#include "html/operations.h"
#include "html/writer.h"

namespace {

// Value-initialisation returns the whole format record to zero, so szAlign becomes an empty string
// and the numeric fields 0. The first main chunk calls this, which also discards the nLineSpacing
// of 2 that htmInitCnv may have put in fmt.
void clearParaFormat(TAG_HTMLCnv* ctx) { ctx->fmt = HtmParaFormat{}; }

// Accepts the two exact spellings, or text that strtol reads as 1. "01" gives 1 and is on; "2"
// gives 2 and is off. "True" matches neither spelling and has no digits, so end stays at v and the
// result is off, as it is for an empty value.
bool html5Value(const char* v) {
    if (strcmp(v, "TRUE") == 0 || strcmp(v, "true") == 0) return true;
    char* end = nullptr;
    long n = strtol(v, &end, 10);
    return end != v && n == 1;
}

// Also serves contexts that htmInitCnv has only half built: calloc left the fields not yet reached
// at zero, and the guards and loops here rely on that. pServices has to be set before the first
// call, because the last step frees through it. The context is gone on return.
void freeContext(TAG_HTMLCnv* ctx) {
    htmFree(ctx, ctx->pText);
    htmFree(ctx, ctx->pListStack);
    htmFree(ctx, ctx->pszWrittenFont);
    htmFree(ctx, ctx->pszParaStyle);
    htmFree(ctx, ctx->pParaBorderCSS);
    htmFree(ctx, ctx->pszZoneParaStyle);
    htmFree(ctx, ctx->pParaBorderCSS2);
    htmFree(ctx, ctx->pCellBorderCSS);
    // Runs to the capacity, not to the number of authors in use, so slots beyond nRevAuthors must
    // hold null or a string the context owns. The strings go before the array that holds their
    // pointers.
    for (int32_t i = 0; i < ctx->nRevAuthorCap && ctx->ppRevAuthors; ++i) htmFree(ctx, ctx->ppRevAuthors[i]);
    htmFree(ctx, ctx->ppRevAuthors);
    for (int32_t i = 0; i < ctx->nRevMarkCap && ctx->pRevMarks; ++i) htmFree(ctx, ctx->pRevMarks[i].pszDate);
    htmFree(ctx, ctx->pRevMarks);
    htmFree(ctx, ctx->pszRevSummary);
    // The head moves on to pNext before the node is freed, because the link lives inside the node.
    while (HtmParaStyle* p = ctx->pParaStyles) {
        ctx->pParaStyles = p->pNext;
        htmFree(ctx, p);
    }
    if (ctx->pClasses) HTM_FreeStyleMemory(ctx);
    if (ctx->pCssText || ctx->pCssStream) HTM_FreeStyleFileObjects(ctx);
    htmFree(ctx, ctx->pCssText);
    if (ctx->ppFontNames) HTM_FreeFontNamesArray(ctx);
    if (ctx->pSheetFonts) HTM_FreeCSSFileFontNames(ctx);
    HTM_FreeCSSHashTable(ctx);
    htmFree(ctx, ctx->pClassBuckets);
    HTM_FreeNotes(ctx);
    if (ctx->pEndPageParaStyle) HTM_FreeEndPageParaStyleStructure(ctx);
    htmFree(ctx, ctx->aTableStack);
    htmFree(ctx, ctx->pszTableTag);
    htmFree(ctx, ctx->pszPendingAnchor);
    htmFree(ctx, ctx->pLastPos);
    htmFree(ctx, ctx->pPos);
    htmFree(ctx, ctx->pszTOCAnchors);
    htmFree(ctx, ctx->pHighlightBuf);
    htmFree(ctx, ctx->pszRevInsLabel);
    htmFree(ctx, ctx->pszRevDelLabel);
    htmFree(ctx, ctx->pTabText);
    destroy_pic_hash_table(ctx);
    // This object came from new, not from the host's allocator, so it needs delete. A null pointer
    // is fine here, which covers the failed allocation in htmInitCnv.
    delete ctx->pNesting;
    // The services pointer is copied out first, since the context that holds it is the block being
    // freed.
    tag_TPZAPIServices* s = ctx->pServices;
    s->fpFree(&s->pHeapCtx, ctx);
}

}  // namespace

// Returns null if a required argument is missing or a step fails; once the context exists, each
// failure path goes through freeContext. On success the caller owns the context and gives it up
// through htmDoneCnv. The host, stream state, services and options are kept as pointers, so they
// must outlive the context.
TAG_HTMLCnv* htmInitCnv(void* host, CnvCallback callback, void*, CnvStreamState* state, tag_TPZAPIServices* services,
                        uint32_t writeHeader, tag_RQXSAOpenStreamOptions* options, uint32_t flags) {
    // fpGetConfigValue is not demanded here because it is optional: without it the HTML5 switch
    // simply stays 0.
    if (!callback || !state || !services || !services->fpCalloc || !services->fpFree) return nullptr;
    auto* ctx = static_cast<TAG_HTMLCnv*>(services->fpCalloc(&services->pHeapCtx, 1, sizeof(TAG_HTMLCnv)));
    if (!ctx) return nullptr;
    ctx->pHost = host;
    ctx->fpCallback = callback;
    ctx->pStreamState = state;
    ctx->pServices = services;
    ctx->pOptions = options;
    ctx->nFlags = flags;
    // The nothrow form makes a failed allocation come back as null, so it can take the same
    // cleanup path as the other failures instead of throwing past it.
    ctx->pNesting = new (std::nothrow) MkNesting(true);
    if (!ctx->pNesting) {
        freeContext(ctx);
        return nullptr;
    }
    ctx->bBlockquoteIndent = (flags & CNV_FLAG_NO_BLOCKQUOTE) ? 0 : 1;
    ctx->nTableDepth = -1;
    ctx->nCurrentClass = ctx->nLastClass = -1;
    htmResetParaState(&ctx->ParaState);
    if (options) {
        // A zero hidden character in the options means 'X', the same result as having no options
        // at all.
        ctx->cHiddenChar = options->cHiddenChar ? options->cHiddenChar : 'X';
        if (options->nStyleSheetKind == 1) ctx->bInlineCSS = 1;
        if (options->nStyleSheetKind == 2) ctx->bExternalCSS = 1;
        ctx->bKeepTabText = options->bKeepTabText ? 1 : 0;
        if (ctx->bKeepTabText) {
            ctx->pTabText = static_cast<char*>(htmAlloc(ctx, 4096));
            if (!ctx->pTabText) {
                freeContext(ctx);
                return nullptr;
            }
            // The capacity is set after the allocation has succeeded, so a non-zero nTabTextCap
            // implies a buffer of that size.
            ctx->nTabTextCap = 4096;
        }
    } else {
        ctx->cHiddenChar = 'X';
    }
    if (services->fpGetConfigValue) {
        char value[64] = {};
        if (services->fpGetConfigValue(services, "Options", "HTML5CSS3", "", value, sizeof value, 0))
            ctx->bHTML5 = html5Value(value) ? 1 : 0;
    }
    // The options and the HTML5 setting are already in the context when the head is written. With
    // writeHeader 0 nothing is written at this point.
    if (writeHeader && !htmWriteHead(ctx)) {
        freeContext(ctx);
        return nullptr;
    }
    // For both stacks -1 means empty, since 0 is the index of a first entry; the zero left by
    // calloc would claim one entry.
    ctx->nModeTop = ctx->nListTop = -1;
    ctx->nFontSize = 12;
    ctx->nModes |= HM_BLOCK_START;
    ctx->nTableBgColour = ctx->nBackColour = ctx->nWrittenBackColour = ctx->nSavedBackColour = ctx->nShadeColour =
        HTM_NO_COLOUR;
    // Default page geometry for the style sheet and tab text modes. The margins leave a text width
    // of 12240 - 2 * 1440 = 9360 in the same units.
    if (ctx->bInlineCSS || ctx->bExternalCSS || ctx->bKeepTabText) {
        ctx->nPageWidth = 12240;
        ctx->nPageHeight = 15840;
        ctx->nMarginLeft = ctx->nMarginRight = 1440;
        ctx->bPageChanged = 1;
        ctx->fmt.nAlign = 0;
        ctx->fmt.nLineSpacing = 2;
        ctx->ParaState.nLineSpacing = 2;
        ctx->ParaState.nBackground = HTM_NO_COLOUR;
    }
    if (!htmPrepareSearchTerms(ctx)) {
        freeContext(ctx);
        return nullptr;
    }
    // With -1 there is no current revision mark, so revisionElement in modes.cpp writes an empty
    // author and date until a mark is set.
    ctx->nRevMarkTop = -1;
    if (!htmCopyRevisionLabels(ctx)) {
        freeContext(ctx);
        return nullptr;
    }
    create_pic_hash_table(ctx);
    return ctx;
}

// A subChunk of 0 is a main chunk: it does the one-time reset, closes the previous chunk's div,
// tells the host and re-opens lists. Other values skip all that and just set font, alignment and
// modes. Returns 0 on failure.
int htmInitChunk(TAG_HTMLCnv* ctx, uint32_t attributes, int32_t font, int32_t size, int32_t align, int32_t subChunk,
                 uint32_t zone) {
    ctx->nSubChunk = uint32_t(subChunk);
    if (subChunk == 0) {
        // Runs for the first main chunk alone and puts the writing state back to its start,
        // whatever was set since htmInitCnv. The style sheet is loaded here too, before this chunk
        // writes any markup of its own.
        if (!ctx->bFirstChunkDone) {
            ctx->bFirstChunkDone = 1;
            ctx->nState = 0;
            ctx->nTextColour = 0;
            ctx->nTableBgColour = ctx->nBackColour = ctx->nWrittenBackColour = ctx->nSavedBackColour =
                ctx->nShadeColour = HTM_NO_COLOUR;
            ctx->nModes = ctx->nCharStyleFlags = ctx->nWrittenFont = 0;
            ctx->nWrittenSize = 0;
            ctx->nWrittenColour = ctx->bParaOpen = ctx->bPageChanged = 0;
            ctx->nPage = ctx->nVertOffset = 0;
            ctx->bSpanOpen = ctx->bCellHasContent = ctx->bPrevCellHasContent = ctx->bCellOpen = 0;
            ctx->nModeTop = ctx->nListTop = -1;
            clearParaFormat(ctx);
            if (ctx->bExternalCSS) {
                if (!HTM_CreateCSSHashTable(ctx)) return 0;
                // An external sheet that can't be read, or an existing one that is invalid or
                // empty, switches the conversion to inline CSS. A sheet that validates but fails
                // to parse ends the chunk with 0 instead. A new sheet (bCssFileNew) has nothing to
                // validate or parse.
                if (!HTM_ReadExternalCSSFile(ctx)) {
                    ctx->bExternalCSS = 0;
                    ctx->bInlineCSS = 1;
                } else if (!ctx->bCssFileNew) {
                    if (!HTM_ValidateCSSFile(ctx) || !ctx->pCssText || !*ctx->pCssText) {
                        htmFreeField(ctx, ctx->pCssText);
                        ctx->bExternalCSS = 0;
                        ctx->bInlineCSS = 1;
                    } else if (!HTM_ParseExternalCSSFile(ctx)) {
                        return 0;
                    }
                }
                if (ctx->bExternalCSS) {
                    ctx->nCurrentClass = -1;
                    ctx->nLastClass = -1;
                }
            }
        }
        // The old div is closed before the cbChunkStart callback, so its end tag goes out ahead of
        // whatever the host does on that call.
        if (ctx->bChunkDivOpen) {
            ctx->bChunkDivOpen = 0;
            if (!htmWriteStr(ctx, "</div>\n")) return 0;
        }
        if (ctx->pLastPos) {
            // The callback stands first in the condition, so the host is told of the chunk even
            // when output is not split. Only an answer of 1 together with bSplitOutput restarts
            // the page count.
            if (ctx->fpCallback(ctx->pHost, cbChunkStart, nullptr, 0) == 1 && ctx->pOptions &&
                ctx->pOptions->bSplitOutput) {
                ctx->nPage = 0;
                ctx->nVertOffset = ctx->nPageHeight;
            }
        }
    }
    // Gives the zone neutral colours. The colours to return to are not saved here: htmDoneChunk
    // takes them from nSavedTextColour and nSavedBackColour. Of the zone values, 2 alone advances
    // the page number.
    if (zone) {
        ctx->nState |= HS_ZONE;
        ctx->nBackColour = ctx->nWrittenBackColour = HTM_NO_COLOUR;
        ctx->nTextColour = 0;
        ctx->ParaState.nTextColour = 0;
        ctx->nModes |= HM_RENEW;
        if (zone == 2) ++ctx->nPage;
    }
    // Matches htmCloseLists in htmDoneChunk, which keeps the levels on the stack. A sub-chunk
    // re-opens none of them.
    if (subChunk == 0 && ctx->nListTop >= 0 && !htmReopenLists(ctx)) return 0;
    ctx->nFont = font < 0 ? 0 : uint32_t(font);
    ctx->nFontSize = size > 0 ? size : 12;
    ctx->nModes |= attributes;
    if (ctx->pOptions && ctx->pOptions->bNoFontMarkup) ctx->nModes |= HM_RENEW;
    if (align == 2) {
        ctx->nModes |= HM_CENTRE;
        strcpy(ctx->fmt.szAlign, "center");
    } else if (align == 1) {
        ctx->nModes |= HM_RIGHT;
        strcpy(ctx->fmt.szAlign, "right");
    } else if (align == 0) {
        // Left is the default direction and needs no word, except in a right-to-left paragraph,
        // where it has to be stated.
        strcpy(ctx->fmt.szAlign, (ctx->nState & HS_RTL_PARA) ? "left" : "");
    } else {
        ctx->nModes |= HM_JUSTIFY;
        strcpy(ctx->fmt.szAlign, "justify");
    }
    if (subChunk == 0) {
        ctx->fmt.nAlign = uint32_t(align);
        // Values outside 0 to 2 took the justify branch above and are stored as 3, so -1 and 7
        // both give 3. fmt.nAlign keeps the raw value converted to unsigned.
        if (ctx->bExternalCSS) ctx->ParaState.nAlignment = align >= 0 && align <= 2 ? uint32_t(align) : 3;
    }
    ctx->nModes |= HM_BLOCK_START;
    // This order decides the nesting, the first entry being outermost. Bold, subscript and hidden
    // together land on the stack as bold, subscript, hidden, however the caller combined the bits.
    static const uint32_t order[] = {CNV_ATTR_BOLD,  CNV_ATTR_ITALIC,  CNV_ATTR_UNDERLINE,
                                     CNV_ATTR_STRIKE, CNV_ATTR_SUPER,  CNV_ATTR_SUB,
                                     CNV_ATTR_DELETED, CNV_ATTR_INSERTED, CNV_ATTR_HIDDEN};
    for (uint32_t m : order)
        if (attributes & m) htmPushMode(ctx, m);
    if (!ctx->pHighlightBuf) {
        ctx->pHighlightBuf = static_cast<char*>(htmAlloc(ctx, HTM_HIGHLIGHT_START));
        if (!ctx->pHighlightBuf) return 0;
        ctx->nHighlightCap = HTM_HIGHLIGHT_START;
        ctx->nHighlightLen = 0;
    }
    return 1;
}

// Closes what the chunk left open, from the inside outwards, then cuts the state down to what the
// next chunk must inherit. The order of the steps is the order of the end tags, so moving one
// changes the nesting. Returns 0 at the first failure, leaving the later steps undone.
int htmDoneChunk(TAG_HTMLCnv* ctx) {
    // Here, and for HTM_EndTabsTable below, a non-zero result means failure, the reverse of the
    // write functions.
    if (ctx->bHighlight && htmWriteHighlightData(ctx) != 0) return 0;
    while (ctx->nModeTop >= 0) {
        // Turning off the top entry closes one mode at a time, so no other mode has to be closed
        // and re-nested on the way.
        uint32_t top = ctx->anModeStack[ctx->nModeTop];
        int before = ctx->nModeTop;
        if (!HTMLTurnOffModes(ctx, top)) return 0;
        if (ctx->nModeTop == before) ctx->nModeTop = before - 1;  // a suppressed style kept the stack
    }
    if ((ctx->nState & HS_DIR_SPAN) && !htmWriteStr(ctx, "</span>\n")) return 0;
    ctx->nState &= ~HS_DIR_SPAN;
    if (ctx->bPosDivOpen) {
        if (!htmWriteStr(ctx, "</div>\n")) return 0;
        ctx->bPosDivOpen = 0;
    }
    if (ctx->bSpanOpen) {
        if (!htmCloseFontSpan(ctx)) return 0;
    }
    if (!htmCloseLists(ctx)) return 0;
    // The alignment div is opened inside the paragraph's blockquote (the
    // blockquote only toggles while no div is open), so it closes first.
    if ((ctx->nModes & HM_ALIGN_DIV) && !htmWriteStr(ctx, "</div>\n")) return 0;
    if (ctx->bBlockquoteIndent && (ctx->nModes & (HM_INDENT | HM_BLOCKQUOTE))) {
        if (htmAnyStyleSheet(ctx) && ctx->fmt.nIndentLeft) {
            if (ctx->bListMarginDiv) {
                if (!htmWriteStr(ctx, "</div>\n")) return 0;
                ctx->bListMarginDiv = 0;
            }
        } else if (ctx->nModes & HM_BLOCKQUOTE) {
            if (!htmWriteStr(ctx, "\n</blockquote>")) return 0;
            ctx->nModes &= ~(HM_INDENT | HM_BLOCKQUOTE);
        }
    }
    ctx->bContentHit = 0;
    // Has to run before two later steps: the state mask drops HS_ZONE, and the choice of nModes
    // looks at the restored text colour. The saved slots are then emptied to 0 and HTM_NO_COLOUR.
    if (ctx->nState & HS_ZONE) {
        ctx->nTextColour = ctx->nSavedTextColour;
        ctx->nBackColour = ctx->nSavedBackColour;
        ctx->ParaState.nBackground = ctx->nSavedBackColour;
        ctx->nSavedTextColour = 0;
        ctx->nSavedBackColour = HTM_NO_COLOUR;
        HTM_FreeHeaderFooterNotesParagraphStyles(ctx);
    }
    if (ctx->bInTabTable && HTM_EndTabsTable(ctx) != 0) return 0;
    if ((ctx->nState & HS_RTL_DIV) && !htmWriteStr(ctx, "</div>\n")) return 0;
    // A list level still pending stays pending (the next chunk re-opens
    // only the levels written), and so does a table tag not yet written
    // (its first cell opens in a later chunk), and a merge with the cell it
    // is pending for (without it that cell would be taken for one the merge
    // swallows).
    ctx->nState &= (HS_CELL_PENDING | HS_CELL_COLOUR | HS_RTL_RUN | HS_RTL_PARA | HS_RTL_TABLE | HS_RTL_DOC |
                    (ctx->nListTop >= 0 ? HS_LIST_PENDING : 0) | HS_TABLE_TAG |
                    ((ctx->nState & HS_CELL_PENDING) ? HS_MERGE_PENDING : 0));
    // A colour that carries over keeps its flag and asks for renewal. Without one, nModes is
    // cleared, unless the text is hidden, in which case all its bits stay as they are.
    if ((ctx->nModes & HM_COLOUR_SET) || ctx->nTextColour != 0)
        ctx->nModes = HM_COLOUR_SET | HM_RENEW;
    else if (!(ctx->nModes & CNV_ATTR_HIDDEN))
        ctx->nModes = 0;
    if (ctx->bPreSpanOpen) {
        if (!htmWriteStr(ctx, "</span>\n")) return 0;
        ctx->bPreSpanOpen = 0;
    }
    if (ctx->bParaOpen) {
        ctx->bParaOpen = 0;
        if (ctx->bInlineCSS && !htmWriteStr(ctx, "</p>\n")) return 0;
    }
    htmFreeField(ctx, ctx->pszWrittenFont);
    if (ctx->bExternalCSS && ctx->nSubChunk == 0 && ctx->pClasses) {
        if (ctx->bPosDivOpen) {
            if (!htmWriteStr(ctx, "</div>\n")) return 0;
            ctx->bPosDivOpen = 0;
        }
        if (!HTM_TerminateSpansAndClass(ctx)) return 0;
    }
    htmFreeField(ctx, ctx->pszRevSummary);
    // Written when the lowest position has changed since the last such div. For nMaxTopPx 500 the
    // empty div stands at 520px; a later main chunk that still has 500 writes nothing.
    if (ctx->nSubChunk == 0 && ctx->nMaxTopPx > 0 && ctx->nMaxTopPx != ctx->nWrittenMaxTopPx) {
        ctx->nWrittenMaxTopPx = ctx->nMaxTopPx;
        if (!htmWrite(ctx, htmFormat("\n<div style=\"position:absolute;top:%dpx;\"></div>", ctx->nMaxTopPx + 20)))
            return 0;
    }
    // The buffer lives for one chunk; htmInitChunk allocates it anew when it finds none.
    htmFreeField(ctx, ctx->pHighlightBuf);
    ctx->nHighlightCap = ctx->nHighlightLen = 0;
    // The loop goes over pointers to the flags, so that each one can be cleared as well as tested.
    for (uint32_t* open : {&ctx->bPageInfoDivOpen, &ctx->bLineHeightDivOpen, &ctx->bPicBlockOpen}) {
        if (*open) {
            if (!htmWriteStr(ctx, "\n</div>")) return 0;
            *open = 0;
        }
    }
    return 1;
}

// Records the page end in a flag and writes nothing itself.
int HTMLEndPage(TAG_HTMLCnv* ctx) {
    ctx->bPageEnded = 1;
    return 1;
}

// A failed write sets ok to 0 but does not stop the function, because freeContext must run in
// every case. The context is invalid afterwards, even when 0 is returned.
int htmDoneCnv(TAG_HTMLCnv* ctx, int32_t writeTrailer) {
    int ok = 1;
    // What is still open ends the output, with the document end or without
    // it (a block of an export, which the driver's templates frame).
    if (ctx->bInTabTable && HTM_EndTabsTable(ctx) != 0) ok = 0;
    if (ctx->bBlockquoteIndent && (ctx->nModes & HM_BLOCKQUOTE) && !htmWriteStr(ctx, "\n</blockquote>")) ok = 0;
    for (uint32_t* open : {&ctx->bPageInfoDivOpen, &ctx->bLineHeightDivOpen, &ctx->bPicBlockOpen}) {
        if (*open) {
            if (!htmWriteStr(ctx, "\n</div>")) ok = 0;
            *open = 0;
        }
    }
    if (writeTrailer && !htmWriteStr(ctx, "\n</body>\n</html>")) ok = 0;
    std::string rest;
    // What the nesting tracker returns at the end goes straight to the host's callback, after the
    // document end if one was asked for. An empty result causes no call.
    if (ctx->pNesting) ctx->pNesting->finish(&rest);
    if (!rest.empty() && !ctx->fpCallback(ctx->pHost, cbWrite, rest.data(), rest.size())) ok = 0;
    freeContext(ctx);
    return ok;
}
