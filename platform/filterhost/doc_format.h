// DOC: the converter host's own input format. A directive per line (blank and
// '#' lines ignored): a keyword, blank-separated numbers, then a text, name or
// path (the rest of the line after one blank, with the escapes \\, \n, \t and
// \xHH). Lines become host facts or tokens, cut into chunks.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/cnv_interface.h"

namespace filterhost {

struct DocChunk {
    uint32_t zone = 0;        // 0 body, 1 header, 2 footer, 4 note
    uint32_t attributes = 0;  // modes on when the chunk starts
    int32_t font = 0;
    int32_t size = 12;
    int32_t align = 0;
    bool endsPage = false;    // fpEndPage after the chunk
    std::vector<uint8_t> bytes;
    std::vector<std::pair<size_t, int>> lines;  // token offset -> DOC line

    int lineAt(size_t offset) const;
};

struct DocStyle {
    std::string name;
    CnvUserStyle record{};
    tag_RQ_I18NSTR nameText{};  // code 24's name record (+8), UTF-8
};

struct DocModel {
    std::map<std::string, std::string> facts;  // title, author, description, keywords, file, created
    std::map<int32_t, std::string> fonts;
    std::vector<DocChunk> chunks;
    std::vector<std::string> links;      // code 18: reference = index
    std::vector<std::string> bookmarks;  // code 22: id = index + 1
    std::vector<DocStyle> styles;        // code 24: id = index + 1

    const char* fact(const char* key) const;
};

// Parses DOC text. On failure returns false with the line and the reason.
// With cuts (DOC line numbers from 1, ascending) a chunk ends before each of
// those lines, so that the token stream can be cut into blocks there.
bool parseDoc(const std::string& text, DocModel* doc, int* line, std::string* error,
              const std::vector<int>* cuts = nullptr);

// Escapes of DOC texts: \\, \n, \t, \xHH; another backslash stands for itself.
std::string unescapeDocText(const std::string& s);

// The token stream file of --tokens: per chunk a u32 byte count, the u32 zone,
// u32 attributes, i32 font, i32 size, i32 align, then the bytes.
std::string serializeChunks(const std::vector<DocChunk>& chunks);
bool parseChunks(const uint8_t* data, size_t size, std::vector<DocChunk>* chunks);

}  // namespace filterhost
