// Handing out a stream's decoded bytes piece by piece.
#include "stream_pieces.h"

#include <cstring>

#include "decoders.h"
#include "inflate_library.h"
#include "pdf/result_codes.h"

// Opens, reads and closes a stream whose decoded bytes go out in pieces. Open asks the filter
// chain to leave a last FlateDecode undone; if it did, data holds the compressed bytes and
// pInflate the state that Read draws from, otherwise data holds decoded bytes and nHanded counts
// those copied out. Open starts with Close, so the struct must be zeroed before its first use.
int32_t PDFStreamPiecesOpen(PDFFilterContext* fc, uint32_t objnum, PDFStreamPieces* pieces) {
    PDFStreamPiecesClose(fc, pieces);
    fc->nLeaveFlateObj = objnum;
    fc->bFlateLeft = 0;
    int32_t r = CPDFProcessFilter(fc, objnum, &pieces->data, 0, nullptr, 0);
    fc->nLeaveFlateObj = 0;
    const bool left = fc->bFlateLeft != 0;
    // Request and answer are both cleared before any return, so a later decode with this context
    // starts without them.
    fc->bFlateLeft = 0;
    if (r != 1 || !left) return r;
    auto open = reinterpret_cast<GFinflateZopenFn>(fc->fnInflateOpen);
    pieces->pInflate = open(fc->pGenServices, reinterpret_cast<const uint8_t*>(pieces->data.pData),
                            pieces->data.nLength);
    if (pieces->pInflate) return 1;
    // Not zlib data the piece routines take: the whole decoder decides, as
    // for any other stream.
    r = CPDFFlateDecoding(fc, &pieces->data);
    if (r == 0) return 0;
    if (r < 0) {
        PDFStreamPiecesClose(fc, pieces);
        return PDF_MALFORMED;
    }
    return 1;
}

int32_t PDFStreamPiecesRead(PDFFilterContext* fc, PDFStreamPieces* pieces, char* out, int32_t room) {
    if (room < 1 || !out) return 0;
    if (pieces->pInflate) {
        auto read = reinterpret_cast<GFinflateZreadFn>(fc->fnInflateRead);
        int32_t n = read(pieces->pInflate, reinterpret_cast<uint8_t*>(out), room);
        // A count outside 1 to room ends the reading, so an inflate error looks like the end of
        // the stream.
        return n > 0 && n <= room ? n : 0;
    }
    int64_t left = pieces->data.pData ? pieces->data.nLength - pieces->nHanded : 0;
    if (left <= 0) return 0;
    // With 10 bytes left and room 4, the calls give 4, 4, 2 and then 0.
    int32_t n = left < room ? static_cast<int32_t>(left) : room;
    std::memcpy(out, pieces->data.pData + pieces->nHanded, static_cast<size_t>(n));
    pieces->nHanded += n;
    return n;
}

void PDFStreamPiecesClose(PDFFilterContext* fc, PDFStreamPieces* pieces) {
    if (pieces->pInflate && fc->fnInflateClose) {
        reinterpret_cast<GFinflateZcloseFn>(fc->fnInflateClose)(pieces->pInflate);
    }
    // The state was opened on data's bytes, so it is closed before they are freed.
    pieces->pInflate = nullptr;
    PDFFilterBufferFree(fc, &pieces->data);
    pieces->nHanded = 0;
}
