// The raster helper program as the tests see it. Argument vector:
// java -Djava.awt.headless=true [-classpath DIR] pixelpress VECTOR JPEG W H.
// Writes a white JPEG of W x H pixels to JPEG; exits 1 on a bad vector or
// when FAKE_PIXELPRESS_FAIL is set (writing nothing), 2 on bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/objbridge/picture_codecs.h"

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    size_t i = 0;
    if (i < a.size() && a[i] == "-Djava.awt.headless=true") ++i;
    if (i + 1 < a.size() && a[i] == "-classpath") i += 2;
    if (a.size() != i + 5 || a[i] != "pixelpress") return 2;
    const std::string vec = a[i + 1], jpg = a[i + 2];
    const long w = strtol(a[i + 3].c_str(), nullptr, 10), h = strtol(a[i + 4].c_str(), nullptr, 10);
    if (getenv("FAKE_PIXELPRESS_FAIL")) return 1;
    FILE* in = fopen(vec.c_str(), "rb");
    if (!in) return 1;
    fclose(in);
    objbridge::RgbPicture pic;
    pic.width = uint32_t(w > 0 && w < 4096 ? w : 1);
    pic.height = uint32_t(h > 0 && h < 4096 ? h : 1);
    pic.rgb.assign(size_t(pic.width) * pic.height * 3, 255);
    std::vector<uint8_t> bytes;
    if (!objbridge::encodeJpeg(pic, 90, &bytes)) return 1;
    FILE* out = fopen(jpg.c_str(), "wb");
    if (!out) return 1;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return fclose(out) == 0 && ok ? 0 : 1;
}
