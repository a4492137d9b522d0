// The stand-in document-filtering host: fills both service tables with working
// operations, makes stream objects, loads plug-ins by file name and drives them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/gf_services.h"

namespace gfhost {

struct HostOptions {
    std::string pluginDir;   // where plug-ins and platform libraries are loaded from
    std::string configFile;  // INI-style file: [section] key=value; empty = none
    std::string dataDir;     // host data directory (holds "cbmap.map"); empty = none
    std::string password;    // copied into szPassword
    uint8_t replacementChar = '?';
    uint32_t defaultOutCharSet = 53;  // output character set that fpSetOutputCharSet(0) selects (UTF-8)
    uint32_t pageFlags = 0;           // nPGFlags
    bool graphics = false;            // the options record's graphics word (readers draw pages)
};

// The options record of the start record: its size and where its 32-bit
// graphics word lies.
constexpr size_t kReaderOptionsBytes = 0x200;
constexpr size_t kGraphicsOptionOffset = 0x130;

// A loaded shared library.
class Library {
public:
    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library();
    bool open(const std::string& path, std::string* error);
    void* symbol(const char* name) const;
    bool loaded() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

class Host {
public:
    explicit Host(HostOptions options);
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    ~Host();

    _GFTPgfifServices* objServices();
    tag_TPZAPIServices* genServices();
    const HostOptions& options() const;

    // A start record carrying both tables, with the given request code.
    _GFTPprofile makeProfile(uint32_t request) const;

    // Stream objects. The host owns them until released with releaseStream.
    _GFTPIOobj* fileStream(const std::string& path, const char* mode);
    // The same for a "w" mode over an empty file the caller has open
    // read-write as path (a staged output): the first open takes a duplicate
    // of descriptor instead of opening the path again. The descriptor stays
    // the caller's.
    _GFTPIOobj* fileStream(const std::string& path, const char* mode, int descriptor);
    _GFTPIOobj* memoryStream(const void* data, size_t size);  // read-only copy
    _GFTPIOobj* outputMemoryStream();                          // grows as written
    static std::vector<uint8_t> streamBytes(_GFTPIOobj* memoryStream);
    static void releaseStream(_GFTPIOobj* stream);
    // The system's error number of a file stream's first failed open, write,
    // seek or close (0 when none failed, or for other streams).
    static int streamErrno(_GFTPIOobj* stream);
    // How many writes and closes of file streams have failed in this
    // process, and the errno of the last.
    static uint64_t fileWriteFailures(int* lastErrno = nullptr);

    // The full path of a library in the plug-in directory: "<dir>/lib<name>.so".
    std::string libraryPath(const std::string& name) const;

    // The document's font table that fpGetFontName answers from.
    void setFontName(int32_t index, const std::string& name);
    // The texts fpLogMessage recorded.
    std::vector<std::string> loggedMessages() const;

    // Bookkeeping the tests read.
    int64_t liveBlocks() const;   // heap blocks not yet freed
    int64_t liveObjects() const;  // drawing objects not yet destroyed
    std::vector<std::string> textureCallbacksSeen() const;
    std::vector<HostOption> hostOptions() const;  // as fpSetHostOption left them

    struct State;
private:
    std::unique_ptr<State> state_;
};

// Default plug-in directory: the folder of the running executable.
std::string executableDir();

}  // namespace gfhost
