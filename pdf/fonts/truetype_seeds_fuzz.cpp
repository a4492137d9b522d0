// Writes the TrueType fuzz target's seeds: fonts with cmap subtables of
// formats 4 and 12, post tables of formats 1 and 2, and a damaged group count.
#include <string>
#include <utility>
#include <vector>

#include "pdf/testing/seed_files.h"
#include "pdf/testing/truetype_builder.h"

int main(int argc, char** argv) {
    using namespace pdftest;
    // Each triple reads as first character, last character and first glyph, so the ranges give
    // glyphs 1 to 26 and 40 to 43, inside the 64 glyphs the format4 seed declares in maxp.
    const std::string f4 = CmapFormat4({{'A', 'Z', 1}, {0x3B1, 0x3B4, 40}});
    // The second group's sixteen characters run from glyph 60 to 75, inside the 80 glyphs of the
    // format12 seed. They lie above 0xFFFF, where a format 4 subtable cannot reach.
    const std::string f12 = CmapFormat12({{0x41, 0x5A, 1}, {0x1F600, 0x1F60F, 60}});
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"format4", TrueTypeFont({{"maxp", MaxpTable(64)}, {"cmap", CmapTable({{{3, 1}, f4}})}})},
        {"format12", TrueTypeFont({{"maxp", MaxpTable(80)}, {"cmap", CmapTable({{{3, 10}, f12}, {{3, 1}, f4}})}})},
        {"post", TrueTypeFont({{"maxp", MaxpTable(4)}, {"post", PostTable({".notdef", "a", "f_i", "uni00E9"})}})},
        {"post-standard", TrueTypeFont({{"maxp", MaxpTable(6)}, {"post", PostTable({"#3", "#68", "#257", "#258", "#65535", "b"})}})},
        {"post-format1", TrueTypeFont({{"maxp", MaxpTable(300)}, {"post", PostTableStandard()}})},
        {"huge-groups", TrueTypeFont({{"maxp", MaxpTable(8)}, {"cmap", CmapTable({{{3, 10}, CmapFormat12({{1, 2, 1}}, 0x7FFFFFFF)}})}})},
    };
    return WriteSeedFiles(argc, argv, seeds, "ttf");
}
