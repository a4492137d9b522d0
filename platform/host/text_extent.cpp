// The host's fixed text metric for measuring text object lists: every
// character is 0.6 of the character height wide and a line is 1.2 heights
// tall, the same line step the text-frame layout draws with. A list without
// character attributes uses a height of 200 units.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_state.h"

namespace gfhost {
namespace {

constexpr int64_t kDefaultHeight = 200;

// Characters of a zero-terminated UTF-8 text (continuation bytes not counted).
int64_t utf8Chars(const uint8_t* p) {
    int64_t n = 0;
    if (p)
        for (; *p; ++p) n += (*p & 0xC0) != 0x80;
    return n;
}

int textListExtent(void*, _GFTPobjList* list, int32_t) {
    if (!list || !list->pObject || list->pObject->objectID != textStartObjID) return 0;
    int64_t height = kDefaultHeight;
    int64_t lineWidth = 0, widest = 0, lines = 1;
    for (_GFTPobjList* n = list->pNext; n; n = n->pNext) {
        const _GFTPobject* o = n->pObject;
        if (!o) continue;
        switch (o->objectID) {
        case textCharAttObjID: {
            int64_t h = std::llabs(int64_t(o->u.textCharAtt.lfHeight));
            if (h > 0) height = std::min<int64_t>(h, 1 << 24);
            break;
        }
        case textStringObjID: {
            const auto& s = o->u.textString;
            int64_t chars = s.llBytes > 0 ? s.llChars : utf8Chars(s.pText);
            lineWidth += std::clamp<int64_t>(chars, 0, 1 << 20) * height * 3 / 5;
            widest = std::max(widest, lineWidth);
            break;
        }
        case lineBreakObjID:
        case textParaObjID:
            lineWidth = 0;
            ++lines;
            break;
        default: break;
        }
    }
    int32_t* box = list->pObject->u.textStart.rcBox;
    int64_t lineHeight = std::max<int64_t>(1, height * 6 / 5);
    box[2] = clampRound(double(box[0]) + double(widest));
    box[3] = clampRound(double(box[1]) - double(lineHeight) * double(std::min<int64_t>(lines, 1 << 20)));
    return 1;
}

}  // namespace

void installTextExtentSlots(_GFTPgfifServices* t) { t->GFtextListExtent = textListExtent; }

}  // namespace gfhost
