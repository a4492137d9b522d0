// Stand-ins for the text operators until the text stage is linked in: weak,
// so that its own definitions take their place; each reports that it had
// nothing to do.
#include "pdf/content/operators.h"

__attribute__((weak)) int XPDFBT(PDFContext*) { return -3; }
__attribute__((weak)) int XPDFET(PDFContext*) { return -3; }
__attribute__((weak)) int XPDFTf(PDFContext*) { return -3; }
__attribute__((weak)) int XPDFTj(PDFContext*) { return -3; }
__attribute__((weak)) int XPDFTJ(PDFContext*) { return -3; }
__attribute__((weak)) int XPDFTc(PDFContext*) { return -3; }
__attribute__((weak)) int XPDFTw(PDFContext*) { return -3; }
__attribute__((weak)) int XPDFTz(PDFContext*) { return -3; }
__attribute__((weak)) int XPDFTr(PDFContext*) { return -3; }
__attribute__((weak)) int XPDFTL(PDFContext*) { return -3; }
__attribute__((weak)) int XPDFTd(PDFContext*) { return -3; }
__attribute__((weak)) int XPDFTD(PDFContext*) { return -3; }
__attribute__((weak)) int XPDFTm(PDFContext*) { return -3; }
__attribute__((weak)) int XPDFTStar(PDFContext*) { return -3; }
__attribute__((weak)) int XPDFTs(PDFContext*) { return -3; }
__attribute__((weak)) int GFPDFOutputTextObj(PDFContext*) { return -3; }
__attribute__((weak)) int XPDFRefreshState(PDFContext*) { return -3; }
