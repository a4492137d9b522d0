// Writes the TrueType fuzz target's seeds: fonts with cmap subtables of
// formats 4 and 12, a post table, and damaged forms of them.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "pdf/testing/truetype_builder.h"

int main(int argc, char** argv) {
    using namespace pdftest;
    if (argc != 2) {
        fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const std::string f4 = CmapFormat4({{'A', 'Z', 1}, {0x3B1, 0x3B4, 40}});
    const std::string f12 = CmapFormat12({{0x41, 0x5A, 1}, {0x1F600, 0x1F60F, 60}});
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"format4", TrueTypeFont({{"maxp", MaxpTable(64)}, {"cmap", CmapTable({{{3, 1}, f4}})}})},
        {"format12", TrueTypeFont({{"maxp", MaxpTable(80)}, {"cmap", CmapTable({{{3, 10}, f12}, {{3, 1}, f4}})}})},
        {"post", TrueTypeFont({{"maxp", MaxpTable(4)}, {"post", PostTable({".notdef", "a", "f_i", "uni00E9"})}})},
        {"huge-groups", TrueTypeFont({{"maxp", MaxpTable(8)}, {"cmap", CmapTable({{{3, 10}, CmapFormat12({{1, 2, 1}}, 0x7FFFFFFF)}})}})},
    };
    for (const auto& [name, bytes] : seeds) {
        std::string path = std::string(argv[1]) + "/" + name + ".ttf";
        FILE* f = fopen(path.c_str(), "wb");
        if (f == nullptr || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            fprintf(stderr, "cannot write %s\n", path.c_str());
            if (f) fclose(f);
            return 1;
        }
        fclose(f);
    }
    return 0;
}
