// The later containers are not read yet: their drawings are refused as an
// unsupported version.
#include "dwg/file/containers.h"

#include "dwg/bits/bitstream.h"

namespace draftmoor {

int dwgR18Init(GFTPDWGsGlobal*) { return kUnsupported; }
int dwgR21Init(GFTPDWGsGlobal*) { return kUnsupported; }
int dwgR18LoadObject(GFTPDWGsGlobal*, const DwgMapEntry*, int64_t*) { return kUnsupported; }
int dwgR21LoadObject(GFTPDWGsGlobal*, const DwgMapEntry*, int64_t*) { return kUnsupported; }
int dwgR18SumInfo(GFTPDWGsGlobal*, tag_RQSummaryInfoEx*) { return kUnsupported; }
int dwgR21SumInfo(GFTPDWGsGlobal*, tag_RQSummaryInfoEx*) { return kUnsupported; }

void dwgFreeContainers(GFTPDWGsGlobal* g) {
    dwgFree(g, g->pPageMap);
    g->pPageMap = nullptr;
    if (g->pSections) {
        for (uint32_t i = 0; i < g->nSections; ++i) dwgFree(g, g->pSections[i].pPages);
    }
    dwgFree(g, g->pSections);
    g->pSections = nullptr;
    dwgFree(g, g->pDecompBuf);
    dwgFree(g, g->pObjectsData);
    dwgFree(g, g->pHeaderData);
    dwgFree(g, g->pSummaryData);
    dwgFree(g, g->pAppInfoData);
    g->pDecompBuf = g->pObjectsData = g->pHeaderData = g->pSummaryData = g->pAppInfoData = nullptr;
}

}  // namespace draftmoor
