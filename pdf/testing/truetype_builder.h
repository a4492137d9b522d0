// A small TrueType font writer for tests: the table directory with maxp,
// cmap and post tables given as bytes, and the cmap subtables of formats 4
// and 12 built from code-to-glyph runs (or written damaged on purpose).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pdftest {

inline void Put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v >> 8 & 0xFF);
    s += static_cast<char>(v & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
    Put16(s, v >> 16);
    Put16(s, v & 0xFFFF);
}

// One run of codes first..last mapped to glyphs glyph, glyph + 1, ...
struct CodeRun {
    uint32_t first, last, glyph;
};

// Format 4 with one segment per run (idDelta form) and the closing segment.
inline std::string CmapFormat4(const std::vector<CodeRun>& runs) {
    std::vector<CodeRun> segs = runs;
    segs.push_back({0xFFFF, 0xFFFF, 0});
    std::string s;
    Put16(s, 4);
    Put16(s, static_cast<uint32_t>(16 + segs.size() * 8));
    Put16(s, 0);
    Put16(s, static_cast<uint32_t>(segs.size() * 2));
    Put16(s, 0), Put16(s, 0), Put16(s, 0);
    for (auto& r : segs) Put16(s, r.last);
    Put16(s, 0);
    for (auto& r : segs) Put16(s, r.first);
    for (auto& r : segs) Put16(s, r.first == 0xFFFF ? 1 : (r.glyph - r.first) & 0xFFFF);
    for (size_t i = 0; i < segs.size(); ++i) Put16(s, 0);
    return s;
}

// Format 12 with one group per run; groups overrides the count written.
inline std::string CmapFormat12(const std::vector<CodeRun>& runs, int64_t groups = -1) {
    std::string s;
    Put16(s, 12);
    Put16(s, 0);
    Put32(s, static_cast<uint32_t>(16 + runs.size() * 12));
    Put32(s, 0);
    Put32(s, static_cast<uint32_t>(groups >= 0 ? groups : static_cast<int64_t>(runs.size())));
    for (auto& r : runs) Put32(s, r.first), Put32(s, r.last), Put32(s, r.glyph);
    return s;
}

// A cmap table of (platform, encoding, subtable) records.
inline std::string CmapTable(const std::vector<std::pair<std::pair<uint32_t, uint32_t>, std::string>>& subtables) {
    std::string s;
    Put16(s, 0);
    Put16(s, static_cast<uint32_t>(subtables.size()));
    uint32_t offset = static_cast<uint32_t>(4 + subtables.size() * 8);
    std::string body;
    for (auto& [pe, data] : subtables) {
        Put16(s, pe.first), Put16(s, pe.second), Put32(s, offset + static_cast<uint32_t>(body.size()));
        body += data;
    }
    return s + body;
}

inline std::string MaxpTable(uint32_t glyphs) {
    std::string s;
    Put32(s, 0x00005000);
    Put16(s, glyphs);
    return s;
}

// A post table of format 2 naming glyph g (from 0) with names[g]; an empty
// name leaves the glyph at standard name 0 (.notdef), and "#N" gives it the
// standard Macintosh name of index N.
inline std::string PostTable(const std::vector<std::string>& names) {
    std::string s;
    Put32(s, 0x00020000);
    s += std::string(28, '\0');
    Put16(s, static_cast<uint32_t>(names.size()));
    std::string strings;
    uint32_t next = 258;
    for (auto& n : names) {
        if (n.empty() || n[0] == '#') {
            Put16(s, n.empty() ? 0 : static_cast<uint32_t>(std::stoul(n.substr(1))));
            continue;
        }
        Put16(s, next++);
        strings += static_cast<char>(n.size());
        strings += n;
    }
    return s + strings;
}

// A post table of format 1: the glyphs carry the standard Macintosh names
// in their order.
inline std::string PostTableStandard() {
    std::string s;
    Put32(s, 0x00010000);
    return s + std::string(28, '\0');
}

// The font: tables (tag, bytes) after the directory, in the order given.
inline std::string TrueTypeFont(const std::vector<std::pair<std::string, std::string>>& tables) {
    std::string s;
    Put32(s, 0x00010000);
    Put16(s, static_cast<uint32_t>(tables.size()));
    Put16(s, 0), Put16(s, 0), Put16(s, 0);
    uint32_t offset = static_cast<uint32_t>(12 + tables.size() * 16);
    std::string body;
    for (auto& [tag, data] : tables) {
        s += tag.substr(0, 4);
        Put32(s, 0);
        Put32(s, offset + static_cast<uint32_t>(body.size()));
        Put32(s, static_cast<uint32_t>(data.size()));
        body += data;
        while (body.size() % 4) body += '\0';
    }
    return s + body;
}

}  // namespace pdftest
