#include "unixcopy.h"

#include "attrib.h"
#include "unixdir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {
char StaticCopyBuffer[1048576];

int error_or_io() { return errno != 0 ? errno : EIO; }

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
    // Closes now; 0 or the error number of the close.
    int close()
    {
        int r = ::close(fd_) == 0 ? 0 : error_or_io();
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

// Copies in the kernel where the file systems allow it; false when the caller
// has to fall back to the buffer loop (nothing was copied then).
bool kernel_copy(int in, int out, int* result)
{
    bool any = false;
    for (;;) {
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
        if (n == 0)
            return EIO;
        p += n;
        len -= static_cast<std::size_t>(n);
    }
    return 0;
}

bool same_file(const char* path1, const char* path2)
{
    struct stat a {}, b {};
    if (stat(path1, &a) != 0 || stat(path2, &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int copyfile(const CopyBuffer& buffer, const char* SrcFile, const char* DstFile, int Flags)
{
    std::string src = NativePath(SrcFile);
    std::string dst = NativePath(DstFile);
    Fd in(open(src.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return error_or_io();
    struct stat st {};
    if (fstat(in.get(), &st) != 0)
        return error_or_io();
    if (same_file(src.c_str(), dst.c_str()))
        return kErrorSameFile;
    // Created private; the source's permissions are given once the data is in.
    Fd out(open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return error_or_io();

    int result = 0;
    bool plainFile = S_ISREG(st.st_mode) && st.st_size > 0;
    if (!plainFile || !kernel_copy(in.get(), out.get(), &result))
        result = buffer_copy(buffer, in.get(), out.get());
    if (result != 0)
        return result;

    struct stat dstStat {};
    bool regular = fstat(out.get(), &dstStat) == 0 && S_ISREG(dstStat.st_mode);
    if (regular && fchmod(out.get(), st.st_mode & 07777) != 0) {
        result = errno;
        std::printf("Cannot set permissions on file '%s' (errno = %d)\n", dst.c_str(), result);
    }
    if (regular && result == 0 && !(Flags & kCopyKeepCurrentTime)) {
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (futimens(out.get(), times) != 0) {
            result = errno;
            std::printf("Cannot set date/time on file '%s' (errno = %d)\n", dst.c_str(), result);
        }
    }
    in.close();
    int closed = out.close();
    return result != 0 ? result : closed;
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
    return mkdir(NativePath(DstFile).c_str(), 0777) == 0 ? 0 : error_or_io();
}

int deletefile(const char* File) { return unlink(NativePath(File).c_str()) == 0 ? 0 : error_or_io(); }

int deletedir(const char* DstDir)
{
    if (DstDir[0] == '\0' || rmdir(DstDir) == 0)
        return 0;
    ClearReadOnly(DstDir);
    return rmdir(DstDir) == 0 ? 0 : -1;
}
