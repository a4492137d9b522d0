// A small CFF font writer for tests: a name-keyed font of empty glyphs
// with its charset (glyph names, standard strings or its own), and its
// encoding as the standard one, the expert one, or its own of format 0 or 1
// with supplements.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pdftest {

// The string ids of the standard strings a test names.
inline uint32_t CffStandardSid(const std::string& name) {
    static const std::pair<const char*, uint32_t> kSids[] = {
        {"space", 1}, {"zero", 17}, {"A", 34}, {"a", 66}, {"fi", 109}, {"fl", 110}, {"endash", 111},
        {"quotedblleft", 105}, {"quotedblright", 119}, {"AE", 138}, {"ae", 144}, {"oslash", 147}, {"ff", 266},
    };
    for (const auto& [n, sid] : kSids)
        if (name == n) return sid;
    // Letters: A-Z are 34-59, a-z 66-91.
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return 34 + (name[0] - 'A');
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return 66 + (name[0] - 'a');
    return 0;
}

struct CffFont {
    std::vector<std::string> glyphs;  // names of glyphs 1, 2, ... (glyph 0 is .notdef)
    // Encoding: 0 standard, 1 expert, 2 its own: format 0 (codes of glyphs
    // 1, 2, ...) or, with ranges, format 1 ({first code, more} runs).
    int encoding = 2;
    std::vector<uint8_t> codes;
    std::vector<std::pair<uint8_t, uint8_t>> ranges;
    std::vector<std::pair<uint8_t, std::string>> supplements;  // code, glyph name
    bool cidKeyed = false;
    // The charset as ranges of string ids (format 2), as Ghostscript writes
    // it where the glyphs' ids run on, rather than one id a glyph.
    bool charsetRanges = false;
    // The top DICT leads with the font's matrix and box, reals among them,
    // as Ghostscript writes them.
    bool matrixAndBox = false;
};

inline std::string CffIndex(const std::vector<std::string>& items) {
    std::string s;
    s += static_cast<char>(items.size() >> 8);
    s += static_cast<char>(items.size() & 0xFF);
    if (items.empty()) return s;
    s += '\4';  // four-byte offsets
    uint32_t off = 1;
    auto put = [&](uint32_t v) {
        for (int k = 3; k >= 0; --k) s += static_cast<char>(v >> (8 * k) & 0xFF);
    };
    put(off);
    for (const std::string& i : items) put(off += static_cast<uint32_t>(i.size()));
    for (const std::string& i : items) s += i;
    return s;
}

// An integer DICT operand in five bytes.
inline std::string CffInt(int32_t v) {
    std::string s(1, static_cast<char>(29));
    for (int k = 3; k >= 0; --k) s += static_cast<char>(static_cast<uint32_t>(v) >> (8 * k) & 0xFF);
    return s;
}

inline std::string CffProgram(const CffFont& font) {
    std::vector<std::string> strings;
    auto sidOf = [&](const std::string& name) -> uint32_t {
        if (uint32_t sid = CffStandardSid(name)) return sid;
        for (size_t i = 0; i < strings.size(); ++i)
            if (strings[i] == name) return static_cast<uint32_t>(391 + i);
        strings.push_back(name);
        return static_cast<uint32_t>(390 + strings.size());
    };
    if (font.cidKeyed) sidOf("Adobe"), sidOf("Identity");  // strings 391 and 392
    std::string charset(1, font.charsetRanges ? '\2' : '\0');
    std::vector<uint32_t> sids;
    for (const std::string& g : font.glyphs) sids.push_back(sidOf(g));
    for (size_t i = 0; i < sids.size();) {
        size_t run = 1;
        while (font.charsetRanges && i + run < sids.size() && sids[i + run] == sids[i] + run) ++run;
        charset += {static_cast<char>(sids[i] >> 8), static_cast<char>(sids[i] & 0xFF)};
        if (font.charsetRanges) charset += {static_cast<char>((run - 1) >> 8), static_cast<char>((run - 1) & 0xFF)};
        i += run;
    }
    std::string encoding;
    if (font.encoding == 2) {
        const uint8_t sups = font.supplements.empty() ? 0 : 0x80;
        if (font.ranges.empty()) {
            encoding += static_cast<char>(0 | sups);
            encoding += static_cast<char>(font.codes.size());
            for (uint8_t c : font.codes) encoding += static_cast<char>(c);
        } else {
            encoding += static_cast<char>(1 | sups);
            encoding += static_cast<char>(font.ranges.size());
            for (auto [first, more] : font.ranges) encoding += {static_cast<char>(first), static_cast<char>(more)};
        }
        if (sups) {
            encoding += static_cast<char>(font.supplements.size());
            for (const auto& [code, name] : font.supplements) {
                const uint32_t sid = sidOf(name);
                encoding += {static_cast<char>(code), static_cast<char>(sid >> 8), static_cast<char>(sid & 0xFF)};
            }
        }
    }
    std::vector<std::string> charStrings(font.glyphs.size() + 1, std::string(1, '\x0E'));  // endchar
    const std::string charStringIndex = CffIndex(charStrings);
    const std::string privateDict = "\xF8\x88\x14";  // defaultWidthX 500
    const std::string header("\x01\x00\x04\x04", 4);
    const std::string names = CffIndex({"ABCDEF+Test"});
    // The top DICT has a fixed size: every offset takes five bytes.
    auto topDict = [&](int32_t charsetAt, int32_t encodingAt, int32_t charStringsAt, int32_t privateAt) {
        std::string d;
        if (font.cidKeyed) d += CffInt(391) + CffInt(392) + CffInt(0) + "\x0C\x1E";  // ROS
        // FontMatrix [0.001 0 0 0.001 0 0] (reals), FontBBox [-40 -250 1009 750].
        if (font.matrixAndBox)
            d += std::string("\x1E\x1C\x3F\x8B\x8B\x1E\x1C\x3F\x8B\x8B\x0C\x07", 12) +
                 "\x63\xFB\x8E\xFA\x85\xF9\x82\x05";
        d += CffInt(charsetAt) + "\x0F";
        d += CffInt(font.encoding == 2 ? encodingAt : font.encoding) + "\x10";
        d += CffInt(charStringsAt) + "\x11";
        d += CffInt(static_cast<int32_t>(privateDict.size())) + CffInt(privateAt) + "\x12";
        return d;
    };
    const size_t topSize = CffIndex({topDict(0, 0, 0, 0)}).size();
    const std::string stringIndex = CffIndex(strings);
    const std::string globalSubrs("\0\0", 2);
    const size_t at = header.size() + names.size() + topSize + stringIndex.size() + globalSubrs.size();
    const int32_t charsetAt = static_cast<int32_t>(at);
    const int32_t encodingAt = charsetAt + static_cast<int32_t>(charset.size());
    const int32_t charStringsAt = encodingAt + static_cast<int32_t>(encoding.size());
    const int32_t privateAt = charStringsAt + static_cast<int32_t>(charStringIndex.size());
    return header + names + CffIndex({topDict(charsetAt, encodingAt, charStringsAt, privateAt)}) + stringIndex +
           globalSubrs + charset + encoding + charStringIndex + privateDict;
}

}  // namespace pdftest
