// Style mappings of an export context: the client's entries borrowed, or
// copied with their texts, and freed before the next ones or at the end.
#include <cstring>

#include "export/config/config.h"
#include "export/context/context.h"
#include "export/context/export_api.h"

namespace outfitter {

namespace {

// A mapping is either borrowed from the client or owned by the context, and bStyleMapOwned tells
// which. Setting a new mapping first releases an owned one, then stores the client's array
// directly or builds a deep copy. A copy is published in the context after all its texts have been
// duplicated, so a failure partway leaves no half-built mapping behind.
constexpr size_t kStyleMapEntryMax = 0x7FFFFFFF / sizeof(StyleMapping);

void freeMappingTexts(ExportContext* c, StyleMapping* m, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        xFree(c, m[i].pszName);
        xFree(c, m[i].pszSecond);
        xFree(c, m[i].pszThird);
    }
}

// On entry the text is the client's pointer; on return it is an owned copy or null, whatever the
// outcome. A zero length or null text succeeds as an empty pair, and a negative length fails.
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

// Borrowed entries belong to the client, so their pointer and count stay as they are and nothing
// is freed.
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

extern "C" uint32_t rqxSetStyleMappingUnguarded(void* context, StyleMapping* entries, uint32_t count, uint32_t copy) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c) return 0;
    freeStyleMapping(c);
    if (copy == 0 || entries == nullptr) {
        // The client must keep a borrowed array alive while the context uses it. Null entries
        // remove the mapping, even if a copy was asked for.
        c->pStyleMap = entries;
        c->nStyleMap = entries ? int32_t(count) : 0;
        return 1;
    }
    // The array is count x 56 bytes: a count whose array cannot be had is refused.
    auto* m = count <= kStyleMapEntryMax && count > 0
                  ? static_cast<StyleMapping*>(xMalloc(c, size_t(count) * sizeof(StyleMapping)))
                  : nullptr;
    // This covers a count of 0 and one above the limit, as well as a failed allocation. With
    // 56-byte entries the limit is 38347922.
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
        // The call stands before ok so that it runs even after a failure; skipping it would leave
        // a client pointer in the entry, to be freed below.
        ok = copyPair(c, &m[i].pszSecond, &m[i].nSecondLen) && ok;
        ok = copyPair(c, &m[i].pszThird, &m[i].nThirdLen) && ok;
        if (!ok) {
            // The failing entry may already own some texts, so it is included: a failure at index
            // 2 frees entries 0 to 2.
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
