#include "stagedfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxLinks = 40;
constexpr const char* kTempName = ".ferrymate-XXXXXX";
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary file being written, for the signal handler. One at a time:
// the program writes one destination file after the other.
char gTempPath[PATH_MAX];
volatile sig_atomic_t gTempActive = 0;

extern "C" void remove_temp_and_end(int sig)
{
    if (gTempActive)
        unlink(gTempPath);
    // The handler was reset to the default on entry, and the signal is not
    // blocked inside it, so this ends the process as the signal would have.
    raise(sig);
}

// Blocks the cleanup signals while the temporary file's name and existence
// change, so that the handler never sees one without the other.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kCleanupSignals)
            sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

// The file a chain of links ends at (or would be created as); the path itself
// when it is no link. 0 or ELOOP.
int follow_links(std::string* path)
{
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        char target[PATH_MAX];
        ssize_t n = readlink(path->c_str(), target, sizeof target);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof target)
            return 0;  // the open of the path itself reports what is wrong
        std::string next(target, static_cast<std::size_t>(n));
        std::size_t slash = path->rfind('/');
        if (next[0] != '/' && slash != std::string::npos)
            next = path->substr(0, slash + 1) + next;
        *path = next;
    }
    return ELOOP;
}

std::string folder_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void InstallStagedFileCleanup()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int sig : kCleanupSignals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
            continue;  // ignored (as under nohup) or handled by someone else
        struct sigaction act {};
        act.sa_handler = remove_temp_and_end;
        act.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&act.sa_mask);
        sigaction(sig, &act, nullptr);
    }
}

StagedFile::~StagedFile() { discard(); }

int StagedFile::open(const std::string& finalPath)
{
    discard();
    InstallStagedFileCleanup();
    final_ = finalPath;
    if (int r = follow_links(&final_))
        return r;
    struct stat st {};
    if (stat(final_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return EISDIR;
        if (!S_ISREG(st.st_mode)) {
            fd_ = ::open(final_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            return fd_ < 0 ? errno : 0;
        }
        // Renaming would replace a file that may not be written; it is
        // refused as opening it for writing would be.
        if (faccessat(AT_FDCWD, final_.c_str(), W_OK, AT_EACCESS) != 0)
            return errno;
    } else if (errno != ENOENT) {
        return errno;
    }

    std::string templ = folder_of(final_) + "/" + kTempName;
    if (templ.size() >= sizeof gTempPath)
        return ENAMETOOLONG;
    SignalsHeld held;
    std::memcpy(gTempPath, templ.c_str(), templ.size() + 1);
    fd_ = mkostemp(gTempPath, O_CLOEXEC);
    if (fd_ < 0)
        return errno;
    gTempActive = 1;
    staged_ = true;
    temp_ = gTempPath;
    return 0;
}

int StagedFile::restart()
{
    if (!staged_)
        return 0;  // a device cannot take back what it was given
    if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) < 0)
        return errno;
    return 0;
}

int StagedFile::commit()
{
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        int err = errno;
        discard();
        return err;
    }
    if (!staged_)
        return 0;
    int err = 0;
    {
        SignalsHeld held;
        if (rename(temp_.c_str(), final_.c_str()) == 0) {
            gTempActive = 0;
            staged_ = false;
            temp_.clear();
        } else {
            err = errno;
        }
    }
    if (err != 0)
        discard();
    return err;
}

void StagedFile::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!staged_)
        return;
    SignalsHeld held;
    unlink(temp_.c_str());
    gTempActive = 0;
    staged_ = false;
    temp_.clear();
}
