#include "vsd/reader/text_frame.h"

#include <cmath>
#include <cstring>

#include "common/saturate.h"
#include "vsd/reader/objects.h"
#include "vsd/reader/page_builder.h"

namespace plancraft {

namespace {

double Dpi(VsdContext* g) {
    const VSDPage* p = CurrentPage(g);
    return p ? p->dpi : 0.0;
}
double Scale(VsdContext* g) {
    const VSDPage* p = CurrentPage(g);
    return p && p->scale > 0 ? p->scale : 1.0;
}
int32_t T(VsdContext* g, double v) { return Logical(Dpi(g), v); }
int32_t Sum(int64_t a, int64_t b) { return docsuite::SaturateCast<int32_t>(double(a) + double(b)); }

int64_t RunChars(const _GFTPobject* o) {
    int64_t n;
    std::memcpy(&n, reinterpret_cast<const uint8_t*>(o) + 24, 8);
    return n;
}
const uint8_t* RunText(const _GFTPobject* o) {
    const uint8_t* p;
    std::memcpy(&p, reinterpret_cast<const uint8_t*>(o) + 32, sizeof p);
    return p;
}

}  // namespace

void vsdInitTxtBlockFormat(VsdContext*, VISTXTBLOCKFORMAT* f) {
    if (!f) return;
    *f = VISTXTBLOCKFORMAT{};
    f->left = f->right = f->top = f->bottom = 1.0 / 18.0;
    f->verticalAlignment = 1;
}

void vsdInitParaFormat(VsdContext*, VISPARAFORMAT* f) {
    if (!f) return;
    *f = VISPARAFORMAT{};
    f->alignment = 1;
    f->lineSpacing = 1.2;
}

void vsdInitFontFormat(VsdContext*, VISFONTFORMAT* f) {
    if (!f) return;
    *f = VISFONTFORMAT{};
    f->size = 8;
    f->language = 0x409;
    const uint8_t face[] = {0x00, 0x41, 0x00, 0x72, 0x00, 0x69, 0x00, 0x61, 0x00, 0x6C, 0x00, 0x00};
    std::memcpy(f->faceName, face, sizeof face);
}

int vsdTextStartObj(VsdContext* g, const VISTXTBLOCKFORMAT* f, const tagPOSSIZE* frame, uint32_t alignment,
                    _GFTPobjList** list, int32_t position) {
    _GFTPobject* o = NewObject(g, textStartObjID);
    if (!o) return kVsdInternal;
    const int32_t left = T(g, frame->x + f->left), bottom = T(g, frame->y + f->bottom);
    const int32_t right = Sum(T(g, frame->width - (f->right + f->left)), left);
    const int32_t top = Sum(T(g, frame->height - (f->top + f->bottom)), bottom);
    Put<int32_t>(o, 24, left);
    Put<int32_t>(o, 28, top);
    Put<int32_t>(o, 32, right);
    Put<int32_t>(o, 36, bottom);
    Put<int32_t>(o, 40, docsuite::SaturateCast<int32_t>(frame->angle * 1800 / kPi));
    const uint32_t v = f->verticalAlignment == 2 ? 2 : f->verticalAlignment == 0 ? 0 : 1;
    Put<uint32_t>(o, 44, (alignment & 255) * 3 + v);
    Put<uint64_t>(o, 48, 0);
    Put<uint32_t>(o, 56, 10);
    return AddObject(g, list, o, position);
}

int vsdTextStringObj(VsdContext* g, uint16_t* text, int64_t bytes, _GFTPobjList** list, int32_t position) {
    _GFTPobject* o = NewObject(g, textStringObjID);
    if (!o) {
        g->gfif->GFfree(g->gfif, text);
        return kVsdInternal;
    }
    Put<int64_t>(o, 24, bytes >> 1);
    Put<uint16_t*>(o, 32, text);
    Put<int64_t>(o, 40, bytes);
    Put<uint32_t>(o, 48, 51);
    return AddObject(g, list, o, position);
}

int vsdTextParaAttObj(VsdContext* g, const VISPARAFORMAT* f, _GFTPobjList** list, int32_t position) {
    _GFTPobject* o = NewObject(g, textParaAttObjID);
    if (!o) return kVsdInternal;
    Put<uint32_t>(o, 24, 1);
    Put<int32_t>(o, 28, docsuite::SaturateCast<int32_t>(f->spaceBefore));
    Put<uint32_t>(o, 32, 1);
    Put<int32_t>(o, 36, docsuite::SaturateCast<int32_t>(f->spaceAfter));
    Put<uint32_t>(o, 40, 0);
    Put<int32_t>(o, 44, docsuite::SaturateCast<int32_t>(72 * f->lineSpacing));
    Put<int32_t>(o, 48, T(g, f->firstIndent));
    Put<int32_t>(o, 52, T(g, f->leftIndent));
    Put<int32_t>(o, 56, T(g, f->rightIndent));
    const uint32_t a = f->alignment;
    Put<uint32_t>(o, 60, a == 0 ? 0 : a == 2 ? 2 : (a == 3 || a == 4) ? 3 : 1);
    Put<uint32_t>(o, 64, 2);
    Put<uint32_t>(o, 68, 0);
    Put<int32_t>(o, 72, docsuite::SaturateCast<int32_t>(Dpi(g) / 100));
    Put<uint32_t>(o, 76, 0);
    return AddObject(g, list, o, position);
}

int vsdTextCharAttObj(VsdContext* g, const VISFONTFORMAT* f, _GFTPobjList** list, int32_t position) {
    _GFTPobject* o = NewObject(g, textCharAttObjID);
    if (!o) return kVsdInternal;
    PutColour(o, 24, f->colour);
    // The size is the em height: a LOGFONT gives it negated.
    Put<int32_t>(o, 28, docsuite::SaturateCast<int32_t>(-std::trunc(double(f->size) * Dpi(g) * Scale(g) / 72)));
    Put<int32_t>(o, 32, 0);
    Put<int32_t>(o, 36, 0);
    Put<int32_t>(o, 40, 0);
    Put<int32_t>(o, 44, f->bold ? 700 : 400);
    Put<uint8_t>(o, 48, uint8_t(f->italic));
    Put<uint8_t>(o, 49, int32_t(f->underline) > 0 ? 1 : 0);
    Put<uint8_t>(o, 50, int32_t(f->strikeout) > 0 ? 1 : 0);
    Put<uint8_t>(o, 51, 1);
    Zero(o, 52, 56);
    // The face name's non-zero bytes (both byte orders of an ASCII name);
    // at most 31 and a terminator.
    char face[32] = {};
    size_t src = 0;
    for (size_t i = 0; i < 31 && src < sizeof f->faceName; ++i) {
        if (f->faceName[src] == 0) ++src;
        if (src >= sizeof f->faceName) break;
        face[i] = char(f->faceName[src++]);
    }
    face[31] = 0;
    std::memcpy(reinterpret_cast<uint8_t*>(o) + 56, face, 32);
    Put<uint32_t>(o, 88, 0);
    Zero(o, 92, 100);
    if (f->position == 2) {
        Put<uint32_t>(o, 120, 1);
        Put<int32_t>(o, 124, -50);
    } else if (f->position == 1) {
        Put<uint32_t>(o, 116, 1);
        Put<int32_t>(o, 124, 50);
    } else {
        Put<uint32_t>(o, 116, 0);
        Put<uint32_t>(o, 120, 0);
        Put<int32_t>(o, 124, 0);
    }
    return AddObject(g, list, o, position);
}

int vsdTextObj(VsdContext* g, uint32_t id, _GFTPobjList** list, int32_t position) {
    _GFTPobject* o = NewObject(g, id);
    if (!o) return kVsdInternal;
    return AddObject(g, list, o, position);
}

int vsdTextObjList(VsdContext* g, _GFTPobjList* node) {
    for (; node; node = node->pNext) {
        _GFTPobject* o = node->pObject;
        if (!o) continue;
        if (o->objectID == textEndObjID) return kVsdOk;
        if (o->objectID != textStringObjID) continue;
        const int64_t n = RunChars(o);
        if (n <= 0) {
            g->gfif->GFdestroyObject(g->gfif, o);
            node->pObject = nullptr;
            continue;
        }
        // The first control character of the run; the rest of the run goes to
        // a new node after it, which the walk reaches next.
        const uint8_t* t = RunText(o);
        for (int64_t i = 1; i <= n; ++i) {
            const uint16_t c = uint16_t(t[2 * (i - 1)] | t[2 * (i - 1) + 1] << 8);
            const uint16_t next = i < n ? uint16_t(t[2 * i] | t[2 * i + 1] << 8) : 0;
            uint32_t id = 0;
            if (c == 9) id = tabObjID;
            else if (c == 10 || c == 12) id = textParaObjID;
            else if (c == 11) id = next == 13 ? textParaObjID : lineBreakObjID;
            else if (c != 13) continue;
            if (i < n && !g->gfif->GFsplitTextObj(g->gfif, node, i, 2 * i)) return kVsdInternal;
            // Drop the character from this run.
            Put<int64_t>(o, 24, i - 1);
            Put<int64_t>(o, 40, 2 * (i - 1));
            if (c != 13 && next != 10) {
                if (int r = vsdTextObj(g, id, &node->pNext, 0)) return r;
            }
            break;
        }
        if (RunChars(o) <= 0) {
            g->gfif->GFdestroyObject(g->gfif, o);
            node->pObject = nullptr;
        }
    }
    return kVsdOk;
}

namespace {

// Inserts the attribute made by `make` in front of the run where `start`
// falls, splitting that run after `count` characters.
template <typename Make>
int PlaceFormat(VsdContext* g, int64_t start, int64_t count, Make make) {
    int64_t pos = 0;
    for (_GFTPobjList* n = g->textList; n; n = n->pNext) {
        _GFTPobject* o = n->pObject;
        if (!o) continue;
        if (o->objectID == textEndObjID) break;
        if (o->objectID != textStringObjID) continue;
        const int64_t chars = RunChars(o);
        if (pos >= start) {
            if (int r = make(n->ppLink)) return r;
            if (count < chars && count > 0 && !g->gfif->GFsplitTextObj(g->gfif, n, count, 2 * count))
                return kVsdInternal;
            return kVsdOk;
        }
        if (start < pos + chars) {
            // The format starts inside this run: split at its start first.
            if (!g->gfif->GFsplitTextObj(g->gfif, n, start - pos, 2 * (start - pos))) return kVsdInternal;
        }
        pos += RunChars(o);
    }
    return kVsdOk;
}

}  // namespace

int vsdGetShapeText(VsdContext* g, const CVisObj* shape, const tagPOSSIZE* box) {
    VsdDocument* doc = g->doc;
    const CVisList* l = doc->list();
    unsigned long flags = 0;
    const uint32_t bytes = doc->GetShapeTextBytes(shape, &flags, nullptr, 0);
    if (bytes == 0xFFFFFFFF || int32_t(bytes) < 0) return kVsdInternal;
    if (bytes == 0) return kVsdOk;
    tagPOSSIZE frame{};
    if (doc->GetShapeTextPosSize(shape, 1, &frame)) {
        vsdAddPosSize(g, &frame, box);
    } else {
        frame = *box;
    }
    if (vsdShapeTurned(g) || vsdGroupFlipped(g, 1)) {
        // The frame's centre turns with the shape, and moves with it where
        // its groups mirror it; the host turns the text about that centre
        // by the frame's angle (a mirrored text stays readable).
        const double cx = frame.x + frame.width / 2, cy = frame.y + frame.height / 2;
        double x = cx, y = cy;
        vsdTurnInches(g, &x, &y, vsdParentBox(g));
        frame.x += x - cx;
        frame.y += y - cy;
    }
    VISTXTBLOCKFORMAT block;
    if (!_GetShapeTxtBlockFormat(l, shape, &block)) vsdInitTxtBlockFormat(g, &block);
    if (int r = vsdTextStartObj(g, &block, &frame, 1, &g->textList, -1)) return r;
    auto* text = static_cast<uint16_t*>(g->gfif->GFmalloc(g->gfif, int64_t(bytes)));
    if (!text) return kVsdMemory;
    const uint32_t got = doc->GetShapeTextBytes(shape, &flags, reinterpret_cast<uint8_t*>(text), int(bytes));
    if (got == 0 || got == 0xFFFFFFFF || int32_t(got) < 0) {
        g->gfif->GFfree(g->gfif, text);
        return kVsdInternal;
    }
    if (int r = vsdTextStringObj(g, text, int64_t(got), &g->textList, -1)) return r;
    if (int r = vsdTextObj(g, textEndObjID, &g->textList, -1)) return r;

    int64_t start = 0;
    while (true) {
        VISPARAFORMAT pf;
        vsdInitParaFormat(g, &pf);
        int pos = int(start), count = 0;
        if (!_GetShapeParaFormat(l, shape, &pos, &count, &pf) || count <= 0) break;
        if (int r = PlaceFormat(g, start, count, [&](_GFTPobjList** link) { return vsdTextParaAttObj(g, &pf, link, 0); }))
            return r;
        start += count;
    }
    if (start <= 0) {
        VISPARAFORMAT pf;
        vsdInitParaFormat(g, &pf);
        if (int r = PlaceFormat(g, 0, 0, [&](_GFTPobjList** link) { return vsdTextParaAttObj(g, &pf, link, 0); }))
            return r;
    }
    start = 0;
    while (true) {
        VISFONTFORMAT ff;
        vsdInitFontFormat(g, &ff);
        int pos = int(start), count = 0;
        if (!_GetShapeFontFormat(l, shape, &pos, &count, &ff) || count <= 0) break;
        if (int r = PlaceFormat(g, start, count, [&](_GFTPobjList** link) { return vsdTextCharAttObj(g, &ff, link, 0); }))
            return r;
        start += count;
    }
    if (start <= 0) {
        VISFONTFORMAT ff;
        vsdInitFontFormat(g, &ff);
        if (int r = PlaceFormat(g, 0, 0, [&](_GFTPobjList** link) { return vsdTextCharAttObj(g, &ff, link, 0); }))
            return r;
    }
    return vsdTextObjList(g, g->textList);
}

}  // namespace plancraft
