// Opens a shape stream through the plug-in's exported entry points, loaded by
// file name as a host loads it, and drains its objects, for tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/gf_services.h"
#include "platform/host/host.h"
#include "platform/testing/plugin_session.h"

namespace sptest {

// start gives the handle that get and shutDown take. get hands out one object per call and null
// when there are no more.
struct _Plugin {
    void* (*start)(_GFTPIOobj*, _GFTPprofile*) = nullptr;
    _GFTPobject* (*get)(void*) = nullptr;
    void (*shutDown)(void*) = nullptr;
};

using docsuite::testing::PluginHostOptions;

// The plug-in library, loaded once per process; null entries when it is missing.
inline const _Plugin& Plugin(gfhost::Host& host) {
    // Both are static so that the library stays open as long as the function pointers are in use,
    // whichever session asked first.
    static gfhost::Library lib;
    static _Plugin p;
    // Only a successful load is remembered. After a failed open the next call tries again, with
    // the path its own host gives.
    if (!p.start) {
        std::string error;
        if (!lib.open(host.libraryPath("shapeforge"), &error)) return p;
        p.start = reinterpret_cast<void* (*)(_GFTPIOobj*, _GFTPprofile*)>(lib.symbol("startSrcSP"));
        p.get = reinterpret_cast<_GFTPobject* (*)(void*)>(lib.symbol("getObjectSP"));
        p.shutDown = reinterpret_cast<void (*)(void*)>(lib.symbol("shutDownSP"));
    }
    return p;
}

// One drawn object, copied out of the host's object before it is destroyed.
struct Drawn {
    uint32_t id = 0;
    std::vector<uint8_t> payload;  // the object's bytes from +24
    std::vector<_GFTPpoint> points;  // point lists and Bezier control points
    std::string text;                // text runs and bullets: their bytes
    // Offsets count from the start of the object, while payload starts at 24: u32(40) reads
    // payload bytes 16 to 19. A value that doesn't lie wholly inside gives zero, so a wrong offset
    // shows as 0 and not as an error. memcpy avoids any demand on alignment.
    template <typename T>
    T at(size_t objectOffset) const {
        T v{};
        if (objectOffset >= 24 && objectOffset - 24 + sizeof(T) <= payload.size()) memcpy(&v, &payload[objectOffset - 24], sizeof(T));
        return v;
    }
    int32_t i32(size_t off) const { return at<int32_t>(off); }
    uint32_t u32(size_t off) const { return at<uint32_t>(off); }
    int64_t i64(size_t off) const { return at<int64_t>(off); }
};

// Must run before the object is destroyed. Pointers inside payload are copied as plain bytes and
// must not be followed later; points and text hold the deep copies.
inline Drawn Copy(const _GFTPobject* o) {
    Drawn d;
    d.id = o->objectID;
    const auto* b = reinterpret_cast<const uint8_t*>(&o->u);
    d.payload.assign(b, b + sizeof(o->u));
    const GFobjectPayload& u = o->u;
    auto list = [&](const _GFTPptsList* l) {
        if (l) d.points.assign(l->pts, l->pts + l->nCount);
    };
    switch (o->objectID) {
    case polygonObjID: list(u.polygon.pPoints); break;
    case polylineObjID: list(u.polyline.pPoints); break;
    case bezierObjID:
        if (u.bezier.pBezier) {
            // Segments are read as one flat run of four points each, so two segments give eight
            // points with nothing merged at the join.
            const _GFTPpoint* p = &u.bezier.pBezier->seg[0].ptStart;
            d.points.assign(p, p + 4 * u.bezier.pBezier->nSegments);
        }
        break;
    case textStringObjID:
        // The length comes from the object and not from a terminator, so zero bytes inside the
        // text are kept.
        if (u.textString.pText) d.text.assign(reinterpret_cast<const char*>(u.textString.pText), size_t(u.textString.llBytes));
        break;
    case bulletObjID:
        if (u.bullet.pText) d.text.assign(reinterpret_cast<const char*>(u.bullet.pText), size_t(u.bullet.llBytes));
        break;
    default: break;
    }
    return d;
}

struct PluginSession {
    // Declared first, so it is destroyed after the other members and is still there for the
    // destructor body.
    gfhost::Host host;
    _GFTPprofile profile{};
    _GFTPIOobj* stream = nullptr;
    void* handle = nullptr;

    PluginSession() : host(PluginHostOptions()) {}
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;
    // The plug-in got the stream at start, so it is shut down before the stream is released.
    ~PluginSession() {
        if (handle) Plugin(host).shutDown(handle);
        if (stream) gfhost::Host::releaseStream(stream);
    }
    // Call it once per session: a second call would overwrite the stream and handle that the
    // destructor releases. On failure the handle stays null, and the destructor still releases the
    // stream.
    bool Open(const std::vector<uint8_t>& bytes, uint32_t request = 0) {
        stream = host.memoryStream(bytes.data(), bytes.size());
        profile = host.makeProfile(request);
        const _Plugin& p = Plugin(host);
        if (!p.start) return false;
        handle = p.start(stream, &profile);
        return handle != nullptr;
    }
    uint32_t error() { return host.genServices()->nLastError; }
    _GFTPobject* Next() { return handle ? Plugin(host).get(handle) : nullptr; }
    std::vector<Drawn> Drain(size_t limit = 100000000) {
        std::vector<Drawn> out;
        _GFTPgfifServices* t = host.objServices();
        // Each object is copied, then destroyed, before the next is fetched. When limit stops the
        // loop, later calls to Next go on from there.
        while (out.size() < limit) {
            _GFTPobject* o = Next();
            if (!o) break;
            out.push_back(Copy(o));
            t->GFdestroyObject(t, o);
        }
        return out;
    }
};

// The identifiers of the objects, in order.
inline std::vector<uint32_t> Ids(const std::vector<Drawn>& objs) {
    std::vector<uint32_t> ids;
    for (const Drawn& d : objs) ids.push_back(d.id);
    return ids;
}

}  // namespace sptest
