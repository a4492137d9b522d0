// Last-resort recovery of a file whose cross-reference data and trailers
// cannot be read at all.
#pragma once

struct PDFContext;

// Rebuilds the classic table by scanning, then takes the newest readable
// cross-reference stream (for objects inside object streams and the trailer
// values), else the last trailer, else the catalog found among the objects.
// 1 when a catalog is known afterwards, -4 when none is, 0 fatal.
int PDFRecoverFileStructure(PDFContext* ctx);
