// Random file trees (seeded: FERRYMATE_RANDOM_SEED picks another set,
// FERRYMATE_RANDOM_TREES their number) copied by the built program as a
// user runs it, with random options, and checked against peers and models:
// diff -r and the files' status for plain copies, a model of the pattern
// language for the files a pattern selects, a model of the date bounds, and
// dos2unix/unix2dos or a model of the line-end rules for the conversions.
// FERRYMATE_RANDOM_KEEP keeps the trees of a failing run.
#include "testing.h"
#include "testing/random_tree.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/env_number.h"

using ferrytest::LineEnds;
using ferrytest::RandomTree;
using ferrytest::RunResult;
using ferrytest::TempDir;
using ferrytest::TreeFile;
using ferrytest::TreeGenerator;

namespace {

const std::string kProgram = FERRYMATE_BINARY;
namespace fs = std::filesystem;

uint64_t baseSeed() { return docsuite::testing::EnvSeed("FERRYMATE_RANDOM_SEED", 20261228); }
int treeCount(int fallback) { return docsuite::testing::EnvCount("FERRYMATE_RANDOM_TREES", fallback); }

bool have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string describe(const std::vector<std::string>& args)
{
    std::string s = "ferrymate";
    for (const auto& a : args)
        s += " '" + a + "'";
    return s;
}

// One seeded case: its own folder with the tree in src, the program run in it.
class TreeCase {
public:
    explicit TreeCase(uint64_t seed) : seed_(seed), gen(seed)
    {
        if (std::getenv("FERRYMATE_RANDOM_KEEP"))
            tmp.keep();
    }

    void make(const ferrytest::TreeShape& shape = {})
    {
        tree = gen.tree(shape);
        fs::create_directories(tmp / "src");
        ferrytest::write_tree(tree, tmp / "src");
    }

    RunResult run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {})
    {
        lastArgs = args;
        return ferrytest::run_program(kProgram, args, tmp.path(), {std::move(env), ""});
    }

    std::string trace() const
    {
        return "seed " + std::to_string(seed_) + ": " + describe(lastArgs) + " in " + tmp.path();
    }

    uint64_t seed_;
    TreeGenerator gen;
    TempDir tmp;
    RandomTree tree;
    std::vector<std::string> lastArgs;
};

// The regular files below root, by their path relative to it.
std::set<std::string> files_below(const std::string& root)
{
    std::set<std::string> found;
    if (!fs::exists(root))
        return found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            found.insert(fs::relative(e.path(), root).string());
    return found;
}

std::string ascii_lower(std::string text)
{
    for (char& ch : text)
        if (static_cast<unsigned char>(ch) < 0x80)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// Where each file of the tree goes (relative to the destination), and the
// files that go to each place: the first copied, the others refused.
using Targets = std::map<std::string, std::vector<const TreeFile*>>;

Targets targets_of(const RandomTree& tree, bool recurse, bool flat, bool lower)
{
    Targets targets;
    for (const TreeFile& f : tree.files) {
        if (!recurse && !f.folder().empty())
            continue;
        std::string name = lower ? ascii_lower(f.name()) : f.name();
        targets[(flat || !recurse ? "" : f.folder()) + name].push_back(&f);
    }
    return targets;
}

std::size_t refused_of(const Targets& targets)
{
    std::size_t refused = 0;
    for (const auto& [path, sources] : targets)
        refused += sources.size() - 1;
    return refused;
}

// The destination file has the content, permission bits and modification
// time (to the nanosecond) of the source file.
void expect_same_file(const std::string& src, const std::string& dst, const std::string& what)
{
    struct stat a {}, b {};
    ASSERT_EQ(stat(src.c_str(), &a), 0) << what;
    ASSERT_EQ(stat(dst.c_str(), &b), 0) << what;
    EXPECT_EQ(a.st_size, b.st_size) << what;
    EXPECT_EQ(a.st_mode & 07777, b.st_mode & 07777) << what;
    EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec) << what;
    EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec) << what;
}

// Runs diff -r on the two trees; the only differences allowed are the
// folders of the source that hold no file (nothing is copied for them).
void expect_diff_clean(TreeCase& c, const std::string& src, const std::string& dst)
{
    std::string out = c.tmp / "diff.out";
    std::system(("diff -r '" + src + "' '" + dst + "' >'" + out + "' 2>&1").c_str());
    std::istringstream lines(ferrytest::read_file(out));
    unlink(out.c_str());
    std::string line;
    while (std::getline(lines, line)) {
        // "Only in SRC/dir: name"
        std::string prefix = "Only in " + src;
        if (line.rfind(prefix, 0) == 0) {
            std::size_t colon = line.find(": ", prefix.size());
            std::string where = line.substr(prefix.size(), colon - prefix.size());
            if (!where.empty() && where[0] == '/')
                where.erase(0, 1);
            std::string path = (where.empty() ? "" : where + "/") + line.substr(colon + 2);
            bool emptyFolder = fs::is_directory(src + "/" + path) && files_below(src + "/" + path).empty();
            if (emptyFolder)
                continue;
        }
        ADD_FAILURE() << c.trace() << "\ndiff -r: " << line;
    }
}

// --- Plain copies of whole trees -----------------------------------------------

