// The names attachments go by in the "Attachments:" line of every rendering
// of a message, as their extracted files are named.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "mail/render/writer.h"
#include "mail/subfiles/names.h"
#include "mail/tnef/tnef.h"

namespace wrapsack {

// The name an attachment goes by in a rendered message's list: its long
// file name, its title, the short file name or display name its property
// block holds, else rqN.tmp. wide and narrow turn a UTF-16 or 8-bit value
// into the rendering's text; *wideForm says whether a UTF-16 value named it.
template <class Wide, class Narrow>
std::string listedName(TnefContext* c, const Heap& heap, TnefAttachment* r, int32_t i, const char* title, Wide wide,
                       Narrow narrow, bool* wideForm) {
    auto property = [&](uint32_t tagW, uint32_t tagA, std::string* name) {
        MetadataValue* v = nullptr;
        bool found = false;
        if (tnefGetOneMAPIProp(c, heap, r, tagW, &v) == MAIL_OK && v && v->bPresent && holdsText(v)) {
            const auto* p = static_cast<const uint8_t*>(v->pValue);
            *name = wide(p, trimmedLength(p, v->nLength, true));
            *wideForm = found = true;
        } else {
            tnefFreeOneMetadata(heap, v);
            v = nullptr;
            if (tnefGetOneMAPIProp(c, heap, r, tagA, &v) == MAIL_OK && v && v->bPresent && holdsText(v)) {
                const auto* p = static_cast<const uint8_t*>(v->pValue);
                *name = narrow(p, trimmedLength(p, v->nLength, false));
                found = true;
            }
        }
        tnefFreeOneMetadata(heap, v);
        return found;
    };
    std::string name;
    *wideForm = false;
    if (property(PR_ATTACH_LONG_FILENAME_W, PR_ATTACH_LONG_FILENAME_A, &name)) return name;
    if (title) return narrow(reinterpret_cast<const uint8_t*>(title), strlen(title));
    for (const auto& t : kPropertyBlockNameTags)
        if (property(t[0], t[1], &name)) return name;
    return "rq" + std::to_string(i) + ".tmp";
}

}  // namespace wrapsack
