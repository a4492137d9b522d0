// A stream decoded piece by piece: its decoded bytes are handed out in
// pieces of the caller's size, so that a stream that inflates to far more
// than any buffer should hold is read in bounded memory.
//
// The filters before a last FlateDecode run in full (their output is the
// compressed data, of the size of the stream in the file); the FlateDecode
// then runs piece by piece through the inflate library's piece routines.
// Streams of other filters, and libraries without those routines, are
// decoded whole as CPDFProcessFilter decodes them and handed out from that
// buffer.
#pragma once
#include <cstdint>

#include "filters.h"

struct PDFStreamPieces {
    PDFFilterBuffer data;  // the decoded stream, or its data still to inflate
    int64_t nHanded;       // bytes of data handed out (without inflate)
    void* pInflate;        // state of the piece-by-piece inflate, or null
};

// Opens the stream of object objnum (loaded through the hooks, mode 0).
// Results as CPDFProcessFilter: 1, -3 for /Length 0, -4, 0.
int32_t PDFStreamPiecesOpen(PDFFilterContext* fc, uint32_t objnum, PDFStreamPieces* pieces);
// Writes the next up to room decoded bytes into out: their count, 0 once
// the stream is used up.
int32_t PDFStreamPiecesRead(PDFFilterContext* fc, PDFStreamPieces* pieces, char* out, int32_t room);
// Releases what an open stream holds (also for one that never opened).
void PDFStreamPiecesClose(PDFFilterContext* fc, PDFStreamPieces* pieces);
