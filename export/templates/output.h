// Writing to the context's current output.
#pragma once
#include <cstddef>
#include <cstring>

#include "export/context/context.h"

namespace outfitter {

// One write of n bytes; true when all were written (nothing to write is a success).
inline bool writeTo(OutputStream* out, const void* bytes, size_t n) {
    if (n == 0) return true;
    if (!out || !out->fpWrite || n > 0xFFFFFFFFu) return false;
    return out->fpWrite(out, bytes, uint32_t(n)) == n;
}
inline bool writeOut(ExportContext* c, const void* bytes, size_t n) { return writeTo(c->pCurOutput, bytes, n); }
inline bool writeOut(ExportContext* c, const char* text) { return writeOut(c, text, strlen(text)); }
inline int64_t tellOut(OutputStream* out) { return out && out->fpTell ? out->fpTell(out) : -1; }
inline bool openOut(OutputStream* out, const char* mode) { return out && out->fpOpen && out->fpOpen(out, mode); }
inline void closeOut(OutputStream* out) {
    if (out && out->fpClose) out->fpClose(out);
}

}  // namespace outfitter
