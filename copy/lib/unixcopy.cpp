/*
 * Copies files and creates or removes files and directories, reporting 0 or an error code.
 * copyfile opens both ends through CopyEnds, moves the data in the kernel or through the buffer,
 * then sets permissions and times on the staged output before committing it. copytonull uses the
 * same read loop with no output. An early return skips the commit.
 */
#include "unixcopy.h"

#include "attrib.h"
#include "stagedfile.h"
#include "unixdir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Shared by every CopyBuffer built without arguments, so two copies running at once must not both
// use it.
char StaticCopyBuffer[1048576];

// Keeps a failure from being returned as 0, which callers take for success.
int error_or_io() { return errno != 0 ? errno : EIO; }

// Owns one descriptor and closes it at scope end; copying is barred, since two owners would close
// it twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Copies in the kernel where the file systems allow it; false when the caller
// has to fall back to the buffer loop (nothing was copied then).
bool kernel_copy(int in, int out, int* result)
{
    bool any = false;
    for (;;) {
        // With null offsets both descriptors' own positions advance, so each round goes on where
        // the last one stopped, until 0 marks the end.
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n == 0) {
            *result = 0;
            return true;
        }
        if (errno == EINTR)
            continue;
        // Falling back is possible only before the first byte: later the positions have moved, so
        // the error is reported instead.
        if (!any && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                     errno == EBADF || errno == EPERM))
            return false;
        *result = errno;
        return true;
    }
}

// Reads in through the buffer to its end, writing what it reads to out, or
// to nowhere when out is -1.
int buffer_copy(const CopyBuffer& buffer, int in, int out)
{
    for (;;) {
        ssize_t n = read(in, buffer.copybuffer, buffer.copybuffersize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return error_or_io();
        }
        if (n == 0)
            return 0;
        if (out < 0)
            continue;
        if (int r = write_all(out, buffer.copybuffer, static_cast<std::size_t>(n)))
            return r;
    }
}
}  // namespace

CopyBuffer::CopyBuffer() : copybuffer(StaticCopyBuffer), copybuffersize(sizeof StaticCopyBuffer) {}

int write_all(int fd, const void* data, std::size_t len)
{
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        ssize_t n = write(fd, p, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return error_or_io();
        }
        // Without this a write that makes no progress would repeat forever.
        if (n == 0)
            return EIO;
        p += n;
        len -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Device and inode together identify a file, so links to it match too. A path that cannot be
// examined gives false, which lets a copy to a new name go ahead.
bool same_file(const char* path1, const char* path2)
{
    struct stat a {}, b {};
    if (stat(path1, &a) != 0 || stat(path2, &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

CopyEnds::~CopyEnds()
{
    if (in >= 0)
        close(in);
}

int CopyEnds::open(const char* SrcFile, const char* DstFile)
{
    std::string src = NativePath(SrcFile);
    dst = NativePath(DstFile);
    in = ::open(src.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return error_or_io();
    // Puts the source back into blocking mode, since O_NONBLOCK was wanted for the open alone.
    if (fstat(in, &source) != 0 || fcntl(in, F_SETFL, 0) != 0)
        return error_or_io();
    if (same_file(src.c_str(), dst.c_str()))
        return kErrorSameFile;
    // Written under a temporary name, private until complete; the caller
    // gives it the source's permissions and times before it takes the final
    // name.
    return out.open(dst);
}

int copyfile(const CopyBuffer& buffer, const char* SrcFile, const char* DstFile, int Flags)
{
    CopyEnds ends;
    if (int r = ends.open(SrcFile, DstFile))
        return r;
    const struct stat& st = ends.source;
    StagedFile& out = ends.out;
    const std::string& dst = ends.dst;

    int result = 0;
    // A reported size of 0 goes to the read loop, because files such as those under /proc report 0
    // and yet have content.
    bool plainFile = S_ISREG(st.st_mode) && st.st_size > 0;
    if (!plainFile || !kernel_copy(ends.in, out.fd(), &result))
        result = buffer_copy(buffer, ends.in, out.fd());
    if (result != 0)
        return result;

    // The mask keeps the set-user-ID, set-group-ID and sticky bits along with the ordinary
    // permissions.
    if (out.staged() && fchmod(out.fd(), st.st_mode & 07777) != 0) {
        // Saved before printing, as printf may change errno.
        result = errno;
        std::printf("\nCannot set permissions on file '%s' (errno = %d: %s)\n", dst.c_str(), result,
                    std::strerror(result));
    }
    // Times are set after the data, because writing would move the modification time again.
    if (out.staged() && result == 0 && !(Flags & kCopyKeepCurrentTime)) {
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (futimens(out.fd(), times) != 0) {
            result = errno;
            std::printf("\nCannot set date/time on file '%s' (errno = %d: %s)\n", dst.c_str(), result,
                        std::strerror(result));
        }
    }
    if (result != 0)
        return result;
    return out.commit();
}

int copytonull(const CopyBuffer& buffer, const char* SrcFile)
{
    Fd in(open(NativePath(SrcFile).c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return error_or_io();
    return buffer_copy(buffer, in.get(), -1);
}

int makedir(const char* DstFile)
{
    if (DstFile[0] == '\0')
        return 0;
    // The process umask narrows 0777; a directory that already exists is reported as EEXIST.
    return mkdir(NativePath(DstFile).c_str(), 0777) == 0 ? 0 : error_or_io();
}

int deletefile(const char* File) { return unlink(NativePath(File).c_str()) == 0 ? 0 : error_or_io(); }

// An empty name counts as done. A refused removal is tried once more after ClearReadOnly, and a
// second refusal gives -1 rather than an error number.
int deletedir(const char* DstDir)
{
    if (DstDir[0] == '\0' || rmdir(DstDir) == 0)
        return 0;
    ClearReadOnly(DstDir);
    return rmdir(DstDir) == 0 ? 0 : -1;
}
