// Writes the fuzz target's seed corpus: the named fixtures, one file each.
#include <cstdio>
#include <string>

#include "pdf/testing/fixtures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    for (const auto& [name, bytes] : pdftest::AllFixtures()) {
        std::string path = std::string(argv[1]) + "/" + name + ".pdf";
        FILE* f = fopen(path.c_str(), "wb");
        if (f == nullptr || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            fprintf(stderr, "cannot write %s\n", path.c_str());
            if (f) fclose(f);
            return 1;
        }
        fclose(f);
    }
    return 0;
}
