// The operations behind the reader's context header.
#pragma once
#include <cstdint>

#include "dwg/context.h"

// Gives the exported C start call default visibility, so it can be looked up by name, and declares
// the operations that work on the context it builds.
#define DWG_EXPORT __attribute__((visibility("default")))

extern "C" DWG_EXPORT void* startSrcDWG(_GFTPIOobj* io, _GFTPprofile* profile);

namespace draftmoor {

_GFTPobject* getObjectDWG(void* context);
int gotoPageDWG(void* context, int32_t page);
int getPageNamesDWG(void* context, uint32_t* count, char*** names);
int getSummaryInfoExDWG(void* context, tag_RQSummaryInfoEx* record, int32_t release);
void shutDownDWG(void* context);

}  // namespace draftmoor
