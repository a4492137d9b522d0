// Escaping of UTF-8 text and removal of invalid control characters.
#include <cstring>

#include "common/markup/markup_escape.h"

void xmlRemoveInvalidControlChars(const tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out) {
    int32_t kept = 0;
    for (int32_t i = 0; i < in->nLength; ++i) {
        uint8_t c = uint8_t(in->pcString[i]);
        if (!xmlIsInvalidControl(c)) out->pcString[kept++] = char(c);
    }
    out->nLength = kept;
}

int xmlUTF8toXML(tag_TPZAPIServices* services, const tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out) {
    const int32_t n = in->pcString ? in->nLength : 0;
    // Measure first so that the block is allocated once: five bytes per
    // markup character, nothing for a dropped control character.
    int64_t need = 0;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t c = uint8_t(in->pcString[i]);
        if (xmlIsInvalidControl(c)) continue;
        need += xmlMarkupReference(c) ? 5 : 1;
    }
    if (need > INT32_MAX - 1) return 0;
    char* block = static_cast<char*>(xmlHeapAlloc(services, need + 1));
    if (!block) return 0;
    char* w = block;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t c = uint8_t(in->pcString[i]);
        if (xmlIsInvalidControl(c)) continue;
        if (const char* ref = xmlMarkupReference(c)) {
            memcpy(w, ref, 5);
            w += 5;
        } else {
            *w++ = char(c);
        }
    }
    *w = 0;
    out->pcString = block;
    out->nLength = int32_t(w - block);
    return 1;
}

int xmlEscapeBytes(tag_TPZAPIServices* services, const tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out, tagRQCharSet charset) {
    const int32_t n = in->pcString ? in->nLength : 0;
    auto lead = [&](uint8_t c) {
        return c >= 0x80 && services->fpIsLeadByte && services->fpIsLeadByte(services, c, charset) != 0;
    };
    // Two passes over the same walk: the first measures, the second writes.
    int64_t need = 0;
    char* block = nullptr;
    for (int pass = 0; pass < 2; ++pass) {
        char* w = block;
        for (int32_t i = 0; i < n; ++i) {
            uint8_t c = uint8_t(in->pcString[i]);
            if (lead(c) && i + 1 < n) {
                if (pass) {
                    *w++ = char(c);
                    *w++ = in->pcString[i + 1];
                } else {
                    need += 2;
                }
                ++i;
                continue;
            }
            if (xmlIsInvalidControl(c)) continue;
            const char* ref = xmlMarkupReference(c);
            if (!pass) {
                need += ref ? 5 : 1;
            } else if (ref) {
                memcpy(w, ref, 5);
                w += 5;
            } else {
                *w++ = char(c);
            }
        }
        if (!pass) {
            if (need > INT32_MAX - 1) return 0;
            block = static_cast<char*>(xmlHeapAlloc(services, need + 1));
            if (!block) return 0;
        } else {
            *w = 0;
            out->pcString = block;
            out->nLength = int32_t(w - block);
        }
    }
    return 1;
}

int xmlEscapeWide(tag_TPZAPIServices* services, const tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out, tagRQCharSet charset) {
    const int32_t n = in->pcString ? in->nLength & ~1 : 0;
    const auto* p = reinterpret_cast<const uint8_t*>(in->pcString);
    int32_t start = 0;
    bool big = false;
    if (charset == RQCS_UTF16) {
        big = true;
        if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) big = false;
    }
    auto unit = [&](int32_t i) { return big ? uint32_t(p[i] << 8 | p[i + 1]) : uint32_t(p[i] | p[i + 1] << 8); };
    int64_t need = 0;
    for (int32_t i = start; i < n; i += 2) {
        uint32_t u = unit(i);
        if (xmlIsInvalidControl(u)) continue;
        need += xmlMarkupReference(u) ? 10 : 2;
    }
    if (need > INT32_MAX - 2) return 0;
    auto* block = static_cast<uint8_t*>(xmlHeapAlloc(services, need + 2));
    if (!block) return 0;
    uint8_t* w = block;
    auto put = [&](uint32_t u) {
        if (big) {
            *w++ = uint8_t(u >> 8);
            *w++ = uint8_t(u);
        } else {
            *w++ = uint8_t(u);
            *w++ = uint8_t(u >> 8);
        }
    };
    for (int32_t i = start; i < n; i += 2) {
        uint32_t u = unit(i);
        if (xmlIsInvalidControl(u)) continue;
        if (const char* ref = xmlMarkupReference(u)) {
            for (int k = 0; k < 5; ++k) put(uint8_t(ref[k]));
        } else {
            put(u);
        }
    }
    out->pcString = reinterpret_cast<char*>(block);
    out->nLength = int32_t(w - block);
    return 1;
}
