// Writes random documents of drawing objects through the EMF writer, loaded by
// file name as a host loads it, for the LibreOffice check
// (scripts/render_random_emf.py):
//   random_emfs OUTDIR FIRST_SEED COUNT
// writes OUTDIR/s<seed>-p<page>.emf for every page of every seed and
// OUTDIR/model.json, one JSON model per line for each seed (see
// random_drawing.h). Exits non-zero, naming the seed, when the writer refuses
// an object or a file cannot be written.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "emf/testing/random/random_drawing.h"
#include "platform/host/host.h"

namespace {

bool save(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            fprintf(stderr, "random_emfs: cannot write %s: %s\n", temp.c_str(), strerror(errno));
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        fprintf(stderr, "random_emfs: cannot rename %s to %s: %s\n", temp.c_str(), path.c_str(), strerror(errno));
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: random_emfs OUTDIR FIRST_SEED COUNT\n");
        return 2;
    }
    const std::string dir = argv[1];
    char* end = nullptr;
    errno = 0;
    unsigned long long first = strtoull(argv[2], &end, 10);
    if (errno || *end) {
        fprintf(stderr, "random_emfs: the first seed %s is not a number\n", argv[2]);
        return 2;
    }
    long count = strtol(argv[3], &end, 10);
    if (errno || *end || count < 1 || count > 100000) {
        fprintf(stderr, "random_emfs: the count %s is not a number from 1 to 100000\n", argv[3]);
        return 2;
    }
    gfhost::Host host{gfhost::HostOptions{gfhost::executableDir(), "", "", "", '?'}};
    gfhost::Library lib;
    emfrand::Entries w;
    std::string err;
    if (!emfrand::loadWriter(host, lib, &w, &err)) {
        fprintf(stderr, "random_emfs: cannot load the EMF writer: %s\n", err.c_str());
        return 1;
    }
    std::string models;
    for (long i = 0; i < count; ++i) {
        uint64_t seed = first + uint64_t(i);
        emfrand::Document d = emfrand::draw(seed, host, w);
        if (!d.error.empty()) {
            fprintf(stderr, "random_emfs: seed %llu: %s\n", (unsigned long long)seed, d.error.c_str());
            return 1;
        }
        std::vector<std::string> names;
        for (size_t p = 0; p < d.pages.size(); ++p) {
            std::string name = "s";
            name += std::to_string(seed);
            name += "-p";
            name += std::to_string(p + 1);
            name += ".emf";
            const auto& b = d.pages[p].emf;
            if (!save(dir + "/" + name, std::string(b.begin(), b.end()))) return 1;
            names.push_back(name);
        }
        models += emfrand::modelJson(d, names);
        models += "\n";
    }
    return save(dir + "/model.json", models) ? 0 : 1;
}
