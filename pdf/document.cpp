#include "pdf/document.h"

#include <cstdlib>
#include <cstring>

#include "pdf/content/interpreter.h"
#include "pdf/content/matrix.h"
#include "pdf/content/object_queue.h"
#include "pdf/context.h"
#include "pdf/file/file_io.h"
#include "pdf/file/objects.h"
#include "pdf/file/stream_decode.h"
#include "pdf/file/xref.h"
#include "pdf/page/page_setup.h"
#include "pdf/page/page_tree.h"

int PDFAllocContextBuffers(PDFContext* ctx) {
    PDFObjectLoaderInit(ctx);
    auto* cache = static_cast<GFtextAttPayload*>(PDFCalloc(ctx, 1, sizeof(GFtextAttPayload)));
    if (cache == nullptr) return 0;
    ctx->textRun.pTextAttrCache = cache;
    if (PDFContentStateInit(ctx) == 0) return 0;
    struct {
        PDFStringBuffer* buf;
        int32_t size;
    } buffers[] = {
        {&ctx->objs.strObject, 4096}, {&ctx->text.strRead, 8192}, {&ctx->text.strAux, 4096},
        {&ctx->text.strWork, 4096},   {&ctx->textRun.strPendingText, 1024}, {&ctx->objs.strWindowCache, 4096},
    };
    for (auto& b : buffers) {
        if (CPDFStringMemAlloc(ctx, b.buf, b.size) == 0) return 0;
        b.buf->nLength = 0;
    }
    return 1;
}

static void SetStartValues(PDFContext* ctx) {
    PDFXrefState& x = ctx->xref;
    x.bNeedTrailer = 1;
    x.nXrefOverrun = 1004;
    x.nVisitedLast = -1;
    x.nRebuildState = 0;
    x.aXrefW[0] = x.aXrefW[1] = x.aXrefW[2] = -1;
    for (PDFObjStmSlot& s : ctx->objs.aObjStmCache) s.nStmObj = UINT32_MAX;
    ctx->objs.nWindowCacheOffset = -1;
    ctx->fonts.nFontCacheLast = -1;
    PDFTextRunState& t = ctx->textRun;
    t.nRunCharSet = PDF_CHARSET_UTF16;
    t.dRunX = t.dRunY = -1.0;
    t.dHorizScale = 1.0;
    t.dLeading = -1.0;
    t.pTextAttrCache->nHeight = 10000;
    PDFIdentity(ctx, &ctx->gstate.tmText);
    PDFIdentity(ctx, &ctx->gstate.tmCTM);
    ctx->gstate.nSubpathCur = -1;
    ctx->gstate.dLineWidth = 1.0;
    ctx->gstate.nLineStyle = 1;
    ctx->filt.parms.nPhotometric = 1;
}

int PDFExitAfterPage(const char* value, int found) {
    if (value == nullptr) return found;
    char c = value[0];
    if (!((c >= '0' && c <= '9') || c == '-' || c == '.')) return found;
    long n = atol(value);
    if (n <= 0) return found;
    return n < found ? static_cast<int>(n) : found;
}

void PDFComputePageGeometry(PDFContext* ctx) {
    _GFTPprofile* p = ctx->hdr.pProfile;
    int64_t W = 0, H = 0;
    for (int32_t i = 0; i < ctx->xref.nPageCount; ++i) {
        const int32_t* m = ctx->pPages[i].rcMedia;
        int64_t w = std::llabs(static_cast<int64_t>(m[2]) - m[0]);
        int64_t h = std::llabs(static_cast<int64_t>(m[3]) - m[1]);
        if (w > W) W = w;
        if (h > H) H = h;
    }
    p->dPageWidth = static_cast<double>(W) / 72.0;
    p->dPageHeight = static_cast<double>(H) / 72.0;
    int64_t units = 20;
    if (20 * W > 32767 || 20 * H > 32767) {
        // A zero-sized side does not limit the units (and must not divide).
        int64_t byW = W > 0 ? 32768 / W : INT64_MAX;
        int64_t byH = H > 0 ? 32768 / H : INT64_MAX;
        units = byW < byH ? byW : byH;
        if (units < 1) units = 1;
    }
    ctx->nUnitsPerPoint = static_cast<int32_t>(units);
    int64_t rc[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < ctx->xref.nPageCount; ++i) {
        for (int k = 0; k < 4; ++k) {
            int64_t v = static_cast<int64_t>(ctx->pPages[i].rcMedia[k]) * units;
            if (v > rc[k]) rc[k] = v;
        }
    }
    for (int k = 0; k < 4; ++k) p->rcPage[k] = static_cast<int32_t>(rc[k] > INT32_MAX ? INT32_MAX : rc[k]);
}