TEST(RandomTrees, RecursiveCopyIsTheSourceTree)
{
    int count = treeCount(12);
    for (int i = 0; i < count; ++i) {
        TreeCase c(baseSeed() + static_cast<uint64_t>(i));
        c.make();
        // The ways a user names a whole folder.
        static const char* const kPatterns[] = {"src/*", "src/", "./src/*"};
        std::string pattern = kPatterns[c.gen.below(3)];
        std::vector<std::string> args{"-r", pattern, c.gen.chance(50) ? "dst" : "dst/"};
        if (c.gen.chance(30))
            args.insert(args.begin(), "-V");
        RunResult r = c.run(args);
        ASSERT_EQ(r.status, 0) << c.trace() << "\n" << r.out << r.err;
        EXPECT_EQ(r.err, "") << c.trace();
        std::set<std::string> expected;
        uint64_t bytes = 0;
        for (const TreeFile& f : c.tree.files) {
            expected.insert(f.path);
            bytes += f.content.size();
        }
        EXPECT_EQ(files_below(c.tmp / "dst"), expected) << c.trace();
        for (const TreeFile& f : c.tree.files)
            expect_same_file(c.tmp / "src/" + f.path, c.tmp / "dst/" + f.path, c.trace() + " " + f.path);
        expect_diff_clean(c, c.tmp / "src", c.tmp / "dst");
        if (expected.size() > 1) {
            std::string totals = "  Total files copied: " + std::to_string(expected.size());
            totals += "    Total bytes: ";
            totals += std::to_string(bytes);
            EXPECT_NE(r.out.find(totals), std::string::npos) << c.trace() << "\n" << r.out;
        }
    }
}

// Flattened (-f) or lower-cased (-l) names may meet: the first file of a
// name is copied, each further one is refused and the run ends with 1.
TEST(RandomTrees, FlatAndLowercasedNames)
{
    int count = treeCount(12);
    for (int i = 0; i < count; ++i) {
        TreeCase c(baseSeed() + 1000 + static_cast<uint64_t>(i));
        c.make();
        bool flat = c.gen.chance(60);
        bool lower = !flat || c.gen.chance(40);
        bool recurse = !flat || c.gen.chance(70);
        std::vector<std::string> args;
        if (recurse)
            args.push_back("-r");
        if (flat)
            args.push_back("-f");
        if (lower)
            args.push_back("-l");
        args.push_back("src/*");
        args.push_back("dst");
        RunResult r = c.run(args);

        Targets targets = targets_of(c.tree, recurse, flat, lower);
        std::size_t refused = refused_of(targets);
        std::set<std::string> expected;
        for (const auto& [path, sources] : targets)
            expected.insert(path);
        EXPECT_EQ(files_below(c.tmp / "dst"), expected) << c.trace();
        for (const auto& [path, sources] : targets) {
            std::string got = ferrytest::read_file(c.tmp / "dst/" + path);
            bool fromOne = false;
            for (const TreeFile* f : sources)
                fromOne |= got == f->content;
            EXPECT_TRUE(fromOne) << c.trace() << ": " << path << " holds none of its sources";
        }
        std::size_t messages = 0;
        for (std::size_t pos = 0; (pos = r.err.find("in this run; not copied\n", pos)) != std::string::npos; ++pos)
            ++messages;
        EXPECT_EQ(messages, refused) << c.trace() << "\n" << r.err;
        EXPECT_EQ(r.status, refused > 0 ? 1 : 0) << c.trace() << "\n" << r.err;
    }
}

// --- Patterns --------------------------------------------------------------------

// A pattern as a structure; the model below evaluates the structure, the
// program is given its text.
struct Element {
    enum Kind { One, Run, Literal, Class, Repeat, Text } kind = Literal;
    char ch = 0;               // Literal
    std::string set;           // Class: pairs of bounds, "aazz" for a and z
    bool negated = false;      // Class
    std::vector<Element> sub;  // Repeat: the one element repeated
    std::string text;          // Text: a bracketed literal
};

struct Term {
    char op = ',';  // ',' or '&' before the term (none for the first)
    bool negated = false;
    std::vector<Element> elements;  // a wildcard term, or
    std::vector<Term> group;        // a group in parentheses when not empty
};

const std::string kPatternChars = "#&'()*+,?[]{}~";

// The text with "'" before each pattern character: a name as a pattern
// that matches only itself.
std::string literal_pattern(const std::string& text)
{
    std::string q;
    for (char ch : text) {
        if (kPatternChars.find(ch) != std::string::npos)
            q += '\'';
        q += ch;
    }
    return q;
}

bool element_takes(const Element& e, char c)
{
    switch (e.kind) {
    case Element::One: return true;
    case Element::Literal: return e.ch == c;
    case Element::Class: {
        bool in = false;
        for (std::size_t i = 0; i + 1 < e.set.size(); i += 2)
            in |= c >= e.set[i] && c <= e.set[i + 1];
        return in != e.negated;
    }
    case Element::Repeat: return element_takes(e.sub[0], c);
    default: return false;
    }
}

bool elements_match(const std::vector<Element>& es, std::size_t k, const std::string& s, std::size_t at)
{
    if (k == es.size())
        return at == s.size();
    const Element& e = es[k];
    if (e.kind == Element::Run || e.kind == Element::Repeat) {
        for (std::size_t end = at;; ++end) {
            if (elements_match(es, k + 1, s, end))
                return true;
            if (end == s.size() || (e.kind == Element::Repeat && !element_takes(e, s[end])))
                return false;
        }
    }
    if (e.kind == Element::Text)
        return s.compare(at, e.text.size(), e.text) == 0 && elements_match(es, k + 1, s, at + e.text.size());
    return at < s.size() && element_takes(e, s[at]) && elements_match(es, k + 1, s, at + 1);
}

