// Drawing objects of the graphics pages.
#include "dwg/graphics/draw.h"

#include "dwg/objects/page_transform.h"

namespace draftmoor {

// Manages the point lists and host objects that end up on the page. PagePoints owns its list until
// emitPolyline passes it to a polyline object, and dwgPageObject then gives that object to the
// page list or destroys it. Callers must therefore not touch an object after dwgPageObject,
// whatever it returns.
PagePoints::PagePoints(GFTPDWGsGlobal* g, int32_t count) : g_(g), list_(g->pObj->GFcreatePtsList(g->pObj, count)) {}

PagePoints::~PagePoints() {
    if (list_ != nullptr) g_->pObj->GFfreePtsList(g_->pObj, list_);
}

void PagePoints::set(uint32_t i, double x, double y) { setPage(i, dwgPageX(g_, x), dwgPageY(g_, y)); }

void PagePoints::setPage(uint32_t i, int32_t x, int32_t y) {
    // A missing list or an index past its end is ignored.
    if (list_ == nullptr || i >= list_->nCount) return;
    list_->pts[i].x = x;
    list_->pts[i].y = y;
}

void PagePoints::adopt(_GFTPptsList* list) {
    if (list_ != nullptr) g_->pObj->GFfreePtsList(g_->pObj, list_);
    list_ = list;
}

int PagePoints::emitPolyline() {
    int status = kOk;
    _GFTPobject* o = dwgNewObject(g_, polylineObjID, &status);
    if (o == nullptr) return status;
    o->u.polyline.nMode = 0;
    o->u.polyline.pPoints = list_;
    // Cleared so that the destructor does not free points the object now holds.
    list_ = nullptr;
    return dwgPageObject(g_, o, -1);
}

_GFTPobject* dwgNewObject(GFTPDWGsGlobal* g, uint32_t id, int* status) {
    _GFTPobject* o = g->pObj->GFcreateObject(g->pObj, id);
    if (o == nullptr) {
        ErrorLog("GFcreateObject() failed");
        *status = kNoMemory;
    }
    return o;
}

int dwgPageObject(GFTPDWGsGlobal* g, _GFTPobject* o, int32_t position) {
    if (g->pObj->GFaddObjList(g->pObj, &g->pMainObjList, o, position) == 0) {
        g->pObj->GFdestroyObject(g->pObj, o);
        ErrorLog("GFaddObjList() failed");
        return kBadArgument;
    }
    return kOk;
}

}  // namespace draftmoor
