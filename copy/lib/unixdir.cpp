#include "unixdir.h"

#include "match.h"
#include "name.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

int ConvertDOSPathToNativePath(char* path, char* out, char** name)
{
    char* dst = out != nullptr ? out : path;
    std::size_t len = std::strlen(path);
    for (std::size_t i = 0; i <= len; ++i)
        dst[i] = path[i] == '\\' ? '/' : path[i];
    if (name != nullptr) {
        char* slash = std::strrchr(dst, '/');
        *name = slash != nullptr ? slash + 1 : dst;
    }
    return 1;
}

std::string NativePath(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

namespace {

void clear_entry(dir_entry* entry)
{
    findclos(entry);
    *entry = dir_entry{};
}

void fill_from_stat(dir_entry* entry, const std::string& name, const struct stat& st)
{
    entry->read_only = (st.st_mode & S_IWUSR) ? 0 : 1;
    entry->dir = S_ISDIR(st.st_mode) ? 1 : 0;
    entry->special = S_ISDIR(st.st_mode) || S_ISREG(st.st_mode) ? 0 : 1;
    int64_t secs = static_cast<int64_t>(st.st_mtime);
    ConvertTimetToTimeDate(&entry->timedate, &secs);
    ConvertTimeDateToVarnoxTime(&entry->timedate, &entry->date);
    entry->size = entry->dir ? 0 : static_cast<uint64_t>(st.st_size);
    entry->filename = name;
    if (entry->dir)
        entry->filename += '\\';
    entry->dev = st.st_dev;
    entry->ino = st.st_ino;
}

// Status failures that mean the entry vanished: the search goes on.
bool is_missing_entry(int err) { return err == ENOENT || err == ENOTDIR || err == ELOOP; }

// The status of a directory's entry, through its link when it is one. A link
// that leads nowhere, or round in a loop, gives its own status: it is then
// neither a file nor a directory, and is named and skipped as other such
// entries are, instead of vanishing from the run in silence. (A name looked
// up on its own, a destination say, that is such a link does not exist.)
// 0, or the error.
int entry_status(const std::string& full, struct stat* st)
{
    if (stat(full.c_str(), st) == 0)
        return 0;
    const int err = errno;
    if (is_missing_entry(err) && lstat(full.c_str(), st) == 0 && S_ISLNK(st->st_mode))
        return 0;
    return err;
}

int failed_on(dir_entry* entry, const std::string& path, int err)
{
    entry->error = err;
    entry->failed = path;
    return 0;
}

}  // namespace

int findfirs(const char* path, dir_entry* entry)
{
    clear_entry(entry);
    std::string native = NativePath(path);
    std::size_t namePos = static_cast<std::size_t>(filespec(native.c_str()) - native.c_str());
    entry->DesiredFileName = native.substr(namePos);
    std::string dir;
    if (namePos > 0) {
        dir = native.substr(0, namePos - 1);
        // assign(1, c): GCC 12 at -O3 warns falsely on assigning a literal here.
        if (dir.empty())
            dir.assign(1, '/');
    } else {
        dir.assign(1, '.');
    }
    entry->DesiredDirName = unquotefilespec(dir);
    if (!entry->DesiredFileName.empty() && ismatchstring(entry->DesiredFileName.c_str()) == 0) {
        // A name without wildcards can match only itself: look it up directly
        // instead of reading the whole directory.
        std::string name = unquotefilespec(entry->DesiredFileName);
        struct stat st {};
        std::string full = entry->DesiredDirName + "/" + name;
        if (name.find('/') != std::string::npos)
            return 0;
        if (stat(full.c_str(), &st) != 0)
            return is_missing_entry(errno) ? 0 : failed_on(entry, full, errno);
        fill_from_stat(entry, name, st);
        return 1;
    }
    entry->dirhandle = opendir(entry->DesiredDirName.c_str());
    if (entry->dirhandle == nullptr)
        return is_missing_entry(errno) ? 0 : failed_on(entry, entry->DesiredDirName, errno);
    return findnext(path, entry);
}

int findnext(const char* /*path*/, dir_entry* entry)
{
    entry->error = 0;
    entry->failed.clear();
    if (entry->dirhandle == nullptr)
        return 0;
    if (entry->DesiredFileName == "make.mak") {
        std::string full = entry->DesiredDirName + "/make.mak";
        struct stat st {};
        if (stat(full.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            findclos(entry);
            fill_from_stat(entry, "make.mak", st);
            return 1;
        }
    }
    for (;;) {
        errno = 0;
        struct dirent* de = readdir(entry->dirhandle);
        if (de == nullptr) {
            int err = errno;
            findclos(entry);
            return err != 0 ? failed_on(entry, entry->DesiredDirName, err) : 0;
        }
        const char* name = de->d_name;
        if (!entry->DesiredFileName.empty() && match(name, entry->DesiredFileName.c_str()) != 1)
            continue;
        std::string full = entry->DesiredDirName + "/" + name;
        struct stat st {};
        if (int err = entry_status(full, &st); err != 0) {
            if (is_missing_entry(err))
                continue;
            return failed_on(entry, full, err);
        }
        fill_from_stat(entry, name, st);
        return 1;
    }
}

void findclos(dir_entry* entry)
{
    if (entry->dirhandle != nullptr) {
        closedir(entry->dirhandle);
        entry->dirhandle = nullptr;
    }
}

int setd(const char* dir) { return chdir(NativePath(dir).c_str()) == 0 ? 1 : 0; }

int getd(std::string* buffer)
{
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return 0;
    *buffer = cwd;
    return 1;
}

int sector() { return 512; }
int cluster() { return 2; }
int clusters() { return 500; }
