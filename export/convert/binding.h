// Choosing, loading and binding the stand-alone exporter of a document.
#pragma once
#include "export/context/context.h"

namespace outfitter {

// 1 when an exporter is bound (its table in c->Exporter), else 0 with *error set.
uint32_t rqxGetRQSALayer(ExportContext* c, _GFTPIOobj* stream, uint32_t* error);
// The "HiFi" value for the current format, copied into out (512 bytes) when positive.
int rqxHiFiFormat(ExportContext* c, char* out);
// Hands the sections the bound exporter gave back to it; c->Sections is then empty.
void rqxFreeSections(ExportContext* c);

}  // namespace outfitter
