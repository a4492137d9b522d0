// The reader's entry point and the operations behind its context header.
#pragma once
#include "common/gf_stream.h"

extern "C" {
__attribute__((visibility("default"))) void* startSrcVSD(_GFTPIOobj* io, _GFTPprofile* profile);
}

namespace plancraft {

struct _GFTPVSDsGlobal;
_GFTPobject* getObjectVSD(void* context);
int gotoPageVSD(void* context, int32_t page);
int getPageNamesVSD(void* context, uint32_t* count, char*** names);
void shutDownVSD(void* context);

}  // namespace plancraft
