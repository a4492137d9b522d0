// Stream information: the format detector's verdict and the document's
// character set, asked of the exporter that serves the document.
#include <cstring>

#include "export/anchors/callback.h"
#include "export/context/export_api.h"
#include "export/context/context.h"
#include "export/convert/binding.h"

using namespace outfitter;

extern "C" {

// Detection runs first and decides whether the call can succeed; the character set is an addition
// that may be absent. The detector is loaded on the first call and kept in the context for later
// ones. If no exporter is open, one is opened for the query and closed again, with hExporter set
// in between. The character set found is also stored in the services table, where a later call
// made during a conversion reads it.
uint32_t rqxGetStreamInfoUnguarded(void* context, _GFTPIOobj* input, StreamInfo* info) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c || !input || !info) return 0;
    memset(info, 0, sizeof *info);
    tag_TPZAPIServices* g = c->pServices;
    if (!c->hDetectLib) {
        void* h = nullptr;
        if (!g->fpLoadLibrary || !g->fpLoadLibrary(g, "brokerlet.dll", &h)) return 0;
        auto get = reinterpret_cast<AdGetADservicesFunc>(g->fpGetSymbol(g, h, "adGetADservices"));
        if (!get) {
            g->fpFreeLibrary(g, h);
            return 0;
        }
        // The library stays loaded because the detector obtained from it is used again by later
        // calls.
        c->hDetectLib = h;
        c->pDetector = get(g);
    }
    auto* detector = static_cast<RQDetector*>(c->pDetector);
    if (!detector || !detector->fpDetect || !g->fpCreateReaderObject) return 0;
    RQReaderObject* reader = g->fpCreateReaderObject(g, input);
    if (!reader) return 0;
    // From here on every return goes through this lambda, so the reader is released on each path.
    auto release = [&](uint32_t r) {
        if (reader->fpRelease) reader->fpRelease(reader);
        return r;
    };
    uint32_t r = detector->fpDetect(detector, reader, &info->nDetection);
    if (r == 0xFFFFFFFFu) {
        info->nDetection = 0xFFFFFFFFu;
        return release(0);
    }
    // Both 0 and all ones mean that there is no usable format, even if the detector's own return
    // value was not an error.
    if (info->nDetection == 0 || info->nDetection == 0xFFFFFFFFu) return release(0);
    // An exporter is already at work on this context, so its character set is reused; opening a
    // second one would overwrite hExporter.
    if (c->hExporter) {
        info->nCharSet = g->nOutCharSet;
        return release(1);
    }
    uint32_t err = 0;
    // The format is known even if no exporter can be had for it, so the call still succeeds,
    // without a character set.
    if (!rqxGetRQSALayer(c, input, &err)) return release(1);
    void* handle = c->Exporter.fpOpenExporter ? c->Exporter.fpOpenExporter(c, c, &err, rqxCallBack) : nullptr;
    if (!handle) return release(0);
    if (err) {
        xFree(c, handle);
        c->hExporter = nullptr;
        return release(0);
    }
    c->hExporter = handle;
    // A document that does not open still ends in 1, since the detection stands.
    if (c->Exporter.fpOpenDocument(handle, reader, &c->FileInfo, 4, nullptr, nullptr, &err)) {
        uint32_t cs = c->Exporter.fpGetCharSet ? c->Exporter.fpGetCharSet(handle) : info->nCharSet;
        if (cs) {
            info->nCharSet = cs;
            g->nOutCharSet = cs;
        }
    }
    c->Exporter.fpCloseExporter(handle);
    // Left set, the handle would make the next call take the shortcut above with a closed
    // exporter.
    c->hExporter = nullptr;
    return release(1);
}

}  // extern "C"
