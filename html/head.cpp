// The document head, and what htmInitCnv prepares from the services: search
// terms for highlighting and the labels of revision marks.
#include <cstring>

#include "common/markup/markup_escape.h"
#include "html/operations.h"
#include "html/writer.h"

namespace {

const char kGenerator[] = "Tolvane Quillhop";

// One meta element whose content the host gave; escaped like every text.
bool metaText(TAG_HTMLCnv* ctx, const char* open, const char* text, std::string* head) {
    if (!text || !*text) return true;
    std::string v;
    if (!htmConvertHostText(ctx, text, &v)) return false;
    *head += open;
    *head += v;
    *head += "\" />\n";
    return true;
}

}  // namespace

int htmWriteHead(TAG_HTMLCnv* ctx) {
    if (!htmWriteStr(ctx, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">\n<html>\n<head>\n   <title>")) return 0;
    CnvSummary sum{};
    if (!ctx->fpCallback(ctx->pHost, cbGetSummary, &sum, 0)) return 0;
    std::string head, v;
    if (!htmConvertHostText(ctx, sum.pszTitle, &v)) return 0;
    head += v;
    head += htmFormat("</title>\n   <meta name=\"generator\" content=\"%s\" />\n", kGenerator);
    if (!metaText(ctx, "   <meta name=\"author\" content=\"", sum.pszAuthor, &head) ||
        !metaText(ctx, "   <meta name=\"description\" content=\"", sum.pszDescription, &head) ||
        !metaText(ctx, "   <meta name=\"keywords\" content=\"", sum.pszKeywords, &head))
        return 0;
    if (!htmWrite(ctx, head)) return 0;
    char name[261] = {};
    if (!ctx->fpCallback(ctx->pHost, cbGetFileName, name, 260)) return 0;
    name[260] = 0;
    if (!htmConvertHostText(ctx, name, &v)) return 0;
    if (!htmWrite(ctx, "   <meta name=\"original\" content=\"" + v + "\" />\n")) return 0;
    // The date-format descriptor: 0, 0, 0, 5, 9 and 80 bytes of 11.
    uint8_t format[85];
    memset(format, 11, sizeof format);
    format[0] = format[1] = format[2] = 0;
    format[3] = 5;
    format[4] = 9;
    char date[129] = {};
    CnvDateRequest req{format, date, 128, 0};
    if (!ctx->fpCallback(ctx->pHost, cbGetCreationDate, &req, 0)) return 0;
    date[128] = 0;
    if (!htmConvertHostText(ctx, date, &v)) return 0;
    if (!htmWrite(ctx, "   <meta name=\"creation-date\" content=\"" + v + "\" />\n")) return 0;
    // An external style sheet is only seen by a browser that the head
    // points to it: its reference is the options' link.
    const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
    const char* link = o ? (o->pszStyleSheetLink && *o->pszStyleSheetLink ? o->pszStyleSheetLink : o->pszCssLink) : nullptr;
    if (ctx->bExternalCSS && link && *link) {
        if (!htmConvertHostText(ctx, link, &v)) return 0;
        if (!htmWrite(ctx, "   <link rel=\"stylesheet\" type=\"text/css\" href=\"" + v + "\" />\n")) return 0;
    }
    return htmWriteStr(ctx, "</head>\n<body>\n");
}

namespace {

// Converts a term or label to the output character set (two-call protocol).
char* convertTo(TAG_HTMLCnv* ctx, uint32_t source, const char* text, size_t n, int32_t* outLen) {
    tag_TPZAPIServices* s = ctx->pServices;
    if (!s->fpYtoX || n > INT32_MAX) return nullptr;
    tag_RQ_I18NSTR in{const_cast<char*>(text), int32_t(n), 0}, out{nullptr, 0, 0};
    if (!s->fpYtoX(s, source, &in, &out, '?') || out.nLength < 0 || out.nLength > INT32_MAX - 1) return nullptr;
    char* block = static_cast<char*>(htmAlloc(ctx, int64_t(out.nLength) + 1));
    if (!block) return nullptr;
    int32_t cap = out.nLength;
    out.pcString = block;
    if (!s->fpYtoX(s, source, &in, &out, '?') || out.nLength < 0 || out.nLength > cap) {
        htmFree(ctx, block);
        return nullptr;
    }
    block[out.nLength] = 0;
    *outLen = out.nLength;
    return block;
}

}  // namespace

