// End-to-end tests of what goes wrong around a copy: full and read-only file
// systems, signals in the middle of a file, directories that cannot be read,
// paths the system refuses, FIFOs, name clashes and patterns that match
// nothing. The built program runs as a user runs it.

#include "testing.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using ferrytest::exists;
using ferrytest::names_in;
using ferrytest::read_file;
using ferrytest::RunOptions;
using ferrytest::RunResult;
using ferrytest::TempDir;
using ferrytest::write_file;

namespace {

// Each test builds a tree in its own temporary directory, sets up a condition that makes copying
// fail or skip, runs the built program there and checks exit status, messages and what is left on
// disk. TmpfsMount supplies small or read-only file systems and ReadGate stops the program at its
// first read; where the system does not permit these, the test skips. The tests about an existing
// destination share one path: write the source, write an older copy, break the run, check that the
// older copy is untouched, then run again and expect success.
const std::string kProgram = FERRYMATE_BINARY;
// Later than kOldCopyTime, so the program sees a newer source and does not ask before overwriting.
constexpr time_t kSourceTime = 1500000000;
constexpr time_t kOldCopyTime = 1400000000;
const std::string kOldCopy = "the old good copy\n";

// Text of about size bytes in numbered lines.
std::string text_of_size(std::size_t size)
{
    std::string text;
    // Stops at the first line that reaches the size, so the text can be longer than asked by less
    // than one line. The line numbers make a lost or repeated block show up in a comparison.
    for (int line = 0; text.size() < size; ++line)
        text += "line " + std::to_string(line) + " of the text to copy\n";
    return text;
}

// The expected result of unixtopc, worked out without the program: "a\nb" becomes "a\r\nb". The
// input must not hold carriage returns before its newlines, or they would be doubled.
std::string unix_to_pc(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// A small tmpfs mounted for one test.
class TmpfsMount {
public:
    TmpfsMount(const std::string& path, const char* options) : path_(path)
    {
        // mount needs an existing directory to mount on.
        std::filesystem::create_directories(path);
        mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
        // A refused mount is recorded, not thrown, so that the test can skip and say why.
        error_ = mounted_ ? 0 : errno;
    }
    // One object owns the mount; a copy would unmount the path a second time.
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    ~TmpfsMount()
    {
        // MNT_DETACH takes the mount out of the tree even while something still uses it. A
        // TmpfsMount local to a test body goes before the fixture's tmp, so the directory is no
        // longer a mount point when tmp is destroyed.
        if (mounted_)
            umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    std::string why() const { return std::string("mounting a tmpfs is not allowed here: ") + std::strerror(error_); }
    // Remounting changes the flags and keeps the contents, so files written before this call can
    // still be read afterwards.
    bool make_read_only() { return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    std::string path_;
    bool mounted_ = false;
    int error_ = 0;
};

// Holds the first read of a file by any process until the test has done
// what it must do while that read waits: a fanotify permission event.
class ReadGate {
public:
    explicit ReadGate(const std::string& file)
    {
        // Permission events are given only to a group of a content class such as
        // FAN_CLASS_CONTENT; a plain notification group cannot hold a read.
        fd_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        if (fd_ >= 0 && fanotify_mark(fd_, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, file.c_str()) != 0) {
            // Saved before close(), which may change errno. With fd_ back at -1, ready() then
            // reports the gate as unusable.
            error_ = errno;
            close();
        } else if (fd_ < 0) {
            error_ = errno;
        }
    }
    ReadGate(const ReadGate&) = delete;
    ReadGate& operator=(const ReadGate&) = delete;
    ~ReadGate() { close(); }
    bool ready() const { return fd_ >= 0; }
    std::string why() const
    {
        return std::string("holding a read needs fanotify permission events: ") + std::strerror(error_);
    }

    // Waits for the first read, runs during() while it is held, then lets it
    // and every later read go. False when no read came in time.
    bool hold_first_read(int timeoutMs, const std::function<void()>& during)
    {
        // Waits at most timeoutMs, so a program that never opens its source gives false and not a
        // hanging test.
        struct pollfd p {fd_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1)
            return false;
        // The buffer is read as fanotify_event_metadata records, so it needs their alignment.
        alignas(fanotify_event_metadata) char buf[4096];
        ssize_t len = read(fd_, buf, sizeof buf);
        bool held = false;
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buf);
        // One read can return several events. Each permission event must get its answer, or the
        // process behind it stays blocked.
        for (; FAN_EVENT_OK(event, len); event = FAN_EVENT_NEXT(event, len)) {
            // held keeps during() to the first read even if more events arrive in the same batch.
            if ((event->mask & FAN_ACCESS_PERM) && !held) {
                during();
                held = true;
            }
            // The event's descriptor names the request being answered. The reader stays stopped
            // until this is written, so during() is finished before its read goes on.
            struct fanotify_response answer {event->fd, FAN_ALLOW};
            if (write(fd_, &answer, sizeof answer) < 0)
                ADD_FAILURE() << "cannot answer a permission event";
            // The kernel opened this descriptor for the event, and it is the test's to close.
            // Negative values mark events without a file.
            if (event->fd >= 0)
                ::close(event->fd);
        }
        close();  // every later read goes through
        return held;
    }

    // May be called more than once: the constructor, hold_first_read and the destructor all use
    // it, and -1 marks the descriptor as already closed.
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int error_ = 0;
};

// Starts with two five-byte sources of one known time, so a run that copies just these two reports
// 10 bytes.
class Failures : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_file(tmp / "src/a.txt", "alpha");
        write_file(tmp / "src/b.txt", "bravo");
        for (const char* f : {"src/a.txt", "src/b.txt"})
            ferrytest::set_mtime(tmp / f, kSourceTime);
    }

    void write_source(const std::string& rel, const std::string& content)
    {
        write_file(tmp / rel, content);
        ferrytest::set_mtime(tmp / rel, kSourceTime);
    }

    void write_old_copy(const std::string& rel)
    {
        write_file(tmp / rel, kOldCopy);
        ferrytest::set_mtime(tmp / rel, kOldCopyTime);
    }

    // Checks the time as well as the text, because a file rewritten with the same bytes would pass
    // a check of content alone.
    void expect_old_copy(const std::string& rel)
    {
        EXPECT_EQ(read_file(tmp / rel), kOldCopy) << rel;
        EXPECT_EQ(ferrytest::mtime_of(tmp / rel), kOldCopyTime) << rel;
    }

    // Runs with tmp as working directory, which is why arguments and expected messages can use
    // short relative paths such as src/a.txt.
    RunResult run(const std::vector<std::string>& args, RunOptions options = {})
    {
        return ferrytest::run_program(kProgram, args, tmp.path(), std::move(options));
    }

    TempDir tmp;
};

// A copy that fails or converts into a full disk.
struct WriteCase {
    // The name also becomes the suffix of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    std::vector<std::string> args;
    bool converts;
};

// googletest finds this overload by the type's namespace and prints the name in place of the raw
// bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

const WriteCase kWriteCases[] = {
    {"Copy", {"src/big.txt", "full"}, false},
    {"Conversion", {"-c", "unixtopc", "src/big.txt", "full"}, true},
};

class FullDisk : public Failures, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(FullDisk, LeavesTheOldFileAndNoPart)
{
    const WriteCase& c = GetParam();
    TmpfsMount full(tmp / "full", "size=1m");
    if (!full.mounted())
        GTEST_SKIP() << full.why();
    // The volume holds 1048576 bytes. The filler takes 460800 and the text at least 614400,
    // together 1075200, so the copy must run out of space. Without the filler both the plain and
    // the converted text fit; conversion adds one byte a line, roughly 20 KB.
    std::string text = text_of_size(600 * 1024);
    write_source("src/big.txt", text);
    write_old_copy("full/big.txt");
    write_file(tmp / "full/filler", std::string(450 * 1024, 'f'));

