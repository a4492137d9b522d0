/*
 * Expands one template slot into the current output. rqxProcess walks the slot's token list,
 * copies the literal text between tokens and hands each keyword to its writer. A single cursor,
 * pos, drives the walk, and the keywords that take an argument return the place where it goes on.
 * The tokens must belong to the slot's present text, so rqxTokenize has to run after a text is
 * set. Writers can open further templates through rqxProcess, so the context carries a nesting
 * depth and a mask of the slots in work.
 */
#include "export/macros/process.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/i18n.h"
#include "export/macros/strip.h"
#include "export/templates/output.h"
#include "export/templates/tokenize.h"

namespace outfitter {

namespace {

// Templates that process templates (tables of contents, summary lines) nest;
// a template that reaches itself again would never end.
constexpr uint32_t kMaxProcessDepth = 24;

// Appended to the last page's anchor where the shared template ends the page.
constexpr const char* kEndAnchorSuffix = "_end";

// An empty or absent name writes nothing and is no error: "$NEXT$PREV." without such anchors gives
// just ".".
void writeAnchor(ExportContext* c, const AnchorName& a) {
    if (a.psz && a.nLen) writeOut(c, a.psz, a.nLen);
}

// A negative heading number selects the page's own anchor, otherwise the heading's is taken. A
// page or heading outside its array gives null, and $ANCHOR then writes nothing.
const AnchorName* currentAnchor(ExportContext* c) {
    if (!c->pAnchors || c->nCurPage < 0 || c->nCurPage >= c->nAnchors) return nullptr;
    PageAnchors& pa = c->pAnchors[c->nCurPage];
    if (c->nCurHeading < 0) return &pa.page;
    if (!pa.pHeadings || c->nCurHeading >= pa.nHeadings) return nullptr;
    return &pa.pHeadings[c->nCurHeading];
}

// Kinds 0 to 3 are header, footer, endnote and footnote, and 4 to 7 their "All" keywords. The
// split value is shared through the context, so it is zero just for the exporter's call and then
// put back.
void noteArea(ExportContext* c, uint32_t kind) {
    if (!c->PageInfo.pPages || !c->Exporter.fpWriteNoteArea || !c->hExporter) return;
    if (c->nCurPage < 0 || uint32_t(c->nCurPage) >= c->PageInfo.nPages) return;
    uint32_t keep = c->StreamOptions.nSplitValue;
    c->StreamOptions.nSplitValue = 0;
    c->Exporter.fpWriteNoteArea(c->hExporter, c->pCurOutput, c->PageInfo.pPages[c->nCurPage].nBlock, kind);
    c->StreamOptions.nSplitValue = keep;
}

// An option counts only if its value is nonzero and its flag is set; the output encoding goes
// before the document's set, and the services' set comes last. The choice is made before the range
// check, so an encoding of 95 writes nothing rather than falling back.
void charsetMacro(ExportContext* c) {
    const ExportOptions* o = c->pExportOptions;
    uint32_t cs = c->pServices->nOutCharSet;
    if (o && o->nOutputEncoding && o->bOutputEncoding) cs = o->nOutputEncoding;
    else if (o && o->nDocCharSet && o->bDocCharSet) cs = o->nDocCharSet;
    const char* name = cs >= 1 && cs <= 94 ? rqCharSetName(cs) : nullptr;
    if (name) writeOut(c, name);
}

// The cast is needed because tolower is undefined for negative char values.
std::string lower(const char* s) {
    std::string r = s ? s : "";
    for (char& ch : r) ch = char(tolower(static_cast<unsigned char>(ch)));
    return r;
}

// The style sheet link of HTML output: relative to the output folder when
// the sheet lies in it.
bool styleSheetMacro(ExportContext* c) {
    if (!(c->nInitFlags & kInitHtml) || !c->pszStyleSheetPath) return true;
    const char* ref = c->pszKeptSheetPath ? c->pszKeptSheetPath : c->pszStyleSheetPath;
    const char* link = c->pszKeptSheetLink;
    const ExportOptions* o = c->pExportOptions;
    // The short link is used only if the sheet's folder equals the output folder, compared without
    // regard to case or trailing separators. With the sheet "/out/Main.css" and the folder "/Out/"
    // both sides become "/out", so the link replaces the full path.
    if (link && strcmp(link, ref) != 0 && o && o->pszOutputDir && *o->pszOutputDir) {
        std::string path = lower(ref), dir = lower(o->pszOutputDir);
        size_t cut = path.find_last_of("/\\");
        path = cut == std::string::npos ? "" : path.substr(0, cut);
        while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
        if (path == dir) ref = link;
    }
    if (!ref) return true;
    std::string line = "<link rel=\"stylesheet\" href=\"";
    // Escaping keeps a quote in the path from closing the href attribute early.
    appendEscaped(&line, ref, strlen(ref));
    line += "\" type=\"text/css\">";
    return writeOut(c, line.data(), line.size());
}

// "USERCB": the argument after the keyword goes to the client's callback.
const char* userMacro(ExportContext* c, const char* p, const char* end, bool* ok) {
    // In "$USERCB alpha rest" the blank before the argument is skipped, "alpha " with its closing
    // blank goes to the callback, and "rest" is ordinary text again. Double-byte characters are
    // stepped over whole, so a second byte is not mistaken for a letter.
    tag_TPZAPIServices* g = c->pServices;
    auto lead = [&](const char* q) {
        return uint8_t(*q) >= 0x80 && g->fpIsLeadByte && g->fpIsLeadByte(g, uint8_t(*q), g->nOutCharSet);
    };
    while (p < end && !isalnum(static_cast<unsigned char>(*p))) p += (lead(p) && p + 1 < end) ? 2 : 1;
    const char* arg = p;
    while (p < end && uint8_t(*p) >= 33 && uint8_t(*p) <= 127) ++p;
    // The character that ends the argument belongs to it and is not written to the output.
    if (p < end) p += (lead(p) && p + 1 < end) ? 2 : 1;
    if (c->pCallbacks && c->pCallbacks->fpUserMacro) {
        // The copy lives only until the callback returns. Without a callback the argument is still
        // skipped.
        char* copy = xStrNDup(c, arg, size_t(p - arg));
        if (!copy) {
            *ok = false;
            return p;
        }
        c->pCallbacks->fpUserMacro(c->pUserData, copy, c->pCurOutput, nullptr, c->pCurOutput);
        xFree(c, copy);
    }
    return p;
}

}  // namespace

// rqxProcess stores through its error pointer on failure, so it needs a real variable even here.
void processQuiet(ExportContext* c, uint32_t index) {
    uint32_t err = 0;
    rqxProcess(c, index, &err);
}

uint32_t rqxProcess(ExportContext* c, uint32_t index, uint32_t* error) {
    // A slot out of range or without text counts as processed, so callers need not check whether
    // an optional template exists.
    if (index >= uint32_t(kTemplateSlots)) return 1;
    TemplateSlot& s = c->aTemplates[index];
    if (!s.pszText) return 1;
    auto fail = [&]() {
        *error = kErrInternal;
        return 0u;
    };
    // A template that is already being processed fails instead of
    // processing itself again (a table of contents or summary line that
    // holds itself, directly or through other templates, would never end).
    const uint64_t bit = uint64_t(1) << index;
    if (c->nProcessDepth >= kMaxProcessDepth || (c->nActiveTemplates & bit)) return fail();
    // The destructor undoes both marks on each way out, failures included. Clearing the bit cannot
    // drop an outer call's mark, since a slot already marked was refused above.
    struct Depth {
        ExportContext* c;
        uint64_t bit;
        Depth(ExportContext* x, uint64_t b) : c(x), bit(b) {
            ++c->nProcessDepth;
            c->nActiveTemplates |= bit;
        }
        ~Depth() {
            --c->nProcessDepth;
            c->nActiveTemplates &= ~bit;
        }
    } depth(c, bit);
    const char* text = s.pszText;
    const char* end = text + strlen(text);
    const char* pos = text;
    const bool frame = (c->nInitFlags & kInitXmlFrame) != 0;
    for (int32_t i = 0; i < s.nTokens; ++i) {
        const TemplateToken& t = s.pTokens[i];
        // In "$USERCB $TOC" the argument is "TOC", so the cursor already stands behind the second
        // token, which must not be expanded as well.
        if (t.pPos < pos) continue;  // inside an argument a keyword took
        size_t n = size_t(t.pPos - pos);
        if (n) {
            if (!writeOut(c, pos, n)) return fail();
            if (n >= 2 && pos[n - 1] == '>' && frame && !writeOut(c, "\n", 1)) return fail();
        }
        if (t.nId == kKwEscape) {
            // The next literal run starts at the dollar sign, so "a\$TOC b" comes out as "a$TOC
            // b".
            pos = t.pPos + 1;  // the backslash is dropped, the dollar sign written as text
            continue;
        }
        // The 1 stands for the dollar sign. SUMMARY and USERCB move this position further, past
        // their arguments.
        const char* after = t.pPos + 1 + keywordLength(t.nId);
        bool ok = true;
        switch (t.nId) {
        case kKwAnchor:
            if (c->nStateBits & kStateContinuationEntry) {
                if (c->pCurContinuation && c->pCurContinuation->pszName)
                    writeOut(c, c->pCurContinuation->pszName, c->pCurContinuation->nLen);
            } else if (const AnchorName* a = currentAnchor(c)) {
                writeAnchor(c, *a);
                // The page's anchor stands at its beginning already; where the
                // level-1 heading template also ends the last page, the name
                // marks that end, so that no two anchors share one id.
                if (c->bSharedEndPass && c->nCurHeading < 0 && a->psz && a->nLen) writeOut(c, kEndAnchorSuffix);
            }
            break;
        case kKwBase:
            if (c->pExportOptions && c->pExportOptions->pszBase) writeOut(c, c->pExportOptions->pszBase);
            break;
        case kKwCharset: charsetMacro(c); break;
        // The element number is set by rqxSummaryList for each line; outside a list it is 0.
        case kKwContent: rqxSummaryValue(c, c->nSummaryIndex); break;
        case kKwHeader: noteArea(c, 0); break;
        case kKwFooter: noteArea(c, 1); break;
        case kKwEndnote: noteArea(c, 2); break;
        case kKwFootnote: noteArea(c, 3); break;
        case kKwHeaderAll: noteArea(c, 4); break;
        case kKwFooterAll: noteArea(c, 5); break;
        case kKwEndnoteAll: noteArea(c, 6); break;
        case kKwFootnoteAll: noteArea(c, 7); break;
        case kKwMainUrl:
            if (c->pExportOptions && c->pExportOptions->pszSourceName) writeOut(c, c->pExportOptions->pszSourceName);
            break;
        case kKwName: rqxSummaryName(c, c->nSummaryIndex); break;
        case kKwNext: writeAnchor(c, c->NextAnchor); break;
        case kKwPrev: writeAnchor(c, c->PreviousAnchor); break;
        case kKwSplitBlockNumber: {
            char num[16];
            // The counter lives in the context and rises with each use, so two keywords in one
            // template write 0 and 1.
            int k = snprintf(num, sizeof num, "%d", int32_t(c->nSplitBlock++));
            writeOut(c, num, size_t(k));
            break;
        }
        case kKwStyleSheet: ok = styleSheetMacro(c); break;
        case kKwSummary: after = rqxSummaryMacro(c, after); break;
        case kKwToc: ok = tocMacro(c, index); break;
        case kKwTocB: tocPageMacro(c); break;
        case kKwTocBE:
            // The top bit of nTitleLen is masked off as it is not part of the length. stripText
            // turns control characters into blanks in the stored title itself, which keeps its
            // length.
            if (c->PageInfo.pPages && c->nCurPage >= 0 && uint32_t(c->nCurPage) < c->PageInfo.nPages) {
                RQXPage& pg = c->PageInfo.pPages[c->nCurPage];
                if (pg.pszTitle)
                    stripText(c, reinterpret_cast<uint8_t*>(pg.pszTitle), int32_t(pg.nTitleLen & 0x7FFFFFFF),
                              StripMode::kWriteEscaped, false);
            }
            break;
        case kKwTocE:
        case kKwTocPE:
        case kKwTocTE: ok = entryTextMacro(c, t.nId); break;
        case kKwTopAnchor: topAnchorMacro(c); break;
        case kKwUserCb: after = userMacro(c, after, end, &ok); break;
        case kKwUserSummary: rqxSummaryList(c, 1); break;
        case kKwXAnchor:
            if (c->ExtraFile.psz) ok = writeOut(c, c->ExtraFile.psz, c->ExtraFile.nLen);
            break;
        default: break;
        }
        // What was written before the failing keyword stays in the output: "(19$TOC)" can fail
        // with "(19" already written.
        if (!ok) return fail();
        pos = after;
    }
    // The text after the last token, or the whole text if there are no tokens. Unlike the runs
    // above, it gets no newline after a closing '>'.
    if (pos < end && !writeOut(c, pos, size_t(end - pos))) return fail();
    return 1;
}

}  // namespace outfitter
