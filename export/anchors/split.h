// Splitting a page's output into further files: the byte-counting stream and
// the continuation step of the exporter's callback.
#pragma once
#include "export/context/context.h"

namespace outfitter {

OutputStream* rqxWrapOutputStream(ExportContext* c, OutputStream* target);
// rqxCallBack id 1: starts the next file of the current page; the new current output.
OutputStream* splitPage(ExportContext* c);

}  // namespace outfitter
