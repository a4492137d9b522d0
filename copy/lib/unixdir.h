// Directory search yielding one dir_entry per matching file, and the
// conversion of DOS-style paths ("\" separators) to native ones.
#pragma once

#include "timedate.h"

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

struct dir_entry {
    std::string DesiredFileName;  // name part of the search (a pattern)
    DIR* dirhandle = nullptr;     // open directory of the search
    std::string DesiredDirName;   // directory searched ("." when none)
    int32_t read_only = 0;        // 1 when the owner may not write the file
    int32_t hidden = 0;
    int32_t system = 0;
    int32_t label = 0;
    int32_t dir = 0;              // 1 for a directory
    int32_t special = 0;          // 1 for what is neither a file nor a directory: FIFO, device, socket
    int32_t archive = 0;
    TIMEDATE timedate;            // last modification time, local
    VARNOXTIME date = 0;          // the same time, packed
    uint64_t size = 0;            // file size, 0 for a directory
    std::string filename;         // a directory's name ends in a separator
    std::string directory;        // where the entry was found; ends in a separator or empty
    dev_t dev = 0;                // identity of the file, to notice directory cycles
    ino_t ino = 0;
    // Why the search found nothing more: the error number and the path whose
    // reading failed; 0 when it simply came to its end.
    int error = 0;
    std::string failed;

    const char* file() const { return filename.c_str(); }
};

// The search text may quote pattern characters with "'": the directory part
// is unquoted, the name part is matched as a pattern. A directory that cannot
// be read, or an entry whose status cannot be had, ends the call with 0 and
// entry->error set; after a failed entry the search stays open, and findnext
// goes on with the next one.
int findfirs(const char* path, dir_entry* entry);
int findnext(const char* path, dir_entry* entry);
void findclos(dir_entry* entry);

// Turns every "\" into "/": into out when given, else in place. name, when
// given, receives the position just after the last "/" of the result.
int ConvertDOSPathToNativePath(char* path, char* out, char** name);
std::string NativePath(std::string path);

int setd(const char* dir);
int getd(std::string* buffer);
int sector();
int cluster();
int clusters();
