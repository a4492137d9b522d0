// Plain file copy and the creation and removal of files and directories.
// Results are 0 or the operating system's error number.
#pragma once

#include "stagedfile.h"

#include <sys/stat.h>

#include <cstddef>
#include <string>

// Result of a copy whose source and destination are one file: nothing is
// written, since opening the destination would truncate the source.
constexpr int kErrorSameFile = -2;

constexpr int kCopyKeepCurrentTime = 0x1;

// The buffer the copies read into and write from. Built without arguments
// it is the static buffer of 1,048,576 bytes, the fallback when the driver
// cannot have its heap buffer.
struct CopyBuffer {
    CopyBuffer();
    CopyBuffer(char* buffer, std::size_t size) : copybuffer(buffer), copybuffersize(size) {}

    char* copybuffer;
    std::size_t copybuffersize;
};

// The two ends of a copy or conversion: the source, opened without waiting
// (a FIFO put in a file's place cannot block the run), with its status, and
// the staged output for the destination.
struct CopyEnds {
    CopyEnds() = default;
    CopyEnds(const CopyEnds&) = delete;
    CopyEnds& operator=(const CopyEnds&) = delete;
    ~CopyEnds();
    // 0 or the error number; kErrorSameFile when both name one file.
    int open(const char* SrcFile, const char* DstFile);

    int in = -1;
    struct stat source {};
    std::string dst;  // the destination as a native path
    StagedFile out;
};

int copyfile(const CopyBuffer& buffer, const char* SrcFile, const char* DstFile, int Flags);
// Reads the whole source and discards it: the copy to the null device.
int copytonull(const CopyBuffer& buffer, const char* SrcFile);
int makedir(const char* DstFile);
int deletefile(const char* File);
int deletedir(const char* DstDir);
// Writes all of len bytes, going on after partial writes; 0 or error number.
int write_all(int fd, const void* data, std::size_t len);
// Whether the two paths name one existing file.
bool same_file(const char* path1, const char* path2);
