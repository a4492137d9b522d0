// Writes named seeds into a folder, one file each: the seed writers of the
// fuzz targets share it.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace pdftest {

// Writes DIR/NAME.EXT for every seed; 0, or 1 after naming the file that
// could not be written, or 2 for a wrong command line.
inline int WriteSeedFiles(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& seeds,
                          const char* ext) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    for (const auto& [name, bytes] : seeds) {
        std::string path = std::string(argv[1]) + "/" + name + "." + ext;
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

}  // namespace pdftest
