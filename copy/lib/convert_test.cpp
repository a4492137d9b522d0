/*
 * Checks convertfile by writing a source into a temporary directory, converting it and comparing
 * the return value, the output bytes and the text printed on standard output. run_convert carries
 * out that sequence for the table of mode cases and for the binary and forced tests, while tests
 * that chain conversions or look at file attributes call convertfile directly. The EBCDIC tables
 * are checked against each other and against iconv, the line conversions against dos2unix, where
 * those are installed. One pair of buffers serves all conversions, so none may depend on what an
 * earlier one left there.
 */
#include "convert.h"

#include "testing.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using ferrytest::read_file;
using ferrytest::TempDir;
using ferrytest::write_file;

namespace {

ConvertBuffers buffers;

struct ConvertRun {
    int result;
    std::string output;
    std::string printed;
};

// Reads the output before dir goes out of scope, since the result has to outlive the temporary
// directory.
ConvertRun run_convert(int mode, const std::string& input, int force = 0)
{
    TempDir dir;
    write_file(dir / "in", input);
    // Text still buffered from earlier must reach the real standard output first, or it would turn
    // up in the captured string.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    int r = convertfile(buffers, mode, (dir / "in").c_str(), (dir / "out").c_str(), force);
    // Pushes out what the conversion printed while the capture is still in place.
    std::fflush(stdout);
    std::string printed = ::testing::internal::GetCapturedStdout();
    return {r, read_file(dir / "out"), printed};
}

struct ModeCase {
    const char* name;
    int mode;
    std::string input;
    std::string expected;
    const char* printed;
};

class ConvertModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ConvertModes, Output)
{
    const ModeCase& c = GetParam();
    ConvertRun r = run_convert(c.mode, c.input);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.output, c.expected);
    EXPECT_EQ(r.printed, c.printed);
}

std::string big(const std::string& line, std::size_t count)
{
    std::string s;
    for (std::size_t i = 0; i < count; ++i)
        s += line;
    return s;
}

// The single-letter inputs fix the rules for stray bytes: a lone CR ahead of the first CR LF stops
// pctounix and leaves the file unchanged, a lone LF after a converted line passes through, and
// Ctrl-Z (0x1a) is dropped only as the last byte of the file. For the block cases, 1,024 x's plus
// one byte fill a block exactly, so the CR ends one block and its LF opens the next, and a Ctrl-Z
// there must be kept because more data follows.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConvertModes,
    ::testing::Values(
        ModeCase{"mactopc", kMacToPc, "a\rb\r", "a\r\nb\r\n", ""},
        ModeCase{"mactopc_has_lf", kMacToPc, "a\nb\r", "a\nb\r", "(no conversion needed) "},
        ModeCase{"pctomac", kPcToMac, "a\r\nb\r\n", "a\rb\r", ""},
        ModeCase{"pctounix", kPcToUnix, "a\r\nb\r\n", "a\nb\n", ""},
        ModeCase{"pctounix_ctrlz", kPcToUnix, "a\r\nb\r\n\x1a", "a\nb\n", ""},
        ModeCase{"pctounix_ctrlz_inside", kPcToUnix, "a\x1a\r\nb", "a\x1a\nb", ""},
        ModeCase{"pctounix_lone_cr_first", kPcToUnix, "a\rb\r\n", "a\rb\r\n", "(no conversion needed) "},
        ModeCase{"pctounix_lone_lf", kPcToUnix, "a\r\nb\nc\r\n", "a\nb\nc\n", ""},
        ModeCase{"unixtopc", kUnixToPc, "a\nb\n", "a\r\nb\r\n", ""},
        ModeCase{"unixtopc_already_pc", kUnixToPc, "a\r\nb\r\n", "a\r\nb\r\n", ""},
        ModeCase{"unixtopc_cr_inside", kUnixToPc, "a\rb\r\n", "a\rb\r\n", ""},
        ModeCase{"mactounix", kMacToUnix, "a\rb\r", "a\nb\n", ""},
        ModeCase{"unixtomac", kUnixToMac, "a\nb\n", "a\rb\r", ""},
        ModeCase{"unixtomac_has_cr", kUnixToMac, "a\r\nb\n", "a\r\nb\n", "(no conversion needed) "},
        ModeCase{"latin1_is_text", kUnixToPc, "caf\xe9\n", "caf\xe9\r\n", ""},
        // Line ends split across the 1,025-byte blocks.
        ModeCase{"pctounix_blocks", kPcToUnix, big("abc\r\n", 1000), big("abc\n", 1000), ""},
        ModeCase{"unixtopc_blocks", kUnixToPc, big(std::string(1024, 'x') + "\r\n", 3),
                 big(std::string(1024, 'x') + "\r\n", 3), ""},
        ModeCase{"pctounix_cr_at_block_end", kPcToUnix, std::string(1024, 'x') + "\r\n" + "\nq",
                 std::string(1024, 'x') + "\n\nq", ""},
        ModeCase{"pctounix_ctrlz_at_block_end", kPcToUnix, std::string(1024, 'x') + "\x1a" + "more\r\n",
                 std::string(1024, 'x') + "\x1a" + "more\n", ""}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(Convert, BinaryByteRestartsAsPlainCopy)
{
    std::string input = "0123456789";
    // Appended as a char, because a string literal would end at the NUL. It lands at offset 10,
    // the 0xa in the message.
    input += '\0';
    input += "x\r\ny";
    ConvertRun r = run_convert(kPcToUnix, input);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.output, input);
    EXPECT_EQ(r.printed, "(binary file, offset 0xa - char 0) restarting");

    // With force the NUL is ordinary data: the first 11 bytes stay as they are and the CR LF after
    // x still becomes LF.
    ConvertRun forced = run_convert(kPcToUnix, input, 1);
    EXPECT_EQ(forced.output, input.substr(0, 11) + "x\ny");
}

