// Painting images: image XObjects and inline images become a texture object
// carrying a picture stream, a fill-attribute object that fills with it and
// the unit square that the CTM maps onto the page.
#pragma once
#include <cstdint>

struct PDFContext;

// An inline image: ctx->content.strOperand holds the text from after "BI"
// through "EI" and the byte after it, ctx->content.bInlineImage is 1.
// -5 painted, 1 skipped for its size, -4 malformed, 0 fatal.
int XPDFProInLineImg(PDFContext* ctx);
// An image XObject named by Do: its dictionary is in strObject (loaded by
// object objnum). Its picture is produced when the host opens the stream.
// -5 painted, -4 malformed, 0 fatal.
int PDFDrawImageXObject(PDFContext* ctx, int32_t objnum);

// Emits the texture, fill-attribute and rectangle objects of entry
// nImageCount. -5, or 0 on failure.
int GFPDFOutputImg(PDFContext* ctx, int isJpx);
