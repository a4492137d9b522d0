#include "platform/filterhost/accents.h"

#include <cstddef>
#include <cstring>

#include "common/utf8_write.h"

namespace filterhost {

std::vector<uint32_t> decodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) out.push_back(nextUtf8(s, &i));
    return out;
}


bool isLatinLetter(uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

namespace {

// The combining mark of a spacing accent, or 0.
uint32_t combiningOf(uint32_t accent) {
    switch (accent) {
    case 0x0060: return 0x0300;  // grave
    case 0x00B4: return 0x0301;  // acute
    case 0x02C6: return 0x0302;  // circumflex
    case 0x02DC: return 0x0303;  // tilde
    case 0x00AF: case 0x02C9: return 0x0304;  // macron
    case 0x02D8: return 0x0306;  // breve
    case 0x02D9: return 0x0307;  // dot above
    case 0x00A8: return 0x0308;  // diaeresis
    case 0x02DA: return 0x030A;  // ring
    case 0x02DD: return 0x030B;  // double acute
    case 0x02C7: return 0x030C;  // caron
    case 0x00B8: return 0x0327;  // cedilla
    case 0x02DB: return 0x0328;  // ogonek
    default: return 0;
    }
}

}  // namespace

namespace {

// Whether AppendUtf8 writes the code point c that nextUtf8 read from
// text[from, to) back as the same bytes (false for malformed bytes and
// longer forms than needed).
bool writtenBackAsRead(const std::string& text, size_t from, size_t to, uint32_t c) {
    char bytes[4];
    const size_t n = docsuite::EncodeUtf8(c, bytes);
    return n == to - from && text.compare(from, n, bytes, n) == 0;
}

}  // namespace

void attachAccents(std::string& text) {
    // Text stays as it is up to the first accent (all are outside ASCII but
    // the grave) or the first bytes that the rewriting below would change.
    size_t i = 0;
    // Eight bytes at a time while none is outside ASCII or a grave.
    constexpr uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull, kGraves = 0x6060606060606060ull;
    for (uint64_t w; i + 8 <= text.size(); i += 8) {
        memcpy(&w, text.data() + i, 8);
        const uint64_t graves = w ^ kGraves;  // a zero byte where a grave was
        if (((w | ((graves - kOnes) & ~graves)) & kHigh) != 0) break;
    }
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b == '`') break;
            ++i;
            continue;
        }
        size_t next = i;
        const uint32_t c = nextUtf8(text, &next);
        if (combiningOf(c) != 0 || !writtenBackAsRead(text, i, next, c)) break;
        i = next;
    }
    if (i == text.size()) return;
    std::vector<uint32_t> cps;
    for (size_t k = i; k < text.size();) cps.push_back(nextUtf8(text, &k));
    std::string out;
    out.reserve(text.size() + 8);
    out.append(text, 0, i);
    for (size_t k = 0; k < cps.size(); ++k) {
        const uint32_t mark = combiningOf(cps[k]);
        if (mark != 0 && k + 1 < cps.size() && isLatinLetter(cps[k + 1])) {
            docsuite::AppendUtf8(&out, cps[k + 1]);
            docsuite::AppendUtf8(&out, mark);
            ++k;
        } else {
            docsuite::AppendUtf8(&out, cps[k]);
        }
    }
    text = std::move(out);
}

}  // namespace filterhost
