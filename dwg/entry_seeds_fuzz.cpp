// Writes the fuzz seeds: fixture drawings from the test writer, plain and
// damaged, and random drawings, into the folder given.
#include <cstdio>
#include <string>
#include <vector>

#include "dwg/testing/dwg_writer.h"
#include "dwg/testing/layout_drawing.h"
#include "dwg/testing/r2007_writer.h"
#include "dwg/testing/random_drawing.h"

namespace {

// Builds each seed in memory and writes it under a fixed name, so a second run overwrites the
// first. One text drawing is varied by version tag, damage flags and page size; layouts, two
// random seeds for each of versions 6, 7 and 8 (random-6-1.dwg and so on) and an R2007 drawing
// complete the set. A file that cannot be opened is skipped without a message and the others are
// still written.
void save(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes) {
    std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Returned as a writer, not as bytes, so that main can change its fields before building.
dwgtest::R2000Writer textDrawing() {
    dwgtest::R2000Writer w;
    w.addText(1, "Hello");
    w.addText(2, "value", "TAG");
    w.addText(3, "default", "TAG2", "Prompt?");
    w.addMtext("a\\Pb{\\fArial;c}\\S1/2;\tx");
    w.addXrecord({{10, ""}, {1, "stored"}, {40, ""}});
    w.addLine(0, 0, 10, 10);
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    std::string dir = argv[1];
    save(dir, "text.dwg", textDrawing().build());
    dwgtest::R2000Writer empty;
    save(dir, "empty.dwg", empty.build());
    // Both flags damage checksums that the text reader gets past: it drops the object with the bad
    // CRC and still uses the map.
    dwgtest::R2000Writer damaged = textDrawing();
    damaged.breakFirstObjectCrc = true;
    damaged.breakMapCrc = true;
    save(dir, "damaged.dwg", damaged.build());
    dwgtest::R2000Writer r14 = textDrawing();
    r14.versionTag = "AC1014";
    save(dir, "r14-tag.dwg", r14.build());
    dwgtest::R2000Writer r2004 = textDrawing();
    r2004.versionTag = "AC1018";
    r2004.objectsPageSize = 64;  // records cut by page boundaries
    save(dir, "r2004-text.dwg", r2004.build());
    // The same writer is built again, so this seed keeps the 64-byte pages and adds the gap.
    r2004.pageMapGap = true;
    save(dir, "r2004-gap.dwg", r2004.build());
    dwgtest::R2007Drawing r2007;
    r2007.texts = {"first", "second"};
    r2007.objectsPageSize = 48;
    save(dir, "r2007-text.dwg", r2007.build());
    // Graphics: layouts, blocks and entities, R2000 and R2004.
    for (const char* tag : {"AC1015", "AC1018"}) {
        dwgtest::LayoutDrawing d(tag);
        d.layouts = {{"Model", 0, true, {0, 0, 100, 50}, {0, 0, 100, 50}}, {"Sheet", 1, false, {0, 0, 10, 8}, {0, 0, 10, 8}}};
        d.modelEntities.push_back({19, [](dwgtest::BitWriter& b) { dwgtest::LineFields(b, 1, 1, 20, 30); }, {}});
        // A circle of radius 5 at (50,25), the middle of the 100 by 50 model layout.
        d.modelEntities.push_back({18, [](dwgtest::BitWriter& b) { dwgtest::CircleFields(b, 50, 25, 5); }, {}});
        save(dir, std::string(tag) == "AC1015" ? "graphics-r2000.dwg" : "graphics-r2004.dwg", d.build());
    }
    // Random drawings of every container: layouts, blocks, all the entities.
    for (uint32_t version : {6u, 7u, 8u})
        for (uint64_t seed = 1; seed <= 2; ++seed)
            save(dir, ("random-" + std::to_string(version) + "-" + std::to_string(seed) + ".dwg").c_str(),
                 dwgtest::MakeRandomDrawing(seed, version).bytes);
    return 0;
}
