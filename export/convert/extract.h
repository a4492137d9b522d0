// The container route: the main document of a mail container, extracted
// through the extraction library.
#pragma once
#include "export/context/context.h"

namespace outfitter {

// Containers inside containers, and main bodies that are containers again,
// are followed this deep and no deeper.
constexpr int kMaxContainerNesting = 8;

// 0 or an error value; *result the stream over the extracted main body.
uint32_t rqxExtract(ExportContext* c, _GFTPIOobj* input, _GFTPIOobj** result, uint32_t* flag);
// The section "ContainerOptions" asks for this format's container route.
bool containerRouteWanted(ExportContext* c, uint32_t format);

}  // namespace outfitter
