// The type dispatch: each handled object type to its handler.
#include "dwg/objects/object_record.h"
#include "dwg/objects/text_entities.h"

namespace draftmoor {

int dwgObjectData(GFTPDWGsGlobal* g) {
    switch (g->obj.nType) {
        case kTypeText:
        case kTypeAttrib:
        case kTypeAttdef:
            return dwgTEXT(g, nullptr);
        case kTypeMtext:
            return dwgMTEXT(g, nullptr);
        case kTypeXrecord:
            return dwgXRECORD(g);
        default:
            return kOk;
    }
}

}  // namespace draftmoor
