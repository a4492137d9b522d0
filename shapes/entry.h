// The reader's exported entry points.
#pragma once
#include "shapes/base/context.h"

// A host calls startSrcSP for a handle, getObjectSP until it returns null, then shutDownSP once.
#define SHAPES_EXPORT __attribute__((visibility("default")))

extern "C" {
SHAPES_EXPORT void* startSrcSP(_GFTPIOobj* io, _GFTPprofile* profile);
SHAPES_EXPORT _GFTPobject* getObjectSP(_TPSPContext* context);
SHAPES_EXPORT void shutDownSP(_TPSPContext* context);
}
