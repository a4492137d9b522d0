// libFuzzer target of the embedded TrueType font reader: bytes as a font
// program, its glyph characters read from cmap and post.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdf/fonts/truetype_chars.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint32_t> chars;
    PDFTrueTypeGlyphChars(data, size, &chars);
    return 0;
}
