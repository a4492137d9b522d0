// The VSD reader's plug-in session: opens a VSD file (or a document stream
// wrapped in a compound file) through the exported entry point and drains its
// objects, for tests and benchmarks.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/gf_services.h"
#include "platform/cellarfile/testing/compound_writer.h"
#include "platform/host/host.h"
#include "platform/testing/plugin_session.h"

namespace plancraft::testing {

using docsuite::testing::PluginHostOptions;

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

struct PluginSession : docsuite::testing::PluginSession {
    std::vector<uint8_t> bytes;

    explicit PluginSession(uint32_t pgFlags = 0)
        : docsuite::testing::PluginSession("plancraft", "startSrcVSD", pgFlags) {
        host.genServices()->nOutCharSet = 53;
    }
    bool OpenBytes(std::vector<uint8_t> file) {
        bytes = std::move(file);
        return OpenMemory(bytes.data(), bytes.size());
    }
    bool OpenStream(const std::vector<uint8_t>& documentStream) { return OpenBytes(WrapStream(documentStream)); }
    bool OpenFile(const std::string& path) { return OpenPath(path); }

    // Objects up to and including the end object (or the limit), copied.
    std::vector<DrawnObject> Drain(size_t limit = 10000000) {
        std::vector<DrawnObject> out;
        ForEachObject(limit, [&out](_GFTPobject* o) {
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
            return !end;
        });
        return out;
    }

    // The number of objects up to and including the end object, each
    // destroyed as it comes (what a host that streams the objects does).
    size_t Count() {
        size_t n = 0;
        ForEachObject(SIZE_MAX, [&n](_GFTPobject* o) {
            ++n;
            return o->objectID != theEndObjID;
        });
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
