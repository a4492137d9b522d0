// Writes the CFF fuzz target's seeds: fonts with the standard and expert
// encodings, their own encodings of formats 0 and 1 with supplements, and a
// CID-keyed font.
#include <string>
#include <utility>
#include <vector>

#include "pdf/testing/cff_builder.h"
#include "pdf/testing/seed_files.h"

int main(int argc, char** argv) {
    using namespace pdftest;
    CffFont own;
    own.glyphs = {"fi", "Euro", "a", "b"};
    own.codes = {0x41, 0x42, 0x61, 0x62};
    own.supplements = {{0x5A, "Euro"}};
    CffFont ranges;
    ranges.glyphs = {"a", "b", "c", "ff"};
    ranges.ranges = {{0x61, 2}, {0xF0, 0}};
    CffFont standard;
    standard.glyphs = {"a"};
    standard.encoding = 0;
    CffFont expert = standard;
    expert.encoding = 1;
    CffFont cid = standard;
    cid.cidKeyed = true;
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"format0", CffProgram(own)},         {"format1", CffProgram(ranges)}, {"standard", CffProgram(standard)},
        {"expert", CffProgram(expert)},       {"cid", CffProgram(cid)},
    };
    return WriteSeedFiles(argc, argv, seeds, "cff");
}
