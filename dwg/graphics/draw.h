// Drawing objects of the graphics pages: created through the host, filled
// and appended to the page's list in one place.
#pragma once
#include <cstdint>

#include "dwg/context.h"

namespace draftmoor {

// A point list being filled; freed unless handed to a polyline.
class PagePoints {
public:
    PagePoints(GFTPDWGsGlobal* g, int32_t count);
    PagePoints(const PagePoints&) = delete;
    PagePoints& operator=(const PagePoints&) = delete;
    ~PagePoints();
    bool ok() const { return list_ != nullptr; }
    void set(uint32_t i, double x, double y);  // drawing units through the active transform
    void setPage(uint32_t i, int32_t x, int32_t y);
    const _GFTPpoint& at(uint32_t i) const { return list_->pts[i]; }
    uint32_t count() const { return list_ ? list_->nCount : 0; }
    // Appends a connected polyline over the list, which it takes.
    int emitPolyline();
    void adopt(_GFTPptsList* list);

private:
    GFTPDWGsGlobal* g_;
    _GFTPptsList* list_;
};

// Appends an object of the host to the page list (position -1) or puts it
// at the front (position 0); a refused object is destroyed. 2 or 6 on failure.
int dwgPageObject(GFTPDWGsGlobal* g, _GFTPobject* o, int32_t position);
// A new object of the host; null with *status 2 when refused.
_GFTPobject* dwgNewObject(GFTPDWGsGlobal* g, uint32_t id, int* status);

}  // namespace draftmoor
