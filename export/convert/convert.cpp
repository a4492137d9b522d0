// rqxConvertStream: one document through a stand-alone exporter into HTML or
// XML output.
#include <cstring>
#include <new>

#include "common/rqvos/rqvos.h"
#include "export/anchors/callback.h"
#include "export/context/export_api.h"
#include "export/convert/binding.h"
#include "export/convert/extract.h"
#include "export/convert/options.h"
#include "export/db/database.h"
#include "export/macros/process.h"
#include "export/templates/frame.h"
#include "export/templates/output.h"
#include "export/walk/run.h"
#include "export/templates/tokenize.h"

namespace outfitter {

namespace {

struct Conversion {
    ExportContext* c;
    uint32_t* err;
    _GFTPIOobj* extracted = nullptr;      // the container's main body
    RQReaderObject* containerReader = nullptr;
    bool outputOpen = false;
    bool documentOpen = false;
};

void releaseExtracted(Conversion& v) {
    ExportContext* c = v.c;
    if (!v.extracted) return;
    if (v.extracted->pszFileName && *v.extracted->pszFileName) rqvos_unlink(v.extracted->pszFileName);
    // The reader object over the extracted body goes first: it reads the stream.
    if (c->pReader && c->pReader != v.containerReader) {
        if (c->pReader->fpRelease) c->pReader->fpRelease(c->pReader);
    }
    c->pReader = v.containerReader;
    if (v.extracted->qnReleaseFunc) v.extracted->qnReleaseFunc(v.extracted);
    v.extracted = nullptr;
    v.containerReader = nullptr;
}

bool bindExporter(Conversion& v, _GFTPIOobj* input) {
    ExportContext* c = v.c;
    tag_TPZAPIServices* g = c->pServices;
    if (rqxGetRQSALayer(c, input, v.err)) return true;
    // A container no exporter serves: its main body is extracted and bound
    // instead. A body that is a container again (a message whose content is
    // an enclosed message) is opened in its turn; only the innermost body's
    // file is kept, until the conversion ends.
    for (int depth = 0; depth < kMaxContainerNesting; ++depth) {
        if (!containerRouteWanted(c, c->FileInfo.nFormatID)) return false;
        _GFTPIOobj* from = v.extracted ? v.extracted : input;
        _GFTPIOobj* body = nullptr;
        uint32_t flag = 0;
        *v.err = rqxExtract(c, from, &body, &flag);
        releaseExtracted(v);
        if (!body) {
            *v.err = kErrNoInput;
            return false;
        }
        v.extracted = body;
        v.containerReader = c->pReader;
        c->pReader = g->fpCreateReaderObject ? g->fpCreateReaderObject(g, body) : nullptr;
        if (!c->pReader) {
            *v.err = kErrNoInput;
            return false;
        }
        *v.err = 0;
        if (rqxGetRQSALayer(c, body, v.err)) return true;
    }
    return false;
}

uint32_t failure(Conversion& v) {
    ExportContext* c = v.c;
    tag_TPZAPIServices* g = c->pServices;
    if (v.documentOpen) {
        if (*v.err == 0) *v.err = g->nLastError >= 1 && g->nLastError <= 21 ? g->nLastError : kErrInternal;
        if (c->PageInfo.pPages) c->Exporter.fpFreePageInfo(c->hExporter, &c->PageInfo);
        c->PageInfo.pPages = nullptr;
    }
    // The sections the exporter gave before a later step failed.
    rqxFreeSections(c);
    if (c->nStateBits & kStateSummaryAny) rqxGetSummaryInfo(c, &c->Summary, 1);
    if (c->hExporter) {
        c->Exporter.fpCloseExporter(c->hExporter);
        c->hExporter = nullptr;
    }
    if (v.outputOpen) closeOut(c->pClientOutput);
    // The files a failed page walk or template pass leaves open.
    for (int32_t p = 0; c->apPageStreams && p < c->nAnchors; ++p) closeOut(&c->apPageStreams[p]);
    closeOut(&c->ExtraStream);
    if (g->bRevisionMarks && g->pRevisionMarks && g->pRevisionMarks->bRevisionSummary) closeOut(&g->RevisionStream);
    if (c->nInitFlags & kInitDatabase) abandonDatabase(c);
    xFreeText(c, &c->pszXmlProlog);
    c->nXmlProlog = 0;
    if (c->Db.pDocs == &c->SingleEntry) c->Db.pDocs = nullptr;
    releaseExtracted(v);
    if (c->pReader && !v.containerReader) {
        if (c->pReader->fpRelease) c->pReader->fpRelease(c->pReader);
        c->pReader = nullptr;
    }
    if (*v.err == 0) *v.err = kErrInternal;
    return 0;
}

uint32_t convert(Conversion& v, void* user, _GFTPIOobj* input, OutputStream* output, TemplateSet* templates,
                 ExportOptions* options, void** styles, ExportCallbacks* callbacks, uint32_t mode) {
    ExportContext* c = v.c;
    tag_TPZAPIServices* g = c->pServices;
    resetContext(c);
    c->nBodyCharSet = 0;
    g->nLastError = 0;
    g->nOutCharSet = 0;
    c->pUserData = user;
    c->pClientOutput = c->pCurOutput = output;
    uint32_t outCs = options && options->bOutputEncoding && options->nOutputEncoding <= 100 ? options->nOutputEncoding : 0;
    if (options) {
        if (options->nOpenValue >= 1 && options->nOpenValue <= 27) {
            if (g->fpSetOpenValue) g->fpSetOpenValue(g, options->nOpenValue);
        } else {
            options->nOpenValue = 0;
        }
        if (options->nOpenFlag && g->fpSetOpenFlag) g->fpSetOpenFlag(g, options->nOpenFlag);
        if (options->bDocCharSet) g->nCharSetOverride = options->nDocCharSet;
    }
    if (g->fpSetOutputCharSet) g->fpSetOutputCharSet(g, outCs);
    if (!input || !g->fpCreateReaderObject || !(c->pReader = g->fpCreateReaderObject(g, input))) {
        *v.err = kErrNoInput;
        return failure(v);
    }
    c->pExportOptions = options;
    if (!bindExporter(v, input)) return failure(v);
    if (!output) {
        *v.err = kErrOutput;
        return failure(v);
    }
    if (output->fpOpen && !output->fpOpen(output, "wb")) {
        *v.err = kErrOutput;
        return failure(v);
    }
    v.outputOpen = true;
    if (!templates) {
        c->pOwnTemplates = static_cast<TemplateSet*>(xCalloc(c, 1, sizeof(TemplateSet)));
        if (!c->pOwnTemplates) {
            *v.err = kErrMemory;
            return failure(v);
        }
        templates = c->pOwnTemplates;
    }
    c->pTemplateSet = templates;
    c->hExporter = c->Exporter.fpOpenExporter(c, c, v.err, rqxCallBack);
    if (!c->hExporter) {
        if (*v.err == 0) *v.err = kErrInternal;
        return failure(v);
    }
    if (c->nInitFlags & kInitDatabase) {
        memset(&c->SingleEntry, 0, sizeof c->SingleEntry);
        c->Db.pDocs = &c->SingleEntry;
        c->Db.nDoc = 0;
    }
    c->pCallbacks = callbacks;
    if (!rqxInitOptions(c, options, styles, mode) || !rqxTokenize(c)) {
        *v.err = kErrMemory;
        return failure(v);
    }
    const uint32_t docMode = (c->nInitFlags & kInitHtml) ? 1 : 2;
    int opened = c->Exporter.fpOpenDocument(c->hExporter, c->pReader, &c->FileInfo, docMode, &c->StreamOptions,
                                            c->apStyles, v.err);
    v.documentOpen = true;
    if (!opened) return failure(v);
    if (outCs == 0 && c->Exporter.fpGetCharSet && g->fpSetOutputCharSet)
        g->fpSetOutputCharSet(g, uint32_t(rqxCallBack(c, 3, 0, intptr_t(c->Exporter.fpGetCharSet(c->hExporter)))));
    if ((c->nInitFlags & kInitXmlFrame) && !xmlGenerateProlog(c)) {
        *v.err = kErrMemory;
        return failure(v);
    }
    if (!c->Exporter.fpGetPageInfo(c->hExporter, &c->PageInfo, c) || !c->PageInfo.pPages || c->PageInfo.nPages == 0)
        return failure(v);
    if (c->Exporter.fpSections && options) c->Exporter.fpSections(c->hExporter, &c->Sections, 0);
    if (!rqxPrcAnchor(c)) {
        *v.err = kErrMemory;
        return failure(v);
    }
    if (c->nInitFlags & kInitDatabase) {
        *v.err = rqxOpenDBFile(c);
        if (*v.err) return failure(v);
    }
    if (!rqxPrcTemplate(c)) {
        if (c->nStateBits & kStateSummaryAny) rqxGetSummaryInfo(c, &c->Summary, 1);
        *v.err = g->nLastError ? g->nLastError : kErrInternal;
        return failure(v);
    }
    if ((c->nInitFlags & kInitXmlFrame) && !writeXmlClosing(c)) {
        *v.err = kErrOutput;
        return failure(v);
    }
    uint32_t result = uint32_t(opened);
    if (c->nInitFlags & kInitDatabase) {
        *v.err = rqxCloseDBFile(c);
        if (*v.err) result = 0;
    }
    closeOut(c->pCurOutput);
    v.outputOpen = false;
    if (g->bRevisionMarks && g->pRevisionMarks && g->pRevisionMarks->bRevisionSummary) {
        OutputStream* keep = c->pCurOutput;
        c->pCurOutput = &g->RevisionStream;
        processQuiet(c, 47);
        c->pCurOutput = keep;
        closeOut(&g->RevisionStream);
    }
    if (c->PageInfo.pPages) c->Exporter.fpFreePageInfo(c->hExporter, &c->PageInfo);
    c->PageInfo.pPages = nullptr;
    rqxFreeSections(c);
    if (c->nStateBits & kStateSummaryAny) rqxGetSummaryInfo(c, &c->Summary, 1);
    c->Exporter.fpCloseExporter(c->hExporter);
    c->hExporter = nullptr;
    xFreeText(c, &c->pszStem);
    c->StreamOptions.pszStem = nullptr;
    if (!c->bStyleSheetSet || result) {
        // A style sheet set by the client serves one successful conversion.
        xFreeText(c, &c->pszStyleSheetLink);
        xFreeText(c, &c->pszStyleSheetPath);
        c->bStyleSheetSet = 0;
    }
    c->pszKeptSheetLink = c->pszKeptSheetPath = nullptr;
    xFreeText(c, &c->pszXmlProlog);
    c->nXmlProlog = 0;
    if (c->Db.pDocs == &c->SingleEntry) c->Db.pDocs = nullptr;
    releaseExtracted(v);
    return result;
}

}  // namespace

}  // namespace outfitter

using namespace outfitter;

extern "C" uint32_t rqxConvertStreamUnguarded(void* context, void* user, _GFTPIOobj* input, OutputStream* output,
                                              TemplateSet* templates, ExportOptions* options, void** styles,
                                              ExportCallbacks* callbacks, uint32_t mode, uint32_t* error) {
    uint32_t scratch = 0;
    uint32_t* err = error ? error : &scratch;
    *err = 0;
    auto* c = static_cast<ExportContext*>(context);
    if (!c) {
        *err = kErrInternal;
        return 0;
    }
    Conversion v{c, err};
    uint32_t result;
    try {
        result = convert(v, user, input, output, templates, options, styles, callbacks, mode);
    } catch (const std::bad_alloc&) {
        *err = kErrMemory;
        result = failure(v);
    } catch (...) {
        *err = kErrInternal;
        result = failure(v);
    }
    // The client's callbacks serve this call only.
    c->pCallbacks = nullptr;
    return result;
}
