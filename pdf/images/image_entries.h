// Helpers of the image stage over its entry array.
#pragma once
#include <cstdint>

#include "pdf/images/image_state.h"

struct PDFContext;

// Entry nImageCount, cleared, with the array grown when full; null when the
// heap is exhausted. The caller counts the entry in once it is complete.
PDFImageEntry* PDFNextImageEntry(PDFContext* ctx);
// Entry index, or null when there is none.
PDFImageEntry* PDFImageEntryAt(PDFContext* ctx, int32_t index);
// The current fill colour packed as R + 256 G + 65536 B.
uint32_t PDFPackedFillColour(const PDFContext* ctx);

// Runs the data of image objnum (or of the inline image text given) through
// the filters in picture mode into strAux. 1, -4, 0.
int PDFDecodePicture(PDFContext* ctx, int32_t objnum, const char* inlineText, int32_t inlineLength);
// Makes the picture from strAux: the TIFF file, or JPEG 2000 data as they
// are. 1, -4, 0.
int PDFFinishPicture(PDFContext* ctx, PDFStringBuffer* picture);
// Leaves picture mode and gives back the decoded data's room.
void PDFEndPicture(PDFContext* ctx);
