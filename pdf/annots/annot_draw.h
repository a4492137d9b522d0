// What the annotation handlers share: the drawing state they save and put
// back, finding the normal appearance, and drawing it as a form XObject.
#pragma once
#include <cstdint>

#include "pdf/syntax/string_buffer.h"

struct PDFContext;

// Saves the interpreter fields an appearance stream changes; Finish puts
// them back, restores the graphics state the annotation rectangle saved, and
// on a failed result moves the text position to the restored origin.
class PDFAnnotScope {
public:
    explicit PDFAnnotScope(PDFContext* ctx);
    // Reads /Rect of the annotation in strObject and saves the graphics
    // state. 1, -4, 0. rect receives the corners (zeros without /Rect).
    int BeginRect(int32_t rect[4]);
    int Finish(int result);

private:
    PDFContext* ctx_;
    int32_t savedInline_;
    int32_t savedScope_;
    bool stateSaved_ = false;
};

// Reads /Rect of the annotation in strObject into rect (thousandths of a
// point, turned with a page rotated by 90) and starts its appearance: the
// rectangle's origin in the operand slots, q, an identity CTM, cm. 1, -4, 0.
int XPDFGetRect(PDFContext* ctx, int32_t rect[4]);

// How a missing /AP is treated.
enum class PDFMissingAppearance { kMalformed, kUseAnnotation };

// The text in which the normal appearance is looked up: the /AP dictionary
// (direct or referenced) or, when /AP is of another form, the annotation
// itself. 1, -4, 0.
int PDFAnnotAppearanceText(PDFContext* ctx, const PDFStringBuffer& annot, PDFMissingAppearance missing,
                           PDFStringBuffer* out);
// The /N entry of an appearance text: 1 a reference (*objnum set), 2 present
// but of another form, -3 absent, -4 malformed, 0 fatal.
int PDFAnnotNormalAppearance(PDFContext* ctx, const PDFStringBuffer& appearance, int32_t* objnum);
// Loads the appearance stream objnum and draws it as a form. Without
// subtypeRequired a missing /Subtype is accepted. 1, -4, 0, or the loader's
// result when the object cannot be had.
int PDFAnnotDrawAppearance(PDFContext* ctx, int32_t objnum, bool subtypeRequired);
