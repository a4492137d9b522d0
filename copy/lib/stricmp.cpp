/*
 * Compares strings byte by byte without regard to case, whole or up to a length. When one string
 * is the start of the other, the longer one is greater.
 */
#include "stricmp.h"

#include <cctype>

// The cast keeps bytes above 127 from reaching tolower as negative values.
static int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }
static int upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }

int stricmp(const char* s1, const char* s2)
{
    while (*s1 && *s2) {
        int a = lower(*s1), b = lower(*s2);
        if (a != b)
            return a - b;
        ++s1;
        ++s2;
    }
    if (*s1)
        return 1;
    if (*s2)
        return -1;
    return 0;
}

int strnicmp(const char* s1, const char* s2, std::size_t maxsize)
{
    while (maxsize > 0 && *s1 && *s2) {
        if (*s1 != *s2 && upper(*s1) != upper(*s2))
            return static_cast<unsigned char>(*s1) - static_cast<unsigned char>(*s2);
        ++s1;
        ++s2;
        --maxsize;
    }
    // Tested before the string ends: "abcX" and "ABCy" are equal within 3.
    if (maxsize == 0)
        return 0;
    if (*s1)
        return 1;
    if (*s2)
        return -1;
    return 0;
}
