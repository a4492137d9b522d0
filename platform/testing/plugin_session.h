// A reader plug-in opened through its exported start entry point, loaded by
// file name as a host loads it, for tests and benchmarks: the host, the
// stream, the reader's handle and the loop over the objects it gives. Each
// reader's own session (dwg/testing, vsd/testing) adds how its objects are
// read back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "common/gf_services.h"
#include "platform/host/host.h"

namespace docsuite::testing {

using PluginStartFn = void* (*)(_GFTPIOobj*, _GFTPprofile*);

// Plug-ins sit beside the tests in build/bin; benchmarks run from build/bench.
inline gfhost::HostOptions PluginHostOptions() {
    gfhost::HostOptions o;
    o.pluginDir = gfhost::executableDir();
    if (o.pluginDir.size() >= 6 && o.pluginDir.compare(o.pluginDir.size() - 6, 6, "/bench") == 0)
        o.pluginDir += "/../bin";
    return o;
}

// The start entry point `symbol` of the plug-in library `library`, which is
// loaded once per process and stays loaded; null while either is missing.
inline PluginStartFn PluginStart(gfhost::Host& host, const std::string& library, const std::string& symbol) {
    struct Loaded {
        gfhost::Library lib;
        PluginStartFn start = nullptr;
    };
    static std::map<std::pair<std::string, std::string>, std::unique_ptr<Loaded>> loaded;
    std::unique_ptr<Loaded>& slot = loaded[{library, symbol}];
    if (slot == nullptr) slot = std::make_unique<Loaded>();
    if (slot->start == nullptr) {
        std::string error;
        if (!slot->lib.loaded() && !slot->lib.open(host.libraryPath(library), &error)) return nullptr;
        slot->start = reinterpret_cast<PluginStartFn>(slot->lib.symbol(symbol.c_str()));
    }
    return slot->start;
}

class PluginSession {
public:
    gfhost::Host host;
    _GFTPprofile profile{};
    _GFTPIOobj* stream = nullptr;
    SourceHandle* handle = nullptr;

    PluginSession(std::string library, std::string symbol, uint32_t pgFlags)
        : host(PluginHostOptions()), library_(std::move(library)), symbol_(std::move(symbol)) {
        host.genServices()->nPGFlags = pgFlags;
    }
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;
    ~PluginSession() {
        if (handle) handle->fpShutDown(handle);
        if (stream) gfhost::Host::releaseStream(stream);
    }

    // Starts the reader on a copy of the bytes, or on a file; `options` (or
    // none, for the profile's own) is the reader's options block.
    bool OpenMemory(const void* data, size_t size, void* options = nullptr) {
        stream = host.memoryStream(data, size);
        return Start(options);
    }
    bool OpenPath(const std::string& path, void* options = nullptr) {
        stream = host.fileStream(path, "rb");
        return stream != nullptr && Start(options);
    }
    bool Start(void* options = nullptr) {
        profile = host.makeProfile(0);
        if (options != nullptr) profile.pOptions = options;
        host.genServices()->nLastError = 0;
        PluginStartFn start = PluginStart(host, library_, symbol_);
        if (start == nullptr) return false;
        handle = static_cast<SourceHandle*>(start(stream, &profile));
        return handle != nullptr;
    }
    uint32_t error() { return host.genServices()->nLastError; }

    // Hands each object the reader gives to take, then destroys it, until the
    // reader has no more, `limit` objects were taken, or take returns false.
    template <typename Take>
    void ForEachObject(size_t limit, Take take) {
        _GFTPgfifServices* t = host.objServices();
        for (size_t n = 0; n < limit; ++n) {
            _GFTPobject* o = handle->fpGetObject(handle);
            if (o == nullptr) break;
            bool more = take(o);
            t->GFdestroyObject(t, o);
            if (!more) break;
        }
    }

private:
    std::string library_;
    std::string symbol_;
};

}  // namespace docsuite::testing
