// libFuzzer target: bytes as the VisioDocument stream of an in-memory
// compound file, opened through the plug-in's start entry and drained page
// by page (comments pages and callouts on for every other input).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/gf_services.h"
#include "platform/cellarfile/testing/compound_writer.h"
#include "platform/host/host.h"
#include "vsd/reader/entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static gfhost::Host* host = [] {
        gfhost::HostOptions o;
        o.pluginDir = gfhost::executableDir();
        return new gfhost::Host(o);
    }();
    cellarfile::testing::CompoundWriter w;
    w.add("VisioDocument", std::vector<uint8_t>(data, data + size));
    const std::vector<uint8_t> file = w.bytes();
    host->genServices()->nPGFlags = size % 2 ? 0x110 : 0;
    _GFTPprofile profile = host->makeProfile(0);
    _GFTPIOobj* io = host->memoryStream(file.data(), file.size());
    auto* handle = static_cast<SourceHandle*>(startSrcVSD(io, &profile));
    if (handle) {
        _GFTPgfifServices* t = host->objServices();
        uint32_t count = 0;
        char** names = nullptr;
        handle->fpGetPageNames(handle, &count, &names);
        for (size_t n = 0; n < 2000000; ++n) {
            _GFTPobject* o = handle->fpGetObject(handle);
            if (!o) break;
            const bool end = o->objectID == theEndObjID;
            t->GFdestroyObject(t, o);
            if (end) break;
        }
        handle->fpShutDown(handle);
    }
    gfhost::Host::releaseStream(io);
    return 0;
}
