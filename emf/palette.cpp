// The writer's 256-entry palette and the colour rule by which every colour
// value of an object becomes red, green and blue bytes.
#include <cstring>

#include "emf/writer.h"

namespace {
constexpr int32_t kEntries = 256;
constexpr uint32_t kColorFormatRGB = 4;
uint8_t* entry(const EMFtTarget* t, int32_t i) { return t->pPalette + 4 + 3 * i; }
}  // namespace

int32_t EMFtMakePalette(EMFtTarget* t) {
    if (t->pPalette) return 1;
    _GFTPgfifServices* T = t->pObjServices;
    auto* p = static_cast<uint8_t*>(T->GFcreatePalette ? T->GFcreatePalette(T, kEntries) : nullptr);
    if (!p) return 0;
    uint32_t count;
    memcpy(&count, p, 4);
    if (count < uint32_t(kEntries)) {
        // The writer needs all 256 entries; a smaller block cannot serve.
        T->GFfreePalette(T, p);
        return 0;
    }
    t->pPalette = p;
    for (int32_t i = 0; i < kEntries; ++i) {
        uint8_t* e = entry(t, i);
        e[0] = e[1] = e[2] = uint8_t(i);
    }
    return 1;
}

void EMFtFreePalette(EMFtTarget* t) {
    if (t->pPalette) t->pObjServices->GFfreePalette(t->pObjServices, t->pPalette);
    t->pPalette = nullptr;
}

void EMFtGetColor(const EMFtTarget* t, _GFTPcolor value, EMFtRGB* out) {
    if (t->hdr.pProfile && t->hdr.pProfile->nColorFormat == kColorFormatRGB) {
        *out = {value.r, value.g, value.b, 0};
        return;
    }
    int32_t index;
    memcpy(&index, &value, 4);
    // An index outside the palette gives black rather than a read past it.
    if (!t->pPalette || index < 0 || index >= kEntries) {
        *out = {0, 0, 0, 0};
        return;
    }
    const uint8_t* e = entry(t, index);
    *out = {e[0], e[1], e[2], 0};
}

int32_t EMFtColorTblAtt(EMFtTarget* t, _GFTPobject* o) {
    const GFcolorTablePayload& c = o->u.colorTable;
    if (!c.pColors) return 1;
    int64_t first = c.nFirstIndex;
    int64_t count = c.pColors[0];
    if (first + count > kEntries || first < 0) return 0;
    if (count < 1 || !t->pPalette) return 1;
    const auto* src = reinterpret_cast<const uint8_t*>(c.pColors + 1);
    memcpy(entry(t, int32_t(first)), src, size_t(count) * 3);
    return 1;
}
