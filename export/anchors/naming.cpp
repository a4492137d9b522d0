// Names of pictures, page files, bookmarks and the other things a conversion
// produces, and the auxiliary output files made for them.
#include <cstdio>
#include <cstring>
#include <string>

#include "export/anchors/callback.h"
#include "export/anchors/indexes.h"
#include "export/context/export_api.h"
#include "export/context/unguarded.h"
#include "export/context/file_list.h"

namespace outfitter {

namespace {

// Names that do not fit the caller's buffer are refused rather than cut: a
// cut name is not the one whose file was found free.
bool copyName(const std::string& name, char* buffer, uint32_t size) {
    if (!buffer || size == 0 || name.size() >= size) return false;
    memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

constexpr uint32_t kMaxNameAttempts = 1u << 24;

bool isPictureId(uint32_t id) { return id == 0 || id == 1 || id == 9 || id == 14; }

const char* formatExtension(uint32_t value) {
    static const char* const ext[] = {".gif", ".jpg", ".png", ".cgm", ".wmf", ".txt"};
    return value < 6 ? ext[value] : "";
}

const char* extensionOf(ExportContext* c, uint32_t id) {
    const char* markup = (c->nInitFlags & kInitHtml) ? ".htm" : ".xml";
    switch (id) {
    case 0: return formatExtension(c->StreamOptions.nVectorMode);
    case 1: return formatExtension(c->StreamOptions.nPictureFormat);
    case 2:
    case 8:
    case 15: return markup;
    case 9: return ".gif";
    case 10: return ".css";
    case 11: return ".xsl";
    case 14: return ".jpg";
    default: return "";
    }
}

// The directory a name of this id lives in ("" for none) and whether it ends in a separator.
const char* directoryOf(ExportContext* c, uint32_t id, bool* sep) {
    const ExportOptions* o = c->pExportOptions;
    if (o && isPictureId(id) && o->pszPicDir && *o->pszPicDir) {
        *sep = (c->nStateBits & kStatePicDirSep) != 0;
        return o->pszPicDir;
    }
    if (o && o->pszOutputDir && *o->pszOutputDir) {
        *sep = (c->nStateBits & kStateOutDirSep) != 0;
        return o->pszOutputDir;
    }
    *sep = false;
    return "";
}

}  // namespace

bool pagesToFiles(ExportContext* c) {
    return (c->bSplitting && c->apPageStreams) || (c->pTemplateSet && c->pTemplateSet->bSplit);
}

std::string joinPath(const char* dir, bool endsInSep, const std::string& name) {
    if (!dir || !*dir) return name;
    return endsInSep ? std::string(dir) + name : std::string(dir) + "/" + name;
}

uint32_t clientAnchorId(ExportContext* c, uint32_t id) {
    return (c->nInitFlags & kInitHtml) && id >= 12 && id <= 15 ? id - 1 : id;
}

// The client's answer; an answer of 0 stops the conversion as cancelled,
// whichever report it came to (the page walk's or an exporter's).
uint32_t rqxContinueCallBack(ExportContext* c, uint32_t percent) {
    if (!c->pCallbacks || !c->pCallbacks->fpContinue) return 1;
    const uint32_t answer = c->pCallbacks->fpContinue(c->pUserData, percent);
    if (!answer && c->pServices) c->pServices->nLastError = kErrCancelled;
    return answer;
}

namespace {

uint32_t anchorName(void* context, uint32_t id, char* buffer, uint32_t size, const char* title, uint32_t titleLen) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c) return 0;
    if (c->pCallbacks && c->pCallbacks->fpAnchorName)
        return c->pCallbacks->fpAnchorName(c->pUserData, clientAnchorId(c, id), buffer, size, title, titleLen);
    return rqxGetAnchorUnguarded(c, id, buffer, size);
}

uint32_t auxOutput(void* context, uint32_t id, const char* name, OutputStream* stream) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c || !name || !stream) return 0;
    if (c->pCallbacks && c->pCallbacks->fpAuxOutput) return c->pCallbacks->fpAuxOutput(c->pUserData, id, name, stream);
    // A name handed in is a file name in the output folder: any folder part
    // (or a parent step) would put the file somewhere else, so only its last
    // component is used, and names that are nothing but dots are refused.
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    if (!*base || strcmp(base, ".") == 0 || strcmp(base, "..") == 0) return 0;
    if (!c->ppAuxBlocks || c->nAuxUsed == 5) {
        auto* blk = static_cast<OutputStream*>(xCalloc(c, 5, sizeof(OutputStream)));
        if (!blk) return 0;
        auto* list = static_cast<OutputStream**>(xRealloc(c, c->ppAuxBlocks, (c->nAuxBlocks + 1) * sizeof(OutputStream*)));
        if (!list) {
            xFree(c, blk);
            return 0;
        }
        c->ppAuxBlocks = list;
        c->ppAuxBlocks[c->nAuxBlocks++] = blk;
        c->nAuxUsed = 0;
    }
    bool sep = false;
    const char* dir = directoryOf(c, id, &sep);
    std::string path = joinPath(dir, sep, base);
    if (!rqxFileRefList(c, path.c_str())) return 0;
    OutputStream* rec = &c->ppAuxBlocks[c->nAuxBlocks - 1][c->nAuxUsed];
    memset(rec, 0, sizeof *rec);
    tag_TPZAPIServices* g = c->pServices;
    int r = g->fpFileToOutputStreamCreate ? g->fpFileToOutputStreamCreate(g, path.c_str(), rec) : 0;
    if (!r) return 0;
    ++c->nAuxUsed;
    *stream = *rec;
    return uint32_t(r);
}

}  // namespace

