// The work buffers the text layer shares with every stage, and the object
// layer's calls that the lookups follow references through.
#pragma once
#include "pdf/syntax/object_loader.h"
#include "pdf/syntax/string_buffer.h"

struct PDFTextLayer {
    PDFStringBuffer strWork;  // work copy of searched text; output of string values
    PDFStringBuffer strRead;  // window of file bytes; decoded content stream
    PDFStringBuffer strAux;   // decoding of auxiliary streams
    PDFObjectLoader loader;   // filled by the object layer (PDFObjectLoaderInit)
};
