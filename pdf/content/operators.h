// Handlers of the content operators: each takes the document context, reads
// its operands from ctx->content.aOperands (string, array and dictionary
// operands from ctx->content.strOperand) and returns a result code.
#pragma once

struct PDFContext;

// Text operators (text stage).
int XPDFBT(PDFContext* ctx);
int XPDFET(PDFContext* ctx);
int XPDFTf(PDFContext* ctx);
int XPDFTj(PDFContext* ctx);
int XPDFTJ(PDFContext* ctx);
int XPDFTc(PDFContext* ctx);
int XPDFTw(PDFContext* ctx);
int XPDFTz(PDFContext* ctx);
int XPDFTr(PDFContext* ctx);
int XPDFTL(PDFContext* ctx);
int XPDFTd(PDFContext* ctx);
int XPDFTD(PDFContext* ctx);
int XPDFTm(PDFContext* ctx);
int XPDFTStar(PDFContext* ctx);
int XPDFTs(PDFContext* ctx);
// Text services of the text stage used by the graphics operators and forms.
// GFPDFOutputTextObj: -5 queued, -3 nothing pending, 0 failure.
int GFPDFOutputTextObj(PDFContext* ctx);
// Queues the pending run, if any, as a text object from its start to its
// end: PDF_QUEUED, PDF_NOT_FOUND when nothing was pending, 0 on failure.
int PDFQueuePendingRun(PDFContext* ctx);

// Colour operators.
int XPDFk(PDFContext* ctx);
int XPDFrg(PDFContext* ctx);
int XPDFg(PDFContext* ctx);
int GFPDFK(PDFContext* ctx);
int GFPDFRG(PDFContext* ctx);
int GFPDFG(PDFContext* ctx);
int XPDFcs(PDFContext* ctx);
int XPDFsc(PDFContext* ctx);
int XPDFscn(PDFContext* ctx);
int GFPDFCS(PDFContext* ctx);
int GFPDFSC(PDFContext* ctx);
int GFPDFSCN(PDFContext* ctx);

// Graphics-state operators.
int XPDFcm(PDFContext* ctx);
int XPDFq(PDFContext* ctx);
int XPDFQ(PDFContext* ctx);
int GFPDFw(PDFContext* ctx);
int GFPDFgs(PDFContext* ctx);
int GFPDFd(PDFContext* ctx);

// XObjects.
int XPDFDo(PDFContext* ctx);

// Path construction, painting and clipping.
int GFPDFm(PDFContext* ctx);
int GFPDFl(PDFContext* ctx);
int GFPDFc(PDFContext* ctx);
int GFPDFv(PDFContext* ctx);
int GFPDFy(PDFContext* ctx);
int GFPDFh(PDFContext* ctx);
int GFPDFre(PDFContext* ctx);
int GFPDFS(PDFContext* ctx);
int GFPDFs(PDFContext* ctx);
int GFPDFf(PDFContext* ctx);
int GFPDFF(PDFContext* ctx);
int GFPDFfStar(PDFContext* ctx);
int GFPDFB(PDFContext* ctx);
int GFPDFBStar(PDFContext* ctx);
int GFPDFb(PDFContext* ctx);
int GFPDFbStar(PDFContext* ctx);
int GFPDFn(PDFContext* ctx);
int GFPDFW(PDFContext* ctx);
int GFPDFWStar(PDFContext* ctx);
