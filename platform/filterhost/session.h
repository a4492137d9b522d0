// A reader plug-in loaded by file name and started on one document, and the
// EMF target started beside it: the two halves of a conversion.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/host.h"

namespace filterhost {

// How many leading bytes of a file the signature tests see.
constexpr size_t kSignatureBytes = 1024;

struct ReaderKind {
    const char* format;      // "pdf"
    const char* library;     // plug-in name, e.g. "leafwright"; what `info` calls the reader
    const char* startEntry;  // e.g. "startSrcPDF"
    // True when the file's first bytes (at most kSignatureBytes) are this format.
    bool (*matches)(const uint8_t* head, size_t size);
    // False for readers whose context header keeps other things in the places
    // of the page-names and summary operations: the host must not call them.
    bool hasPageNames;
    // The fill function of the plug-in's container-reader interface, for
    // readers that are also containers (extract); nullptr for the others.
    const char* containerEntry;
    // A further test on the whole file for formats that share their first
    // bytes with others (compound files); nullptr when the bytes decide.
    bool (*matchesFile)(const std::string& path);
    // What the file lacks of its end, as a file cut short does, or nullptr
    // when it ends whole; nullptr for formats whose end tells nothing. The
    // reader may still read what is left, so the commands say so.
    const char* (*endMissing)(const std::string& path);
};

// The reader for a file, chosen by its first bytes; nullptr when unknown, with
// the reason in *error and the error word (7 unknown format, 16 unreadable)
// in *word when given.
// What a file that cannot be opened for reading is said to be, from errno.
std::string cannotOpenReason(int err);
// The first bytes of a file, at most kSignatureBytes of them: the count, or
// -1 (errno set) when the file cannot be opened.
long readFileHead(const std::string& path, uint8_t* head);
const ReaderKind* detectReader(const std::string& path, std::string* error, uint32_t* word = nullptr);

// Every reader filterhost knows, in the order their signatures are tried.
const ReaderKind* readerTable(size_t* count);

class ReaderSession {
public:
    ReaderSession(gfhost::Host& host, uint32_t request);
    ReaderSession(const ReaderSession&) = delete;
    ReaderSession& operator=(const ReaderSession&) = delete;
    ~ReaderSession();

    // Loads the plug-in and starts it on the file. On failure returns false
    // with a one-line reason in *error.
    bool open(const ReaderKind& kind, const std::string& path, std::string* error);

    _GFTPobject* next();  // the next drawing object, owned by the caller
    bool gotoPage(int page);
    std::vector<std::string> pageNames();
    void destroy(_GFTPobject* object);

    _GFTPprofile& profile() { return profile_; }
    const ReaderKind* kind() const { return kind_; }
    // What the opened file lacks of its end (see ReaderKind), or nullptr.
    const char* endMissing() const { return endMissing_; }
    SourceHandle* handle() { return handle_; }
    gfhost::Host& host() { return host_; }

private:
    gfhost::Host& host_;
    _GFTPprofile profile_;
    gfhost::Library lib_;
    const ReaderKind* kind_ = nullptr;
    _GFTPIOobj* input_ = nullptr;
    SourceHandle* handle_ = nullptr;
    const char* endMissing_ = nullptr;
};

class EmfTarget {
public:
    explicit EmfTarget(ReaderSession& reader) : EmfTarget(reader.host(), reader.profile()) {}
    // A writer started on a start record of the host's own (charts).
    EmfTarget(gfhost::Host& host, _GFTPprofile& profile) : host_(host), profile_(profile) {}
    EmfTarget(const EmfTarget&) = delete;
    EmfTarget& operator=(const EmfTarget&) = delete;
    ~EmfTarget();
    bool open(_GFTPIOobj* firstOutput, int (*progress)(void*), std::string* error);
    int put(_GFTPobject* object);  // the writer's result; the object is gone afterwards

private:
    gfhost::Host& host_;
    _GFTPprofile& profile_;
    gfhost::Library lib_;
    TargetHandle* handle_ = nullptr;
};

}  // namespace filterhost
