// The R2007 container (being built).
#include "dwg/file/containers.h"

namespace draftmoor {
namespace {
int dataPage(GFTPDWGsGlobal*, const DwgSection&, const DwgSectionPage&, uint64_t*) { return kUnsupported; }
}  // namespace
DwgPageDecoder dwgR21PageDecoder() { return dataPage; }
int dwgR21Init(GFTPDWGsGlobal*) { return kUnsupported; }
int dwgR21LoadObject(GFTPDWGsGlobal* g, const DwgMapEntry* e, int64_t* l) { return dwgSectionObject(g, e, l); }
int dwgR21SumInfo(GFTPDWGsGlobal*, tag_RQSummaryInfoEx*) { return kOk; }
}  // namespace draftmoor
