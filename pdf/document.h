// Opening and releasing a document.
#pragma once

struct PDFContext;
struct _GFTPIOobj;

// Allocates the context's buffers (start step 4). 1 or 0.
int PDFAllocContextBuffers(PDFContext* ctx);
int GFPDFInitDoc(PDFContext* ctx, _GFTPIOobj* input);
void GFPDFFreeContext(PDFContext* ctx);
// Ends a document: objects never handed out go back to the host, then the
// context, the input stream and the context's block.
void PDFShutDown(PDFContext* ctx);
// Page size, units and page rectangle from the page records.
void PDFComputePageGeometry(PDFContext* ctx);
// The page count an RQPDF_EXIT_AFTER_PAGE value asks for, bounded to the
// pages found; found when the value is absent or unusable.
int PDFExitAfterPage(const char* value, int found);
