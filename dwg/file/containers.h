// The R2004-family and R2007 containers: opening, locating object records in
// the objects section, and the summary of each.
#pragma once
#include "dwg/context.h"
#include "dwg/file/sections.h"

namespace draftmoor {

int dwgR18Init(GFTPDWGsGlobal* g);
int dwgR21Init(GFTPDWGsGlobal* g);
int dwgR18LoadObject(GFTPDWGsGlobal* g, const DwgMapEntry* entry, int64_t* location);
int dwgR21LoadObject(GFTPDWGsGlobal* g, const DwgMapEntry* entry, int64_t* location);
int dwgR18SumInfo(GFTPDWGsGlobal* g, tag_RQSummaryInfoEx* summary);
int dwgR21SumInfo(GFTPDWGsGlobal* g, tag_RQSummaryInfoEx* summary);
// The data-page decoders of the two containers.
DwgPageDecoder dwgR18PageDecoder();
DwgPageDecoder dwgR21PageDecoder();
// Frees the container tables and section data.
void dwgFreeContainers(GFTPDWGsGlobal* g);

}  // namespace draftmoor
