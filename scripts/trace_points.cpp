// Prints the geometry of one page as leafwright hands it out, every point of
// every polyline and polygon, for scripts/compare-trace.sh (the dump of
// filterhost shortens point lists).
//   trace_points PLUGIN_DIR FILE PAGE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/gf_services.h"
#include "platform/host/host.h"

// Loads the leafwright plug-in from PLUGIN_DIR, opens FILE through it and pulls objects until
// getPDFobject returns null. Objects of the wanted page are printed one to a line: polylines and
// polygons with their points, rectangles and clip areas with their box. Each object goes back to
// the host's services once it has been looked at. The exit status is 2 for wrong arguments and 1
// when the plug-in or the file does not open.
int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s PLUGIN_DIR FILE PAGE\n", argv[0]);
        return 2;
    }
    gfhost::HostOptions options;
    options.pluginDir = argv[1];
    gfhost::Host host(options);
    gfhost::Library lib;
    std::string error;
    if (!lib.open(host.libraryPath("leafwright"), &error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    auto start = reinterpret_cast<void* (*)(_GFTPIOobj*, _GFTPprofile*)>(lib.symbol("startSrcPDF"));
    auto get = reinterpret_cast<_GFTPobject* (*)(void*)>(lib.symbol("getPDFobject"));
    auto shut = reinterpret_cast<void (*)(void*)>(lib.symbol("shutDownPDFsrc"));
    _GFTPprofile profile = host.makeProfile(0);
    _GFTPIOobj* stream = host.fileStream(argv[2], "rb");
    void* h = stream ? start(stream, &profile) : nullptr;
    if (h == nullptr) {
        fprintf(stderr, "%s did not open\n", argv[2]);
        return 1;
    }
    // Pages count from 1, so text that is no number, which atoi turns into 0, matches no page and
    // prints nothing.
    const int wanted = atoi(argv[3]);
    int page = 1;
    _GFTPgfifServices* t = host.objServices();
    while (_GFTPobject* o = get(h)) {
        const _GFTPptsList* pl = nullptr;
        const char* kind = nullptr;
        if (o->objectID == polylineObjID) pl = o->u.polyline.pPoints, kind = "polyline";
        if (o->objectID == polygonObjID) pl = o->u.polygon.pPoints, kind = "polygon";
        const int32_t* box = nullptr;
        if (o->objectID == rectangleObjID) box = o->u.rect.rcBox, kind = "rectangle";
        if (o->objectID == clipAreaObjID && o->u.clip.pShape) box = o->u.clip.pShape->u.rect.rcBox, kind = "clipArea";
        if (page == wanted && kind != nullptr) {
            printf("%s", kind);
            if (pl)
                for (uint32_t i = 0; i < pl->nCount; ++i) printf(" (%d,%d)", pl->pts[i].x, pl->pts[i].y);
            if (box) printf(" box=(%d,%d,%d,%d)", box[0], box[1], box[2], box[3]);
            printf("\n");
        }
        // Counted after the print, so what comes before the first page change belongs to page 1.
        if (o->objectID == nxtPageObjID) ++page;
        t->GFdestroyObject(t, o);
    }
    // The reader ends first, while the stream it was started on still exists.
    shut(h);
    gfhost::Host::releaseStream(stream);
    return 0;
}
