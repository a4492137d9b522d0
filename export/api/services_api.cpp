// The small services on the context: stream and summary information, file
// streams, style sheets, style mappings and template validation.
#include <cstring>

#include "export/api/export_api.h"
#include "export/config/config.h"
#include "export/context.h"

namespace outfitter {

namespace {

constexpr size_t kStyleMapEntryMax = 0x7FFFFFFF / sizeof(StyleMapping);

void freeMappingTexts(ExportContext* c, StyleMapping* m, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        xFree(c, m[i].pszName);
        xFree(c, m[i].pszSecond);
        xFree(c, m[i].pszThird);
    }
}

bool copyPair(ExportContext* c, char** text, int32_t* len) {
    if (*len == 0 || !*text) {
        *text = nullptr;
        *len = 0;
        return true;
    }
    if (*len < 0) {
        *text = nullptr;
        *len = 0;
        return false;
    }
    char* copy = xStrNDup(c, *text, size_t(*len));
    *text = copy;
    if (!copy) *len = 0;
    return copy != nullptr;
}

}  // namespace

void freeStyleMapping(ExportContext* c) {
    if (c->bStyleMapOwned && c->pStyleMap) {
        freeMappingTexts(c, c->pStyleMap, uint32_t(c->nStyleMap));
        xFree(c, c->pStyleMap);
    }
    if (c->bStyleMapOwned) {
        c->pStyleMap = nullptr;
        c->nStyleMap = 0;
    }
    c->bStyleMapOwned = 0;
}

}  // namespace outfitter

using namespace outfitter;

extern "C" {

uint32_t rqxGetLanguage(void) { return 0; }

int rqxFileToInputStreamCreate(void* context, const char* path, void* record) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c || !c->pServices || !c->pServices->fpFileToInputStreamCreate) return 0;
    return c->pServices->fpFileToInputStreamCreate(c->pServices, path, record);
}
int rqxFileToInputStreamFree(void* context, void* record) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c || !c->pServices || !c->pServices->fpFileToInputStreamFree) return 0;
    return c->pServices->fpFileToInputStreamFree(c->pServices, record);
}
int rqxFileToOutputStreamCreate(void* context, const char* path, OutputStream* stream) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c || !c->pServices || !c->pServices->fpFileToOutputStreamCreate) return 0;
    return c->pServices->fpFileToOutputStreamCreate(c->pServices, path, stream);
}
int rqxFileToOutputStreamFree(void* context, OutputStream* stream) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c || !c->pServices || !c->pServices->fpFileToOutputStreamFree) return 0;
    return c->pServices->fpFileToOutputStreamFree(c->pServices, stream);
}

uint32_t rqxGetSummaryInfoEx(void* context, _GFTPIOobj* input, tag_RQSummaryInfoEx* summary, uint32_t free) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c || !c->pServices || !summary || !c->pServices->fpGetSummaryInfo) return 0;
    tag_TPZAPIServices* g = c->pServices;
    if (free) {
        if (summary->nElems == 0) return 1;
        return uint32_t(g->fpGetSummaryInfo(g, nullptr, summary, 1, nullptr));
    }
    RQReaderObject* reader = g->fpCreateReaderObject ? g->fpCreateReaderObject(g, input) : nullptr;
    if (!reader) return 0;
    summary->nElems = 0;
    summary->pElems = nullptr;
    uint32_t r = uint32_t(g->fpGetSummaryInfo(g, reader, summary, 0, nullptr));
    if (reader->fpRelease) reader->fpRelease(reader);
    return r;
}

uint32_t rqxSetStyleMapping(void* context, StyleMapping* entries, uint32_t count, uint32_t copy) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c) return 0;
    freeStyleMapping(c);
    if (copy == 0 || entries == nullptr) {
        c->pStyleMap = entries;
        c->nStyleMap = entries ? int32_t(count) : 0;
        return 1;
    }
    // The array is count x 56 bytes: a count whose array cannot be had is refused.
    auto* m = count <= kStyleMapEntryMax && count > 0
                  ? static_cast<StyleMapping*>(xMalloc(c, size_t(count) * sizeof(StyleMapping)))
                  : nullptr;
    if (!m) {
        c->nStyleMap = 0;
        return 0;
    }
    memcpy(m, entries, size_t(count) * sizeof(StyleMapping));
    for (uint32_t i = 0; i < count; ++i) m[i].pszName = m[i].pszSecond = m[i].pszThird = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        m[i].pszName = entries[i].pszName;
        m[i].pszSecond = entries[i].pszSecond;
        m[i].pszThird = entries[i].pszThird;
        bool ok = copyPair(c, &m[i].pszName, &m[i].nNameLen);
        ok = copyPair(c, &m[i].pszSecond, &m[i].nSecondLen) && ok;
        ok = copyPair(c, &m[i].pszThird, &m[i].nThirdLen) && ok;
        if (!ok) {
            freeMappingTexts(c, m, i + 1);
            xFree(c, m);
            c->pStyleMap = nullptr;
            c->nStyleMap = 0;
            return 0;
        }
    }
    c->pStyleMap = m;
    c->nStyleMap = int32_t(count);
    c->bStyleMapOwned = 1;
    return 1;
}

uint32_t rqxSetStyleSheet(void* context, const char* path, const char* link) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c) return 0;
    xFreeText(c, &c->pszStyleSheetPath);
    xFreeText(c, &c->pszStyleSheetLink);
    c->bStyleSheetSet = 0;
    if (!path || !link) return 0;
    c->pszStyleSheetPath = xStrDup(c, path);
    c->pszStyleSheetLink = xStrDup(c, link);
    if (!c->pszStyleSheetPath || !c->pszStyleSheetLink) {
        xFreeText(c, &c->pszStyleSheetPath);
        xFreeText(c, &c->pszStyleSheetLink);
        return 0;
    }
    c->bStyleSheetSet = 1;
    return 1;
}

uint32_t rqxValidateTemplate(void* context, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c || !c->pServices) return 0;
    tag_TPZAPIServices* g = c->pServices;
    void* h = nullptr;
    if (!g->fpLoadLibrary || !g->fpLoadLibrary("vetline.dll", &h)) return 0;
    auto validate = reinterpret_cast<RQValidateFunc>(g->fpGetSymbol(h, "RQValidate"));
    uint32_t r = validate ? validate(g, a1, a2, a3, a4, a5, a6) : 0;
    g->fpFreeLibrary(h);
    return r;
}

}  // extern "C"
