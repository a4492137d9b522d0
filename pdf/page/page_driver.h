// Handing out a document's objects page by page.
#pragma once
#include <cstdint>

#include "common/gf_objects.h"

struct PDFContext;

_GFTPobject* PDFNextObject(PDFContext* ctx);
int PDFGotoPage(PDFContext* ctx, int32_t page);
int PDFGetPageNames(PDFContext* ctx, uint32_t* count, char*** names);
