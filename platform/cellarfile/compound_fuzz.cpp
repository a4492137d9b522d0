// Fuzz entry of the compound-file reader: parse, walk every storage's
// children and read every stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cellarfile/compound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cellarfile::CompoundFile file;
    if (file.parse(std::vector<uint8_t>(data, data + size)) != cellarfile::CompoundStatus::Ok) return 0;
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < file.entries().size(); ++i) {
        (void)file.children(i);
        (void)file.readStream(i, &bytes);
    }
    (void)file.findRootStream("\1CompObj");
    return 0;
}
