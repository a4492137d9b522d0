// Opens PDF bytes through the reader's entry points on the stand-in host and
// drains its objects, for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/gf_services.h"
#include "platform/host/host.h"

extern "C" {
void* startSrcPDF(_GFTPIOobj* input, _GFTPprofile* profile);
_GFTPobject* getPDFobject(void* handle);
int gotoPDFPage(void* handle, int32_t page);
int getPDFPageNames(void* handle, uint32_t* count, char*** names);
void shutDownPDFsrc(void* handle);
}

namespace pdftest {

inline gfhost::HostOptions TestHostOptions() {
    gfhost::HostOptions o;
    o.pluginDir = gfhost::executableDir();
    return o;
}

// One document opened on a host of its own.
struct ReaderSession {
    gfhost::Host host;
    _GFTPprofile profile{};
    _GFTPIOobj* stream = nullptr;
    void* handle = nullptr;

    explicit ReaderSession(const std::string& bytes, const gfhost::HostOptions& options = TestHostOptions())
        : host(options) {
        profile = host.makeProfile(0);
        stream = host.memoryStream(bytes.data(), bytes.size());
        handle = startSrcPDF(stream, &profile);
    }
    ~ReaderSession() {
        if (handle) shutDownPDFsrc(handle);
        gfhost::Host::releaseStream(stream);
    }
    uint32_t error() { return host.genServices()->nLastError; }

    // Identifiers of every object handed out until none comes (at most limit).
    std::vector<uint32_t> DrainIds(size_t limit = 1000000) {
        std::vector<uint32_t> ids;
        _GFTPgfifServices* t = host.objServices();
        while (ids.size() < limit) {
            _GFTPobject* o = getPDFobject(handle);
            if (o == nullptr) break;
            ids.push_back(o->objectID);
            t->GFdestroyObject(t, o);
        }
        return ids;
    }
};

inline int CountOf(const std::vector<uint32_t>& ids, uint32_t id) {
    int n = 0;
    for (uint32_t v : ids) n += v == id;
    return n;
}

}  // namespace pdftest
