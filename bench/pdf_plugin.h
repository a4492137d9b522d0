// The PDF reader plug-in loaded by file name on the stand-in host, as the
// benchmarks drive it.
#pragma once
#include <string>

#include "common/gf_services.h"
#include "platform/host/host.h"

namespace bench {

using StartFn = void* (*)(_GFTPIOobj*, _GFTPprofile*);
using GetFn = _GFTPobject* (*)(void*);
using ShutFn = void (*)(void*);

// Plug-ins sit in build/bin, beside build/bench where the benchmarks run.
inline gfhost::HostOptions PluginHostOptions() {
    gfhost::HostOptions o;
    o.pluginDir = gfhost::executableDir() + "/../bin";
    return o;
}

struct PdfPlugin {
    gfhost::Host host;
    gfhost::Library lib;
    StartFn start = nullptr;
    GetFn get = nullptr;
    ShutFn shut = nullptr;
    std::string error;

    explicit PdfPlugin(const gfhost::HostOptions& opts = PluginHostOptions()) : host(opts) {
        if (!lib.open(host.libraryPath("leafwright"), &error)) return;
        start = reinterpret_cast<StartFn>(lib.symbol("startSrcPDF"));
        get = reinterpret_cast<GetFn>(lib.symbol("getPDFobject"));
        shut = reinterpret_cast<ShutFn>(lib.symbol("shutDownPDFsrc"));
        if (!start || !get || !shut) error = "the plug-in lacks its entry points";
    }
    bool ok() const { return error.empty(); }
};

}  // namespace bench
