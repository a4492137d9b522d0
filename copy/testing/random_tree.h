// Seeded random file trees as users have them: nested folders, names with
// blanks, dots, quotes, brackets and non-ASCII letters, names that differ
// only in case, empty and large files (some exactly a multiple of the copy
// buffer), times in the past, the future and the same second, read-only
// files and text with every kind of line end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ferrytest {

// How the lines of a text file end; Binary is no text at all.
enum class LineEnds { None, Lf, CrLf, Cr, Mixed, Binary };

struct TreeFile {
    std::string path;  // relative to the tree's root, "/" between folders
    std::string content;
    int64_t mtime = 0;  // seconds since the epoch
    long mtimeNanos = 0;
    mode_t mode = 0644;
    LineEnds ends = LineEnds::None;

    std::string name() const;     // the last component
    std::string folder() const;   // what comes before it, "" or ending in "/"
};

struct RandomTree {
    std::vector<TreeFile> files;
    std::vector<std::string> folders;  // every folder, also the empty ones, parents first
};

struct TreeShape {
    int maxFiles = 40;
    int maxDepth = 4;
    bool textOnly = false;  // only files with line ends (for the conversions)
};

class TreeGenerator {
public:
    explicit TreeGenerator(uint64_t seed) : rng_(seed) {}

    RandomTree tree(const TreeShape& shape = {});
    std::string name();                      // one file or folder name
    std::string text(LineEnds ends);         // lines of words with these line ends
    int64_t mtime();                         // a time from 1985 to 2100
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return below(100) < percent; }
    std::mt19937_64& engine() { return rng_; }

private:
    std::string content(LineEnds* ends, bool textOnly);
    std::mt19937_64 rng_;
};

// Writes the tree below root (which exists) with its modes and times.
void write_tree(const RandomTree& tree, const std::string& root);

}  // namespace ferrytest