bool terms_match(const std::vector<Term>& terms, const std::string& name)
{
    bool result = false;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const Term& t = terms[i];
        bool v = (t.group.empty() ? elements_match(t.elements, 0, name, 0) : terms_match(t.group, name)) != t.negated;
        result = i == 0 ? v : t.op == ',' ? (result || v) : (result && v);
    }
    return result;
}

std::string render(const std::vector<Element>& es)
{
    std::string s;
    for (const Element& e : es) {
        switch (e.kind) {
        case Element::One: s += '?'; break;
        case Element::Run: s += '*'; break;
        case Element::Literal:
            s += literal_pattern(std::string(1, e.ch));
            break;
        case Element::Class:
            s += e.negated ? "{~" : "{";
            for (std::size_t i = 0; i + 1 < e.set.size(); i += 2) {
                s += e.set[i];
                if (e.set[i + 1] != e.set[i])
                    s += std::string("-") + e.set[i + 1];
            }
            s += '}';
            break;
        case Element::Repeat: s += "+" + render(e.sub); break;
        case Element::Text: s += "[" + e.text + "]"; break;
        }
    }
    return s;
}

std::string render(const std::vector<Term>& terms)
{
    std::string s;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (i > 0)
            s += terms[i].op;
        if (terms[i].negated)
            s += '~';
        s += terms[i].group.empty() ? render(terms[i].elements) : "(" + render(terms[i].group) + ")";
    }
    return s;
}

Element random_class(TreeCase& c)
{
    static const char* const kSets[] = {"az", "AZ", "09", "azAZ", "aeiiou", "..", "  __", "09az", "xx"};
    Element e;
    e.kind = Element::Class;
    e.set = kSets[c.gen.below(static_cast<int>(std::size(kSets)))];
    e.negated = c.gen.chance(30);
    return e;
}

// A wildcard term: a common one, or a name of the tree with some of its
// characters made wildcards, classes, repeats and bracketed literals.
std::vector<Element> random_elements(TreeCase& c)
{
    std::vector<Element> es;
    auto lit = [](char ch) {
        Element e;
        e.ch = ch;
        return e;
    };
    auto kind = [](Element::Kind k) {
        Element e;
        e.kind = k;
        return e;
    };
    static const char* const kCommon[] = {"*",  "*.*",   "*.txt", "*.TXT", "?*",       "*.",  ".*",  "??",
                                          "*.c", "*.h",  "r*",    "*e*",   "*.tar.gz", "*a?", "R*",  "*.Txt",
                                          "?????", "*.?", "*.d*", "*.*.*", "*.bak"};
    if (c.tree.files.empty() || c.gen.chance(30)) {
        for (const char* p = kCommon[c.gen.below(static_cast<int>(std::size(kCommon)))]; *p; ++p)
            es.push_back(*p == '*' ? kind(Element::Run) : *p == '?' ? kind(Element::One) : lit(*p));
        return es;
    }
    std::string name = c.tree.files[c.gen.below(static_cast<int>(c.tree.files.size()))].name();
    for (std::size_t i = 0; i < name.size(); ++i) {
        int roll = c.gen.below(100);
        if (roll < 6) {
            es.push_back(kind(Element::One));
        } else if (roll < 10) {
            es.push_back(kind(Element::Run));
            i += static_cast<std::size_t>(c.gen.below(4));
        } else if (roll < 14) {
            es.push_back(random_class(c));
        } else if (roll < 17) {
            Element r = kind(Element::Repeat);
            r.sub.push_back(c.gen.chance(50) ? random_class(c) : lit(name[i]));
            es.push_back(r);
        } else if (roll < 21 && name[i] != ']') {
            Element t = kind(Element::Text);
            std::size_t len = 1 + static_cast<std::size_t>(c.gen.below(5));
            while (i < name.size() && name[i] != ']' && t.text.size() < len)
                t.text += name[i++];
            --i;
            es.push_back(t);
        } else {
            es.push_back(lit(name[i]));
        }
    }
    return es;
}

std::vector<Term> random_terms(TreeCase& c, int depth)
{
    std::vector<Term> terms(1 + static_cast<std::size_t>(c.gen.below(3)));
    for (std::size_t t = 0; t < terms.size(); ++t) {
        terms[t].op = c.gen.chance(60) ? ',' : '&';
        terms[t].negated = c.gen.chance(25);
        if (depth < 2 && c.gen.chance(15))
            terms[t].group = random_terms(c, depth + 1);
        else
            terms[t].elements = random_elements(c);
    }
    return terms;
}

