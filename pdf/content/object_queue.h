// The one place where drawing objects are created, filled and appended to the
// page's pending list. Every function returns 1 when the object was queued
// and 0 when the host could not create or queue it (a failed queuing destroys
// the object). Point coordinates are thousandths of a point.
#pragma once
#include <cstdint>

#include "common/gf_objects.h"

struct PDFContext;

// An empty object of the identifier, payload zeroed; null on failure.
_GFTPobject* PDFNewObject(PDFContext* ctx, uint32_t id);
// The same with only the first `clear` bytes of the payload cleared: the
// object kinds made by the thousand (text runs) clear their own member.
_GFTPobject* PDFNewObjectPart(PDFContext* ctx, uint32_t id, size_t clear);
// Appends an object made by PDFNewObject; destroys it when that fails.
int PDFQueueObject(PDFContext* ctx, _GFTPobject* object);
// The first pending object, taken off the list; null when none is pending.
_GFTPobject* PDFTakePending(PDFContext* ctx);
// Destroys every object still pending.
void PDFDropPending(PDFContext* ctx);

int PDFQueueMatrix(PDFContext* ctx, const TransformRecord& matrix);
int PDFQueueLineAtt(PDFContext* ctx, const GFlineAttPayload& att);
int PDFQueueFillAtt(PDFContext* ctx, const GFfillAttPayload& att);
// A polyline (id 4, with nMode) or a polygon (id 8) through n points given
// as x, y pairs.
int PDFQueuePolyline(PDFContext* ctx, uint32_t mode, const int32_t* xy, int32_t n);
int PDFQueuePolygon(PDFContext* ctx, const int32_t* xy, int32_t n);
int PDFQueueRect(PDFContext* ctx, const int32_t box[4]);
// A clip area with a rectangle (mode 1), or the reset to the whole page.
int PDFQueueClipRect(PDFContext* ctx, const int32_t box[4]);
int PDFQueueClipReset(PDFContext* ctx);
// A text run that starts at (x, y) and ends at (endX, endY) in user space:
// the corners of its box are those points in thousandths, floored and
// saturated. kind is GF_TEXT_DRAWN or GF_TEXT_INVISIBLE. The bytes are copied
// into a block of the object services' heap, which the object owns.
struct PDFTextPlace {
    double x, y, endX, endY;
    uint32_t kind;
};
int PDFQueueText(PDFContext* ctx, const PDFTextPlace& at, const uint8_t* text, int64_t length, uint32_t charSet);
// Text attributes; the font record, when given, is copied into a block of the
// object services' heap, which the object owns.
int PDFQueueTextAtt(PDFContext* ctx, const GFtextAttPayload& att);
int PDFQueueNextPage(PDFContext* ctx);
// A texture (id 25) whose stream the object takes over.
int PDFQueueTexture(PDFContext* ctx, const GFtexturePayload& texture);
