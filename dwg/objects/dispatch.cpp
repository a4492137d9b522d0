// The type dispatch: the text types to their handlers here, every other
// handled type to the handlers of the graphics pages once they are set.
#include "dwg/objects/object_record.h"
#include "dwg/objects/page_transform.h"
#include "dwg/objects/text_entities.h"

namespace draftmoor {

int dwgObjectData(GFTPDWGsGlobal* g) {
    if (g->bGraphics) dwgSelectTransform(g);
    int s;
    switch (g->obj.nType) {
        case kTypeText:
        case kTypeAttrib:
        case kTypeAttdef: {
            DwgTextPlacement place{};
            s = dwgTEXT(g, dwgDrawing(g) ? &place : nullptr);
            if (s != kOk) ErrorLog("dwgObjectData(): dwgTEXT() failed");
            return s;
        }
        case kTypeMtext: {
            DwgMtextPlacement place{};
            s = dwgMTEXT(g, dwgDrawing(g) ? &place : nullptr);
            if (s != kOk) ErrorLog("dwgObjectData(): dwgMTEXT() failed");
            return s;
        }
        case kTypeXrecord:
            s = dwgXRECORD(g);
            if (s != kOk) ErrorLog("dwgObjectData(): dwgXRECORD() failed");
            return s;
        default:
            return g->pfnGraphicsData != nullptr ? g->pfnGraphicsData(g) : kOk;
    }
}

}  // namespace draftmoor
