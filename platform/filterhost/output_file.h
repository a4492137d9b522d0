// Output files written whole or not at all, the one rule of every command
// that writes files: the bytes go to a temporary file beside the final one,
// which is renamed over the final name once complete. A file that is not
// committed is removed, by its owner's destructor or, when the process is
// ended by SIGINT, SIGTERM, SIGHUP or SIGPIPE, by the signal handler.
#pragma once
#include <cstddef>
#include <string>

namespace filterhost {

// The system's words for an error number.
std::string systemError(int err);

class OutputFile {
public:
    explicit OutputFile(std::string finalPath);
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file (hidden, in the final file's folder, with
    // its extension). A final name that is a device or a pipe is opened and
    // written as it is. False with "cannot create FINAL: reason".
    bool create(std::string* error);
    // Appends bytes to the temporary file. False with "cannot write FINAL: reason".
    bool write(const void* data, size_t size, std::string* error);
    // Closes the temporary file and renames it to the final name; false with
    // the reason, the temporary file removed. With replace false an existing
    // file of the final name stays and the commit fails.
    bool commit(std::string* error, bool replace = true);
    // Removes the temporary file.
    void discard();

    // Where a writer that opens files by name writes (empty before create).
    const std::string& tempPath() const { return temp_; }
    // The temporary file, open read-write, until commit; -1 for a device or
    // pipe written as it is, or before create.
    int stagedDescriptor() const { return direct_ ? -1 : fd_; }
    // Up to size bytes from the start of the temporary file, before commit:
    // the count read, -1 when it cannot be read.
    long readHead(void* buffer, size_t size) const;
    const std::string& finalPath() const { return final_; }
    bool committed() const { return committed_; }

private:
    void forget();

    std::string final_;
    std::string target_;  // the file renamed over: final_, or the file a link names
    std::string temp_;
    bool direct_ = false;  // final_ is a device or pipe, written as it is
    int fd_ = -1;
    int slot_ = -1;  // in the list the signal handler removes
    bool committed_ = false;
};

// A scratch file of the run, not an output: a new empty file in $TMPDIR (else
// /tmp) whose name starts with stem, removed by the destructor and on the
// signals above.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& stem);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int slot_ = -1;
};

// A hidden folder of the run inside parent (what a plug-in writes into before
// its files take their names), removed with what it holds by the destructor
// and on the signals above.
class ScratchFolder {
public:
    ScratchFolder(const std::string& parent, const std::string& stem);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    bool ok() const { return !path_.empty(); }
    int error() const { return error_; }  // errno of a failed creation
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int error_ = 0;
    int slot_ = -1;
};

// Writes a whole file through an OutputFile.
bool writeOutputFile(const std::string& path, const void* data, size_t size, std::string* error);

// The command's input file: an output whose final name is the same file
// (same device and inode) is refused rather than replaced.
void protectInput(const std::string& path);
// True, with the reason, when path names a protected input.
bool isProtectedInput(const std::string& path, std::string* error);

// Creates a folder and its parents; false with "cannot create folder DIR: reason".
bool makeFolder(const std::string& dir, std::string* error);

}  // namespace filterhost
