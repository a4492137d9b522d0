/*
 * Writes the two-line banner and flushes it, so it precedes later output; minor version 5 prints
 * as "05".
 */
#include "copyrt.h"

#include <cstdio>
#include <cstdlib>

void copyright(const char* title, int majorver, int minorver)
{
    if (std::getenv("RUR9") != nullptr)
        return;
    std::printf("%s  Version %d.%02d\n", title, majorver, minorver);
    std::printf("Copies files by pattern, names file and date, with verification and conversion.\n");
    std::fflush(stdout);
}