// The 0xff sits at offset 3000 + 2 = 3002 = 0xbba, in the third block, after the CR LF. Output
// equal to the input shows that everything converted before the restart is discarded.
TEST(Convert, BinaryByteInALaterBlock)
{
    std::string input = std::string(3000, 'a') + "\r\n" + "\xff";
    ConvertRun r = run_convert(kPcToUnix, input);
    EXPECT_EQ(r.output, input);
    EXPECT_EQ(r.printed, "(binary file, offset 0xbba - char 0xff) restarting");
}

TEST(Convert, BinaryByteSet)
{
    // Both lists hold neighbours on purpose: 0x06 is binary between the text bytes 0x05 and 0x07,
    // and Ctrl-Z 0x1A is text between the binary 0x19 and 0x1B.
    const int binary[] = {0x00, 0x04, 0x06, 0x0B, 0x0E, 0x14, 0x17, 0x19, 0x1B, 0x1F, 0xFF};
    const int text[] = {0x05, 0x07, 0x0A, 0x0C, 0x0D, 0x15, 0x16, 0x1A, 0x20, 0x7F, 0xE9, 0xFE};
    for (int b : binary)
        EXPECT_TRUE(IsBinaryByte(static_cast<uint8_t>(b))) << b;
    for (int b : text)
        EXPECT_FALSE(IsBinaryByte(static_cast<uint8_t>(b))) << b;
}

TEST(Convert, ConvertForceSkipsThePreCheck)
{
    // The variable counts even with an empty value. It belongs to the whole process, so it must be
    // removed again or later tests would run under it.
    setenv("CONVERT_FORCE", "", 1);
    ConvertRun r = run_convert(kPcToMac, "a\rb\r\nc");
    unsetenv("CONVERT_FORCE");
    EXPECT_EQ(r.output, "a\rb\rc");
    EXPECT_EQ(r.printed, "");
}

// Getting all 256 values back through etoa390 proves that atoe390 maps no two bytes to the same
// code, which makes both tables permutations.
TEST(Convert, EbcdicTablesAreInversePermutations)
{
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(etoa390[atoe390[i]], i);
    EXPECT_EQ(atoe390[0x0A], 0x15);
    EXPECT_EQ(atoe390[0x85], 0x25);
    EXPECT_EQ(atoe390[0x0D], 0x0D);
    EXPECT_EQ(atoe390[0x1A], 0x3F);
    EXPECT_EQ(atoe390['A'], 0xC1);
}

TEST(Convert, EbcdicMatchesCodePage1047WithNewLineSwap)
{
    iconv_t cd = iconv_open("IBM1047", "ISO-8859-1");
    if (cd == reinterpret_cast<iconv_t>(-1))
        GTEST_SKIP() << "the C library offers no IBM1047 converter";
    for (int i = 0; i < 256; ++i) {
        char in = static_cast<char>(i), out = 0;
        char* pin = &in;
        char* pout = &out;
        // iconv advances the pointers and lowers the counts, so they are set up afresh for each
        // byte.
        std::size_t inLeft = 1, outLeft = 1;
        ASSERT_NE(iconv(cd, &pin, &inLeft, &pout, &outLeft), static_cast<std::size_t>(-1));
        int expected = static_cast<unsigned char>(out);
        // LF and 0x85 are the two places where the table departs from the converter, so their
        // expected codes are given here.
        if (i == 0x0A)
            expected = 0x15;
        else if (i == 0x85)
            expected = 0x25;
        EXPECT_EQ(atoe390[i], expected) << i;
    }
    iconv_close(cd);
}

