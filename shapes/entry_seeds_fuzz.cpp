// Writes the fuzz seeds: streams from the test-side writer (every preset,
// text of every kind, tokens across the buffer's end, random streams), whole
// and damaged.
#include <cstdio>
#include <string>
#include <vector>

#include "shapes/testing/random_stream.h"
#include "shapes/testing/stream_writer.h"

namespace {

// Builds streams in memory with the test-side writers and saves each under a fixed name in the
// folder given as the first argument. That folder must exist already, as opening a file does not
// create it. The preset stream is used twice, whole and cut to its first third. The random streams
// take the fixed seeds 1 to 4.
void save(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::vector<uint8_t> everyPreset() {
    sptest::StreamWriter w;
    w.frame(7200, 7200).resolution(1440, 1440);
    for (uint32_t type = 0; type <= 112; ++type) {
        w.begin().preset(type).anchor(0, 0, 914400, 600000).group(0, 0, 914400 * 5, 914400 * 5);
        // The varied values come from the type number, so neighbouring shapes differ. At 60,000
        // units a degree each type turns 10 degrees further: type 9 stands at 90 degrees, and type
        // 36 has made a full turn.
        w.flips(type % 4).rotation(int32_t(type) * 600000).guides({{0, 30000}, {1, 20000}, {2, 40000}, {3, 10000}, {4, 50000}});
        w.solidFill(0x808080).solidFill(0x202020, 12).lineStyle(1 + type % 5, 25400, 1, 1, 2, 2, 3, 1).end();
    }
    return w.data();
}

std::vector<uint8_t> text() {
    sptest::StreamWriter w;
    w.frame(2000, 1000).begin().preset(1).insets(91440, 45720, 91440, 45720).direction(1).anchoring(4).bodySecond(2).bodyFlag(1);
    w.paraAttr(sptest::paraRecord(914400, 0, 0, 0, {914400, 1828800}, 2)).charAttr(sptest::charRecord(0xFF0000, 14, "Arial"));
    // The first run mixes a tab, CR LF, a lone CR, a lone LF and a three-byte character, so one
    // string takes in each form of line break.
    w.textRun(53, "a\tb\r\nc\rd\ne\xE2\x82\xAC").textRun(1, "x\ty").bullet(1, 2, 53, "\xEF\x83\x98").bullet(0, 0, 53, "-");
    w.textObj(47).textObj(48).textObj(38).textRun(53, "after").end();
    w.gradientFill(1, 5400000, {{0xFF0000, 0}, {0x00FF00, 50000}});
    return w.data();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    std::string dir = argv[1];
    std::vector<uint8_t> presets = everyPreset();
    save(dir, "presets.shapes", presets);
    save(dir, "text.shapes", text());
    save(dir, "mixed.shapes", sptest::mixedStream(40));
    for (uint64_t seed = 1; seed <= 4; ++seed)
        save(dir, "random-" + std::to_string(seed) + ".shapes", sptest::RandomStreamWriter(seed).make().bytes);
    // Cut and damaged forms: the stream broken off inside a token, and length
    // fields set to values a parser must refuse.
    std::vector<uint8_t> cut(presets.begin(), presets.begin() + long(presets.size() / 3));
    save(dir, "cut.shapes", cut);
    sptest::StreamWriter bad;
    // A length below zero, which a parser must refuse before it moves its read position by it.
    bad.frame(100, 100).begin().rawToken(-8, 9, "").end();
    save(dir, "negative-length.shapes", bad.data());
    sptest::StreamWriter huge;
    // 2 to the power 62 still fits a signed 64-bit length, but only eight bytes follow it.
    huge.begin().rawToken(int64_t(1) << 62, 18, "xxxxxxxx").end();
    save(dir, "huge-length.shapes", huge.data());
    return 0;
}
