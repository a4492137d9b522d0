// The order in which a conversion runs the templates and the page walk.
#pragma once
#include "export/context/context.h"

namespace outfitter {

uint32_t rqxPrcTemplate(ExportContext* c);
uint32_t rqxPrcTOC(ExportContext* c);
// Split-file mode: template 0 after the walk.
bool splitFileMode(ExportContext* c);
bool byteCounting(ExportContext* c);

}  // namespace outfitter
