#include "export/convert/binding.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace outfitter {

namespace {

enum DocKind : uint32_t { kWord = 1, kSheet = 2, kSlides = 3 };

constexpr uint32_t kRestrictedAllowed[] = {188, 269, 272, 301, 302, 303, 307, 308, 309, 329};

bool kindOf(uint32_t cls, uint32_t format, uint32_t* kind) {
    switch (cls) {
    case 1:
    case 9: *kind = kWord; return true;
    case 2:
    case 15: *kind = kSheet; return true;
    case 3:
        if (format == 144 || format == 263 || format == 342) {
            *kind = kSheet;
            return true;
        }
        return false;
    case 4:
    case 5:
    case 6:
    case 19: *kind = kSlides; return true;
    case 10:
        if (format == 374) {
            *kind = kWord;
            return true;
        }
        return false;
    default: return false;
    }
}

bool loadExporter(ExportContext* c, const char* name) {
    tag_TPZAPIServices* g = c->pServices;
    void* h = nullptr;
    if (!g->fpLoadLibrary || !g->fpLoadLibrary(g, name, &h) || !h) return false;
    c->hExporterLib = h;
    return true;
}

}  // namespace

int rqxHiFiFormat(ExportContext* c, char* out) {
    tag_TPZAPIServices* g = c->pServices;
    if (!g->fpGetConfigValue || !out) return 0;
    char key[16];
    snprintf(key, sizeof key, "%i", int(c->FileInfo.nFormatID));
    char buf[512] = {};
    int r = g->fpGetConfigValue(g, "HiFi", key, "", buf, sizeof buf, 0);
    if (r > 0) memcpy(out, buf, sizeof buf);
    return r;
}

uint32_t rqxGetRQSALayer(ExportContext* c, _GFTPIOobj* stream, uint32_t* error) {
    tag_TPZAPIServices* g = c->pServices;
    FileFormatInfo& fi = c->FileInfo;
    memset(&fi, 0, sizeof fi);
    fi.llFirst = -1;
    fi.pStream = stream;
    fi.pServices = g;
    if (c->nStateBits & kStateVolumePdf) {
        fi.nClass = 1;
        fi.nFormatID = 200;
    } else {
        if (!g->fpGetFileInfo || !g->fpGetFileInfo(g, &fi)) {
            *error = kErrUnsupported;
            return 0;
        }
        if (fi.nProtection && fi.nFormatID != 200) {
            *error = kErrUnsupported;
            return 0;
        }
    }
    if (fi.nRestriction) {
        bool allowed = false;
        for (uint32_t f : kRestrictedAllowed) allowed = allowed || f == fi.nFormatID;
        if (!allowed) {
            *error = kErrRestricted;
            return 0;
        }
    }
    uint32_t kind = 0;
    if (!kindOf(fi.nClass, fi.nFormatID, &kind)) {
        *error = kErrUnsupported;
        return 0;
    }
    fi.szReaderName[sizeof fi.szReaderName - 1] = 0;
    if (strcmp(fi.szReaderName, "PDF") == 0 || strcmp(fi.szReaderName, "PDF2") == 0) {
        if (c->StreamOptions.nConfigBits & 0x1) {
            char value[512] = {};
            if (rqxHiFiFormat(c, value) > 0) {
                if (strcasecmp(value, "leafwright2") == 0) strcpy(fi.szReaderName, "PDF2");
                fi.nClass = 6;
                kind = kSlides;
            }
        } else {
            c->bPdfWordRoute = 1;
        }
    }
    if (kind == kSlides && fi.nFormatID == 294 && fi.nVersion < 11) kind = kWord;
    c->nDocKind = kind;
    if (!c->hExporterLib) {
        bool loaded = false;
        if (kind == kSlides) {
            loaded = loadExporter(c, "soloslide.dll");
        } else if (kind == kSheet) {
            loaded = loadExporter(c, "sologrid.dll");
        } else {
            if (c->nInitFlags & kInitLeafMark) {
                if (fi.nFormatID == 200) loaded = loadExporter(c, "sololeaf.dll");
                if (fi.nFormatID == 210) loaded = loadExporter(c, "solomark.dll");
            }
            if (!loaded) loaded = loadExporter(c, "soloword.dll");
        }
        if (!loaded) {
            *error = kErrLibrary;
            return 0;
        }
    }
    auto get = reinterpret_cast<RQXSAGetInterfaceFunc>(g->fpGetSymbol(g, c->hExporterLib, "RQXSAGetInterface"));
    if (!get) {
        *error = kErrInternal;
        return 0;
    }
    memset(&c->Exporter, 0, sizeof c->Exporter);
    get(&c->Exporter);
    // The driver calls these without testing them.
    const ExporterInterface& e = c->Exporter;
    if (!e.fpOpenExporter || !e.fpCloseExporter || !e.fpOpenDocument || !e.fpGetPageInfo || !e.fpFreePageInfo ||
        !e.fpBeginBlock || !e.fpConvertStep || !e.fpEndBlock) {
        *error = kErrInternal;
        return 0;
    }
    return 1;
}

void rqxFreeSections(ExportContext* c) {
    if (c->Sections.pSections && c->Exporter.fpSections && c->hExporter)
        c->Exporter.fpSections(c->hExporter, &c->Sections, 1);
    c->Sections = RQXSections{};
}

}  // namespace outfitter
