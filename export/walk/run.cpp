// rqxPrcTemplate: the revision summary head, the main template, the page
// walk, the closing template and the extra file, in that order.
#include "export/macros/process.h"
#include "export/templates/frame.h"
#include "export/templates/output.h"
#include "export/walk/run.h"

namespace outfitter {

namespace {

// Called once the closing template has succeeded. Both ways out put pCurOutput back to the
// client's output. The answer is 1 only if the prolog, the three templates and, where asked for,
// the XML closing were all written.
uint32_t writeExtraFile(ExportContext* c) {
    c->CurrentAnchor = c->PreviousAnchor = c->NextAnchor = c->ExtraFile;
    c->pCurOutput = &c->ExtraStream;
    c->bSplitPending = 0;
    if (!openOut(c->pCurOutput, "wb")) {
        c->pCurOutput = c->pClientOutput;
        return 0;
    }
    // Slots 36 and 37 are chosen as a pair: with only 36 filled, the tail is still 37 and not the
    // page files' 34.
    const bool own = c->aTemplates[36].pszText || c->aTemplates[37].pszText;
    const uint32_t head = own ? 36 : 33, tail = own ? 37 : 34;
    uint32_t result = 0;
    if (!c->pszXmlProlog || writeOut(c, c->pszXmlProlog, c->nXmlProlog)) {
        uint32_t err = 0;
        result = rqxProcess(c, head, &err) && rqxProcess(c, 31, &err) && rqxProcess(c, tail, &err) ? 1 : 0;
        if ((c->nInitFlags & kInitXmlFrame) && !writeXmlClosing(c)) result = 0;
    }
    closeOut(c->pCurOutput);
    c->pCurOutput = c->pClientOutput;
    return result;
}

}  // namespace

uint32_t rqxPrcTemplate(ExportContext* c) {
    tag_TPZAPIServices* g = c->pServices;
    uint32_t err = 0;
    uint32_t r = 1;
    if (g->bRevisionMarks && g->pRevisionMarks && g->pRevisionMarks->bRevisionSummary) {
        OutputStream* keep = c->pCurOutput;
        if (!openOut(&g->RevisionStream, "wb")) return 0;
        c->pCurOutput = &g->RevisionStream;
        c->nStateBits |= kStateRevisionHead;
        // Template 0 overwrites this result below unless split-file mode holds it back, so a
        // failed head stops the run only in that mode.
        r = rqxProcess(c, 46, &err);
        c->nStateBits &= ~kStateRevisionHead;
        c->pCurOutput = keep;
    }
    const bool splitFile = splitFileMode(c);
    if (c->pszXmlProlog && !writeOut(c, c->pszXmlProlog, c->nXmlProlog)) return 0;
    if (!splitFile) r = rqxProcess(c, 0, &err);
    uint32_t ok = r && rqxPrcTOC(c);
    if (c->pTemplateSet && c->pTemplateSet->bSplit) c->pCurOutput = c->pClientOutput;
    if (splitFile) {
        // The walk leaves nCurPage on its last page; template 0 has to start from the first.
        c->nCurPage = 0;
        if (ok) ok = rqxProcess(c, 0, &err);
    }
    if (toggleWanted(c)) {
        if (ok) ok = rqxWriteToggleScript(c, &err);
        g->bHiddenTextShown = 0;
    }
    if (!ok) return 0;
    uint32_t result = rqxProcess(c, 1, &err);
    // The extra file's result replaces that of the closing template.
    if (result && c->ExtraFile.psz) return writeExtraFile(c);
    return result;
}

}  // namespace outfitter
