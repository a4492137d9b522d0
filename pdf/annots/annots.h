// Annotations of a page: free-text and stamp annotations draw their normal
// appearance stream, widgets their appearance stream or their field value.
#pragma once
#include <cstdint>

struct PDFContext;

// The most annotation references of one page that are processed.
constexpr int32_t PDF_MAX_ANNOTS = 1023;

// Runs the annotations listed in the /Annots text of a page (references, or
// dictionaries given directly). -3 empty, -4 malformed reference list, 0
// fatal, otherwise 1 or the result for the last reference.
int XPDFAnnotsProcess(PDFContext* ctx, const char* annotsText, int32_t length, int32_t pageObj);
// Processes the annotation whose dictionary is in strObject; objnum is its
// own number (or the page's for a dictionary given directly). 1, or 0 fatal.
int XPDFAnnotsObjParsing(PDFContext* ctx, int32_t objnum);
// A FreeText or Stamp annotation: its normal appearance. 1, -4, 0, or a
// loader result.
int XPDFAnnotFreetextProc(PDFContext* ctx);
// A widget: its normal appearance, or its value in its default appearance.
int XPDFAnnotWidgetProc(PDFContext* ctx, int32_t objnum);
int XPDFAnnotStampProc(PDFContext* ctx);
int XPDFAnnotLinkProc(PDFContext* ctx);
int XPDFAnnotTextProc(PDFContext* ctx);
int XPDFAnnotTextMarkupProc(PDFContext* ctx);