// The callbacks the converters call: nothing thrown gets out to them.
uint32_t rqxAnchorCallBack(void* context, uint32_t id, char* buffer, uint32_t size, const char* title,
                           uint32_t titleLen) {
    return Guarded(0u, [&] { return anchorName(context, id, buffer, size, title, titleLen); });
}

uint32_t rqxAuxOutputCallBack(void* context, uint32_t id, const char* name, OutputStream* stream) {
    return Guarded(0u, [&] { return auxOutput(context, id, name, stream); });
}

uint32_t rqxGetText(ExportContext* c, TextRequest* rq) {
    char buf[4096] = {};
    uint32_t ok;
    if (c->pCallbacks && c->pCallbacks->fpAnchorName) {
        ok = c->pCallbacks->fpAnchorName(c->pUserData, clientAnchorId(c, rq->nId), buf, sizeof buf, rq->pszTitle,
                                         rq->nTitleLen);
        buf[sizeof buf - 1] = 0;
    } else {
        ok = rqxGetAnchorUnguarded(c, rq->nId, buf, sizeof buf);
    }
    if (!ok) return 0;
    bool makesFile = rq->nId == 8 || rq->nId == 13 || rq->nId == 15 || (rq->nId == 2 && pagesToFiles(c));
    if (makesFile && !rqxAuxOutputCallBack(c, rq->nId, buf, rq->pStream)) return 0;
    size_t n = strlen(buf);
    rq->pszName = xStrNDup(c, buf, n);
    if (!rq->pszName) return 0;
    rq->nLen = n;
    return 1;
}

}  // namespace outfitter

using namespace outfitter;

extern "C" uint32_t rqxGetAnchorUnguarded(void* context, uint32_t id, char* buffer, uint32_t size) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c) return 0;
    char num[32];
    if ((c->nInitFlags & kInitDatabase) && id >= 2 && id <= 7) {
        snprintf(num, sizeof num, "%u", c->nBookmarkCounter);
        return copyName(std::string("dobmk") + num, buffer, size) ? 1 : 0;
    }
    const bool picture = isPictureId(id);
    const bool file = id == 8 || id == 10 || id == 11 || id == 15 || (id == 2 && pagesToFiles(c));
    if (id == 13) return copyName(std::string(c->pszStem ? c->pszStem : "file") + ".db", buffer, size) ? 1 : 0;
    if (!picture && !file) {
        snprintf(num, sizeof num, "%u", c->nBmkCounter++);
        return copyName(std::string("bmk") + num, buffer, size) ? 1 : 0;
    }
    bool sep = false;
    const std::string dir = directoryOf(c, id, &sep);
    const std::string prefix = c->pszStem ? c->pszStem : picture ? "pic" : "file";
    const std::string suffix = std::string(id == 15 ? ".revsum" : "") + extensionOf(c, id);
    tag_TPZAPIServices* g = c->pServices;
    uint32_t& counter = picture ? c->nPictureCounter : c->nFileCounter;
    // A directory that refuses every name ends the search instead of looping.
    for (uint32_t attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        char digits[40];
        snprintf(digits, sizeof digits, "%d%u", c->nProcessId, counter++);
        std::string name = prefix + digits + suffix;
        if (name.size() >= size) return 0;
        // Numbers whose file the directory already held are passed over
        // without asking the file system again; a new name is confirmed.
        if (nameKnownTaken(c, dir, name)) continue;
        std::string path = joinPath(dir.c_str(), sep, name);
        if (g->fpIsNameFree && !g->fpIsNameFree(g, path.c_str(), 0)) continue;
        return copyName(name, buffer, size) ? 1 : 0;
    }
    return 0;
}
