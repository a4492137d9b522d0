// Names of picture and temporary files, the picture directory and the
// external-file callback of the conversion library.
#include <cstring>
#include <string>

#include "common/objbridge.h"
#include "html/pictures/pictures.h"
#include "html/writer.h"

namespace {
constexpr int kNameTries = 2000;

bool tempName(TAG_HTMLCnv* ctx, char* out, int size) {
    tag_TPZAPIServices* s = ctx->pServices;
    return s->fpGetTempFileName && s->fpGetTempFileName(s, "gfx", out, uint32_t(size)) != 0;
}
}  // namespace

void HTMLGetPicName(TAG_HTMLCnv* ctx, char* out, int size) {
    if (size < 1) return;
    out[0] = 0;
    const char* path = ctx->pStreamState ? ctx->pStreamState->pszOutputPath : nullptr;
    if (!path || !*path) {
        if (!tempName(ctx, out, size)) out[0] = 0;
        return;
    }
    // The directory ends at the last separator of either kind: on this
    // system output paths use '/'.
    std::string p = path;
    size_t sep = p.find_last_of("/\\");
    std::string dir = sep == std::string::npos ? "" : p.substr(0, sep + 1);
    std::string base = sep == std::string::npos ? p : p.substr(sep + 1);
    size_t dot = base.find('.');
    if (dot != std::string::npos) base.resize(dot);
    bool lower = false;
    for (char c : base) lower |= c >= 'a' && c <= 'z';
    const char* ext = lower ? "jpg" : "JPG";
    tag_TPZAPIServices* s = ctx->pServices;
    for (int i = 0; i < kNameTries; ++i) {
        std::string counter = htmFormat("%hd", short(ctx->nPicCounter));
        while (!base.empty() && base.size() + counter.size() > 8) base.pop_back();
        std::string name = dir + base + counter + "." + ext;
        ++ctx->nPicCounter;
        if (name.size() < size_t(size) && s->fpIsNameFree && s->fpIsNameFree(s, name.c_str(), 0)) {
            memcpy(out, name.c_str(), name.size() + 1);
            return;
        }
    }
    if (!tempName(ctx, out, size)) out[0] = 0;
}

std::string GetPicFilePath(TAG_HTMLCnv* ctx) {
    const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
    if (!o) return "";
    const char* d = o->pszPicDir && *o->pszPicDir ? o->pszPicDir : o->pszOutputDir && *o->pszOutputDir ? o->pszOutputDir : nullptr;
    if (!d) return "";
    std::string r = d;
    char last = r.back();
    if (last != '/' && last != '\\' && last != ':') r += '/';
    return r;
}

int GetTempPicFileName(TAG_HTMLCnv* ctx, char* out, int kind) {
    const char* ext = kind == 1 ? ".jpg" : ".txt";
    const char* prefix = ctx->pOptions && ctx->pOptions->pszStem ? ctx->pOptions->pszStem : "gf";
    std::string dir = GetPicFilePath(ctx);
    tag_TPZAPIServices* s = ctx->pServices;
    // Bounded as the picture names are: a full folder gives no name.
    for (int i = 0; i < kNameTries; ++i) {
        std::string n = dir + prefix + htmFormat("%d", ctx->nPicCounter++) + ext;
        if (n.size() < HTM_NAME_BUF && s->fpIsNameFree && s->fpIsNameFree(s, n.c_str(), 0)) {
            memcpy(out, n.c_str(), n.size() + 1);
            return 1;
        }
    }
    out[0] = 0;
    return 0;
}

extern "C" _GFTPIOobj* HTML_GetExtIO(void* vctx, uint32_t type, char* urlPrefix, int urlSize, char* fileName,
                                     int nameSize) {
    auto* ctx = static_cast<TAG_HTMLCnv*>(vctx);
    if (!ctx) return nullptr;
    const uint32_t kind = (type == GFPICT_CGM || type == GFPICT_WMF || type == GFPICT_VECTOR_TEXT) ? 0 : 1;
    char name[HTM_NAME_BUF] = {};
    CnvExtIOInfo info{};
    info.nKind = kind;
    info.pszName = name;
    info.nCapacity = HTM_NAME_BUF;
    if (!ctx->fpCallback(ctx->pHost, cbGetExtIOInfo, &info, 0)) return nullptr;
    name[HTM_NAME_BUF - 1] = 0;
    GFExtIORecord host{};
    CnvExtIORecord rec{kind, 0, name, &host};
    if (!ctx->fpCallback(ctx->pHost, cbGetExtIORecord, &rec, 0)) return nullptr;
    tag_TPZAPIServices* s = ctx->pServices;
    _GFTPIOobj* io = s->fpCreateExtIOObj ? s->fpCreateExtIOObj(s, &host) : nullptr;
    if (!io) return nullptr;
    if (!ctx->szFirstExtFile[0]) snprintf(ctx->szFirstExtFile, sizeof ctx->szFirstExtFile, "%s", name);
    if (fileName && nameSize > 0) snprintf(fileName, size_t(nameSize), "%s", name);
    if (urlPrefix && urlSize > 0) {
        const tag_RQXSAOpenStreamOptions* o = ctx->pOptions;
        const char* p = "";
        if (o) {
            if (type == GFPICT_VECTOR_TEXT && o->pszAppletCodeBase)
                p = o->pszAppletCodeBase;
            else if (o->pszPicUrlPrefix)
                p = o->pszPicUrlPrefix;
        }
        snprintf(urlPrefix, size_t(urlSize), "%s", p);
    }
    return io;
}
