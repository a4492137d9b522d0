// The notebook reader plug-in loaded by file name through the stand-in host,
// as a host loads it, with helpers to drain its pages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/container_reader.h"
#include "platform/host/host.h"

namespace jotbinder::testing {

// One drawing object as the tests look at it.
struct Drawn {
    uint32_t id = 0;
    std::string text;       // text runs, as UTF-8
    uint32_t charset = 0;
    int64_t chars = 0, bytes = 0;
    int32_t box[4] = {};    // text frames
    uint32_t frameKind = 0;
    int32_t fontHeight = 0;
};

class OnePlugin {
public:
    OnePlugin();
    ~OnePlugin();
    OnePlugin(const OnePlugin&) = delete;
    OnePlugin& operator=(const OnePlugin&) = delete;
    bool loaded() const { return lib_.loaded(); }
    const std::string& error() const { return error_; }
    gfhost::Host& host() { return host_; }

    void* (*startSrcONE)(_GFTPIOobj*, _GFTPprofile*) = nullptr;
    void (*fillContainer)(ContainerReaderInterface*) = nullptr;

    // Starts the reader on bytes; the handle (null on failure) and the
    // error word.
    void* start(const std::vector<uint8_t>& bytes, _GFTPprofile* profile, uint32_t* error);
    // Every object until the reader returns none, split at next-page objects.
    std::vector<std::vector<Drawn>> drain(void* handle, size_t limit = 1000000);
    void shutDown(void* handle);
    void* symbol(const char* name) const { return lib_.symbol(name); }
    _GFTPIOobj* input() const { return input_; }

private:
    gfhost::Host host_;
    gfhost::Library lib_;
    std::string error_;
    _GFTPIOobj* input_ = nullptr;
};

// UTF-16LE bytes as UTF-8.
std::string Utf16ToUtf8(const uint8_t* p, size_t bytes);

// The caller's allocator of the container interface: blocks freed together.
class TestPool {
public:
    TestPool();
    ~TestPool();
    tag_RQCTNHeap* heap() { return &heap_; }
    tag_RQAllocator* allocator() { return &table_; }

private:
    tag_RQAllocator table_{};
    tag_RQCTNHeap heap_{};
    std::vector<void*> blocks_;
};

}  // namespace jotbinder::testing
