// Opens a VSD file (or a document stream wrapped in a compound file) through
// the plug-in's exported entry point, loaded by file name as a host loads it,
// and drains its objects, for tests and benchmarks.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/gf_services.h"
#include "platform/cellarfile/testing/compound_writer.h"
#include "platform/host/host.h"

namespace plancraft::testing {

using StartFn = void* (*)(_GFTPIOobj*, _GFTPprofile*);

// Plug-ins sit beside the tests in build/bin; benchmarks run from build/bench.
inline gfhost::HostOptions PluginHostOptions() {
    gfhost::HostOptions o;
    o.pluginDir = gfhost::executableDir();
    if (o.pluginDir.size() >= 6 && o.pluginDir.compare(o.pluginDir.size() - 6, 6, "/bench") == 0)
        o.pluginDir += "/../bin";
    return o;
}

inline StartFn PluginStart(gfhost::Host& host) {
    static gfhost::Library lib;
    static StartFn start = nullptr;
    if (start == nullptr) {
        std::string error;
        if (!lib.open(host.libraryPath("plancraft"), &error)) return nullptr;
        start = reinterpret_cast<StartFn>(lib.symbol("startSrcVSD"));
    }
    return start;
}

// A compound file holding the stream as its "VisioDocument".
inline std::vector<uint8_t> WrapStream(const std::vector<uint8_t>& stream) {
    cellarfile::testing::CompoundWriter w;
    w.add("VisioDocument", stream);
    return w.bytes();
}

struct DrawnObject {
    uint32_t id;
    std::vector<uint8_t> payload;  // the object's bytes
    std::u16string text;           // text runs: their UTF-16 text
    std::vector<_GFTPpoint> points;  // polygons and polylines: their points
};

struct PluginSession {
    gfhost::Host host;
    _GFTPprofile profile{};
    _GFTPIOobj* stream = nullptr;
    SourceHandle* handle = nullptr;
    std::vector<uint8_t> bytes;

    explicit PluginSession(uint32_t pgFlags = 0) : host(PluginHostOptions()) {
        host.genServices()->nPGFlags = pgFlags;
        host.genServices()->nOutCharSet = 53;
    }
    bool OpenBytes(std::vector<uint8_t> file) {
        bytes = std::move(file);
        stream = host.memoryStream(bytes.data(), bytes.size());
        return Start();
    }
    bool OpenStream(const std::vector<uint8_t>& documentStream) { return OpenBytes(WrapStream(documentStream)); }
    bool OpenFile(const std::string& path) {
        stream = host.fileStream(path, "rb");
        return stream != nullptr && Start();
    }
    bool Start() {
        profile = host.makeProfile(0);
        host.genServices()->nLastError = 0;
        StartFn start = PluginStart(host);
        if (start == nullptr) return false;
        handle = static_cast<SourceHandle*>(start(stream, &profile));
        return handle != nullptr;
    }
    ~PluginSession() {
        if (handle) handle->fpShutDown(handle);
        if (stream) gfhost::Host::releaseStream(stream);
    }
    uint32_t error() { return host.genServices()->nLastError; }

    // Objects up to and including the end object (or the limit), copied.
    std::vector<DrawnObject> Drain(size_t limit = 10000000) {
        std::vector<DrawnObject> out;
        _GFTPgfifServices* t = host.objServices();
        while (out.size() < limit) {
            _GFTPobject* o = handle->fpGetObject(handle);
            if (o == nullptr) break;
            DrawnObject d{o->objectID, {}, {}, {}};
            const auto* b = reinterpret_cast<const uint8_t*>(o);
            d.payload.assign(b, b + sizeof(_GFTPobject));
            if (o->objectID == textStringObjID) {
                int64_t n;
                const uint8_t* p;
                memcpy(&p, b + 32, sizeof p);
                memcpy(&n, b + 40, 8);
                for (int64_t i = 0; p && i + 1 < n; i += 2) d.text += char16_t(p[i] | p[i + 1] << 8);
            }
            const _GFTPptsList* pts = o->objectID == polygonObjID    ? o->u.polygon.pPoints
                                      : o->objectID == polylineObjID ? o->u.polyline.pPoints
                                                                     : nullptr;
            if (pts) d.points.assign(pts->pts, pts->pts + pts->nCount);
            const bool end = o->objectID == theEndObjID;
            out.push_back(std::move(d));
            t->GFdestroyObject(t, o);
            if (end) break;
        }
        return out;
    }

    // The number of objects up to and including the end object, each
    // destroyed as it comes (what a host that streams the objects does).
    size_t Count() {
        size_t n = 0;
        _GFTPgfifServices* t = host.objServices();
        while (_GFTPobject* o = handle->fpGetObject(handle)) {
            ++n;
            const bool end = o->objectID == theEndObjID;
            t->GFdestroyObject(t, o);
            if (end) break;
        }
        return n;
    }

    // The ids of the objects, as a list.
    static std::vector<uint32_t> Ids(const std::vector<DrawnObject>& objs) {
        std::vector<uint32_t> ids;
        for (const auto& o : objs) ids.push_back(o.id);
        return ids;
    }
};

template <typename T>
T PayloadAt(const DrawnObject& o, size_t offset) {
    T v;
    memcpy(&v, o.payload.data() + offset, sizeof v);
    return v;
}

}  // namespace plancraft::testing
