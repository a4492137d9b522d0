#include "platform/filterhost/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace filterhost {
namespace {

// The temporary files alive now, for the signal handler. A file that finds
// no free slot is still removed by its owner, only not on a signal.
constexpr int kLiveSlots = 256;
std::atomic<char*> gLive[kLiveSlots];

// Hidden folders a run writes into (the export's): the handler empties
// and removes them with calls that are safe in a signal handler.
constexpr int kFolderSlots = 8;
std::atomic<char*> gLiveFolders[kFolderSlots];

struct Dirent64 {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

void removeFolderNow(const char* dir) {
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buf[4096];
        long n;
        while ((n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0) {
            for (long at = 0; at < n;) {
                const auto* d = reinterpret_cast<const Dirent64*>(buf + at);
                const char* name = d->name;
                const bool dots = name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
                if (!dots) unlinkat(fd, name, 0);
                at += d->reclen;
            }
        }
        close(fd);
    }
    rmdir(dir);
}

void removeLiveFiles(int sig) {
    for (auto& slot : gLive)
        if (char* p = slot.load()) unlink(p);
    for (auto& slot : gLiveFolders)
        if (char* p = slot.load()) removeFolderNow(p);
    // The handler was installed with SA_RESETHAND: the signal now ends the
    // process as it would have without it.
    raise(sig);
}

void installSignalCleanup() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction sa {};
    sa.sa_handler = removeLiveFiles;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old {};
        // A signal the caller ignores stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}

int addLive(const std::string& path) {
    installSignalCleanup();
    for (int i = 0; i < kLiveSlots; ++i) {
        char* expected = nullptr;
        if (gLive[i].load() != nullptr) continue;
        char* copy = strdup(path.c_str());
        if (!copy) return -1;
        if (gLive[i].compare_exchange_strong(expected, copy)) return i;
        free(copy);
    }
    return -1;
}

void dropLive(int slot) {
    if (slot < 0) return;
    free(gLive[slot].exchange(nullptr));
}

// The mode a new file gets: 0666 less the process's umask.
mode_t newFileMode() {
    static mode_t mode = [] {
        mode_t mask = umask(0);
        umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

struct Protected {
    std::string path;
    dev_t dev;
    ino_t ino;
};
std::vector<Protected>& protectedInputs() {
    static std::vector<Protected> list;
    return list;
}

// A name's folder, and the name itself.
void splitPath(const std::string& path, std::string* dir, std::string* base) {
    size_t slash = path.rfind('/');
    *dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *base = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string systemError(int err) { return strerror(err ? err : EIO); }

OutputFile::OutputFile(std::string finalPath) : final_(std::move(finalPath)) {}

OutputFile::~OutputFile() {
    if (!committed_) discard();
}

bool OutputFile::create(std::string* error) {
    discard();
    committed_ = false;
    direct_ = false;
    target_ = final_;
    // What the name is: lstat first, and stat only through a link (a name
    // that does not exist, the usual case, costs one call).
    struct stat link, st;
    const bool named = lstat(final_.c_str(), &link) == 0;
    const bool isLink = named && S_ISLNK(link.st_mode);
    if (named) st = link;
    if ((isLink ? stat(final_.c_str(), &st) == 0 : named) && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            *error = "cannot create " + final_ + ": " + systemError(EISDIR);
            return false;
        }
        // A device or a pipe is written as it is: there is no file to replace.
        int fd = open(final_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            *error = "cannot create " + final_ + ": " + systemError(errno);
            return false;
        }
        fd_ = fd;
        temp_ = final_;
        direct_ = true;
        return true;
    }
    // A link to a file: the file it names is replaced, the link stays.
    if (isLink) {
        if (char* real = realpath(final_.c_str(), nullptr)) {
            target_ = real;
            free(real);
        }
    }
    std::string dir, base;
    splitPath(target_, &dir, &base);
    // ".NAME.XXXXXX.EXT": hidden, never of a command's output naming, and
    // ending as the final name does for writers that look at the extension.
    size_t dot = base.rfind('.');
    std::string ext = dot == std::string::npos || dot == 0 || base.size() - dot > 16 ? "" : base.substr(dot);
    std::string stem = base.substr(0, base.size() - ext.size());
    const size_t room = 255 - 1 - 7 - ext.size();
    if (stem.size() > room) stem.resize(room);
    std::string name = dir + "/." + stem + ".XXXXXX" + ext;
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back(0);
    int fd = mkostemps(buf.data(), int(ext.size()), O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot create " + final_ + ": " + systemError(errno);
        return false;
    }
    fchmod(fd, newFileMode());
    fd_ = fd;
    temp_ = buf.data();
    slot_ = addLive(temp_);
    return true;
}

bool OutputFile::write(const void* data, size_t size, std::string* error) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = fd_ < 0 ? -1 : ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = "cannot write " + final_ + ": " + systemError(fd_ < 0 ? EBADF : n == 0 ? ENOSPC : errno);
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

long OutputFile::readHead(void* buffer, size_t size) const {
    const int fd = stagedDescriptor();
    if (fd < 0) return -1;
    size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, static_cast<char*>(buffer) + got, size - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += size_t(n);
    }
    return long(got);
}

bool OutputFile::commit(std::string* error, bool replace) {
    if (temp_.empty()) {
        *error = "cannot write " + final_ + ": nothing was written";
        return false;
    }
    int err = 0;
    if (fd_ >= 0 && close(fd_) != 0) err = errno;
    fd_ = -1;
    if (err) {
        *error = "cannot write " + final_ + ": " + systemError(err);
        discard();
        return false;
    }
    if (direct_) {
        committed_ = true;
        temp_.clear();
        return true;
    }
    if (isProtectedInput(target_, error)) {
        discard();
        return false;
    }
    int r = replace ? rename(temp_.c_str(), target_.c_str())
                    : renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
    if (r != 0 && !replace && errno == EINVAL) {
        // A file system without the no-replace rename: a hard link fails
        // the same way on a taken name.
        r = link(temp_.c_str(), target_.c_str());
        if (r == 0) unlink(temp_.c_str());
    }
    if (r != 0) {
        *error = "cannot write " + final_ + ": " + systemError(errno);
        discard();
        return false;
    }
    committed_ = true;
    forget();
    return true;
}

void OutputFile::discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // A device or pipe written directly is never removed.
    if (!temp_.empty() && !direct_) unlink(temp_.c_str());
    forget();
}

void OutputFile::forget() {
    dropLive(slot_);
    slot_ = -1;
    temp_.clear();
}

ScratchFolder::ScratchFolder(const std::string& parent, const std::string& stem) {
    std::string t = parent + "/" + stem + "-XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        error_ = errno;
        return;
    }
    path_ = buf.data();
    installSignalCleanup();
    for (int i = 0; i < kFolderSlots && slot_ < 0; ++i) {
        char* expected = nullptr;
        char* copy = strdup(path_.c_str());
        if (copy && gLiveFolders[i].compare_exchange_strong(expected, copy)) slot_ = i;
        else free(copy);
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    if (slot_ >= 0) free(gLiveFolders[slot_].exchange(nullptr));
}

ScratchFile::ScratchFile(const std::string& stem) {
    const char* tmp = getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back(0);
    int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return;
    close(fd);
    path_ = buf.data();
    slot_ = addLive(path_);
}

ScratchFile::~ScratchFile() {
    if (!path_.empty()) unlink(path_.c_str());
    dropLive(slot_);
}

bool writeOutputFile(const std::string& path, const void* data, size_t size, std::string* error) {
    OutputFile f(path);
    return f.create(error) && f.write(data, size, error) && f.commit(error);
}

void protectInput(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) protectedInputs().push_back({path, st.st_dev, st.st_ino});
}

bool isProtectedInput(const std::string& path, std::string* error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    for (const Protected& p : protectedInputs()) {
        if (p.dev == st.st_dev && p.ino == st.st_ino) {
            *error = "cannot write " + path + ": it is the input file " + p.path + ", which is not replaced";
            return true;
        }
    }
    return false;
}

bool makeFolder(const std::string& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec && std::filesystem::is_directory(dir, ec)) return true;
    *error = "cannot create folder " + dir + ": " + (ec ? ec.message() : systemError(ENOTDIR));
    return false;
}

}  // namespace filterhost