int GFPDFInitDoc(PDFContext* ctx, _GFTPIOobj* input) {
    ctx->hdr.pIOobj = input;
    tag_TPZAPIServices* gen = ctx->pGenServices;
    ctx->szDataDir[0] = '\0';
    const GFHostSettings* settings = gen->pHostSettings;
    if (settings != nullptr && settings->pszDataDir != nullptr && settings->pszDataDir[0] != '\0') {
        size_t n = strlen(settings->pszDataDir);
        bool slash = settings->pszDataDir[n - 1] == '/';
        // A directory that does not fit is left out rather than cut short.
        if (n + (slash ? 0 : 1) < sizeof ctx->szDataDir) {
            memcpy(ctx->szDataDir, settings->pszDataDir, n);
            if (!slash) ctx->szDataDir[n++] = '/';
            ctx->szDataDir[n] = '\0';
        }
    }
    input->qnSeekFunc(input, 0, GFSEEK_END);
    int64_t size = input->qnTellFunc(input);
    input->qnSeekFunc(input, 0, GFSEEK_SET);
    ctx->nFileSize = size > 0 ? size : 0;
    ctx->nSearchRange = ctx->nFileSize / 10 < 16384 ? ctx->nFileSize / 10 : 16384;
    ctx->nReplacementChar = settings ? static_cast<uint32_t>(settings->nReplacementChar) * 256 : 0;
    SetStartValues(ctx);
    PDFStreamDecodeInit(ctx);
    int r = CPDFInitTrailerInfo(ctx);
    if (r == 0) return 0;
    if (r != 1 || ctx->sec.bEncryptionRefused) return 4;
    r = CPDFInitPagesInfo(ctx);
    if (r == 0) return 0;
    if (r != 1 || ctx->xref.nPageCount <= 0) return 4;
    // /Count is only a claim: there cannot be more pages than objects.
    int64_t bound = ctx->xref.nSize > 0 ? ctx->xref.nSize : PDFMaxObjects(ctx);
    if (ctx->xref.nPageCount > bound) ctx->xref.nPageCount = static_cast<int32_t>(bound);
    ctx->hdr.pProfile->nPages = ctx->xref.nPageCount;
    ctx->pPages = static_cast<PDFPageRecord*>(PDFCalloc(ctx, ctx->xref.nPageCount, sizeof(PDFPageRecord)));
    if (ctx->pPages == nullptr) return 0;
    r = GFPDFInitAllPages(ctx);
    if (r == 0) return 0;
    if (r != 1) return 4;
    ctx->hdr.pProfile->nPages = PDFExitAfterPage(getenv("RQPDF_EXIT_AFTER_PAGE"), ctx->nPagesFound);
    if (CPDFCreateHashTable(ctx, 53) == 0) return 0;
    r = CPDFInitResource(ctx);
    if (r != 1) {
        CPDFFreeResource(ctx);
        return 0;
    }
    return 1;
}

void GFPDFFreeContext(PDFContext* ctx) {
    PDFCloseContentStream(ctx);  // before the inflate library goes
    PDFFilterFree(&ctx->filt);
    CPDFFreeHashTable(ctx);
    if (ctx->ppPageNames != nullptr) {
        for (int32_t i = 0; i < ctx->nPageNames; ++i) PDFFree(ctx, ctx->ppPageNames[i]);
        PDFFree(ctx, ctx->ppPageNames);
        ctx->ppPageNames = nullptr;
    }
    if (ctx->textRun.pTextAttrCache != nullptr) {
        PDFFree(ctx, ctx->textRun.pTextAttrCache->pFont);
        PDFFree(ctx, ctx->textRun.pTextAttrCache);
        ctx->textRun.pTextAttrCache = nullptr;
    }
    PDFFree(ctx, ctx->pPages);
    ctx->pPages = nullptr;
    CPDFFreeResource(ctx);
    CPDFFreeFormTree(ctx);
    PDFContentStateFree(ctx);
    PDFFontStateFree(ctx);
    PDFImageStateFree(ctx);
    PDFXrefState& x = ctx->xref;
    PDFFree(ctx, x.pXrefTable);
    x.pXrefTable = nullptr;
    PDFFree(ctx, x.pStmXref);
    x.pStmXref = nullptr;
    CPDFStringMemFree(ctx, &x.strInfoDict);
    PDFFreeObjStmCache(ctx);
    PDFReadCacheFree(ctx);
    PDFStringBuffer* buffers[] = {&ctx->objs.strObject, &ctx->text.strRead, &ctx->text.strAux,
                                  &ctx->text.strWork, &ctx->textRun.strPendingText, &ctx->objs.strWindowCache,
                                  &ctx->textRun.strShownOperand, &ctx->textRun.strShownPiece,
                                  &ctx->textRun.strActualText};
    for (PDFStringBuffer* b : buffers) CPDFStringMemFree(ctx, b);
    for (PDFTreeLevel& level : ctx->aTreeLevels) {
        PDFFree(ctx, level.pKids);
        level.pKids = nullptr;
    }
    CPDFCleanGraphicStateStack(ctx);
    PDFClearSecurity(&ctx->sec);
}

void PDFShutDown(PDFContext* ctx) {
    // Objects never handed out go back to the host.
    PDFDropPending(ctx);
    GFPDFFreeContext(ctx);
    ctx->hdr.nSignature = 0;
    _GFTPIOobj* io = ctx->hdr.pIOobj;
    if (io != nullptr && io->qnCloseFunc != nullptr) io->qnCloseFunc(io);
    _GFTPgfifServices* t = ctx->pObjServices;
    t->GFfree(t, ctx);
}
