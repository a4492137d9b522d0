#include "platform/filterhost/accents.h"

#include <algorithm>

namespace filterhost {

std::vector<uint32_t> decodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) out.push_back(nextUtf8(s, &i));
    return out;
}

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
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

std::string attachAccents(const std::string& text) {
    // Every accent is outside ASCII but the grave: text without either is kept.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c != '`' && static_cast<unsigned char>(c) < 0x80; }))
        return text;
    const std::vector<uint32_t> cps = decodeUtf8(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < cps.size(); ++i) {
        const uint32_t mark = combiningOf(cps[i]);
        if (mark != 0 && i + 1 < cps.size() && isLatinLetter(cps[i + 1])) {
            appendUtf8(out, cps[i + 1]);
            appendUtf8(out, mark);
            ++i;
        } else {
            appendUtf8(out, cps[i]);
        }
    }
    return out;
}

}  // namespace filterhost
