// Text frames: a text start with the frame's rectangle, rotation and
// alignment; paragraph and character attributes in front of the runs they
// govern; UTF-16 runs; tabs, line breaks and paragraph ends in place of the
// control characters; a text end. The builders serve the header, footer and
// comments pages too.
#pragma once
#include "vsd/reader/context.h"

namespace plancraft {

int vsdGetShapeText(VsdContext* g, const CVisObj* shape, const tagPOSSIZE* box);
int vsdTextStartObj(VsdContext* g, const VISTXTBLOCKFORMAT* format, const tagPOSSIZE* frame, uint32_t alignment,
                    _GFTPobjList** list, int32_t position);
// A run over a UTF-16 block from the object-services heap, which the run takes
// over (freed when the run cannot be made).
int vsdTextStringObj(VsdContext* g, uint16_t* text, int64_t bytes, _GFTPobjList** list, int32_t position);
int vsdTextParaAttObj(VsdContext* g, const VISPARAFORMAT* format, _GFTPobjList** list, int32_t position);
int vsdTextCharAttObj(VsdContext* g, const VISFONTFORMAT* format, _GFTPobjList** list, int32_t position);
int vsdTextObj(VsdContext* g, uint32_t id, _GFTPobjList** list, int32_t position);
int vsdTextObjList(VsdContext* g, _GFTPobjList* first);
void vsdInitTxtBlockFormat(VsdContext* g, VISTXTBLOCKFORMAT* f);
void vsdInitParaFormat(VsdContext* g, VISPARAFORMAT* f);
void vsdInitFontFormat(VsdContext* g, VISFONTFORMAT* f);

}  // namespace plancraft
