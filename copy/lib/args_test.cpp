/*
 * Tests the argument parser by running argtable over sample command lines. walk() calls arginit,
 * then steps with argbump and collects the key and the first word of each step until the key is 0.
 * The parameterised cases compare keys alone, while the single tests look at words, help texts and
 * exits with status 255. The parser state is global, so a test can still query the table after a
 * walk.
 */
#include "args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Classified {
    int key;
    std::string word;
};

ArgState args;

// Walks a command line the way the copy driver does.
std::vector<Classified> walk(std::vector<std::string> words)
{
    // ArgState keeps the argv pointer, so the words and the pointer array are static to outlive
    // this call.
    static std::vector<std::string> storage;
    static std::vector<char*> argv;
    storage = std::move(words);
    storage.insert(storage.begin(), "ferrymate");
    argv.clear();
    // The pointers are taken only after the insert above, which moves the strings.
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    arginit(args, argv.data(), static_cast<int>(storage.size()), argtable);
    std::vector<Classified> out;
    for (int index = argbump(args, 0);; index = argbump(args, index)) {
        int key = argtype(args, index);
        if (key == 0)
            break;
        out.push_back({key, argvect(args, index)});
    }
    return out;
}

struct WalkCase {
    std::vector<std::string> words;
    std::vector<int> keys;
};

class ArgsTable : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ArgsTable, Keys)
{
    std::vector<int> keys;
    for (const auto& c : walk(GetParam().words))
        keys.push_back(c.key);
    EXPECT_EQ(keys, GetParam().keys);
}

// The case "-a x y z" shows that following words are counted, not checked as dates: x and y go
// with key 128, and only z is left as key 1.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ArgsTable,
    ::testing::Values(WalkCase{{"*.c", "dst"}, {1, 1}}, WalkCase{{"-v", "-V", "a", "b"}, {15, 4, 1, 1}},
                      WalkCase{{"-a", "12/25/01", "10:00:00"}, {128}}, WalkCase{{"-a", "12/25/01"}, {129}},
                      WalkCase{{"-a", "-t", "x", "y"}, {130, 138, 1, 1}},
                      WalkCase{{"-a", "x", "y", "z"}, {128, 1}},
                      WalkCase{{"-c", "pctounix", "-c", "unixtopc", "a", "b"}, {11, 11, 1, 1}},
                      WalkCase{{"-abc", "a", "b", "c"}, {128, 1}}, WalkCase{{"-", "x"}, {1, 1}},
                      WalkCase{{"-e", "stamps", "-r", "-I", "-L", "-R"}, {141, 3, 17, 20, 18}},
                      WalkCase{{}, {}}));

TEST(Args, WordsAreReturnedWithTheirOption)
{
    auto c = walk({"-b", "1/2/03", "src", "dst"});
    // Key 131 consumes both "1/2/03" and "src", which leaves "dst" as the only plain word.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].key, 131);
    EXPECT_EQ(c[0].word, "-b");
    EXPECT_EQ(c[1].word, "dst");
    EXPECT_STREQ(argtext(args, 141), "-e<xamine> directory or filename");
    EXPECT_STREQ(argtext(args, 999), "end of table");
}

TEST(ArgsDeathTest, UnrecognizedOption)
{
    EXPECT_EXIT(walk({"-Z", "a"}), ::testing::ExitedWithCode(255),
                "^Unrecognized Argument: -Z\n\nValid Arguments for Command:\n     \\*\\.abc or @names");
}

TEST(ArgsDeathTest, OptionMissingItsWord)
{
    EXPECT_EXIT(walk({"a", "b", "-e"}), ::testing::ExitedWithCode(255), "Unrecognized Argument: -e");
}

TEST(ArgsDeathTest, FourthPlainWordIsRedundant)
{
    // The row for plain words has an occmax of 3.
    EXPECT_EXIT(walk({"a", "b", "c", "d"}), ::testing::ExitedWithCode(255),
                "^Redundant Argument: \\*\\.abc or @names or destination directory\nValid Arguments");
}

TEST(ArgsDeathTest, SecondFlatIsRedundant)
{
    EXPECT_EXIT(walk({"-f", "-f", "a", "b"}), ::testing::ExitedWithCode(255),
                "Redundant Argument: -f<lat, all source files");
}
}  // namespace
