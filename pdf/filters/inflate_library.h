// The outside inflate library, loaded by name through the general services
// table at the first Flate stream of a document.
#pragma once
#include <cstdint>

#include "filters.h"

// The library file and the routine looked up in it.
inline constexpr const char* kInflateLibraryName = "rastermill.dll";
inline constexpr const char* kInflateSymbol = "GFinflateZmembuf";

// GFinflateZmembuf(services, compressed bytes, their count, cell holding the
// output block, output size in/out). On entry the cell holds a zeroed heap
// block and the size its capacity; on return size 0 is failure, otherwise the
// cell holds a heap block with that many decoded bytes. When the data would
// not fit, the routine returns the full block (size equal to the capacity).
typedef int32_t (*GFinflateZmembufFn)(tag_TPZAPIServices* services, const uint8_t* data, int32_t count,
                                      void** cell, int64_t* size);

// Binds the routine: 1 bound, -4 library not loadable (tried again next
// time) or known to lack the routine, 0 when the library lacks the routine
// (reported once; later calls give -4).
int32_t PDFInflateBind(PDFFilterContext* fc);
// Unloads the library when it is loaded.
void PDFInflateUnload(PDFFilterContext* fc);
