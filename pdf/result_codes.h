// Result codes of the reader's internal operations.
#pragma once

constexpr int PDF_OK = 1;
constexpr int PDF_FATAL = 0;
constexpr int PDF_FINISHED = -2;    // a content stream, or the page, has no more work
constexpr int PDF_NOT_FOUND = -3;   // not found, or nothing to do; not an error
constexpr int PDF_MALFORMED = -4;   // malformed data: the item is skipped, processing goes on
constexpr int PDF_QUEUED = -5;      // drawing objects were queued on the pending list
constexpr int PDF_OP_STEP = -6;     // the interpreter's operation step
constexpr int PDF_IDENTITY_MAP = -8;  // a character map that maps every code to itself

// What the reader's helpers that return an index, a position, a size or a
// value give when there is none: no such entry, no digit left, nothing that
// fits.
constexpr int PDF_NONE = -1;
