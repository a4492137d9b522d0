// OS layer: advisory write locks. A refusal because another process holds the
// range is reported as EBUSY, whatever the system said.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/rqvos/rqvos.h"
#include "common/rqvos/rqvos_internal.h"

namespace {

// Locks and unlocks byte ranges through fcntl, with lockRange as the one path for locking,
// unlocking and the final release. rqvos_flock_init has to run first, because the other calls rely
// on fd and path being set. A null record or one without an open file gives EBADF.
int lockRange(rqvos_flock* lock, int whence, off_t start, off_t length, short type) {
    if (lock == nullptr || lock->fd < 0) {
        errno = EBADF;
        return -1;
    }
    // Zero is replaced by the file's current size, so 100 bytes give a length of 100; measuring it
    // leaves the file position at the end.
    if (length == 0) {
        off_t end = lseek(lock->fd, 0, SEEK_END);
        if (end < 0) return -1;
        length = end;
    }
    memset(&lock->lock, 0, sizeof lock->lock);
    lock->lock.l_type = type;
    lock->lock.l_whence = short(whence);
    lock->lock.l_start = start;
    lock->lock.l_len = length;
    // F_SETLK returns at once instead of waiting for the holder.
    int r = fcntl(lock->fd, F_SETLK, &lock->lock);
    if (r != 0 && (errno == EACCES || errno == EAGAIN)) errno = EBUSY;
    return r;
}

}  // namespace

extern "C" {

int rqvos_flock_init(rqvos_flock* lock, int flags, const char* path) {
    if (lock == nullptr) return -1;
    // Set before the first exit, so rqvos_flock_free works after a failed open.
    lock->fd = -1;
    lock->path = nullptr;
    if (path == nullptr) return 0;
    int fd = open(path, flags, rqvos::kNewFileMode);
    lock->fd = fd < 0 ? -1 : rqvos::moveDescriptor(fd);
    lock->path = strdup(path);
    return lock->fd >= 0 ? 0 : -1;
}

int rqvos_flock_trywrlock(rqvos_flock* lock, int whence, off_t start, off_t length) {
    return lockRange(lock, whence, start, length, F_WRLCK);
}

int rqvos_flock_unlock(rqvos_flock* lock, int whence, off_t start, off_t length) {
    return lockRange(lock, whence, start, length, F_UNLCK);
}

int rqvos_flock_free(rqvos_flock* lock) {
    if (lock == nullptr) return 0;
    if (lock->fd == -1) {
        free(lock->path);
        lock->path = nullptr;
        return 0;
    }
    lockRange(lock, SEEK_SET, 0, 0, F_UNLCK);
    close(lock->fd);
    // A second release then finds -1 and closes nothing.
    lock->fd = -1;
    free(lock->path);
    lock->path = nullptr;
    return 0;
}

}  // extern "C"
