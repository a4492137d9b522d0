/*
 * Builds file trees in memory from one seeded random engine and then puts them on disk. tree()
 * draws the folders first and places files in them, taking names from name(), bytes from
 * content(), which leaves the text kinds to text(), and times from mtime(). write_tree() draws
 * nothing and only writes the finished tree. The draws share one engine, so adding, dropping or
 * reordering a draw changes what the same seed yields from there on.
 */
#include "random_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

namespace ferrytest {

std::string TreeFile::name() const
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the final slash, so folder() + name() is the path again: "a/b.txt" gives "a/" and "b.txt",
// and a file at the root gives "".
std::string TreeFile::folder() const
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

// No stem may hold a '/', which would split one name into two path components, and none may be
// empty, or a hidden name could come out as "." or "..".
const char* const kStems[] = {
    "report", "Readme", "notes", "Budget 2019", "photo", "IMG_0042", "data", "main", "index", "a", "x",
    "Meeting notes", "résumé", "Übersicht", "日本語", "naïve café", "Bob's file", "Report (final)", "a&b",
    "[draft]", "x,y", "backup~", "c++", "#1", "-dash", "two  blanks", "MiXeD", "z"};
const char* const kExtensions[] = {"", ".txt", ".TXT", ".c", ".h", ".tar.gz", ".doc", ".", ".bak", ".md", ".Txt",
                                   ".csv", ".jpeg", ".d.ts"};
// No word may hold "\r" or "\n": the line ends in a text must come from text() alone.
const char* const kWords[] = {"alpha", "bravo", "charlie", "Straße", "niño", "über", "東京", "x", "42", "the",
                              "tab\there", "quote\"", "semi;colon", "  lead", "trail  "};

// Sizes around the copy buffer (65,000 bytes) and the converter's blocks
// (1,025 bytes), and some in between.
const std::size_t kSizes[] = {0, 1, 2, 1024, 1025, 1026, 2050, 4096, 64999, 65000, 65001, 65536, 130000, 195000};

}  // namespace

std::string TreeGenerator::name()
{
    std::string n;
    int kind = below(20);
    if (kind == 0) {
        // a long name, up to the 255 bytes a name may have here
        std::size_t len = 60 + static_cast<std::size_t>(below(192));
        // Sizes count bytes, not letters. The longest is 60 + 191 = 251, which leaves room for the
        // four bytes of ".txt".
        while (n.size() < len)
            n += kStems[below(std::size(kStems))];
        n.resize(len);
        while (!n.empty() && (static_cast<unsigned char>(n.back()) & 0xC0) == 0x80)
            n.pop_back();  // no cut letter
        // Drops the lead byte left by the loop above, and any non-ASCII letters before it, so a
        // whole last letter goes too: "résumé" becomes "résum".
        while (!n.empty() && (static_cast<unsigned char>(n.back()) & 0x80) != 0)
            n.pop_back();
        return n + ".txt";
    }
    if (kind == 1)
        n.push_back('.');  // a hidden file or folder
    n += kStems[below(std::size(kStems))];
    if (chance(30))
        n += std::to_string(below(100));
    n += kExtensions[below(std::size(kExtensions))];
    if (chance(10))
        n += kExtensions[below(std::size(kExtensions))];  // several dots
    return n;
}

std::string TreeGenerator::text(LineEnds ends)
{
    static const char* const kEnds[] = {"\n", "\r\n", "\r"};
    std::string t;
    // One text in six may have up to 399 lines, the others up to 19. With 0 lines the text is
    // empty, save for a possible end mark.
    int lines = below(6) == 0 ? below(400) : below(20);
    for (int i = 0; i < lines; ++i) {
        int words = below(8);
        for (int w = 0; w < words; ++w) {
            if (w > 0)
                t += ' ';
            t += kWords[below(std::size(kWords))];
        }
        bool last = i + 1 == lines;
        if (last && chance(40))
            break;  // no final line end
        switch (ends) {
        case LineEnds::Lf: t += "\n"; break;
        case LineEnds::CrLf: t += "\r\n"; break;
        case LineEnds::Cr: t += "\r"; break;
        // Mixed draws an end for each line, so a "\r" followed by the "\n" of an added empty line
        // reads as a single "\r\n".
        default: t += kEnds[below(3)]; break;
        }
        if (chance(5))
            t += ends == LineEnds::CrLf ? "\r\n" : ends == LineEnds::Cr ? "\r" : "\n";  // an empty line
    }
    if (chance(5))
        t += '\x1a';  // the end-of-file mark of old PC editors
    return t;
}

