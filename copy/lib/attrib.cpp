/*
 * Reads and changes the mode bits of a file through stat and chmod, reporting failure as a nonzero
 * result.
 */
#include "attrib.h"

#include "unixdir.h"

#include <sys/stat.h>

int GetFileAttribs(const char* FileName, uint32_t* pdwAttributes)
{
    struct stat st {};
    int r = stat(NativePath(FileName).c_str(), &st);
    if (r != 0)
        return r;
    *pdwAttributes = static_cast<uint32_t>(st.st_mode & 0xFFFF);
    return 0;
}

int SetFileAttribs(const char* FileName, uint32_t dwAttributes)
{
    // The mask drops the file type bits, which GetFileAttribs leaves in its result.
    return chmod(NativePath(FileName).c_str(), static_cast<mode_t>(dwAttributes & 07777));
}

int ClearReadOnly(const char* FileName)
{
    uint32_t mode = 0;
    int r = GetFileAttribs(FileName, &mode);
    if (r != 0)
        return r;
    // For example, 0444 becomes 0664; the other bits stay as read.
    return SetFileAttribs(FileName, mode | 0220);
}

int SetReadOnly(const char* FileName)
{
    uint32_t mode = 0;
    int r = GetFileAttribs(FileName, &mode);
    if (r != 0)
        return r;
    return SetFileAttribs(FileName, mode & ~0222u);
}
