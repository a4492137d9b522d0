// The OS layer: C-callable wrappers over the operating system (libraries,
// descriptors, directories, memory, temporary names, advisory locks). Most
// members pass straight through; the ones documented here add rules.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/time.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#define RQVOS_API __attribute__((visibility("default")))

extern "C" {

// A write-lock record; the caller owns the storage.
struct rqvos_flock {
    struct flock lock;  // filled by each lock call
    char* path;         // private copy of the file's name
    int32_t fd;         // descriptor of the open file, -1 when none
};

RQVOS_API void* rqvos_dlopen(const char* path, int flags);
RQVOS_API void* rqvos_dlsym(void* handle, const char* name);
RQVOS_API int rqvos_dlclose(void* handle);
RQVOS_API char* rqvos_dlerror(void);

// Sizes above 0x7FFFFFFF are refused; see the source for each rule.
RQVOS_API void* rqvos_malloc(size_t size);
RQVOS_API void* rqvos_calloc(size_t count, size_t size);
RQVOS_API void* rqvos_realloc(void* block, size_t size);
RQVOS_API void* rqvos_Saferealloc(void* block, size_t size);
RQVOS_API void* rqvos_valloc(size_t size);
RQVOS_API void rqvos_free(void* block);

// Descriptors opened here are moved to 256 and above when the system allows.
RQVOS_API int32_t rqvos_fopen(const char* path, const char* mode);
RQVOS_API int32_t rqvos_open(const char* path, int flags);
RQVOS_API int64_t rqvos_fread(int32_t fd, void* buffer, size_t size, size_t count);
RQVOS_API int64_t rqvos_fwrite(int32_t fd, const void* buffer, size_t size, size_t count);
RQVOS_API ssize_t rqvos_read(int32_t fd, void* buffer, size_t length);
RQVOS_API ssize_t rqvos_write(int32_t fd, const void* buffer, size_t length);
RQVOS_API off_t rqvos_lseek(int32_t fd, off_t offset, int whence);
RQVOS_API int rqvos_fseek(int32_t fd, off_t offset, int whence);
RQVOS_API off_t rqvos_ftell(int32_t fd);
RQVOS_API int64_t rqvos_filesize(int32_t fd);
RQVOS_API int rqvos_fclose(int32_t fd);
RQVOS_API int rqvos_close(int32_t fd);
RQVOS_API int rqvos_fstat(int32_t fd, struct stat* st);
RQVOS_API int rqvos_stat(const char* path, struct stat* st);
RQVOS_API int rqvos_ftruncate(int32_t fd, off_t length);
RQVOS_API int rqvos_fsync(int32_t fd);
RQVOS_API int rqvos_statfs(const char* path, struct statfs* st);
RQVOS_API int rqvos_access(const char* path, int mode);
RQVOS_API int rqvos_utimes(const char* path, const struct timeval times[2]);
RQVOS_API int rqvos_unlink(const char* path);
RQVOS_API int rqvos_rename(const char* from, const char* to);
RQVOS_API int rqvos_chdir(const char* path);
RQVOS_API char* rqvos_getcwd(char* buffer, size_t size);
// Creates every missing directory of the path; -1 when all existed.
RQVOS_API int rqvos_mkdir(const char* path, mode_t mode);
RQVOS_API int rqvos_rmdir(const char* path);
RQVOS_API mode_t rqvos_umask(mode_t mask);
RQVOS_API int rqvos_chmod(const char* path, mode_t mode);
// A new, existing, empty temporary file's name; release with rqvos_free.
RQVOS_API char* rqvos_tempnam(const char* dir, const char* prefix);
RQVOS_API DIR* rqvos_opendir(const char* path);
RQVOS_API struct dirent* rqvos_readdir(DIR* dir);
RQVOS_API int rqvos_closedir(DIR* dir);
RQVOS_API struct dirent* rqvos_readdir_r(DIR* dir, struct dirent* entry, struct dirent** result);
RQVOS_API int rqvos_system(const char* command);
RQVOS_API void rqvos_exit(int status) __attribute__((noreturn));
RQVOS_API int rqvos_usleep(unsigned int microseconds);

RQVOS_API int rqvos_flock_init(rqvos_flock* lock, int flags, const char* path);
RQVOS_API int rqvos_flock_trywrlock(rqvos_flock* lock, int whence, off_t start, off_t length);
RQVOS_API int rqvos_flock_unlock(rqvos_flock* lock, int whence, off_t start, off_t length);
RQVOS_API int rqvos_flock_free(rqvos_flock* lock);
RQVOS_API void rqvos_dummy(void);

}  // extern "C"
