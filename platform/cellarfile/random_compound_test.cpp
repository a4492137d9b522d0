// Random compound files of valid structure (seeded: CELLARFILE_RANDOM_SEED
// picks another set, CELLARFILE_RANDOM_FILES their number), read by this
// reader and, in one batch, by olefile and libgsf's gsf: every storage and
// stream path, size and SHA-256 must agree with what was written. The first
// file that differs is kept and reported with its seed and index.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cellarfile/compound_file.h"
#include "platform/cellarfile/testing/random_compound.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/sha256_hex.h"
#include "platform/testing/env_number.h"

namespace {

using docsuite::testing::sha256Hex;
using Listing = std::vector<std::string>;  // sorted "MEMBER<TAB>SIZE<TAB>SHA256" lines
using Members = std::vector<std::pair<std::string, std::vector<uint8_t>>>;  // sorted by path

uint64_t randomSeed() { return docsuite::testing::EnvSeed("CELLARFILE_RANDOM_SEED", 20261219); }
int randomCount() { return docsuite::testing::EnvCount("CELLARFILE_RANDOM_FILES", 40); }

std::string line(const std::string& member, const std::vector<uint8_t>& data) {
    bool storage = !member.empty() && member.back() == '/';
    return member + "\t" + std::to_string(data.size()) + "\t" + (storage ? std::string() : sha256Hex(data));
}

Listing listing(const Members& members) {
    Listing out;
    for (const auto& [path, data] : members) out.push_back(line(path, data));
    std::sort(out.begin(), out.end());
    return out;
}

// Our reader's view: the tree walked from the root, every stream read, the
// root's streams also found by name.
Members ours(std::vector<uint8_t> bytes, std::string* problem) {
    cellarfile::CompoundFile file;
    Members out;
    if (file.parse(std::move(bytes)) != cellarfile::CompoundStatus::Ok) {
        *problem = "the reader refuses the file";
        return out;
    }
    std::set<uint32_t> seen{0};
    std::function<void(uint32_t, const std::string&)> walk = [&](uint32_t storage, const std::string& prefix) {
        for (uint32_t i : file.children(storage)) {
            const auto& e = file.entries()[i];
            if (!seen.insert(i).second) {
                *problem = "entry " + std::to_string(i) + " is reached twice";
                continue;
            }
            std::string path = prefix + e.name;
            // The readers open their streams by name in the root.
            if (storage == 0 && e.type == 2 && file.findRootStream(e.name) != int64_t(i)) {
                *problem = "the root's stream " + path + " is not found by its name";
            }
            if (e.type == 1) {
                out.push_back({path + "/", {}});
                walk(i, path + "/");
            } else if (e.type == 2) {
                out.push_back({path, {}});
                file.readStream(i, &out.back().second);
            }
        }
    };
    walk(0, "");
    std::sort(out.begin(), out.end());
    return out;
}

int run(const std::string& cmd) { return system(cmd.c_str()); }

std::string pythonWithOlefile() {
    for (const char* py : {"python3", "/usr/bin/python3"}) {
        if (run(std::string(py) + " -c 'import olefile' 2>/dev/null") == 0) return py;
    }
    return {};
}

// The first lines where two listings part.
std::string difference(const Listing& a, const Listing& b, const char* nameA, const char* nameB) {
    std::vector<std::string> onlyA, onlyB;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyA));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyB));
    std::string out;
    for (size_t i = 0; i < std::min<size_t>(onlyA.size(), 4); ++i) out += std::string("  only ") + nameA + ": " + onlyA[i] + "\n";
    for (size_t i = 0; i < std::min<size_t>(onlyB.size(), 4); ++i) out += std::string("  only ") + nameB + ": " + onlyB[i] + "\n";
    return out;
}

