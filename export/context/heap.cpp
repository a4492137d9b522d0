// The services heap as the driver uses it: blocks and texts of the context's
// services table.
#include <cstring>

#include "export/context/context.h"

namespace outfitter {

void* xMalloc(ExportContext* c, size_t size) { return c->pServices->fpMalloc(&c->pServices->pHeapCtx, int64_t(size)); }
void* xCalloc(ExportContext* c, size_t count, size_t size) {
    return c->pServices->fpCalloc(&c->pServices->pHeapCtx, int64_t(count), int64_t(size));
}
void* xRealloc(ExportContext* c, void* block, size_t size) {
    return c->pServices->fpRealloc(&c->pServices->pHeapCtx, block, int64_t(size));
}
void xFree(ExportContext* c, void* block) {
    if (block) c->pServices->fpFree(&c->pServices->pHeapCtx, block);
}
char* xStrNDup(ExportContext* c, const char* text, size_t n) {
    char* p = static_cast<char*>(xMalloc(c, n + 1));
    if (!p) return nullptr;
    if (n) memcpy(p, text, n);
    p[n] = 0;
    return p;
}
char* xStrDup(ExportContext* c, const char* text) { return text ? xStrNDup(c, text, strlen(text)) : nullptr; }
void xFreeText(ExportContext* c, char** text) {
    xFree(c, *text);
    *text = nullptr;
}

}  // namespace outfitter
