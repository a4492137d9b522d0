// libFuzzer target of the CFF encoding reader: bytes as a CFF font program,
// its built-in encoding read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/fonts/cff_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::array<std::string, 256> names;
    bool standard = false;
    PDFCffEncoding(data, size, &names, &standard);
    return 0;
}
