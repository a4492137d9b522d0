/*
 * Turns an error number into text through strerror, in a buffer allocated here or supplied by the
 * caller.
 */
#include "varnoxerr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr std::size_t kErrorTextSize = 1024;
}

int FormatErrorMsg(int nFlags, int nErrCode, char** pErrStr, int /*nStrLen*/)
{
    if (pErrStr == nullptr)
        return 0;
    if (nFlags == 1) {
        *pErrStr = static_cast<char*>(std::calloc(kErrorTextSize, 1));
        if (*pErrStr == nullptr)
            return 0;
    }
    // A caller's own buffer must hold 1,024 bytes, as nStrLen is ignored.
    if (*pErrStr == nullptr)
        return 0;
    std::snprintf(*pErrStr, kErrorTextSize, "%s", std::strerror(nErrCode));
    return 1;
}

void FreeErrorMsg(char* pErrStr) { std::free(pErrStr); }
