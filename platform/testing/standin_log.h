// The call log of the stand-in libraries: one line per call, appended to the
// file that $DOCSUITE_STANDIN_LOG names (nothing when it is not set), so that
// tests can check which calls were made, in which order, with which values.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

inline void standinLog(const char* format, ...) {
    const char* path = getenv("DOCSUITE_STANDIN_LOG");
    if (!path || !*path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    va_list ap;
    va_start(ap, format);
    vfprintf(f, format, ap);
    va_end(ap);
    fputc('\n', f);
    fclose(f);
}
