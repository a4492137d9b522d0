// Bezier curves, circular and elliptical arcs, circles and markers.
// Not written yet: each entry accepts its object and draws nothing.
#include "emf/writer.h"

int32_t EMFtBezier(EMFtTarget*, _GFTPobject*) { return 1; }
int32_t EMFtClsBezier(EMFtTarget*, _GFTPobject*) { return 1; }
int32_t EMFtCirArc(EMFtTarget*, _GFTPobject*) { return 1; }
int32_t EMFtClsCirArc(EMFtTarget*, _GFTPobject*) { return 1; }
int32_t EMFtEllArc(EMFtTarget*, _GFTPobject*) { return 1; }
int32_t EMFtClsEllArc(EMFtTarget*, _GFTPobject*) { return 1; }
int32_t EMFtClipClsEllArc(EMFtTarget*, _GFTPobject*) { return 1; }
int32_t EMFtCircle(EMFtTarget*, _GFTPobject*) { return 1; }
int32_t EMFtPolyMarker(EMFtTarget*, _GFTPobject*) { return 1; }

int32_t EMFtMarkerAtt(EMFtTarget*, _GFTPobject*) { return 1; }