TEST(RandomCompounds, ReadAlikeByOlefileGsfAndUs) {
    const std::string py = pythonWithOlefile();
    if (py.empty()) GTEST_SKIP() << "python3-olefile missing (scripts/setup.sh installs it)";
    const bool gsf = run("command -v gsf >/dev/null 2>&1") == 0;
    const char* src = getenv("DOCSUITE_SOURCE");
    const std::string script = std::string(src ? src : ".") + "/platform/cellarfile/testing/check_batch.py";
    const uint64_t seed = randomSeed();
    const int count = randomCount();

    const docsuite::testing::ScratchDir scratch("cellarfile-random");
    const std::filesystem::path dir = scratch.path();
    cellarfile::testing::RandomCompoundGenerator gen(seed);
    std::vector<std::string> paths, layouts;
    std::vector<std::string> problems(static_cast<size_t>(count));
    std::vector<Listing> expected;
    std::ofstream list(dir / "list");
    for (int i = 0; i < count; ++i) {
        auto f = gen.next();
        char name[32];
        snprintf(name, sizeof name, "f%04d.cfb", i);
        paths.push_back((dir / name).string());
        std::ofstream(paths.back(), std::ios::binary).write(reinterpret_cast<const char*>(f.bytes.data()),
                                                             std::streamsize(f.bytes.size()));
        list << paths.back() << "\n";
        layouts.push_back(f.layout + ", " + std::to_string(f.bytes.size()) + " bytes");
        // Our bytes against the written ones directly; the digests only for the peers.
        std::sort(f.members.begin(), f.members.end());
        expected.push_back(listing(f.members));
        std::string& problem = problems[size_t(i)];
        Members mine = ours(std::move(f.bytes), &problem);
        if (!problem.empty()) problem = "  ours: " + problem + "\n";
        if (mine != f.members) problem += "we and the writer differ:\n" + difference(listing(mine), expected.back(), "ours", "written");
    }
    list.close();

    std::map<std::string, Listing> peer;
    std::map<std::string, std::string> peerProblems;
    {
        std::string cmd = py + " " + script + (gsf ? " --gsf " : " ") + (dir / "list").string();
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string all;
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
        ASSERT_EQ(pclose(p), 0) << cmd;
        std::istringstream in(all);
        std::string l;
        while (std::getline(in, l)) {
            size_t tab = l.find('\t');
            if (tab == std::string::npos) continue;
            std::string file = l.substr(0, tab), rest = l.substr(tab + 1);
            if (!rest.empty() && rest[0] == '!') {
                peerProblems[file] += "  " + rest + "\n";
            } else {
                peer[file].push_back(rest);
            }
        }
    }

    int agree = 0;
    std::string first;
    for (int i = 0; i < count; ++i) {
        const std::string& path = paths[size_t(i)];
        Listing theirs = peer[path];
        std::sort(theirs.begin(), theirs.end());
        std::string why = peerProblems[path];
        why += problems[size_t(i)];
        if (theirs != expected[size_t(i)]) why += "olefile and the writer differ:\n" + difference(theirs, expected[size_t(i)], "olefile", "written");
        if (why.empty()) {
            ++agree;
            std::filesystem::remove(path);
        } else if (first.empty()) {
            first = "seed " + std::to_string(seed) + " file " + std::to_string(i) + " (" + layouts[size_t(i)] + "), kept as " +
                    path + ":\n" + why;
        }
    }
    auto having = [&](const char* what) {
        return std::count_if(layouts.begin(), layouts.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; });
    };
    printf("cellarfile seed %llu: %d of %d random compound files read alike by olefile%s and this reader "
           "(%d version 4, %d with many small streams, %d with DIFAT sectors)\n",
           static_cast<unsigned long long>(seed), agree, count, gsf ? ", gsf" : "", int(having("v4")),
           int(having("many-small")), int(having("huge-stream") + having("long-fat")));
    EXPECT_EQ(agree, count) << "first differing input: " << first
                            << "run again: scripts/fuzz-cellarfile.sh " << count << " " << seed;
}

}  // namespace
