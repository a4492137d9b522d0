/*
 * Calls makedir on each prefix before a slash, parents first; text after the last slash is not
 * created.
 */
#include "makepath.h"

#include "unixcopy.h"
#include "unixdir.h"

#include <string>

int makepath(const char* spec)
{
    std::string path = NativePath(spec);
    int result = 1;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '/')
            continue;
        if (makedir(path.substr(0, i).c_str()) == 0)
            result = 0;
    }
    return result;
}
