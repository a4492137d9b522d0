/*
 * Pulls the main body out of a mail container through the extraction library and hands it on as an
 * input stream. rqxExtract fetches the library's function table, then extractFile walks the
 * sub-files, extracts them to disk and calls itself for attached containers. The first usable main
 * body becomes the result, and its character set is left in the context, where rqxInitOptions
 * picks it up. Other extracted files are deleted again. containerRouteWanted answers separately
 * whether the configuration asks for this route.
 */
#include "export/convert/extract.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/i18n.h"
#include "common/rqvos/rqvos.h"

namespace outfitter {

namespace {

constexpr uint32_t kRequestExtract = 11;
constexpr uint32_t kRoleMainBody = 1;
constexpr uint32_t kRoleContainer = 8;
constexpr uint32_t kFlagNotUsable = 0x8;

// The sub-file's own name reduced to a safe base name: no folder part, no
// parent steps, no control bytes.
std::string safeBaseName(const char* name) {
    std::string base;
    if (name) {
        const char* b = name;
        for (const char* p = name; *p; ++p)
            if (*p == '/' || *p == '\\') b = p + 1;
        // The cast matters where char is signed: bytes from 0x80 up would be negative, count as
        // below 32 and be replaced.
        for (const char* p = b; *p; ++p) base.push_back(uint8_t(*p) < 32 || *p == 0x7F ? '_' : *p);
    }
    size_t dots = 0;
    while (dots < base.size() && base[dots] == '.') ++dots;
    // Reached for a null or empty name, a name ending in a separator, and names of dots only such
    // as "..". A name like .profile is kept.
    if (dots == base.size()) base = "subfile";
    return base;
}

bool usable(const RQXExtractResult* r) { return r && r->pszPath && *r->pszPath && !(r->nFlags & kFlagNotUsable); }

// Opens one container, by stream at the top level and by path with a null input when nested. All
// levels share result, so the first main body found at whatever depth wins.
uint32_t extractFile(ExportContext* c, ExtractInterface* x, _GFTPIOobj* input, const char* name, const char* dir,
                     _GFTPIOobj** result, int depth) {
    RQXExtractOpen open{};
    open.header.nTag = RQX_RECORD_TAG;
    open.header.nSize = sizeof open;
    open.pInput = input;
    open.pszName = name;
    open.pszDirectory = dir;
    void* container = nullptr;
    uint32_t r = x->fpOpen(c, &open, &container);
    if (r) return r;
    int32_t count = 0;
    r = x->fpGetContainerInfo(container, &count);
    // A container that cannot be counted is treated as empty, so control still reaches fpClose and
    // the error is returned.
    if (r) count = 0;
    for (int32_t i = 0; i < count; ++i) {
        tag_RQSubFileInfo* info = nullptr;
        uint32_t e = x->fpGetSubFileInfo(container, i, &info);
        if (e || !info) {
            printf("RODAZ: fpGetSubFileInfo failed on sub file #%d with error %d\n", i, int(e));
            fflush(stdout);
            r = e ? e : uint32_t(kErrInternal);
            continue;
        }
        // The return value follows the last sub-file looked at: a readable one clears the error of
        // an unreadable one before it.
        r = 0;
        if (info->nKind == RQSUBFILE_ROOT || (info->nFlags & RQSUBFILE_FLAG_BY_REFERENCE)) {
            x->fpFreeRecord(container, info);
            continue;
        }
        std::string safe = safeBaseName(info->pszName);
        RQXExtractRequest rq{};
        rq.header.nTag = RQX_RECORD_TAG;
        rq.header.nSize = sizeof rq;
        rq.nIndex = uint32_t(i);
        rq.nRequest = kRequestExtract;
        rq.pszName = safe.c_str();
        RQXExtractResult* res = nullptr;
        if (x->fpExtract(container, &rq, &res) == 0 && res) {
            tag_TPZAPIServices* g = c->pServices;
            bool taken = false;
            // The level counts from 0 at the top, so with a limit of 8 the deepest container
            // opened is at depth 8. The value returned by a nested call is ignored, and a broken
            // attachment does not fail the outer container.
            if (info->nKind == RQSUBFILE_MESSAGE && usable(res) && res->nRole == kRoleMainBody && !*result) {
                *result = g->fpCreateIOObjFromPath ? g->fpCreateIOObjFromPath(g, res->pszPath, "a+") : nullptr;
                taken = *result != nullptr;
                // The body's text is in the character set the message
                // declares; the options record carries it to the converter.
                if (taken) c->nBodyCharSet = info->nCharSet <= RQCS_LAST ? info->nCharSet : 0;
            } else if (info->nKind == RQSUBFILE_ATTACHMENT && usable(res) && res->nRole == kRoleContainer &&
                       (res->nFormat == 232 || res->nFormat == 233) && depth < kMaxContainerNesting) {
                extractFile(c, x, nullptr, res->pszPath, dir, result, depth + 1);
            }
            // Nothing extracted stays behind, an unusable result's file
            // included: only the main body's file lives on, until the
            // conversion has read it.
            if (!taken && res->pszPath && *res->pszPath) rqvos_unlink(res->pszPath);
        }
        // Freed only after the unlink above, which still needs the path in this record. It is also
        // freed when fpExtract failed but returned a record.
        if (res) x->fpFreeRecord(container, res);
        x->fpFreeRecord(container, info);
    }
    x->fpClose(container);
    return r;
}

}  // namespace

bool containerRouteWanted(ExportContext* c, uint32_t format) {
    tag_TPZAPIServices* g = c->pServices;
    // Each format has its own key, except 207 and 208, which share one. Formats without a key
    // never take this route.
    const char* key = format == 313 ? "bConvertQMR" : format == 295 ? "bConvertMSG"
                      : (format == 207 || format == 208) ? "bConvertEML" : nullptr;
    if (!key || !g->fpGetConfigValue) return false;
    char buf[32] = {};
    g->fpGetConfigValue(g, "ContainerOptions", key, "", buf, sizeof buf, 0);
    return strcasecmp(buf, "TRUE") == 0 || strcmp(buf, "1") == 0;
}

uint32_t rqxExtract(ExportContext* c, _GFTPIOobj* input, _GFTPIOobj** result, uint32_t* flag) {
    if (flag) *flag = 0;
    *result = nullptr;
    // Cleared on each call, or the set of an earlier message would be applied to the next
    // document.
    c->nBodyCharSet = 0;
    if (!c->hExtractLib) return 1;
    const ExportOptions* o = c->pExportOptions;
    const char* dir = o && o->pszOutputDir && *o->pszOutputDir ? o->pszOutputDir : ".";
    auto get = reinterpret_cast<RQGetExtractInterfaceFunc>(rqvos_dlsym(c->hExtractLib, "RQGetExtractInterface"));
    if (!get) return kErrExtractInterface;
    ExtractInterface x{};
    x.header.nTag = RQX_RECORD_TAG;
    x.header.nSize = sizeof x;
    // The table is accepted only when complete, so extractFile can call its slots without checking
    // them.
    if (get(c, &x) != 0 || !x.fpOpen || !x.fpClose || !x.fpGetContainerInfo || !x.fpGetSubFileInfo ||
        !x.fpGetMetadata || !x.fpExtract || !x.fpFreeRecord)
        return kErrExtractInterface;
    // A return of 0 does not promise a body: a container without a usable one leaves *result null,
    // so the caller has to test both.
    return extractFile(c, &x, input, nullptr, dir, result, 0);
}

}  // namespace outfitter