    RunResult r = run(c.args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "will not fit on this volume\n");
    expect_old_copy("full/big.txt");
    // The exact list proves that no partly written file stays beside the old copy.
    EXPECT_EQ(names_in(tmp / "full"), (std::vector<std::string>{"big.txt", "filler"}));

    // With room made, the rerun copies the file.
    unlink((tmp / "full/filler").c_str());
    r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(tmp / "full/big.txt"), c.converts ? unix_to_pc(text) : text);
    EXPECT_EQ(names_in(tmp / "full"), (std::vector<std::string>{"big.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Writes, FullDisk, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Failures, IgnoredFailuresAreNotCountedAsCopied)
{
    TmpfsMount full(tmp / "full", "size=1m");
    if (!full.mounted())
        GTEST_SKIP() << full.why();
    write_source("src/big.txt", text_of_size(600 * 1024));
    // Room remains for the two five-byte files but not for big.txt, so one run shows both a
    // failure that is ignored and copies that succeed.
    write_file(tmp / "full/filler", std::string(450 * 1024, 'f'));
    RunResult r = run({"-I", "src/*", "full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("### error 28 (No space left on device), ignoring\n"), std::string::npos) << r.out;
    // Only a.txt and b.txt count: 2 files and 10 bytes, nothing for the failed one.
    EXPECT_NE(r.out.find("\n  Total files copied: 2    Total bytes: 10\n"), std::string::npos) << r.out;
    EXPECT_EQ(names_in(tmp / "full"), (std::vector<std::string>{"a.txt", "b.txt", "filler"}));

    TmpfsMount ro(tmp / "ro", "size=1m");
    write_old_copy("ro/a.txt");
    // The old copy has to be written before this. If the mount itself was refused, the remount
    // fails as well and the test skips here.
    if (!ro.make_read_only())
        GTEST_SKIP() << "cannot make the tmpfs read-only: " << std::strerror(errno);
    r = run({"src/*", "ro"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "access denied (or directory is full)\n");
    r = run({"-I", "src/*", "ro"});
    EXPECT_EQ(r.status, 1);
    std::size_t ignored = 0;
    for (std::size_t pos = 0; (pos = r.out.find("### error 30 (Read-only file system), ignoring\n", pos)) !=
                              std::string::npos;
         ++pos)
        ++ignored;
    // One message for each source: a.txt, b.txt and big.txt.
    EXPECT_EQ(ignored, 3u) << r.out;
    EXPECT_EQ(r.out.find("Total files copied"), std::string::npos) << r.out;
    expect_old_copy("ro/a.txt");
}

// A signal that lands while a large file is being written.
struct SignalCase {
    const char* name;
    int signal;
    WriteCase write;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// The inner WriteCase has an empty name, since the test name comes from SignalCase.
const SignalCase kSignalCases[] = {
    {"InterruptedCopy", SIGINT, {"", {"src/large.txt", "dst"}, false}},
    {"TerminatedCopy", SIGTERM, {"", {"src/large.txt", "dst"}, false}},
    {"InterruptedConversion", SIGINT, {"", {"-c", "unixtopc", "src/large.txt", "dst"}, true}},
};

class Interrupted : public Failures, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(Interrupted, LeavesTheOldFileAndNoPart)
{
    const SignalCase& c = GetParam();
    // 4 << 20 is 4194304 bytes, far more than the program's 65000-byte copy buffer, so the file
    // cannot be taken in one piece.
    std::string text = text_of_size(4 << 20);
    write_source("src/large.txt", text);
    write_old_copy("dst/large.txt");
    ReadGate gate(tmp / "src/large.txt");
    if (!gate.ready())
        GTEST_SKIP() << gate.why();

    // The signal is sent while the program's first read of the source
    // waits, so it lands in the middle of the copy whatever the speed.
    pid_t pid = ferrytest::start_program(kProgram, c.write.args, tmp.path());
    std::vector<std::string> during;
    bool held = gate.hold_first_read(10000, [&] {
        // Listed while the program stands still in its read: two names are the old file and the
        // new copy not yet put in its place.
        during = names_in(tmp / "dst");
        kill(pid, c.signal);
    });
    // The child is collected before the assertion below, so it is not left behind when the gate
    // never saw a read.
    RunResult r = ferrytest::finish_program(pid, tmp.path());
    ASSERT_TRUE(held) << "the program never read its source";
    EXPECT_EQ(during.size(), 2u) << "the copy is written beside the old file";
    // The program must die of the signal itself, so that a calling shell can tell an interruption
    // from an ordinary error status.
    EXPECT_EQ(r.signal, c.signal);
    expect_old_copy("dst/large.txt");
    EXPECT_EQ(names_in(tmp / "dst"), (std::vector<std::string>{"large.txt"}));

    // The rerun, without a terminal, copies the file.
    r = run(c.write.args);
    // No question arises in this rerun, because the old copy's time is earlier than the source's.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(tmp / "dst/large.txt"), c.write.converts ? unix_to_pc(text) : text);
    EXPECT_EQ(ferrytest::mtime_of(tmp / "dst/large.txt"), kSourceTime);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Failures, UnreadableDirectoryIsAnAccessError)
{
    write_source("src/locked/x.txt", "inside");
    // Done after the file inside is written. The superuser ignores these permission bits, so the
    // program is run as another user below.
    chmod((tmp / "src/locked").c_str(), 0);
    RunOptions user;
    if (!ferrytest::as_unprivileged_user(tmp.path(), &user))
        GTEST_SKIP() << "no unprivileged user to run as";
    RunResult r = run({"-r", "src/*", "dst"}, user);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "### Cannot read src/locked\naccess denied (or directory is full)\n");
    r = run({"-I", "-r", "src/*", "ignored"}, user);
    EXPECT_EQ(r.status, 1);
    // With -I the directory's error stays on one line with its number, and the readable files are
    // still copied.
    EXPECT_EQ(r.err, "### Cannot read src/locked: error 13 (Permission denied), ignoring\n");
    EXPECT_EQ(read_file(tmp / "ignored/a.txt"), "alpha");
    EXPECT_EQ(read_file(tmp / "ignored/b.txt"), "bravo");
}

TEST_F(Failures, PathLongerThanTheSystemAllows)
{
    // Directories of 200-character names, nested deeper than a path may be
    // long; made one level at a time.
    std::string name(200, 'd');
    int fd = open((tmp / "src").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // 24 levels of 201 bytes, name and slash, make 4824 bytes, above Linux's limit of 4096 for a
    // path. Working relative to a descriptor keeps the test's own calls below that limit.
    for (int level = 0; level < 24; ++level) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    close(fd);

    RunResult r = run({"-r", "src/*", "dst"});
    EXPECT_EQ(r.status, 255);
    // rfind at position 0 tests the beginning only; the depth at which the program gives up is not
    // fixed by the test.
    EXPECT_EQ(r.err.rfind("### Cannot read src/" + name + "/", 0), 0u) << r.err.substr(0, 80);
    EXPECT_EQ(r.err.substr(r.err.find('\n')), "\n36: File name too long\n");
    r = run({"-I", "-r", "src/*", "ignored"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(": error 36 (File name too long), ignoring\n"), std::string::npos) << r.err.substr(0, 80);
    EXPECT_EQ(read_file(tmp / "ignored/a.txt"), "alpha");
    EXPECT_EQ(read_file(tmp / "ignored/b.txt"), "bravo");
}

TEST_F(Failures, FlatteningNeverOverwritesThisRunsCopy)
{
    // Flattening maps both x.txt files to dst/x.txt, so the second one meets a file this same run
    // has made.
    write_source("src/one/x.txt", "first");
    write_source("src/two/x.txt", "second");
    RunResult r = run({"-f", "-r", "src/*", "dst"});
    EXPECT_EQ(r.status, 1);
    // Which of the two comes first is the order of the directory.
    std::string first = read_file(tmp / "dst/x.txt") == "first" ? "one" : "two";
    std::string second = first == "one" ? "two" : "one";
    EXPECT_EQ(r.err, "### src/" + second + "/x.txt would overwrite dst/x.txt, copied from src/" + first +
                         "/x.txt in this run; not copied\n");
    // a.txt and b.txt give 10 bytes; "first" adds 5 or "second" adds 6, depending on which was
    // copied.
    EXPECT_NE(r.out.find("Total files copied: 3    Total bytes: " +
                         std::to_string(10 + (first == "one" ? 5 : 6))),
              std::string::npos)
        << r.out;
}

TEST_F(Failures, FifoIsSkippedNotWaitedFor)
{
    // Opening a FIFO for reading blocks until a writer comes, and none ever does here, so a
    // program that opened it would run into the time limit.
    ASSERT_EQ(mkfifo((tmp / "src/pipe").c_str(), 0644), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-r", "src/*", "tree"}, std::vector<std::string>{"src/pipe", "flat"}}) {
        RunResult r = run(args);
        ASSERT_FALSE(r.timedOut) << "the run waited on the FIFO";
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "### src/pipe is not a regular file, skipped\n");
        EXPECT_FALSE(exists(tmp / (args.back() + "/pipe")));
    }
    EXPECT_EQ(read_file(tmp / "tree/a.txt"), "alpha");
}

// A link that leads nowhere, or round in a loop, is named and skipped as a
// FIFO is; a link to a file is copied as the file.
TEST_F(Failures, BrokenLinksAreNamedAndSkipped)
{
    std::filesystem::create_symlink(tmp / "nowhere", tmp / "src/dangling");
    // The relative target is the link's own name, so following it never ends.
    std::filesystem::create_symlink("loop", tmp / "src/loop");
    std::filesystem::create_symlink("a.txt", tmp / "src/good");
    for (const char* pattern : {"src/*", "src/*ng"}) {
        RunResult r = run({"-r", pattern, "tree"});
        EXPECT_EQ(r.status, 0) << pattern;
        EXPECT_NE(r.err.find("### src/dangling is not a regular file, skipped\n"), std::string::npos) << r.err;
        // symlink_status looks at the link itself. A plain exists would follow it and report false
        // even if the dangling link had been copied.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp / "tree/dangling")));
    }
    EXPECT_NE(run({"-r", "src/*", "tree"}).err.find("### src/loop is not a regular file, skipped\n"), std::string::npos);
    EXPECT_EQ(read_file(tmp / "tree/good"), "alpha");
}

TEST_F(Failures, PatternThatMatchesNothingSaysSo)
{
    std::filesystem::create_directories(tmp / "src/empty");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"src/*.xyz", "dst"}, std::vector<std::string>{"-r", "src/*.xyz", "dst"},
          std::vector<std::string>{"nodir/*", "dst"}, std::vector<std::string>{"src/empty", "dst"}}) {
        RunResult r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        // The pattern is the last argument but one, and the message must repeat it as typed, also
        // when the pattern is a directory with no files.
        EXPECT_EQ(r.err, "### No file matches " + args[args.size() - 2] + "\n");
        // Not even the destination directory may be made when nothing matches.
        EXPECT_FALSE(exists(tmp / "dst"));
    }
}

}  // namespace
