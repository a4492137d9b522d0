// Writes the generated seed storages of the compound-file fuzz target into
// the folder given.
#include <cstdio>
#include <string>

#include "platform/cellarfile/testing/compound_writer.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    using cellarfile::testing::CompoundWriter;
    auto save = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::string path = std::string(argv[1]) + "/" + name;
        FILE* f = fopen(path.c_str(), "wb");
        if (!f) return false;
        fwrite(bytes.data(), 1, bytes.size(), f);
        return fclose(f) == 0;
    };
    CompoundWriter a;
    a.add("\1CompObj", std::string(40, 'c'));
    a.add("Contents", std::vector<uint8_t>(10000, 7));
    a.add("Small", std::string("tiny"));
    CompoundWriter b(12);
    b.add("Workbook", std::vector<uint8_t>(5000, 1));
    b.add("Inner", std::vector<uint8_t>(100, 2), "Sub");
    return save("streams.cfb", a.bytes()) && save("v4-nested.cfb", b.bytes()) ? 0 : 1;
}
