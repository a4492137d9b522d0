// OS layer: directories and temporary names.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/rqvos/rqvos.h"

namespace {

// Longest path the directory creation works on; a longer one is refused
// rather than cut, which would create some other directory.
constexpr size_t kMaxMkdirPath = 1024;

}  // namespace

extern "C" {

int rqvos_chdir(const char* path) { return chdir(path); }
char* rqvos_getcwd(char* buffer, size_t size) { return getcwd(buffer, size); }
int rqvos_rmdir(const char* path) { return rmdir(path); }
mode_t rqvos_umask(mode_t mask) { return umask(mask); }
int rqvos_chmod(const char* path, mode_t mode) { return chmod(path, mode); }
DIR* rqvos_opendir(const char* path) { return opendir(path); }
struct dirent* rqvos_readdir(DIR* dir) { return readdir(dir); }
int rqvos_closedir(DIR* dir) { return closedir(dir); }
struct dirent* rqvos_readdir_r(DIR* dir, struct dirent*, struct dirent**) { return readdir(dir); }

int rqvos_mkdir(const char* path, mode_t mode) {
    if (path == nullptr || path[0] == 0) return -1;
    size_t len = strlen(path);
    if (len > kMaxMkdirPath) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // A plain block, so that no allocation failure can throw out of here.
    char* copy = static_cast<char*>(malloc(len + 1));
    if (copy == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    memcpy(copy, path, len + 1);
    size_t from = 0;
    if (len >= 2 && copy[0] == '/' && copy[1] == '/') {
        // A network name: the host part itself is never created.
        const char* slash = len > 3 ? strchr(copy + 3, '/') : nullptr;
        if (slash == nullptr) {
            free(copy);
            return -1;
        }
        from = size_t(slash - copy) + 1;
    } else if (copy[0] == '/') {
        from = 1;
    }
    int result = -1;
    auto attempt = [&](const char* prefix) {
        struct stat st;
        if (stat(prefix, &st) != 0) result = mkdir(prefix, mode);
    };
    for (size_t i = from; i < len; ++i) {
        if (copy[i] != '/') continue;
        copy[i] = 0;
        attempt(copy);
        copy[i] = '/';
    }
    attempt(copy);
    free(copy);
    return result;
}

char* rqvos_tempnam(const char* dir, const char* prefix) {
    if (dir == nullptr) dir = "/tmp";
    if (prefix == nullptr) prefix = "";
    size_t need = strlen(dir) + strlen(prefix) + 16;
    if (need > size_t(INT_MAX)) return nullptr;
    char* name = static_cast<char*>(malloc(need));
    if (name == nullptr) return nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        snprintf(name, need, "%s/%sXXXXXX", dir, prefix);
        int fd = mkstemp(name);
        if (fd >= 0) {
            close(fd);
            return name;
        }
    }
    free(name);
    return nullptr;
}

}  // extern "C"
