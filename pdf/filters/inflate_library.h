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

// The piece-by-piece routines some libraries have beside it:
// GFinflateZopen(services, data, count) gives a state over the data (which
// stay unchanged until the state is closed), or null when they are not
// zlib data; GFinflateZread(state, out, room) writes up to room decoded bytes
// and gives their count, 0 once the data end (or break off, or turn bad);
// GFinflateZclose(state) releases the state.
inline constexpr const char* kInflateOpenSymbol = "GFinflateZopen";
inline constexpr const char* kInflateReadSymbol = "GFinflateZread";
inline constexpr const char* kInflateCloseSymbol = "GFinflateZclose";
typedef void* (*GFinflateZopenFn)(tag_TPZAPIServices* services, const uint8_t* data, int32_t count);
typedef int32_t (*GFinflateZreadFn)(void* state, uint8_t* out, int32_t room);
typedef void (*GFinflateZcloseFn)(void* state);

// Binds the routine (and the piece-by-piece ones, where the library has all
// three): 1 bound, -4 library not loadable (tried again next
// time) or known to lack the routine, 0 when the library lacks the routine
// (reported once; later calls give -4).
int32_t PDFInflateBind(PDFFilterContext* fc);
// Unloads the library when it is loaded.
void PDFInflateUnload(PDFFilterContext* fc);
