// Random device-independent bitmaps, decoded by the host and by PIL: every
// depth the host reads (1, 4, 8, 24 and 32 bits, plain or under bit masks),
// sizes that end rows inside a byte, colour tables short and full, rows from
// the bottom and from the top, 40-, 108- and 124-byte headers, with and
// without a file header (and a gap before the rows), junk in the padding.
// Each shown pixel of ours must equal PIL's. BITMAP_RANDOM_SEED and
// BITMAP_RANDOM_COUNT choose other runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/host/raster_picture.h"
#include "platform/host/testing/dib_writer.h"
#include "platform/testing/env_number.h"
#include "platform/testing/scratch_dir.h"

namespace {

uint64_t seedFromEnv() { return docsuite::testing::EnvSeed("BITMAP_RANDOM_SEED", 20261228); }
int countFromEnv() { return docsuite::testing::EnvCount("BITMAP_RANDOM_COUNT", 120); }

std::string pythonWithPil() {
    for (const char* py : {"/usr/bin/python3", "python3"})
        if (system((std::string(py) + " -c 'import PIL.BmpImagePlugin' 2>/dev/null").c_str()) == 0) return py;
    return {};
}

std::vector<uint8_t> slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

dibtest::DibSpec randomSpec(std::mt19937_64& rng) {
    auto pick = [&rng](uint32_t n) { return uint32_t(rng() % n); };
    dibtest::DibSpec s;
    const uint16_t depths[] = {1, 4, 8, 24, 32};
    s.bits = depths[pick(5)];
    s.width = 1 + pick(37);
    s.height = 1 + pick(23);
    const uint32_t headers[] = {40, 108, 124};
    s.header = headers[pick(3)];
    s.topDown = pick(2);
    s.fileHeader = pick(3) != 0;
    s.gap = s.fileHeader && pick(3) == 0 ? 1 + pick(40) : 0;
    s.junk = uint8_t(rng());
    if (s.bits == 32 && pick(2)) {
        // The layouts both readers take; an alpha mask needs the larger headers.
        static const uint32_t layouts[][4] = {
            {0xFF0000, 0xFF00, 0xFF, 0},          {0xFF000000, 0xFF0000, 0xFF00, 0},
            {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
            {0xFF000000, 0xFF0000, 0xFF00, 0xFF},
        };
        const uint32_t k = s.header == 40 ? pick(2) : pick(5);
        s.bitFields = true;
        for (int i = 0; i < 4; ++i) s.masks[i] = layouts[k][i];
    }
    uint32_t colours = 0;
    if (s.bits <= 8) {
        const uint32_t full = 1u << s.bits;
        s.coloursUsed = pick(2) ? 0 : 1 + pick(full);
        colours = s.coloursUsed ? s.coloursUsed : full;
        for (uint32_t i = 0; i < colours; ++i) s.palette.push_back(uint32_t(rng()) & 0xFFFFFF);
        // A grey ramp, which PIL reads as grey: at 8 bits, or black and
        // white at 1 (other grey tables make it fail to read the rows).
        if ((s.bits == 8 || (s.bits == 1 && colours == 2)) && pick(4) == 0)
            for (uint32_t i = 0; i < colours; ++i) s.palette[i] = (colours == 2 ? i * 255 : i) * 0x010101u;
    }
    s.pixels.resize(size_t(s.width) * s.height);
    for (uint32_t& p : s.pixels) p = colours ? pick(colours) : uint32_t(rng());
    return s;
}

// Our pixels, shown top row first, as RGB bytes.
bool ourPixels(const std::vector<uint8_t>& file, std::vector<uint8_t>* rgb, std::string* why) {
    gfhost::DecodedPixels px;
    if (!gfhost::decodeDib(file.data(), file.size(), &px, why)) return false;
    const bool bottomUp = px.orientation == 4;
    rgb->clear();
    for (uint32_t y = 0; y < px.height; ++y) {
        const uint32_t row = bottomUp ? px.height - 1 - y : y;
        for (uint32_t x = 0; x < px.width; ++x) {
            const uint8_t* p = &px.data[(size_t(row) * px.width + x) * size_t(px.channels)];
            for (int c = 0; c < 3; ++c) rgb->push_back(px.channels == 3 ? p[c] : px.palette[3 * size_t(*p) + size_t(c)]);
        }
    }
    return true;
}

// The file of bitmap i, built piece by piece: GCC 12 at -O3 warns falsely
// about a literal put before a temporary string.
std::string bitmapName(int i) {
    std::string name = "b";
    name += std::to_string(i);
    name += ".bmp";
    return name;
}

TEST(RandomBitmaps, DecodeAsPilDecodesThem) {
    const std::string py = pythonWithPil();
    if (py.empty()) GTEST_SKIP() << "python3-pil missing (scripts/setup.sh installs it)";
    const uint64_t seed = seedFromEnv();
    const int count = countFromEnv();
    std::mt19937_64 rng(seed);
    const docsuite::testing::ScratchDir scratch("random-bitmaps");
    const std::filesystem::path dir = scratch.path();
    std::vector<dibtest::DibSpec> specs;
    {
        std::ofstream list(dir / "list");
        for (int i = 0; i < count; ++i) {
            specs.push_back(randomSpec(rng));
            const std::vector<uint8_t> bytes = dibtest::writeDib(specs.back());
            const std::filesystem::path p = dir / bitmapName(i);
            std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            list << p.string() << "\n";
        }
    }
    ASSERT_EQ(system((py + " " + BITMAP_PEER + " " + (dir / "list").string()).c_str()), 0);
    for (int i = 0; i < count; ++i) {
        const dibtest::DibSpec& s = specs[size_t(i)];
        const std::filesystem::path p = dir / bitmapName(i);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", bitmap " + std::to_string(i) + ": " + std::to_string(s.width) +
                     "x" + std::to_string(s.height) + ", " + std::to_string(s.bits) + " bits, header " +
                     std::to_string(s.header) + (s.bitFields ? ", masks" : "") + (s.topDown ? ", top down" : "") +
                     (s.fileHeader ? ", file header" : "") + ", colours " + std::to_string(s.coloursUsed) +
                     ", gap " + std::to_string(s.gap));
        const std::vector<uint8_t> err = slurp(p.string() + ".err");
        ASSERT_TRUE(err.empty()) << "PIL: " << std::string(err.begin(), err.end());
        const std::vector<uint8_t> theirs = slurp(p.string() + ".rgb");
        std::vector<uint8_t> ours;
        std::string why;
        ASSERT_TRUE(ourPixels(slurp(p), &ours, &why)) << why;
        ASSERT_EQ(ours.size(), size_t(s.width) * s.height * 3);
        ASSERT_EQ(theirs.size(), ours.size());
        for (size_t k = 0; k < ours.size(); ++k) {
            const size_t pixel = k / 3;
            ASSERT_EQ(int(ours[k]), int(theirs[k]))
                << "pixel " << pixel % s.width << "," << pixel / s.width << " channel " << k % 3;
        }
    }
}

}  // namespace
