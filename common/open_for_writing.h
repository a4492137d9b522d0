// Opening a file for writing without truncating one that is already empty.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace docsuite {

// fopen(path, mode), except that a "w" mode opens a file that exists and is
// empty as it is. fopen truncates it all the same, and ext4 takes a file
// truncated and then written again for a file being replaced in place: it
// writes the data out to disk when the file is closed, and removing the file
// later waits for that. Staged output files and temporary files exist empty
// before their streams open them, so each of their closes paid a write to
// disk. Other modes go to fopen unchanged.
inline FILE* OpenForWriting(const char* path, const char* mode) {
    if (!path || !mode || mode[0] != 'w') return fopen(path, mode);
    const bool update = strchr(mode, '+') != nullptr;
    const int fd = open(path, (update ? O_RDWR : O_WRONLY) | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    FILE* f = nullptr;
    if (fstat(fd, &st) == 0 && (!S_ISREG(st.st_mode) || st.st_size == 0 || ftruncate(fd, 0) == 0))
        f = fdopen(fd, update ? "w+" : "w");
    if (!f) {
        const int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}

}  // namespace docsuite
