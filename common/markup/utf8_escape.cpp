// Escaping of UTF-8 text and removal of invalid control characters.
#include <array>
#include <cstring>

#include "common/cp1252.h"
#include "common/markup/markup_escape.h"
#include "common/utf8_write.h"

void xmlRemoveInvalidControlChars(const tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out) {
    int32_t kept = 0;
    for (int32_t i = 0; i < in->nLength; ++i) {
        uint8_t c = uint8_t(in->pcString[i]);
        if (!xmlIsInvalidControl(c)) out->pcString[kept++] = char(c);
    }
    out->nLength = kept;
}

namespace {

// What escaping writes for each byte: the byte itself, its five-byte
// reference, or nothing (an invalid control character). Every entry is eight
// bytes wide so that a byte's output is one fixed-size copy; the width says
// how many of them count.
struct ByteOutput {
    char bytes[8];
    uint8_t width;
};
constexpr size_t kSlack = 8;  // bytes past the end that a fixed-size copy may write

constexpr std::array<ByteOutput, 256> kByteOutput = [] {
    std::array<ByteOutput, 256> t{};
    for (uint32_t c = 0; c < 256; ++c) {
        ByteOutput& e = t[c];
        if (xmlIsInvalidControl(c)) continue;
        if (const char* ref = xmlMarkupReference(c)) {
            for (int k = 0; k < 5; ++k) e.bytes[k] = ref[k];
            e.width = 5;
        } else {
            e.bytes[0] = char(c);
            e.width = 1;
        }
    }
    return t;
}();

inline char* putByte(char* w, uint8_t c) {
    const ByteOutput& e = kByteOutput[c];
    memcpy(w, e.bytes, sizeof e.bytes);
    return w + e.width;
}

// The output block: `need` bytes, the terminating NUL and the slack. Every
// byte up to the NUL is written, so the block need not come zeroed.
char* outputBlock(tag_TPZAPIServices* services, int64_t need) {
    if (need > INT32_MAX - 1) return nullptr;
    const int64_t size = need + 1 + int64_t(kSlack);
    if (services->fpMalloc) return static_cast<char*>(services->fpMalloc(&services->pHeapCtx, size));
    return static_cast<char*>(xmlHeapAlloc(services, size));
}

void finish(char* block, char* w, tag_RQ_I18NSTR* out) {
    *w = 0;
    out->pcString = block;
    out->nLength = int32_t(w - block);
}

// The length of the well-formed UTF-8 sequence at p[i] (no overlong forms,
// surrogates or values past 0x10FFFF), 0 when the byte starts none.
int32_t sequenceAt(const uint8_t* p, int32_t i, int32_t n) {
    const uint8_t c = p[i];
    if (c < 0x80) return 1;
    int32_t len;
    uint8_t lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (n - i < len || p[i + 1] < lo || p[i + 1] > hi) return 0;
    for (int32_t k = 2; k < len; ++k)
        if (p[i + k] < 0x80 || p[i + k] > 0xBF) return 0;
    return len;
}

// A byte that is no part of UTF-8 text, read as windows-1252 (the 8-bit set
// of text that declares none), as UTF-8; its five unassigned bytes become
// U+FFFD.
int putLegacyByte(char* w, uint8_t c) {
    const uint32_t u = c < 0xA0 ? (docsuite::kCp1252High[c - 0x80] ? docsuite::kCp1252High[c - 0x80] : 0xFFFD) : c;
    return int(docsuite::EncodeUtf8(u, w));
}

}  // namespace

int xmlUTF8toXML(tag_TPZAPIServices* services, const tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out) {
    const int32_t n = in->pcString ? in->nLength : 0;
    const auto* p = reinterpret_cast<const uint8_t*>(in->pcString);
    // Measure first so that the block is allocated once. Bytes that do not
    // form UTF-8 (8-bit text under a UTF-8 label) are taken as windows-1252
    // and written as UTF-8, so that the output stays what it declares.
    int64_t need = 0;
    bool legacy = false;
    for (int32_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            need += kByteOutput[p[i++]].width;
        } else if (int32_t len = sequenceAt(p, i, n)) {
            need += len;
            i += len;
        } else {
            need += p[i++] < 0xA0 ? 3 : 2;
            legacy = true;
        }
    }
    char* block = outputBlock(services, need);
    if (!block) return 0;
    char* w = block;
    if (!legacy) {
        for (int32_t i = 0; i < n; ++i) w = putByte(w, p[i]);
    } else {
        for (int32_t i = 0; i < n;) {
            if (p[i] < 0x80) {
                w = putByte(w, p[i++]);
            } else if (int32_t len = sequenceAt(p, i, n)) {
                memcpy(w, p + i, size_t(len));
                w += len;
                i += len;
            } else {
                w += putLegacyByte(w, p[i++]);
            }
        }
    }
    finish(block, w, out);
    return 1;
}

int xmlEscapeBytes(tag_TPZAPIServices* services, const tag_RQ_I18NSTR* in, tag_RQ_I18NSTR* out, tagRQCharSet charset) {
    const int32_t n = in->pcString ? in->nLength : 0;
    const auto* p = reinterpret_cast<const uint8_t*>(in->pcString);
    // Whether a byte from 0x80 on opens a double-byte character, asked of the
    // services once per byte value: -1 not asked yet.
    int8_t leads[128];
    memset(leads, -1, sizeof leads);
    auto lead = [&](uint8_t c) {
        if (c < 0x80) return false;
        int8_t& known = leads[c - 0x80];
        if (known < 0) known = services->fpIsLeadByte && services->fpIsLeadByte(services, c, charset) != 0 ? 1 : 0;
        return known != 0;
    };
    // Two passes over the same walk: the first measures, the second writes.
    // A lead byte and the trail byte after it are kept as they are.
    int64_t need = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (lead(p[i]) && i + 1 < n && xmlIsTrailByte(p[i + 1])) {
            need += 2;
            ++i;
        } else {
            need += kByteOutput[p[i]].width;
        }
    }
    char* block = outputBlock(services, need);
    if (!block) return 0;
    char* w = block;
    for (int32_t i = 0; i < n; ++i) {
        if (lead(p[i]) && i + 1 < n && xmlIsTrailByte(p[i + 1])) {
            *w++ = char(p[i]);
            *w++ = char(p[i + 1]);
            ++i;
        } else {
            w = putByte(w, p[i]);
        }
    }
    finish(block, w, out);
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