TEST(RandomTrees, PatternsSelectWhatTheirRulesSay)
{
    int count = treeCount(24);
    for (int i = 0; i < count; ++i) {
        TreeCase c(baseSeed() + 2000 + static_cast<uint64_t>(i));
        c.make();
        std::vector<Term> terms = random_terms(c, 0);
        bool recurse = c.gen.chance(70);
        std::vector<std::string> args;
        if (recurse)
            args.push_back("-r");
        args.push_back("src/" + render(terms));
        args.push_back("dst");
        RunResult r = c.run(args);

        // Without a wildcard outside quotes and brackets the pattern is a
        // plain name, looked up as it stands: one that is missing is
        // reported and counted.
        bool plain = terms.size() == 1 && !terms[0].negated && terms[0].group.empty();
        for (const Element& e : terms[0].elements)
            plain &= e.kind == Element::Literal || e.kind == Element::Text;
        std::string plainName;
        for (const Element& e : terms[0].elements)
            plainName += e.kind == Element::Text ? e.text : std::string(1, e.ch);
        if (plain && fs::is_directory(c.tmp / "src/" + plainName))
            continue;  // the name of a folder: all its files, another case

        std::set<std::string> expected;
        for (const TreeFile& f : c.tree.files)
            if ((recurse || f.folder().empty()) && terms_match(terms, f.name()))
                expected.insert(f.path);
        EXPECT_EQ(files_below(c.tmp / "dst"), expected) << c.trace();
        for (const std::string& p : expected)
            expect_same_file(c.tmp / "src/" + p, c.tmp / "dst/" + p, c.trace() + " " + p);
        if (expected.empty() && plain && !recurse) {
            EXPECT_EQ(r.status, 1) << c.trace() << "\n" << r.err;
            // named as a pattern that matches only it
            EXPECT_EQ(r.out, "; ### File src/" + literal_pattern(plainName) + " does not exist\n") << c.trace();
        } else {
            EXPECT_EQ(r.status, 0) << c.trace() << "\n" << r.err;
            if (expected.empty())
                EXPECT_NE(r.err.find("### No file matches"), std::string::npos) << c.trace() << "\n" << r.err;
            else
                EXPECT_EQ(r.err, "") << c.trace();
        }
    }
}

// --- Line-end conversions --------------------------------------------------------

bool binary_byte(unsigned char b)
{
    return b <= 0x04 || b == 0x06 || b == 0x0B || (b >= 0x0E && b <= 0x14) || (b >= 0x17 && b <= 0x19) ||
           (b >= 0x1B && b <= 0x1F) || b == 0xFF;
}

struct Conversion {
    const char* word;
    const char* peer;  // the dos2unix program that does the same, where it agrees
};

const Conversion kConversions[] = {
    {"pctounix", "dos2unix"}, {"unixtopc", "unix2dos"}, {"mactounix", "mac2unix"}, {"unixtomac", "unix2mac"},
    {"pctomac", nullptr},     {"mactopc", nullptr},     {"pctoos390", nullptr},  {"os390topc", nullptr},
    {"unixtoos390", nullptr}, {"os390tounix", nullptr}};

// ISO 8859-1 to EBCDIC as the C library's code page 1047 has it, with NL
// (0x15) taken for LF as OS/390 UNIX does; empty when there is no such
// converter.
std::vector<unsigned char> to_ebcdic_table()
{
    std::vector<unsigned char> table;
    iconv_t cd = iconv_open("IBM1047", "ISO-8859-1");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return table;
    for (int i = 0; i < 256; ++i) {
        char in = static_cast<char>(i), out = 0;
        char* pin = &in;
        char* pout = &out;
        std::size_t inLeft = 1, outLeft = 1;
        if (iconv(cd, &pin, &inLeft, &pout, &outLeft) == static_cast<std::size_t>(-1)) {
            table.clear();
            break;
        }
        table.push_back(static_cast<unsigned char>(out));
    }
    iconv_close(cd);
    if (table.size() == 256)
        std::swap(table[0x0A], table[0x85]);
    return table;
}

std::string translate(const std::string& in, const std::vector<unsigned char>& table)
{
    std::string out = in;
    for (char& ch : out)
        ch = static_cast<char>(table[static_cast<unsigned char>(ch)]);
    return out;
}

// What a conversion makes of a file, and what it says about it: a file with
// a binary byte is copied unchanged (unless forced); a file found not to be
// in the source form by the check of its first line end or first block is
// copied unchanged (translated, in the EBCDIC modes) with
// "(no conversion needed) ". A PC text loses the end-of-file mark that ends
// it.
std::string convert_model(std::string word, std::string in, bool force, std::string* said,
                          const std::vector<unsigned char>& toEbcdic)
{
    const char CR = '\r', LF = '\n';
    said->clear();
    if (!force) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (!binary_byte(static_cast<unsigned char>(in[i])))
                continue;
            char msg[96];
            std::snprintf(msg, sizeof msg, "(binary file, offset %#llx - char %#x) restarting",
                          static_cast<unsigned long long>(i), static_cast<unsigned>(static_cast<unsigned char>(in[i])));
            *said = msg;
            return in;
        }
    }
    std::vector<unsigned char> fromEbcdic(toEbcdic.size());
    for (std::size_t i = 0; i < toEbcdic.size(); ++i)
        fromEbcdic[toEbcdic[i]] = static_cast<unsigned char>(i);
    if (word == "unixtoos390")
        return translate(in, toEbcdic);
    if (word == "os390tounix")
        return translate(in, fromEbcdic);
    if (word == "os390topc") {
        in = translate(in, fromEbcdic);
        word = "unixtopc";
    }
    bool toEbcdicAfter = word == "pctoos390";
    if (toEbcdicAfter)
        word = "pctounix";
    bool pcSource = word == "pctounix" || word == "pctomac";
    std::string body = in;
    if (pcSource && !body.empty() && body.back() == '\x1a')
        body.pop_back();
    if (!force) {
        std::string first = in.substr(0, 1025);
        bool unchanged = false;
        if (word == "mactopc" || word == "mactounix")
            unchanged = first.find(LF) != std::string::npos;
        else if (word == "unixtomac")
            unchanged = first.find(CR) != std::string::npos;
        else if (pcSource) {
            std::size_t cr = body.find(CR);
            unchanged = cr != std::string::npos && cr + 1 < body.size() && body[cr + 1] != LF;
        }
        if (unchanged) {
            *said = "(no conversion needed) ";
            return toEbcdicAfter ? translate(in, toEbcdic) : in;
        }
    }
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        char b = body[i];
        bool afterCR = i > 0 && body[i - 1] == CR;
        if (word == "mactopc")
            out += b == CR ? std::string("\r\n") : std::string(1, b);
        else if (word == "mactounix")
            out += b == CR ? LF : b;
        else if (word == "unixtomac")
            out += b == LF ? CR : b;
        else if (word == "unixtopc")
            out += b == LF && !afterCR ? std::string("\r\n") : std::string(1, b);
        else if (b == LF && afterCR)
            continue;  // the LF of a pair
        else
            out += b == CR ? (word == "pctomac" ? CR : LF) : b;
    }
    return toEbcdicAfter ? translate(out, toEbcdic) : out;
}

