// Test helper: runs a PDF through the real plug-in on the stand-in host and
// keeps every picture it hands out, read through the picture stream the way
// a host reads it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/gf_objects.h"
#include "common/gf_stream.h"
#include "platform/host/host.h"

namespace picprobe {

struct Picture {
    uint64_t number = 0;
    uint32_t format = 0;
    std::string name;
    bool opened = false;
    int64_t size = 0;      // llSize after opening
    std::vector<uint8_t> bytes;
    bool fillFollows = false;  // a picture fill with this number came next
    bool rectFollows = false;  // then the unit square
};

struct Run {
    bool started = false;
    uint32_t error = 0;
    std::vector<uint32_t> ids;
    std::vector<Picture> pictures;
    std::vector<TransformRecord> matrices;
    std::vector<std::string> texts;  // UTF-16 text runs as raw bytes
    std::vector<std::pair<int32_t, int32_t>> textAt;  // where each of texts starts (its box's first corner)
    // The text attributes in force at each of texts: colour as 0xRRGGBB, height.
    std::vector<std::pair<uint32_t, int32_t>> textLook;
};

// Reads a whole picture stream: open, seek to the start, read, close.
inline void ReadPicture(_GFTPIOobj* s, Picture* p) {
    p->name = s->pszName ? s->pszName : "";
    if (!s->qnOpenFunc || !s->qnOpenFunc(s)) return;
    p->opened = true;
    p->size = s->llSize;
    if (s->qnSeekFunc) s->qnSeekFunc(s, 0, 0);
    char buf[65536];
    int n;
    while (s->qnReadFunc && (n = s->qnReadFunc(s, buf, sizeof buf)) > 0) p->bytes.insert(p->bytes.end(), buf, buf + n);
    if (s->qnCloseFunc) s->qnCloseFunc(s);
}

inline gfhost::HostOptions Options(const std::string& configFile = "") {
    gfhost::HostOptions o;
    o.pluginDir = gfhost::executableDir();
    o.configFile = configFile;
    return o;
}

// Opens path (or the bytes given) with the plug-in and drains every object.
// onStream, when given, sees each picture stream before it is read.
inline Run RunPlugin(const std::string& path, const std::string* bytes = nullptr, const std::string& configFile = "",
                     size_t limit = 2000000, const std::function<void(_GFTPIOobj*)>& onStream = {}) {
    Run run;
    gfhost::Host host(Options(configFile));
    gfhost::Library lib;
    std::string err;
    if (!lib.open(host.libraryPath("leafwright"), &err)) return run;
    using StartFn = void* (*)(_GFTPIOobj*, _GFTPprofile*);
    auto start = reinterpret_cast<StartFn>(lib.symbol("startSrcPDF"));
    if (!start) return run;
    _GFTPprofile profile = host.makeProfile(0);
    _GFTPIOobj* input = bytes ? host.memoryStream(bytes->data(), bytes->size()) : host.fileStream(path, "rb");
    host.genServices()->nLastError = 0;
    auto* handle = static_cast<SourceHandle*>(start(input, &profile));
    run.error = host.genServices()->nLastError;
    if (handle) {
        run.started = true;
        _GFTPgfifServices* t = host.objServices();
        std::pair<uint32_t, int32_t> look{0, 0};
        while (run.ids.size() < limit) {
            _GFTPobject* o = handle->fpGetObject(handle);
            if (!o) break;
            run.ids.push_back(o->objectID);
            if (o->objectID == textureObjID && o->u.texture.pStream) {
                Picture p;
                p.number = o->u.texture.nPicture;
                p.format = o->u.texture.nFormat;
                if (onStream) onStream(o->u.texture.pStream);
                ReadPicture(o->u.texture.pStream, &p);
                run.pictures.push_back(std::move(p));
            } else if (o->objectID == filledAreaAttObjID && !run.pictures.empty() && o->u.fillAtt.nFillKind == 4 &&
                       uint64_t(o->u.fillAtt.nPatternValue) == run.pictures.back().number &&
                       run.ids.size() >= 2 && run.ids[run.ids.size() - 2] == textureObjID) {
                run.pictures.back().fillFollows = o->u.fillAtt.nPictureMode == 4 && o->u.fillAtt.bOpaqueBack == 1;
            } else if (o->objectID == rectangleObjID && run.ids.size() >= 3 &&
                       run.ids[run.ids.size() - 3] == textureObjID && !run.pictures.empty()) {
                const int32_t* b = o->u.rect.rcBox;
                run.pictures.back().rectFollows = b[0] == 0 && b[1] == 0 && b[2] == 1000 && b[3] == 1000;
            } else if (o->objectID == matrixAttObjID) {
                run.matrices.push_back(o->u.matrix);
            } else if (o->objectID == textObjID && o->u.text.pText) {
                run.texts.emplace_back(reinterpret_cast<const char*>(o->u.text.pText), size_t(o->u.text.llLength));
                run.textAt.emplace_back(o->u.text.rcBox[0], o->u.text.rcBox[1]);
                run.textLook.push_back(look);
            } else if (o->objectID == textAttObjID) {
                const _GFTPcolor& c = o->u.textAtt.color;
                look = {uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b, o->u.textAtt.nHeight};
            }
            t->GFdestroyObject(t, o);
        }
        handle->fpShutDown(handle);
    }
    gfhost::Host::releaseStream(input);
    return run;
}

// UTF-16 big-endian bytes of ASCII text.
inline std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += '\0';
        out += c;
    }
    return out;
}

}  // namespace picprobe
