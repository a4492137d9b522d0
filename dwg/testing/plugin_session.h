// The DWG reader's plug-in session: opens a drawing through the exported
// entry point and drains its objects, for tests and benchmarks.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/gf_services.h"
#include "common/summary_info.h"
#include "platform/host/host.h"
#include "platform/testing/plugin_session.h"

namespace dwgtest {

using docsuite::testing::PluginHostOptions;

struct DrawnObject {
    uint32_t id;
    std::string text;  // text strings: their bytes
    uint32_t charSet = 0;
    int64_t count = 0;
};

struct PluginSession : docsuite::testing::PluginSession {
    std::vector<uint8_t> options = std::vector<uint8_t>(gfhost::kReaderOptionsBytes, 0);

    explicit PluginSession(uint32_t pgFlags = 0)
        : docsuite::testing::PluginSession("draftmoor", "startSrcDWG", pgFlags) {}
    bool OpenBytes(const std::vector<uint8_t>& bytes, bool graphics = false) {
        return OpenMemory(bytes.data(), bytes.size(), Options(graphics));
    }
    bool OpenFile(const std::string& path, bool graphics = false) { return OpenPath(path, Options(graphics)); }
    // The options block with the graphics word set or cleared.
    void* Options(bool graphics) {
        options[gfhost::kGraphicsOptionOffset] = graphics ? 1 : 0;
        return options.data();
    }

    std::vector<DrawnObject> Drain(size_t limit = 10000000) {
        std::vector<DrawnObject> out;
        ForEachObject(limit, [&out](_GFTPobject* o) {
            DrawnObject d{o->objectID, {}, 0, 0};
            if (o->objectID == textStringObjID) {
                const auto* bytes = reinterpret_cast<const uint8_t*>(o);
                int64_t n;
                const char* p;
                memcpy(&d.count, bytes + 24, 8);
                memcpy(&p, bytes + 32, sizeof p);
                memcpy(&n, bytes + 40, 8);
                memcpy(&d.charSet, bytes + 48, 4);
                if (p && n > 0) d.text.assign(p, size_t(n));
            }
            out.push_back(d);
            return true;
        });
        return out;
    }

    // The text of the drawn objects: strings, "|" between strings, "\t" for a
    // tab, "\n" for a line break and "\p" for a paragraph end.
    static std::string Text(const std::vector<DrawnObject>& objs) {
        std::string s;
        for (const DrawnObject& d : objs) {
            if (d.id == textStringObjID) s += "[" + d.text + "]";
            if (d.id == tabObjID) s += "\\t";
            if (d.id == lineBreakObjID) s += "\\n";
            if (d.id == textParaObjID) s += "\\p";
        }
        return s;
    }

    // The summary record, filled by the reader; freed with the host's heap.
    struct Summary {
        gfhost::Host* host;
        tag_RQSummaryInfoEx rec{0, nullptr};
        int result = 0;
        ~Summary() {
            _GFTPgfifServices* t = host->objServices();
            for (int32_t i = 0; i < rec.nElems; ++i) {
                RQSumInfoElemEx& e = rec.pElems[i];
                if (e.bSet && (e.nType == 1 || e.nType == 3 || e.nType == 6 || e.nType == 7))
                    t->GFfree(t, reinterpret_cast<void*>(uintptr_t(e.uValue)));
                if (e.pcType) t->GFfree(t, e.pcType);
            }
            if (rec.pElems) t->GFfree(t, rec.pElems);
        }
    };
    // The 8-byte value of an element of type 3 or 7.
    static uint64_t BlockValue(const RQSumInfoElemEx& e) {
        uint64_t v = 0;
        if (e.uValue != 0) memcpy(&v, reinterpret_cast<const void*>(uintptr_t(e.uValue)), 8);
        return v;
    }
    void FillSummary(Summary* s) {
        s->host = &host;
        s->result = handle->fpGetSummaryInfoEx(handle, &s->rec, 0);
    }
};

}  // namespace dwgtest
