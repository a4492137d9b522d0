// The produced-file list: every path the driver created, the style sheet it
// named and the files the exporter reports.
#include <cstring>

#include "export/context/export_api.h"
#include "export/context/file_list.h"
#include "export/context/context.h"

namespace outfitter {

char* rqxFileRefList(ExportContext* c, const char* name) {
    if (!name) return nullptr;
    if (uint32_t(c->nFileList) >= c->nFileListCap) {
        uint32_t cap = c->nFileListCap ? c->nFileListCap * 2 : 16;
        auto* grown = static_cast<char**>(xRealloc(c, c->ppFileList, size_t(cap) * sizeof(char*)));
        if (!grown) return nullptr;
        c->ppFileList = grown;
        c->nFileListCap = cap;
    }
    char* copy = xStrDup(c, name);
    if (!copy) return nullptr;
    c->ppFileList[c->nFileList++] = copy;
    return copy;
}

}  // namespace outfitter

using namespace outfitter;

extern "C" char** rqxGetConvertFileListUnguarded(void* context, uint32_t* count) {
    auto* c = static_cast<ExportContext*>(context);
    uint32_t scratch = 0;
    uint32_t* n = count ? count : &scratch;
    *n = 0;
    if (!c || !c->ppFileList || c->nFileList <= 0) return nullptr;
    if (!(c->nStateBits & kStateFileListFinal)) {
        tag_TPZAPIServices* g = c->pServices;
        auto* packed = static_cast<char**>(xCalloc(c, size_t(c->nFileList), sizeof(char*)));
        if (!packed) return nullptr;
        int32_t kept = 0;
        for (int32_t i = 0; i < c->nFileList; ++i) {
            char* name = c->ppFileList[i];
            if (g->fpIsNameFree && g->fpIsNameFree(g, name, 0)) {
                xFree(c, name);
            } else {
                packed[kept++] = name;
            }
        }
        xFree(c, c->ppFileList);
        c->ppFileList = packed;
        c->nFileList = kept;
        c->nFileListCap = uint32_t(kept);
        c->nStateBits |= kStateFileListFinal;
        if (kept == 0) {
            xFree(c, c->ppFileList);
            c->ppFileList = nullptr;
        }
    }
    if (!c->ppFileList) return nullptr;
    *n = uint32_t(c->nFileList);
    return c->ppFileList;
}
