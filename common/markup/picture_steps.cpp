#include "common/markup/picture_steps.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int kCopyBlock = 4096;
constexpr int kNameTries = 2000;
constexpr int kNameBuf = 4096;

bool tempName(tag_TPZAPIServices* s, char* out, int size) {
    return s->fpGetTempFileName && s->fpGetTempFileName(s, "gfx", out, uint32_t(size)) != 0;
}
}  // namespace

uint32_t mkRasterTarget(const tag_RQXSAOpenStreamOptions* o) {
    static const uint32_t t[] = {GFPICT_GIF, GFPICT_JPEG, GFPICT_PNG, GFPICT_CGM, GFPICT_WMF, GFPICT_VECTOR_TEXT};
    return o && o->nPictureFormat <= 5 ? t[o->nPictureFormat] : GFPICT_JPEG;
}

uint32_t mkVectorTarget(const tag_RQXSAOpenStreamOptions* o) {
    if (!o) return GFPICT_JPEG;
    switch (o->nVectorMode) {
    case 0: return GFPICT_GIF;
    case 1: return GFPICT_VECTOR_TEXT;
    case 3: return GFPICT_CGM;
    case 4: return GFPICT_WMF;
    case 5: return GFPICT_VECTOR_TEXT;
    default: return GFPICT_PNG;
    }
}

void mkReleaseStream(_GFTPIOobj* io) {
    if (!io) return;
    if (io->qnCloseFunc) io->qnCloseFunc(io);
    if (io->qnReleaseFunc) io->qnReleaseFunc(io);
}

bool mkCopyStream(_GFTPIOobj* src, _GFTPIOobj* dst) {
    if (!src || !dst || !src->qnOpenFunc(src) || !dst->qnOpenFunc(dst)) return false;
    bool ok = src->qnSeekFunc(src, 0, GFSEEK_SET) && dst->qnSeekFunc(dst, 0, GFSEEK_SET);
    std::vector<char> buf(kCopyBlock);
    while (ok) {
        int n = src->qnReadFunc(src, buf.data(), kCopyBlock);
        if (n < 1) {
            ok = n == 0;
            break;
        }
        ok = dst->qnWriteFunc(dst, buf.data(), n) == n;
    }
    src->qnCloseFunc(src);
    dst->qnCloseFunc(dst);
    return ok;
}

bool mkRunPixelpress(const char* installDir, const std::string& vectorFile, const std::string& jpegFile,
                     int32_t widthPx, int32_t heightPx) {
    std::vector<std::string> args = {"java", "-Djava.awt.headless=true"};
    if (installDir && *installDir) {
        args.push_back("-classpath");
        args.push_back(installDir);
    }
    args.insert(args.end(), {"pixelpress", vectorFile, jpegFile, std::to_string(widthPx), std::to_string(heightPx)});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        execvp("java", argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void mkPicName(tag_TPZAPIServices* s, const char* path, int32_t* counter, char* out, int size) {
    if (size < 1) return;
    out[0] = 0;
    if (!path || !*path) {
        if (!tempName(s, out, size)) out[0] = 0;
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
    for (int i = 0; i < kNameTries; ++i) {
        char number[16];
        snprintf(number, sizeof number, "%hd", short(*counter));
        std::string counterText = number;
        while (!base.empty() && base.size() + counterText.size() > 8) base.pop_back();
        std::string name = dir + base + counterText + "." + ext;
        ++*counter;
        if (name.size() < size_t(size) && s->fpIsNameFree && s->fpIsNameFree(s, name.c_str(), 0)) {
            memcpy(out, name.c_str(), name.size() + 1);
            return;
        }
    }
    if (!tempName(s, out, size)) out[0] = 0;
}

std::string mkPicFilePath(const tag_RQXSAOpenStreamOptions* o) {
    if (!o) return "";
    const char* d = o->pszPicDir && *o->pszPicDir ? o->pszPicDir : o->pszOutputDir && *o->pszOutputDir ? o->pszOutputDir : nullptr;
    if (!d) return "";
    std::string r(d, strnlen(d, 1023));
    char last = r.back();
    if (last != '/' && last != '\\' && last != ':') r += '/';
    return r;
}

int mkTempPicName(tag_TPZAPIServices* s, const tag_RQXSAOpenStreamOptions* o, int32_t* counter, char* out, int kind) {
    const char* ext = kind == 1 ? ".jpg" : ".txt";
    const char* stem = o && o->pszStem ? o->pszStem : "gf";
    const std::string prefix(stem, strnlen(stem, 1023)), dir = mkPicFilePath(o);
    // Bounded as the picture names are: a full folder gives no name.
    for (int i = 0; i < kNameTries; ++i) {
        std::string n = dir + prefix + std::to_string((*counter)++) + ext;
        if (n.size() < size_t(kNameBuf) && s->fpIsNameFree && s->fpIsNameFree(s, n.c_str(), 0)) {
            memcpy(out, n.c_str(), n.size() + 1);
            return 1;
        }
    }
    out[0] = 0;
    return 0;
}

_GFTPIOobj* mkGetExtIO(tag_TPZAPIServices* s, CnvCallback callback, void* host, const tag_RQXSAOpenStreamOptions* o,
                       char* firstExtFile, uint32_t type, char* urlPrefix, int urlSize, char* fileName, int nameSize) {
    const uint32_t kind = (type == GFPICT_CGM || type == GFPICT_WMF || type == GFPICT_VECTOR_TEXT) ? 0 : 1;
    char name[kNameBuf] = {};
    CnvExtIOInfo info{};
    info.nKind = kind;
    info.pszName = name;
    info.nCapacity = kNameBuf;
    if (!callback(host, cbGetExtIOInfo, &info, 0)) return nullptr;
    name[kNameBuf - 1] = 0;
    GFExtIORecord rec{};
    CnvExtIORecord req{kind, 0, name, &rec};
    if (!callback(host, cbGetExtIORecord, &req, 0)) return nullptr;
    _GFTPIOobj* io = s->fpCreateExtIOObj ? s->fpCreateExtIOObj(s, &rec) : nullptr;
    if (!io) return nullptr;
    if (!firstExtFile[0]) snprintf(firstExtFile, kNameBuf, "%s", name);
    if (fileName && nameSize > 0) snprintf(fileName, size_t(nameSize), "%s", name);
    if (urlPrefix && urlSize > 0) {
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