// Two CR LF pairs shrink to one NL each and the final Ctrl-Z goes, so 27 bytes of text become 25
// and the first NL is at index 12. The second pair of conversions starts from text that still has
// its CRs, which must survive as plain bytes for the last file to equal pc.
TEST(Convert, Os390RoundTrip)
{
    std::string pc = "Hello, world\r\nsecond line\r\n";
    TempDir dir;
    write_file(dir / "pc", pc + "\x1a");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(convertfile(buffers, kPcToOs390, (dir / "pc").c_str(), (dir / "ebc").c_str(), 0), 0);
    EXPECT_EQ(convertfile(buffers, kOs390ToPc, (dir / "ebc").c_str(), (dir / "back").c_str(), 0), 0);
    EXPECT_EQ(convertfile(buffers, kUnixToOs390, (dir / "back").c_str(), (dir / "ebc2").c_str(), 1), 0);
    EXPECT_EQ(convertfile(buffers, kOs390ToUnix, (dir / "ebc2").c_str(), (dir / "unix").c_str(), 1), 0);
    ::testing::internal::GetCapturedStdout();
    std::string ebc = read_file(dir / "ebc");
    EXPECT_EQ(ebc.size(), pc.size() - 2);
    EXPECT_EQ(static_cast<unsigned char>(ebc[0]), 0xC8);  // H
    EXPECT_EQ(static_cast<unsigned char>(ebc[12]), 0x15);
    EXPECT_EQ(read_file(dir / "back"), pc);
    EXPECT_EQ(read_file(dir / "unix"), pc);
}

TEST(Convert, ModeWords)
{
    EXPECT_EQ(ConvertModeFromWord("PcToUnix"), kPcToUnix);
    EXPECT_EQ(ConvertModeFromWord("os390tounix"), kOs390ToUnix);
    EXPECT_EQ(ConvertModeFromWord("pctodos"), 0);
}

TEST(Convert, KeepsTimesAndMode)
{
    TempDir dir;
    write_file(dir / "in", "a\nb\n");
    chmod((dir / "in").c_str(), 0640);
    ferrytest::set_mtime(dir / "in", 1000000000);
    ASSERT_EQ(convertfile(buffers, kUnixToPc, (dir / "in").c_str(), (dir / "out").c_str(), 0), 0);
    struct stat st {};
    stat((dir / "out").c_str(), &st);
    // The mask removes the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtime, 1000000000);
}

TEST(Convert, MissingSourceAndSameFile)
{
    TempDir dir;
    EXPECT_EQ(convertfile(buffers, kUnixToPc, (dir / "none").c_str(), (dir / "out").c_str(), 0), ENOENT);
    write_file(dir / "in", "a\n");
    // Naming one file as source and destination has to be refused before the output is opened for
    // writing, or the content would be lost.
    EXPECT_EQ(convertfile(buffers, kUnixToPc, (dir / "in").c_str(), (dir / "in").c_str(), 0), -2);
    EXPECT_EQ(read_file(dir / "in"), "a\n");
}

// The conversions agree with Debian's dos2unix and unix2dos on clean text.
TEST(Convert, AgreesWithDos2unix)
{
    if (std::system("command -v dos2unix >/dev/null 2>&1 && command -v unix2dos >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "dos2unix is not installed";
    TempDir dir;
    std::string text;
    // About 18,000 bytes, enough to span many blocks.
    for (int i = 0; i < 700; ++i)
        text += "line " + std::to_string(i) + " with some words\r\n";
    write_file(dir / "pc", text);
    write_file(dir / "pc2", text);
    // Both tools rewrite pc2 in place, so it is compared after each step, first in UNIX and then
    // in PC form.
    ASSERT_EQ(std::system(("dos2unix -q " + (dir / "pc2")).c_str()), 0);
    EXPECT_EQ(convertfile(buffers, kPcToUnix, (dir / "pc").c_str(), (dir / "unix").c_str(), 0), 0);
    EXPECT_EQ(read_file(dir / "unix"), read_file(dir / "pc2"));
    ASSERT_EQ(std::system(("unix2dos -q " + (dir / "pc2")).c_str()), 0);
    EXPECT_EQ(convertfile(buffers, kUnixToPc, (dir / "unix").c_str(), (dir / "back").c_str(), 0), 0);
    EXPECT_EQ(read_file(dir / "back"), read_file(dir / "pc2"));
}
}  // namespace
