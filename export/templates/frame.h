// The XML frame: the opening text written at the start of every output file
// and the closing text written at the end.
#pragma once
#include "export/context/context.h"

namespace outfitter {

uint32_t xmlGenerateProlog(ExportContext* c);
// The closing text into buf (40 bytes); its length.
size_t xmlClosingText(ExportContext* c, char* buf, size_t cap);
// Writes the closing text to the current output; false when the write fails.
bool writeXmlClosing(ExportContext* c);

}  // namespace outfitter