// Whether the dos2unix tool gives what the conversion's rules give: the
// tools leave alone what is not their source form, where the rules convert
// it or leave the whole file.
bool peer_agrees(const std::string& word, const std::string& in)
{
    bool loneCR = false;
    for (std::size_t i = 0; i < in.size(); ++i)
        loneCR |= in[i] == '\r' && (i + 1 == in.size() || in[i + 1] != '\n');
    if (in.find('\x1a') != std::string::npos)
        return false;  // the tools keep an end-of-file mark
    if (word == "pctounix" || word == "unixtopc")
        return !loneCR;  // unix2dos also adds a CR to a lone CR's CR LF
    if (word == "mactounix")
        return in.find('\n') == std::string::npos;
    if (word == "unixtomac")
        return in.find('\r') == std::string::npos;
    return false;
}

TEST(RandomTrees, LineEndConversions)
{
    const std::vector<unsigned char> toEbcdic = to_ebcdic_table();
    int count = treeCount(20);
    for (int i = 0; i < count; ++i) {
        TreeCase c(baseSeed() + 3000 + static_cast<uint64_t>(i));
        ferrytest::TreeShape shape;
        shape.textOnly = c.gen.chance(70);
        shape.maxFiles = 20;
        c.make(shape);
        const Conversion& conv = kConversions[c.gen.below(static_cast<int>(std::size(kConversions)))];
        std::string mode = conv.word;
        if (mode.find("390") != std::string::npos && toEbcdic.empty())
            mode = "pctounix";  // no code page 1047 to compare with
        bool force = c.gen.chance(20);
        std::vector<std::string> args{"-r", "-c", mode};
        if (force)
            args.push_back("-C");
        args.push_back("src/*");
        args.push_back("dst");
        RunResult r = c.run(args);
        EXPECT_EQ(r.status, 0) << c.trace() << "\n" << r.err;
        EXPECT_EQ(r.err, "") << c.trace();

        std::string peerArgs;
        std::vector<std::pair<std::string, std::string>> peerFiles;  // peer output, expected
        for (const TreeFile& f : c.tree.files) {
            std::string said;
            std::string expected = convert_model(mode, f.content, force, &said, toEbcdic);
            std::string what = c.trace() + " " + f.path;
            std::string got = ferrytest::read_file(c.tmp / "dst/" + f.path);
            EXPECT_EQ(got, expected) << what;
            std::string line = "  src/" + f.path + " -> dst/" + f.path + " (" + std::to_string(f.content.size());
            line += " bytes) ";
            line += said;
            EXPECT_NE(r.out.find(line + (said.empty() ? "\n" : "")), std::string::npos) << what << "\n" << line;
            struct stat a {}, b {};
            stat((c.tmp / "src/" + f.path).c_str(), &a);
            stat((c.tmp / "dst/" + f.path).c_str(), &b);
            EXPECT_EQ(a.st_mode & 07777, b.st_mode & 07777) << what;
            EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec) << what;
            if (conv.peer != nullptr && mode == conv.word && said.empty() && f.ends != LineEnds::Binary &&
                peer_agrees(conv.word, f.content)) {
                // under names of the test's own: the tree's names hold quotes
                std::string peerIn = c.tmp / ("peer" + std::to_string(peerFiles.size()));
                std::string peerOut = peerIn + ".out";
                ferrytest::write_file(peerIn, f.content);
                peerArgs += " " + peerIn + " " + peerOut;
                peerFiles.emplace_back(peerOut, expected);
            }
        }
        if (!peerFiles.empty() && have(conv.peer)) {
            ASSERT_EQ(std::system((std::string(conv.peer) + " -q -n" + peerArgs + " 2>/dev/null").c_str()), 0)
                << c.trace();
            for (const auto& [peerOut, expected] : peerFiles)
                EXPECT_EQ(ferrytest::read_file(peerOut), expected) << c.trace() << " (" << conv.peer << ")";
        }
    }
}

// --- Date bounds and changed files -----------------------------------------------

// Times compared as file systems keep them: equal within two seconds (four
// when both are odd) and across a one-hour daylight-saving shift.
int compare_tolerant(int64_t a, int64_t b)
{
    int64_t d = a > b ? a - b : b - a;
    int64_t tolerance = (a % 2 != 0 && b % 2 != 0) ? 4 : 2;
    if (d <= tolerance || d == 3600 || (d > 3600 ? d - 3600 : 3600 - d) <= tolerance)
        return 0;
    return a < b ? -1 : 1;
}

