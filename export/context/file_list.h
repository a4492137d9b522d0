// The produced-file list.
#pragma once
#include "export/context/context.h"

namespace outfitter {

// Appends a copy of the name; the stored pointer, or null when memory runs out.
char* rqxFileRefList(ExportContext* c, const char* name);
void freeFileList(ExportContext* c);
void freeAuxStreams(ExportContext* c);
void freeTemplateTokens(ExportContext* c);
void freeOptionCopies(ExportContext* c);

}  // namespace outfitter
