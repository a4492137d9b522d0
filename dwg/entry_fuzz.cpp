// libFuzzer target: bytes as a DWG file through startSrcDWG, in text-only and
// in graphics mode, every object of every page drained.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dwg/entry.h"
#include "platform/host/host.h"

// Runs each input twice, with the option byte at 0x130 as 0 and then 1, and leaves crash detection
// to the fuzzer; nothing about the output is checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static gfhost::Host* host = new gfhost::Host(gfhost::HostOptions{});
    static std::vector<uint8_t> options(0x200, 0);
    for (int graphics = 0; graphics < 2; ++graphics) {
        _GFTPprofile profile = host->makeProfile(0);
        options[0x130] = uint8_t(graphics);
        profile.pOptions = options.data();
        _GFTPIOobj* stream = host->memoryStream(data, size);
        void* handle = startSrcDWG(stream, &profile);
        if (handle != nullptr) {
            auto* h = static_cast<SourceHandle*>(handle);
            _GFTPgfifServices* t = host->objServices();
            // The cap ends a drain that never gives a null object.
            for (int i = 0; i < 1000000; ++i) {
                _GFTPobject* o = h->fpGetObject(handle);
                if (o == nullptr) break;
                t->GFdestroyObject(t, o);
            }
            h->fpShutDown(handle);
        }
        // Released after the shutdown, since the context keeps the stream pointer it was started
        // with.
        gfhost::Host::releaseStream(stream);
    }
    return 0;
}