int compare_days(int64_t a, int64_t b)
{
    time_t ta = static_cast<time_t>(a), tb = static_cast<time_t>(b);
    struct tm x {}, y {};
    gmtime_r(&ta, &x);
    gmtime_r(&tb, &y);
    long dx = (x.tm_year * 13L + x.tm_mon) * 32L + x.tm_mday, dy = (y.tm_year * 13L + y.tm_mon) * 32L + y.tm_mday;
    return dx < dy ? -1 : dx > dy ? 1 : 0;
}

// A date bound as a user types it (in UTC), and its time.
struct Bound {
    char option = 'a';
    bool withTime = false;
    int64_t time = 0;
    std::vector<std::string> words;
};

Bound random_bound(TreeCase& c, char option)
{
    Bound b;
    b.option = option;
    static const int64_t kOffsets[] = {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, 3600, -3600, 3601, -3602, 3599, 86400, -86400};
    if (!c.tree.files.empty() && c.gen.chance(80))
        b.time = c.tree.files[c.gen.below(static_cast<int>(c.tree.files.size()))].mtime +
                 kOffsets[c.gen.below(static_cast<int>(std::size(kOffsets)))];
    else
        b.time = c.gen.mtime();
    b.withTime = c.gen.chance(60);
    time_t t = static_cast<time_t>(b.time);
    struct tm tm {};
    gmtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    bool shortYear = year >= 1951 && year <= 2050 && c.gen.chance(30);
    char sep = c.gen.chance(70) ? '/' : '-';
    char date[48];
    std::snprintf(date, sizeof date, c.gen.chance(50) ? "%02d%c%02d%c%d" : "%d%c%d%c%d", tm.tm_mon + 1, sep,
                  tm.tm_mday, sep, shortYear ? year % 100 : year);
    b.words.push_back(date);
    if (b.withTime) {
        char tw[32];
        std::snprintf(tw, sizeof tw, c.gen.chance(80) ? "%02d:%02d:%02d" : "%d.%d.%d", tm.tm_hour, tm.tm_min,
                      tm.tm_sec);
        b.words.push_back(tw);
    }
    return b;
}

TEST(RandomTrees, DateBoundsSelectWhatTheirRulesSay)
{
    int count = treeCount(16);
    for (int i = 0; i < count; ++i) {
        TreeCase c(baseSeed() + 4000 + static_cast<uint64_t>(i));
        c.make();
        std::vector<Bound> bounds;
        static const char* const kSets[] = {"a", "b", "o", "ab", "ao", "abo"};
        for (const char* o = kSets[c.gen.below(6)]; *o; ++o)
            bounds.push_back(random_bound(c, *o));
        std::vector<std::string> args{"-r", "src/*", "dst"};
        for (const Bound& b : bounds) {
            args.push_back(std::string("-") + b.option);
            args.insert(args.end(), b.words.begin(), b.words.end());
        }
        RunResult r = c.run(args, {{"TZ", "UTC"}});
        EXPECT_EQ(r.status, 0) << c.trace() << "\n" << r.err;

        std::set<std::string> expected;
        for (const TreeFile& f : c.tree.files) {
            bool inside = false;
            for (const Bound& b : bounds) {
                int cmp = b.withTime ? compare_tolerant(f.mtime, b.time) : compare_days(f.mtime, b.time);
                inside |= (b.option == 'a' && cmp > 0) || (b.option == 'b' && cmp < 0) || (b.option == 'o' && cmp == 0);
            }
            if (inside)
                expected.insert(f.path);
        }
        EXPECT_EQ(files_below(c.tmp / "dst"), expected) << c.trace();
        for (const std::string& p : expected)
            expect_same_file(c.tmp / "src/" + p, c.tmp / "dst/" + p, c.trace() + " " + p);
    }
}

// A path as messages name it: in double quotes, with "'" before each
// pattern character, when it holds a blank or a pattern character.
std::string as_in_messages(const std::string& path)
{
    if (path.find_first_of(kPatternChars + " ") == std::string::npos)
        return path;
    return "\"" + literal_pattern(path) + "\"";
}

