// The two dispatch tables, indexed by object identifier, and the entries that
// write nothing or hand an escape on.
#include <cstring>

#include "emf/writer.h"

int32_t EMFtUnknown(EMFtTarget*, _GFTPobject*) { return 1; }
int32_t EMFtNotYet(EMFtTarget*, _GFTPobject*) { return 1; }

int32_t EMFtEscape(EMFtTarget* t, _GFTPobject* o) {
    const GFescapePayload& e = o->u.escape;
    if (!e.pData) return 1;
    if (e.nSubtype == 7) return EMFtTextBlockInfo(t, e.pData, e.nDataSize);
    if (e.nSubtype == 5) {
        // A clip rectangle for the next run of text: four i32, taken only when
        // the escape carries that many bytes.
        if (e.nDataSize < sizeof(t->rcTextClip)) return 1;
        memcpy(t->rcTextClip, e.pData, sizeof(t->rcTextClip));
        t->bTextClip = 1;
    }
    return 1;
}

namespace {

// The normal table, in force at every file start.
constexpr EMFtDispatchTable kNormal = {{
    EMFtUnknown,       // 0
    EMFtTheEnd,        // 1 theEndObjID
    EMFtUnknown,       // 2
    EMFtUnknown,       // 3
    EMFtPolyline,      // 4
    EMFtCirArc,        // 5
    EMFtEllArc,        // 6
    EMFtBezier,        // 7
    EMFtPolygon,       // 8
    EMFtNotYet,        // 9
    EMFtRect,          // 10
    EMFtRoundRect,     // 11
    EMFtCircle,        // 12
    EMFtEllipse,       // 13
    EMFtClsCirArc,     // 14
    EMFtClsEllArc,     // 15
    EMFtClsBezier,     // 16
    EMFtRegion,        // 17
    EMFtText,          // 18
    EMFtAppendText,    // 19
    EMFtJustifyText,   // 20
    EMFtPolyMarker,    // 21
    EMFtRaster,        // 22
    EMFtNotYet,        // 23
    EMFtNotYet,        // 24
    EMFtNotYet,        // 25 textureObjID: consumed by the host's drawing context
    EMFtNotYet,        // 26
    EMFtClipArea,      // 27
    EMFtLineAtt,       // 28
    EMFtFillAtt,       // 29
    EMFtTextAtt,       // 30
    EMFtMarkerAtt,     // 31
    EMFtColorTblAtt,   // 32
    EMFtUnknown,       // 33 matrixAttObjID
    EMFtTheEnd,        // 34 nxtPageObjID
    EMFtNotYet,        // 35
    EMFtNotYet,        // 36
    EMFtEscape,        // 37
    EMFtNotYet,        // 38 text frame objects, 38 to 48
    EMFtNotYet,        // 39
    EMFtNotYet,        // 40
    EMFtNotYet,        // 41
    EMFtNotYet,        // 42
    EMFtNotYet,        // 43
    EMFtNotYet,        // 44
    EMFtNotYet,        // 45
    EMFtNotYet,        // 46
    EMFtNotYet,        // 47
    EMFtNotYet,        // 48
}};

// The fill-painter table, in force while a picture or gradient fill is chosen:
// the normal table with the closed shapes painted through the shape.
constexpr EMFtDispatchTable ClipTable() {
    EMFtDispatchTable t = kNormal;
    t[8] = EMFtDrawClipObject;   // polygon
    t[10] = EMFtClipRect;
    t[11] = EMFtClipRoundRect;
    t[12] = EMFtDrawClipObject;  // circle
    t[13] = EMFtClipEllipse;
    t[14] = EMFtDrawClipObject;  // closed circular arc
    t[15] = EMFtClipClsEllArc;
    t[16] = EMFtDrawClipObject;  // closed Bezier
    return t;
}

}  // namespace

const EMFtDispatchTable afpEMFtDispatch = kNormal;
const EMFtDispatchTable afpEMFtClipDispatch = ClipTable();
