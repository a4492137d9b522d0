// The element map of RQXInfo entries: the defaults, adding and replacing
// entries, freeing the map.
#include <cstring>

#include "export/context/export_api.h"
#include "export/config/config.h"

namespace outfitter {

namespace {

// The map is an array of pointers to separately allocated entries, each owning up to six texts.
// Defaults fill it first, and later calls replace a matching entry or append a new one, growing
// the array by ten slots at a time. The context owns the array, while the services table holds a
// second pointer to it and the address of the count. Whoever moves or frees the array must
// therefore update both pointers.
constexpr uint32_t kMapStep = 10;

// A null result can mean an empty text or a failed allocation, so failure is reported through ok.
// It is cleared but not set here, which lets several copies share one flag.
char* copyText(ExportContext* c, const char* t, bool* ok) {
    if (!t || !*t) return nullptr;
    char* p = xStrDup(c, t);
    if (!p) *ok = false;
    return p;
}

// Null and empty text count as equal.
bool sameText(const char* a, const char* b) {
    bool ea = !a || !*a, eb = !b || !*b;
    if (ea || eb) return ea && eb;
    return strcmp(a, b) == 0;
}

// The loop goes on after a failure so that all six pointers are assigned and the entry can be
// passed to freeEntryTexts.
bool fillEntry(ExportContext* c, RQXInfo* e, const RQXInfo* from) {
    bool ok = true;
    e->nId = from->nId;
    for (int i = 0; i < 6; ++i) e->apszText[i] = copyText(c, from->apszText[i], &ok);
    return ok;
}

// The pointers are set to null because a replaced entry is kept and filled again.
void freeEntryTexts(tag_TPZAPIServices* g, RQXInfo* e) {
    for (char*& t : e->apszText) {
        if (t) g->fpFree(&g->pHeapCtx, t);
        t = nullptr;
    }
}

}  // namespace

int64_t setElementMapEntry(ExportContext* c, RQXInfo* info) {
    if (!info) return kErrInternal;
    // This changes the caller's record too, not just the stored entry.
    if (info->nId == 291) info->nId = 0;
    for (uint32_t i = 0; i < c->nElementMap; ++i) {
        RQXInfo* e = c->apElementMap[i];
        if (!e) continue;
        // Other ids match by number alone. Entries of id 0 must also agree in their first text, so
        // several of them can stand side by side.
        bool match = info->nId != 0 ? e->nId == info->nId : e->nId == 0 && sameText(e->apszText[0], info->apszText[0]);
        if (!match) continue;
        // The old texts are gone before the new ones are copied, so info must not point to them.
        // If a copy fails, the entry stays in the map with that text null.
        freeEntryTexts(c->pServices, e);
        return fillEntry(c, e, info) ? 0 : kErrMemory;
    }
    // A count that is a multiple of ten means that all slots are taken: at 10 the array grows to
    // 20. Zero is left out because the first ten slots come with the defaults.
    if (c->nElementMap != 0 && c->nElementMap % kMapStep == 0) {
        size_t slots = size_t(c->nElementMap) + kMapStep;
        auto* grown = static_cast<RQXInfo**>(xRealloc(c, c->apElementMap, slots * sizeof(RQXInfo*)));
        if (!grown) return kErrMemory;
        // The added slots hold stray bytes until cleared.
        memset(grown + c->nElementMap, 0, kMapStep * sizeof(RQXInfo*));
        c->apElementMap = grown;
        c->pServices->pElementMap = grown;
    }
    auto* e = static_cast<RQXInfo*>(xCalloc(c, 1, sizeof(RQXInfo)));
    if (!e) return kErrMemory;
    if (!fillEntry(c, e, info)) {
        freeEntryTexts(c->pServices, e);
        xFree(c, e);
        return kErrMemory;
    }
    // The entry is complete before it is counted, so readers of the shared count do not meet a
    // half-filled one.
    c->apElementMap[c->nElementMap++] = e;
    return 0;
}

}  // namespace outfitter

using namespace outfitter;

extern "C" {

// Frees the array as well as its entries; the caller must then clear its own pointers and count.
void FreeRQXInfo(tag_TPZAPIServices* g, RQXInfo** array, int32_t count) {
    if (!g || !array) return;
    for (int32_t i = 0; i < count; ++i) {
        if (!array[i]) continue;
        freeEntryTexts(g, array[i]);
        g->fpFree(&g->pHeapCtx, array[i]);
    }
    g->fpFree(&g->pHeapCtx, array);
}

// The copy lives on the services heap and belongs to the caller. Null stands for empty text as
// well as for a failed allocation.
char* SaveConfigStringUnguarded(tag_TPZAPIServices* g, const char* text) {
    if (!g || !text || !*text) return nullptr;
    size_t n = strlen(text);
    auto* p = static_cast<char*>(g->fpMalloc(&g->pHeapCtx, int64_t(n + 1)));
    if (p) memcpy(p, text, n + 1);
    return p;
}

uint32_t SetRQXConfigDefaultsUnguarded(void* context) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c) return 0;
    tag_TPZAPIServices* g = c->pServices;
    if (c->apElementMap) FreeRQXInfo(g, c->apElementMap, int32_t(c->nElementMap));
    c->apElementMap = nullptr;
    c->nElementMap = 0;
    g->pElementMap = nullptr;
    // The services get the address of the count, so later additions show there without another
    // assignment.
    g->pElementMapCount = &c->nElementMap;
    struct Row {
        uint32_t id;
        const char* t[6];
    };
    static const Row rows[] = {
        {0, {nullptr, nullptr, nullptr, "*", nullptr, nullptr}},
        {349, {nullptr, "DocumentProperties", nullptr, "*", "binData", nullptr}},
        {350, {nullptr, "DocumentProperties", nullptr, "*", nullptr, nullptr}},
        {351, {nullptr, "DocumentProperties", "PreviewPicture", "Text", nullptr, nullptr}},
        {352, {nullptr, "meta", nullptr, "*", nullptr, nullptr}},
        {353, {nullptr, "meta", nullptr, "*", nullptr, nullptr}},
        {354, {nullptr, "meta", nullptr, "*", nullptr, nullptr}},
    };
    auto* map = static_cast<RQXInfo**>(xCalloc(c, kMapStep, sizeof(RQXInfo*)));
    if (!map) return 0;
    c->apElementMap = map;
    g->pElementMap = map;
    for (const Row& r : rows) {
        RQXInfo info{};
        info.nId = r.id;
        for (int i = 0; i < 6; ++i) info.apszText[i] = const_cast<char*>(r.t[i]);
        auto* e = static_cast<RQXInfo*>(xCalloc(c, 1, sizeof(RQXInfo)));
        if (!e || !fillEntry(c, e, &info)) {
            // This entry is not in the map yet, so FreeRQXInfo would miss it.
            if (e) {
                freeEntryTexts(g, e);
                xFree(c, e);
            }
            FreeRQXInfo(g, c->apElementMap, int32_t(c->nElementMap));
            c->apElementMap = nullptr;
            c->nElementMap = 0;
            g->pElementMap = nullptr;
            return 0;
        }
        map[c->nElementMap++] = e;
    }
    return 1;
}

}  // extern "C"