// A tree copied, then changed (new contents with new times, times moved a
// little, copies removed, files added) and copied again with -m: a file is
// copied when its copy is missing or of another time (beyond the tolerance);
// a copy later than its source is left alone unless -i is given, and the run
// that cannot ask ends with 1.
TEST(RandomTrees, ModifiedOnlyCopiesWhatChanged)
{
    int count = treeCount(12);
    for (int i = 0; i < count; ++i) {
        TreeCase c(baseSeed() + 5000 + static_cast<uint64_t>(i));
        c.make();
        RunResult first = c.run({"-r", "src/*", "dst"});
        ASSERT_EQ(first.status, 0) << c.trace() << "\n" << first.err;

        static const int64_t kMoves[] = {0, 1, 2, 3, 4, -3, -4, 3600, 3601, -3601, 86400, -86400, -100000};
        enum Fate { Kept, Changed, Removed, Added };
        std::map<std::string, Fate> fates;
        std::map<std::string, int64_t> copyTimes;  // the destination's time, where there is a copy
        for (TreeFile& f : c.tree.files) {
            copyTimes[f.path] = f.mtime;
            int roll = c.gen.below(10);
            if (roll < 5) {
                fates[f.path] = Kept;
                if (roll == 0) {  // a new time only (-m compares times, not contents)
                    f.mtime += kMoves[c.gen.below(static_cast<int>(std::size(kMoves)))];
                    f.mtimeNanos = 0;
                }
            } else if (roll < 8) {
                fates[f.path] = Changed;
                f.content += "changed";
                f.mtime += kMoves[c.gen.below(static_cast<int>(std::size(kMoves)))];
                f.mtimeNanos = 0;
            } else {
                fates[f.path] = Removed;
                unlink((c.tmp / "dst/" + f.path).c_str());
                copyTimes.erase(f.path);
            }
        }
        RandomTree added = c.gen.tree();
        for (TreeFile& f : added.files) {
            f.path = "new/" + f.path;
            fates[f.path] = Added;
            c.tree.files.push_back(f);
        }
        for (const std::string& folder : added.folders)
            c.tree.folders.push_back("new/" + folder);
        ferrytest::write_tree(c.tree, c.tmp / "src");

        bool ignoreLater = c.gen.chance(50);
        bool quiet = c.gen.chance(30);
        std::vector<std::string> args{"-m", "-r"};
        if (ignoreLater)
            args.push_back("-i");
        if (quiet)
            args.push_back("-d");
        args.push_back("src/*");
        args.push_back("dst");
        RunResult r = c.run(args);

        bool refused = false;
        for (const TreeFile& f : c.tree.files) {
            std::string what = c.trace() + " " + f.path;
            std::string dst = c.tmp / "dst/" + f.path;
            std::string missing = as_in_messages("dst/" + f.path) + " does not exist\n";
            auto copy = copyTimes.find(f.path);
            if (copy == copyTimes.end()) {
                EXPECT_EQ(ferrytest::read_file(dst), f.content) << what << " (no copy before)";
                EXPECT_EQ(r.out.find(missing) != std::string::npos, !quiet) << what << "\n" << r.out;
                continue;
            }
            int cmp = compare_tolerant(f.mtime, copy->second);
            bool copied = cmp > 0 || (cmp < 0 && ignoreLater);
            refused |= cmp < 0 && !ignoreLater;
            if (copied) {
                EXPECT_EQ(ferrytest::read_file(dst), f.content) << what << " (should be copied)";
                expect_same_file(c.tmp / "src/" + f.path, dst, what);
            } else {
                EXPECT_EQ(ferrytest::mtime_of(dst), copy->second) << what << " (should be left alone)";
                if (fates[f.path] == Changed) {
                    EXPECT_NE(ferrytest::read_file(dst), f.content) << what << " (should be left alone)";
                }
            }
        }
        EXPECT_EQ(r.status, refused ? 1 : 0) << c.trace() << "\n" << r.err;
    }
}

// --- Names files and option combinations -----------------------------------------

// A names file listing some of the tree's files, each quoted so that it
// names only itself (in double quotes when it holds a blank), with comments
// and empty lines between; the listed files are rebuilt below the
// destination with their folders.
TEST(RandomTrees, NamesFilesCopyWhatTheyList)
{
    int count = treeCount(12);
    for (int i = 0; i < count; ++i) {
        TreeCase c(baseSeed() + 6000 + static_cast<uint64_t>(i));
        c.make();
        std::string list;
        std::set<std::string> expected;
        for (const TreeFile& f : c.tree.files) {
            // A name in square brackets is an environment variable's there.
            if (f.path.find('[') != std::string::npos || !c.gen.chance(60))
                continue;
            std::string name = literal_pattern("src/" + f.path);
            if (name.find(' ') != std::string::npos || c.gen.chance(20))
                name = "\"" + name + "\"";
            list += name;
            if (c.gen.chance(30))
                list += c.gen.chance(50) ? " ; a comment" : "\tcomment";
            list += c.gen.chance(30) ? "\r\n" : "\n";
            if (c.gen.chance(15))
                list += c.gen.chance(50) ? "\n" : "; only a comment\n";
            expected.insert("src/" + f.path);
        }
        if (expected.empty())
            continue;
        ferrytest::write_file(c.tmp / "names", list);
        RunResult r = c.run({"@names", "dst"});
        EXPECT_EQ(r.status, 0) << c.trace() << "\n" << r.out << r.err;
        EXPECT_EQ(r.err, "") << c.trace();
        EXPECT_EQ(files_below(c.tmp / "dst"), expected) << c.trace() << "\n" << list;
        for (const std::string& p : expected)
            expect_same_file(c.tmp / p, c.tmp / "dst/" + p, c.trace() + " " + p);
    }
}

