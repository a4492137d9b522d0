// libFuzzer target: bytes as a shape token stream through startSrcSP, every
// object drained through getObjectSP.
#include <cstddef>
#include <cstdint>

#include "platform/host/host.h"
#include "shapes/entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static gfhost::Host* host = new gfhost::Host(gfhost::HostOptions{});
    _GFTPprofile profile = host->makeProfile(0);
    _GFTPIOobj* stream = host->memoryStream(data, size);
    auto* context = static_cast<_TPSPContext*>(startSrcSP(stream, &profile));
    if (context != nullptr) {
        _GFTPgfifServices* t = host->objServices();
        while (_GFTPobject* o = getObjectSP(context)) t->GFdestroyObject(t, o);
        shutDownSP(context);
    }
    gfhost::Host::releaseStream(stream);
    return 0;
}
