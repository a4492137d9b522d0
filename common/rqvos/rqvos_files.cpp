// OS layer: files by descriptor. Descriptors opened here are kept at 256 and
// above; item reads and writes are one system call each.
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/rqvos/rqvos.h"
#include "common/rqvos/rqvos_internal.h"

namespace rqvos {

// Opens files as plain descriptors and wraps the system calls that work on them. Both opening
// functions create files with kNewFileMode and pass the result through moveDescriptor, which
// duplicates a low number upwards and closes the original, so callers must use only the number
// returned. The item calls turn a byte count into whole items, and the remaining wrappers mostly
// hand back the system's own result.
int moveDescriptor(int fd) {
    // A failed open's negative value passes through, as does a number already high enough.
    if (fd < 0 || fd > 255) return fd;
    // F_DUPFD takes the lowest free number from 256 on: 5 becomes 256 if that is free. Both
    // numbers share one file position until the low one is closed.
    int high = fcntl(fd, F_DUPFD, 256);
    // A process limited to 256 descriptors ends up here, since no number from 256 on is allowed.
    if (high < 0) return fd;
    close(fd);
    return high;
}

// Only the first letter and a '+' anywhere count, so "rb+" and "r+b" give the same flags and 'b'
// has no effect.
int openFlagsForMode(const char* mode) {
    bool plus = mode != nullptr && strchr(mode, '+') != nullptr;
    char first = mode != nullptr ? mode[0] : 0;
    switch (first) {
        case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        case 'a': return (plus ? O_RDWR : O_WRONLY) | O_APPEND | O_CREAT;
        case 'r': return plus ? O_RDWR : O_RDONLY;
        // A null, empty or unknown mode opens for reading only, even when it contains '+'.
        default: return O_RDONLY;
    }
}

}  // namespace rqvos

extern "C" {

int32_t rqvos_fopen(const char* path, const char* mode) {
    int fd = open(path, rqvos::openFlagsForMode(mode), rqvos::kNewFileMode);
    if (fd < 0) return -1;
    return rqvos::moveDescriptor(fd);
}

int32_t rqvos_open(const char* path, int flags) {
    int fd = open(path, flags, rqvos::kNewFileMode);
    if (fd < 0) return -1;
    return rqvos::moveDescriptor(fd);
}

// Returns whole items from a single read: with size 4 and count 3, a read of 10 bytes gives 2,
// though the file position has moved by 10. End of file and failure both give 0.
int64_t rqvos_fread(int32_t fd, void* buffer, size_t size, size_t count) {
    if (size == 0 || count == 0) return 0;
    // Dividing first keeps size * count from wrapping round to a small length.
    if (count > SIZE_MAX / size) return 0;
    ssize_t n = read(fd, buffer, size * count);
    return n <= 0 ? 0 : int64_t(size_t(n) / size);
}

int64_t rqvos_fwrite(int32_t fd, const void* buffer, size_t size, size_t count) {
    if (size == 0 || count == 0) return 0;
    if (count > SIZE_MAX / size) return 0;
    ssize_t n = write(fd, buffer, size * count);
    // A partial write counts only the complete items, and a failure is reported as 0, not -1.
    return n <= 0 ? 0 : int64_t(size_t(n) / size);
}

ssize_t rqvos_read(int32_t fd, void* buffer, size_t length) { return read(fd, buffer, length); }
ssize_t rqvos_write(int32_t fd, const void* buffer, size_t length) { return write(fd, buffer, length); }
off_t rqvos_lseek(int32_t fd, off_t offset, int whence) { return lseek(fd, offset, whence); }
// lseek returns the new position, which is reduced here to 0 for success.
int rqvos_fseek(int32_t fd, off_t offset, int whence) { return lseek(fd, offset, whence) < 0 ? -1 : 0; }
// Moving by 0 from the current position reports it without changing it.
off_t rqvos_ftell(int32_t fd) { return lseek(fd, 0, SEEK_CUR); }

int64_t rqvos_filesize(int32_t fd) {
    struct stat st;
    // Asking fstat rather than seeking to the end leaves the file position alone.
    if (fstat(fd, &st) != 0) return -1;
    return int64_t(st.st_size);
}

int rqvos_fclose(int32_t fd) { return close(fd); }
int rqvos_close(int32_t fd) { return close(fd); }
int rqvos_fstat(int32_t fd, struct stat* st) { return fstat(fd, st); }
int rqvos_stat(const char* path, struct stat* st) { return stat(path, st); }
int rqvos_ftruncate(int32_t fd, off_t length) { return ftruncate(fd, length); }
int rqvos_fsync(int32_t fd) { return fsync(fd); }
int rqvos_statfs(const char* path, struct statfs* st) { return statfs(path, st); }
int rqvos_access(const char* path, int mode) { return access(path, mode); }
int rqvos_utimes(const char* path, const struct timeval times[2]) { return utimes(path, times); }
int rqvos_unlink(const char* path) { return unlink(path); }
int rqvos_rename(const char* from, const char* to) { return rename(from, to); }
int rqvos_system(const char* command) { return system(command); }
int rqvos_usleep(unsigned int microseconds) { return usleep(microseconds); }

}  // extern "C"