// Random sets of the options that change where and how files are written:
// -f, -l, -q, -h, -u, -v, -V, -i, -x (into a destination that exists).
TEST(RandomTrees, OptionCombinations)
{
    int count = treeCount(16);
    for (int i = 0; i < count; ++i) {
        TreeCase c(baseSeed() + 7000 + static_cast<uint64_t>(i));
        c.make();
        auto pick = [&c](int percent) { return c.gen.chance(percent); };
        bool flat = pick(40), lower = pick(20), nop = pick(15), touch = pick(25), unattrib = pick(25);
        bool simpleVerify = pick(20), verify = !simpleVerify && pick(20), exist = flat && pick(40);
        std::vector<std::string> args{"-r"};
        auto add = [&args](bool on, const char* option) {
            if (on)
                args.push_back(option);
        };
        add(flat, "-f");
        add(lower, "-l");
        add(nop, "-q");
        add(touch, "-h");
        add(unattrib, "-u");
        add(simpleVerify, "-v");
        add(verify, "-V");
        add(exist, "-x");
        add(pick(50), "-i");
        args.push_back("src/*");
        args.push_back("dst");
        if (exist)
            fs::create_directories(c.tmp / "dst");
        time_t start = time(nullptr);
        RunResult r = c.run(args);

        Targets targets = targets_of(c.tree, true, flat, lower);
        std::size_t refused = refused_of(targets);
        if (nop) {
            // Every file is listed and counted (less those that would meet
            // another), none written.
            EXPECT_EQ(files_below(c.tmp / "dst"), std::set<std::string>{}) << c.trace();
            std::size_t listed = 0;
            for (std::size_t pos = 0; (pos = r.out.find(" -> ", pos)) != std::string::npos; ++pos)
                ++listed;
            EXPECT_EQ(listed, c.tree.files.size() - refused) << c.trace() << "\n" << r.out;
            EXPECT_EQ(r.status, refused > 0 ? 1 : 0) << c.trace() << "\n" << r.err;
            continue;
        }
        std::set<std::string> expected;
        for (const auto& [path, sources] : targets)
            expected.insert(path);
        EXPECT_EQ(files_below(c.tmp / "dst"), expected) << c.trace();
        EXPECT_EQ(r.status, refused > 0 ? 1 : 0) << c.trace() << "\n" << r.err;
        for (const auto& [path, sources] : targets) {
            std::string what = c.trace() + " " + path;
            std::string dst = c.tmp / "dst/" + path;
            const TreeFile* from = nullptr;
            std::string got = ferrytest::read_file(dst);
            for (const TreeFile* f : sources)
                if (got == f->content)
                    from = f;
            ASSERT_NE(from, nullptr) << what << " holds none of its sources";
            struct stat st {};
            ASSERT_EQ(stat(dst.c_str(), &st), 0) << what;
            EXPECT_EQ(st.st_mode & 07777, unattrib ? (from->mode | 0220) : from->mode) << what;
            if (touch)
                EXPECT_GE(st.st_mtime, start) << what;
            else
                EXPECT_EQ(st.st_mtime, from->mtime) << what;
            std::string line = "  src/" + from->path + " -> dst/" + path + " (" + std::to_string(from->content.size());
            line += " bytes) ";
            line += verify ? "really verified!\n" : simpleVerify ? "verified\n" : "\n";
            EXPECT_NE(r.out.find(line), std::string::npos) << what << "\n" << line;
        }
    }
}

// A timestamp file with a recorded time for some of the tree's files (paths
// compared without regard to case, the later of two lines winning, times
// in two-second steps): with -a -e, a file is copied when it is later than
// its recorded time, or when it has none (which is reported).
TEST(RandomTrees, TimestampFilesBoundEachFile)
{
    int count = treeCount(12);
    for (int i = 0; i < count; ++i) {
        TreeCase c(baseSeed() + 8000 + static_cast<uint64_t>(i));
        c.make();
        static const int64_t kOffsets[] = {0, 1, 2, 3, -2, -3, -4, 3600, -3600, 5000, -5000, 86400 * 400};
        std::string stamps = "; recorded times\n";
        std::map<std::string, int64_t> recorded;  // lower-cased path -> the time its last line gives
        for (const TreeFile& f : c.tree.files) {
            if (c.gen.chance(20))
                continue;
            int64_t t = f.mtime + kOffsets[c.gen.below(static_cast<int>(std::size(kOffsets)))];
            time_t tt = static_cast<time_t>(t);
            struct tm tm {};
            gmtime_r(&tt, &tm);
            if (tm.tm_year < 80 || tm.tm_year > 207) {
                t = 315532800 + c.gen.below(1'000'000'000) * 2LL;  // the packed word holds 1980 to 2107 only
                tt = static_cast<time_t>(t);
                gmtime_r(&tt, &tm);
            }
            uint32_t word = (static_cast<uint32_t>(tm.tm_year - 80) << 25) | (static_cast<uint32_t>(tm.tm_mon + 1) << 21) |
                            (static_cast<uint32_t>(tm.tm_mday) << 16) | (static_cast<uint32_t>(tm.tm_hour) << 11) |
                            (static_cast<uint32_t>(tm.tm_min) << 5) | static_cast<uint32_t>(tm.tm_sec / 2);
            std::string path = "src/" + f.path;
            std::string name = literal_pattern(path);
            if (name.find(' ') != std::string::npos)
                name = "\"" + name + "\"";
            static const char* const kSeps[] = {" ", "\t", ";", "  "};
            stamps += name + kSeps[c.gen.below(4)] + std::to_string(word) + "\n";
            recorded[ascii_lower(path)] = t - (t % 2 + 2) % 2;  // seconds in two-second steps
        }
        ferrytest::write_file(c.tmp / "stamps", stamps);
        RunResult r = c.run({"-r", "src/*", "dst", "-a", "-e", "stamps"}, {{"TZ", "UTC"}});
        EXPECT_EQ(r.status, 0) << c.trace() << "\n" << r.err;

        std::set<std::string> expected;
        for (const TreeFile& f : c.tree.files) {
            auto it = recorded.find(ascii_lower("src/" + f.path));
            if (it == recorded.end()) {
                expected.insert(f.path);
                std::string said = as_in_messages("src/" + f.path) + " does not exist in timestamp file 'stamps'\n";
                EXPECT_NE(r.out.find(said), std::string::npos) << c.trace() << "\n" << said;
            } else if (compare_tolerant(f.mtime, it->second) > 0) {
                expected.insert(f.path);
            }
        }
        EXPECT_EQ(files_below(c.tmp / "dst"), expected) << c.trace() << "\n" << stamps;
    }
}

}  // namespace
