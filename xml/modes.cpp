// Mode elements (b, i, u, strike, sup, sub, ins, del) and the end of a
// character style.
#include <cstring>

#include "xml/operations.h"
#include "xml/writer.h"

namespace {

// The author and date of the current revision entry, escaped for attributes.
void revisionTexts(TAG_Tagloom* ctx, std::string* author, std::string* date) {
    // Both texts are emptied first, so an index outside the marks, a null date or an author number
    // out of range leaves an empty string and the tag is still complete.
    author->clear();
    date->clear();
    if (ctx->nRevMarkTop < 0 || ctx->nRevMarkTop >= ctx->nRevMarkCap || !ctx->pRevMarks) return;
    const XmlRevMark& m = ctx->pRevMarks[ctx->nRevMarkTop];
    if (m.pszDate) *date = xmlEsc(ctx, m.pszDate);
    if (m.nAuthor >= 0 && m.nAuthor < ctx->nRevAuthors && ctx->ppRevAuthors[m.nAuthor])
        *author = xmlEsc(ctx, ctx->ppRevAuthors[m.nAuthor]);
}

}  // namespace

void xmlPushMode(TAG_Tagloom* ctx, uint32_t mode) {
    for (int32_t i = 0; i <= ctx->nModeTop; ++i)
        if (ctx->anModeStack[i] == mode) return;  // each mode is on the stack once
    // nModeTop is the index of the top entry, so 7 means eight modes are held and a ninth is
    // dropped without an error.
    if (ctx->nModeTop >= 7) return;
    ctx->anModeStack[++ctx->nModeTop] = mode;
}

// The tags are collected in a string that grows as needed: a revision tag
// with long author and date texts is never left out while nRevKind says it
// is open.
int xmlTurnOnModes(TAG_Tagloom* ctx) {
    const bool allowed = !xmlModesSuppressed(ctx);
    // nModesWritten counts the entries from the bottom whose start tags are out. With two modes
    // nModeTop is 1, and a count of 2 leaves nothing to write.
    if (ctx->nModesWritten > ctx->nModeTop) return 1;
    std::string t;
    for (int32_t i = ctx->nModesWritten < 0 ? 0 : ctx->nModesWritten; i <= ctx->nModeTop; ++i) {
        switch (ctx->anModeStack[i]) {
        case XM_SUB: t += "<sub>"; break;
        case XM_SUPER: t += "<sup>"; break;
        case XM_BOLD: t += "<b>"; break;
        case XM_ITALIC: t += "<i>"; break;
        case XM_UNDERLINE: t += "<u>"; break;
        case XM_STRIKE: t += "<strike>"; break;
        case XM_DELETED:
        case XM_INSERTED: {
            std::string author, date;
            revisionTexts(ctx, &author, &date);
            const bool del = ctx->anModeStack[i] == XM_DELETED;
            t += mkFormat("<%s title=\"%s: %s, %s\" cite=\"mailto:%s\" datetime=\"%s\">", del ? "del" : "ins",
                          del ? "Deleted" : "Inserted", author.c_str(), date.c_str(), author.c_str(), date.c_str());
            ctx->nRevKind = del ? 1 : 2;
            break;
        }
        default: break;
        }
    }
    // While modes are suppressed the count stays as it was, so a later call takes up the same
    // entries again.
    if (!allowed || t.empty()) return 1;
    ctx->nModesWritten = ctx->nModeTop + 1;
    return xmlWrite(ctx, t);
}

// Elements must nest, so the written modes above the wanted one are closed too. They stay on the
// stack and the count drops to the removed place, which makes the next xmlTurnOnModes open them
// again. With b, i, u all written, turning off b writes the ends of u, i and b, leaves i, u on the
// stack and sets the count to 0.
int xmlTurnOffModes(TAG_Tagloom* ctx, uint32_t mode) {
    const bool allowed = !xmlModesSuppressed(ctx) && xmlModeZero(ctx);
    if (!ctx->nContinuing && (ctx->nModes & XM_PARA_PENDING) && ctx->bCharStyleOpen && !xmlEndCharStyleMarkup(ctx))
        return 0;
    std::string t;
    int32_t found = -1;
    for (int32_t i = ctx->nModeTop; i >= 0; --i) {
        const uint32_t m = ctx->anModeStack[i];
        // An entry at or above the count has no start tag in the output and so gets no end tag.
        if (i < ctx->nModesWritten) {
            switch (m) {
            case XM_SUB: t += "</sub>"; break;
            case XM_SUPER: t += "</sup>"; break;
            case XM_DELETED:
                t += "</del>";
                ctx->nRevKind = 0;
                break;
            case XM_INSERTED:
                t += "</ins>";
                ctx->nRevKind = 0;
                break;
            case XM_BOLD: t += "</b>"; break;
            case XM_ITALIC: t += "</i>"; break;
            case XM_UNDERLINE: t += "</u>"; break;
            case XM_STRIKE: t += "</strike>"; break;
            default: break;
            }
        }
        if (m == mode) {
            for (int32_t j = i; j < ctx->nModeTop; ++j) ctx->anModeStack[j] = ctx->anModeStack[j + 1];
            found = i;
            break;
        }
    }
    if (found < 0) return 1;
    --ctx->nModeTop;
    if (found < ctx->nModesWritten) ctx->nModesWritten = found;
    // Under suppression the stack and the count have still changed; just the text is held back.
    return allowed ? xmlWrite(ctx, t) : 1;
}

int xmlEndCharStyleMarkup(TAG_Tagloom* ctx) {
    if (!ctx->bCharStyleOpen || !ctx->pCharStyle) return 1;
    // pCharStyle is kept, so the style can start again, whereas xmlEndUserStyle drops it.
    ctx->bCharStyleOpen = 0;
    ctx->bCharStyleStartPending = 1;
    const CnvUserStyle* s = ctx->pCharStyle;
    return s->pszEnd && s->nEndLen ? xmlWrite(ctx, s->pszEnd, s->nEndLen) : 1;
}

int xmlEndUserStyle(TAG_Tagloom* ctx) {
    const CnvUserStyle* s = ctx->pCharStyle;
    // With this flag the modes and the paragraph end before the style's own end markup is written.
    if (s && (s->nFlags & 0x400) && ctx->bParaOpen) {
        if (!xmlClearModes(ctx) || !xmlEndParagraph(ctx)) return 0;
    }
    // After xmlEndCharStyleMarkup bCharStyleOpen is 0, which keeps the end markup from being
    // written twice.
    if (s && ctx->bCharStyleOpen && s->pszEnd && s->nEndLen && !xmlWrite(ctx, s->pszEnd, s->nEndLen)) return 0;
    ctx->pCharStyle = nullptr;
    ctx->bCharStyleStartPending = ctx->bCharStyleOpen = 0;
    ctx->nCharStyleFlags = 0;
    return xmlResetModesThenFont(ctx);
}
