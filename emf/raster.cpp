// Raster pictures as EMR_STRETCHDIBITS records.
// Not written yet: the entry accepts its object and draws nothing.
#include "emf/writer.h"

int32_t EMFtRaster(EMFtTarget*, _GFTPobject*) { return 1; }
