// The options record of a conversion, the stem and the template texts.
#pragma once
#include "export/context/context.h"

namespace outfitter {

// 1, or 0 when memory runs out or the style sheet cannot be named.
uint32_t rqxInitOptions(ExportContext* c, ExportOptions* options, void** styles, uint32_t mode);
// The file-name stem of a source name ("" when there is none).
bool stemOf(const char* sourceName, bool noBlanks, char* out, size_t cap);
// Template text of slot i from a template set (null when not given).
const char* templateText(const TemplateSet* t, int slot);

}  // namespace outfitter