int htmPrepareSearchTerms(TAG_HTMLCnv* ctx) {
    tag_TPZAPIServices* s = ctx->pServices;
    SearchTermRecord* r = s->pSearchTerms;
    if (!r || r->nTerms <= 0 || !r->ppTerms) return 1;
    ctx->nMinTermLen = INT32_MAX;
    for (int32_t i = 0; i < r->nTerms; ++i) {
        char* term = r->ppTerms[i];
        if (!term) continue;
        if (r->nCharSet && s->nOutCharSet && r->nCharSet != s->nOutCharSet) {
            int32_t n = 0;
            char* c = convertTo(ctx, r->nCharSet, term, strlen(term), &n);
            if (!c) return 0;
            htmFree(ctx, term);
            r->ppTerms[i] = term = c;
        }
        if (!r->bCaseSensitive) {
            for (char* p = term; *p; ++p) {
                uint8_t c = uint8_t(*p);
                if (c >= 0x80 && s->fpIsLeadByte && s->fpIsLeadByte(s, c, s->nOutCharSet) && p[1]) {
                    ++p;
                    continue;
                }
                if (c >= 'A' && c <= 'Z') *p = char(c - 'A' + 'a');
            }
            ctx->bHighlightNoCase = 1;
        }
        if (s->nOutCharSet == RQCS_WINDOWS_1252 && s->fpEscapeMarkup) {
            tag_RQ_I18NSTR in{term, int32_t(strlen(term)), 0}, out{nullptr, 0, 0};
            if (!s->fpEscapeMarkup(s, &in, &out, 0)) return 0;
            if (out.pcString && out.nLength > 0) {
                htmFree(ctx, term);
                r->ppTerms[i] = term = out.pcString;
            } else {
                htmFree(ctx, out.pcString);
            }
        }
        int32_t len = int32_t(strlen(term));
        if (len > ctx->nMaxTermLen) ctx->nMaxTermLen = len;
        if (len < ctx->nMinTermLen) ctx->nMinTermLen = len;
    }
    if (ctx->nMinTermLen == INT32_MAX) ctx->nMinTermLen = 0;
    ctx->bHighlight = 1;
    ctx->pHighlightBuf = static_cast<char*>(htmAlloc(ctx, HTM_HIGHLIGHT_START));
    if (!ctx->pHighlightBuf) return 0;
    ctx->nHighlightCap = HTM_HIGHLIGHT_START;
    ctx->pSearchTerms = r;
    return 1;
}

int htmCopyRevisionLabels(TAG_HTMLCnv* ctx) {
    tag_TPZAPIServices* s = ctx->pServices;
    const RevisionMarkRecord* r = s->pRevisionMarks;
    if (!r || !s->bRevisionMarks) return 1;
    ctx->bRevSummary = r->bRevisionSummary ? 1 : 0;
    auto copy = [&](const char* label, uint32_t len, uint32_t cs, char** out, int32_t* outLen) {
        if (!label) return true;
        if (len > uint32_t(INT32_MAX - 1)) return false;
        if (cs == 0 || s->nOutCharSet == 0 || cs == s->nOutCharSet) {
            *out = htmDupBytes(ctx, label, len);
            *outLen = int32_t(len);
            return *out != nullptr;
        }
        *out = convertTo(ctx, cs, label, len, outLen);
        return *out != nullptr;
    };
    ctx->nRevDelTitleMode = r->nDeletedTitle;
    ctx->nRevInsTitleMode = r->nInsertedTitle;
    if (!copy(r->pszDeletedLabel, r->nDeletedLabelLen, r->nDeletedLabelCharSet, &ctx->pszRevDelLabel,
              &ctx->nRevDelLabelLen) ||
        !copy(r->pszInsertedLabel, r->nInsertedLabelLen, r->nInsertedLabelCharSet, &ctx->pszRevInsLabel,
              &ctx->nRevInsLabelLen))
        return 0;
    ctx->ppRevStyles = r->ppAuthorStyles;
    ctx->nRevStyles = int32_t(r->nAuthorStyles);
    return 1;
}
