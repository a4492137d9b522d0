// Resource tables, the resource scope rule and form XObjects.
#pragma once
#include <cstdint>

#include "pdf/content/content_state.h"
#include "pdf/syntax/string_buffer.h"

struct PDFContext;

int CPDFInitResource(PDFContext* ctx, PDFResources* res);
int CPDFResetResource(PDFContext* ctx, PDFResources* res);
void CPDFFreeResource(PDFContext* ctx, PDFResources* res);
// Fills the four tables from the resource dictionary text. 1 or 0.
int CPDFResourcePro(PDFContext* ctx, PDFResources* res, uint32_t owner, const PDFStringBuffer* text);
int CPDFExtraFontInfo(PDFContext* ctx, PDFResources* res, uint32_t owner, const PDFStringBuffer* text);
int CPDFExtraXObjInfo(PDFContext* ctx, PDFResources* res, uint32_t owner, const PDFStringBuffer* text);
int CPDFExtraCSInfo(PDFContext* ctx, PDFResources* res, uint32_t owner, const PDFStringBuffer* text);
int CPDFExtraGSInfo(PDFContext* ctx, PDFResources* res, uint32_t owner, const PDFStringBuffer* text);

// The tables that apply now (page or current form); null when the scope
// gives none (the handler's -4).
PDFResources* PDFCurrentResources(PDFContext* ctx);
// Looks a resource name (with or without its slash) up in the current tables:
// 1 with *entry set, -4 when there are no tables or no such name.
int PDFFindResource(PDFContext* ctx, PDFResKind kind, const char* name, const PDFResEntry** entry);

// Form XObjects.
void CPDFFreeFormTree(PDFContext* ctx);
// Draws form objnum whose dictionary is in strObject. 1, -3, -4, 0.
int CPDFProFormXObject(PDFContext* ctx, int32_t objnum);
// The cached form being interpreted at the current level, or null.
const PDFFormEntry* PDFCurrentForm(const PDFContext* ctx);
