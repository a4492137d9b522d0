// Placement of images on rotated pages.
#pragma once
#include "common/gf_objects.h"

struct PDFContext;

// Before an image's objects: keeps the CTM in *saved, sends pending text and
// queues the axis-aligned placement matrix. isDo: the image is an XObject
// (a failed text output is then fatal). 1 or 0.
int PDFPlaceRotatedImage(PDFContext* ctx, bool isDo, TransformRecord* saved);
// After them: puts the CTM back and queues its matrix. 1 or 0.
int PDFEndRotatedImage(PDFContext* ctx, const TransformRecord& saved);
