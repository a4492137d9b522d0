// What the later containers own, released together.
#include "dwg/file/containers.h"

#include "dwg/bits/bitstream.h"

namespace draftmoor {

void dwgFreeContainers(GFTPDWGsGlobal* g) {
    dwgFree(g, g->pPageMap);
    g->pPageMap = nullptr;
    if (g->pSections) {
        for (uint32_t i = 0; i < g->nSections; ++i) dwgFree(g, g->pSections[i].pPages);
    }
    dwgFree(g, g->pSections);
    g->pSections = nullptr;
    dwgFree(g, g->pDecompBuf);
    dwgFree(g, g->pHeaderData);
    dwgFree(g, g->pRsData);
    dwgFree(g, g->pRsSystem);
    g->pDecompBuf = g->pHeaderData = nullptr;
    g->pRsData = g->pRsSystem = nullptr;
}

}  // namespace draftmoor
