// A destination file written under a temporary name in its own folder and
// renamed over the final name only when it is complete, so that a copy that
// fails or is interrupted leaves the old file as it was and no partial file.
#pragma once

#include <string>

class StagedFile {
public:
    StagedFile() = default;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    // Removes the temporary file unless commit() has put it in place.
    ~StagedFile();

    // Opens the output for finalPath (a native path). A link is followed to
    // the file it names. An existing destination that is not a regular file
    // (a device such as the null device) is written directly. Returns 0 or
    // the error number: EISDIR for a directory, EACCES for an existing file
    // that may not be written.
    int open(const std::string& finalPath);
    int fd() const { return fd_; }
    // Whether the output is a temporary file that commit() renames.
    bool staged() const { return staged_; }
    // Starts the output again from its beginning, empty.
    int restart();
    // Closes the output and renames it over the final name; 0 or the error
    // number, after which nothing of the output is left.
    int commit();
    // Closes and removes the output now.
    void discard();

private:
    int fd_ = -1;
    bool staged_ = false;
    std::string final_;
    std::string temp_;
};

// SIGINT, SIGTERM and SIGHUP remove the temporary file of the output being
// written before the process ends by the signal. Installed by the first
// open(); signals that the process ignores stay ignored.
void InstallStagedFileCleanup();
