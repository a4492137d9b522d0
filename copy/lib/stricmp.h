// Case-insensitive string comparisons.
#pragma once

#include <cstddef>

// Declares comparisons whose result is negative, zero or positive.
int stricmp(const char* s1, const char* s2);
int strnicmp(const char* s1, const char* s2, std::size_t maxsize);