int64_t TreeGenerator::mtime()
{
    switch (below(6)) {
    // The LL makes the sum 64 bits wide; it can reach 4,051,222,398, too much for a 32-bit int.
    case 0: return 2051222400 + below(1'000'000'000) * 2LL;  // 2035 to 2098
    case 1: return 946684800 + below(86400);                  // one day, 2000-01-01
    case 2: return chance(20) ? -1 : -2145916800 + below(2145916800);  // 1902 to 1969, its last second
    default: return 473385600 + below(1'000'000'000);         // 1985 to 2016
    }
}

// Sets *ends to the kind asked for, not the kind found: a text drawn with no lines still reports
// Lf, say. With textOnly the kind is 1 to 5, which leaves out binary and deliberately empty files.
std::string TreeGenerator::content(LineEnds* ends, bool textOnly)
{
    int kind = textOnly ? 1 + below(5) : below(8);
    switch (kind) {
    case 1: *ends = LineEnds::Lf; break;
    case 2: *ends = LineEnds::CrLf; break;
    case 3: *ends = LineEnds::Cr; break;
    case 4:
    case 5: *ends = LineEnds::Mixed; break;
    case 0:
    case 6: {
        *ends = LineEnds::Binary;
        std::size_t size = chance(60) ? kSizes[below(std::size(kSizes))] : static_cast<std::size_t>(below(200000));
        std::string b(size, '\0');
        // The distribution is over int because the standard does not allow char types there.
        std::uniform_int_distribution<int> byte(0, 255);
        for (char& c : b)
            c = static_cast<char>(byte(rng_));
        return b;
    }
    default: *ends = LineEnds::None; return "";
    }
    return text(*ends);
}

RandomTree TreeGenerator::tree(const TreeShape& shape)
{
    RandomTree t;
    std::vector<std::string> folders{""};
    // Paths are kept without a final slash, so a folder "a/" and a file "a" count as the same path
    // and cannot both be made.
    std::set<std::string> taken;  // paths already used, folders and files
    int nFolders = below(8);
    for (int i = 0; i < nFolders; ++i) {
        const std::string& parent = folders[below(static_cast<int>(folders.size()))];
        // The slashes in a parent give its depth. With maxDepth 4, "a/b/c/d/" has four and gets no
        // subfolder. Skipped and duplicate draws use up a turn, so there may be fewer than
        // nFolders.
        if (std::count(parent.begin(), parent.end(), '/') >= shape.maxDepth)
            continue;
        std::string f = parent + name() + "/";
        if (taken.insert(f.substr(0, f.size() - 1)).second)
            folders.push_back(f);
    }
    std::vector<int64_t> times;
    int nFiles = 1 + below(shape.maxFiles);
    // A taken path uses up a turn, so nFiles is an upper limit, but the loop goes on until there
    // is at least one file. maxFiles must be 1 or more, as below() needs a positive range.
    for (int i = 0; i < nFiles || t.files.empty(); ++i) {
        TreeFile f;
        std::string folder = folders[below(static_cast<int>(folders.size()))];
        std::string n = name();
        if (!t.files.empty() && chance(15)) {
            // The name of another file in another case.
            const TreeFile& other = t.files[below(static_cast<int>(t.files.size()))];
            folder = other.folder();
            n = other.name();
            for (char& c : n) {
                unsigned char u = static_cast<unsigned char>(c);
                // Only ASCII letters swap case: "Readme.txt" becomes "rEADME.TXT". A name without
                // such letters stays as it was and is then skipped as taken.
                if (u < 0x80)
                    c = static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
            }
        }
        f.path = folder + n;
        if (!taken.insert(f.path).second)
            continue;
        f.content = content(&f.ends, shape.textOnly);
        // Reusing an earlier time gives files with the same second; their nanoseconds are drawn
        // apart and may differ.
        f.mtime = !times.empty() && chance(20) ? times[below(static_cast<int>(times.size()))] : mtime();
        if (chance(20))
            f.mtimeNanos = below(1'000'000'000);
        times.push_back(f.mtime);
        static const mode_t kModes[] = {0644, 0644, 0644, 0444, 0600, 0755, 0640, 0664};
        f.mode = kModes[below(std::size(kModes))];
        t.files.push_back(std::move(f));
    }
    // Removes the "" that stood for the root. The rest are parents first, since a folder is added
    // only after its parent.
    folders.erase(folders.begin());
    t.folders = folders;
    return t;
}

void write_tree(const RandomTree& tree, const std::string& root)
{
    for (const std::string& f : tree.folders)
        std::filesystem::create_directories(root + "/" + f);
    for (const TreeFile& f : tree.files) {
        std::string path = root + "/" + f.path;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        {
            // The stream must be closed before the time is set, as buffered bytes written later
            // would change it again.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << f.content;
        }
        // Comes after the writing because mode 0444 would keep an ordinary user from opening the
        // file to write.
        chmod(path.c_str(), f.mode);
        struct timespec times[2] = {{static_cast<time_t>(f.mtime), f.mtimeNanos},
                                    {static_cast<time_t>(f.mtime), f.mtimeNanos}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
}

}  // namespace ferrytest
