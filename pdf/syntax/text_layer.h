// The work buffers the text layer shares with every stage.
#pragma once
#include "pdf/syntax/string_buffer.h"

struct PDFTextLayer {
    PDFStringBuffer strWork;  // work copy of searched text; output of string values
    PDFStringBuffer strRead;  // window of file bytes; decoded content stream
    PDFStringBuffer strAux;   // decoding of auxiliary streams
};
