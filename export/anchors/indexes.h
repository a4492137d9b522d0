// Indexes that keep naming and bookmark lookups from rescanning: the names a
// directory already holds, and the flat position of each bookmark id.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "export/context/context.h"

namespace outfitter {

struct NameIndex {
    std::unordered_map<std::string, std::unordered_set<std::string>> taken;  // directory -> names in it
};

struct BookmarkIndex {
    bool built = false;
    std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> byId;  // id -> (flat position, section)
    std::unordered_map<uint32_t, int32_t> pageByBlock;                 // page block value -> page index
};

// True when the directory ("" for the current one) held the name when it was first listed.
bool nameKnownTaken(ExportContext* c, const std::string& dir, const std::string& name);
BookmarkIndex& bookmarkIndex(ExportContext* c);
void destroyIndexes(ExportContext* c);

}  // namespace outfitter
