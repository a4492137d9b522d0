// Gradient and picture painters of the fill-painter table, and the texture
// callback registered with the host's drawing context.
// Not written yet: the painters paint nothing and succeed.
#include "emf/writer.h"

int32_t EMFtGradientBands(EMFtTarget*, const _GFTPpoint*, const _GFTPpoint*) { return 1; }
int32_t EMFtGradientRects(EMFtTarget*, const _GFTPpoint*, const _GFTPpoint*) { return 1; }
int32_t EMFtGradientEllipses(EMFtTarget*, const _GFTPpoint*, const _GFTPpoint*) { return 1; }
int32_t EMFtTextureFill(EMFtTarget*, const _GFTPpoint*, const _GFTPpoint*) { return 1; }

// The texture callback: reports the description's kind, the out record a raster picture.
int EMFtSetTextureAttr(void*, void* description, void* out) {
    uint32_t kind = description ? *static_cast<const uint32_t*>(description) : 0;
    if (out) static_cast<GFtextureOut*>(out)->nKind = kind == 3 ? 3 : 1;
    return int(kind);
}
