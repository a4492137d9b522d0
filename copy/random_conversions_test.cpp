// Random trees through the line-end and EBCDIC conversions: each file
// against a model of the conversion's rules, and against dos2unix, unix2dos,
// mac2unix and unix2mac where those agree with the rules, and the C library's
// code page 1047 for EBCDIC.
#include "copy/testing/tree_case.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace ferrytest;
namespace fs = std::filesystem;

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
                std::string peerIn = c.tmp / "peer";
                peerIn += std::to_string(peerFiles.size());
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

}  // namespace
