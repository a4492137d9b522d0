// filterhost run as a user runs it (fork and exec) where writing fails: a
// full disk (a small tmpfs), /dev/full, a read-only folder (a read-only
// tmpfs, since the tests may run as root, which ignores mode bits), cut
// inputs and signals. No failure is reported as success, and no file under a
// final name is partial.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/corpus_path.h"
#include "platform/testing/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;  // exit status, -1 when ended by a signal
    int signal = 0;
    std::string out, err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts filterhost with args; its standard output goes to stdoutPath
// (a file of the test's own when empty), standard error to errPath.
// With fileSizeLimit, no file may grow beyond it (RLIMIT_FSIZE; writes past
// it fail with EFBIG).
pid_t start(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath,
            rlim_t fileSizeLimit = 0) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (fileSizeLimit) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    static std::string exe = FILTERHOST_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
}

ToolRun finish(pid_t pid, const std::string& outPath, const std::string& errPath) {
    ToolRun r;
    int st = 0;
    waitpid(pid, &st, 0);
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    if (outPath.rfind("/dev/", 0) != 0) r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
}

class Scratch {
public:
    // The mounts go before the folder does.
    ~Scratch() {
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    }
    const std::string& dir() const { return dir_; }
    // A tmpfs of the given size at dir/name, read-only when asked; empty
    // with the reason in *why when mounting is not allowed here.
    std::string mount(const std::string& name, const char* size, bool readOnly, std::string* why) {
        std::string at = dir_ + "/" + name;
        fs::create_directories(at);
        std::string options = std::string("size=") + size;
        if (::mount("tmpfs", at.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) != 0) {
            *why = "cannot mount a tmpfs (" + std::string(strerror(errno)) + "): run as root to test full and read-only disks";
            return "";
        }
        mounts_.push_back(at);
        return at;
    }
    ToolRun run(const std::vector<std::string>& args, const std::string& stdoutPath = "", rlim_t fileSizeLimit = 0) {
        std::string out = stdoutPath.empty() ? dir_ + "/stdout" : stdoutPath, err = dir_ + "/stderr";
        return finish(start(args, out, err, fileSizeLimit), out, err);
    }

private:
    const docsuite::testing::ScratchDir folder_{"fh-outputs"};
    const std::string dir_ = folder_.path();
    std::vector<std::string> mounts_;
};

#define MOUNT_OR_SKIP(var, scratch, name, size, ro)            \
    std::string why_##var;                                      \
    const std::string var = (scratch).mount(name, size, ro, &why_##var); \
    if (var.empty()) GTEST_SKIP() << why_##var

std::string source(const std::string& rel) { return std::string(DOCSUITE_SOURCE_DIR) + "/" + rel; }

std::string corpus(const std::string& rel) {
    std::string root = docsuite::CorpusRoot();
    return root.empty() ? "" : root + "/" + rel;
}

#define CORPUS_OR_SKIP(var, rel)                                                     \
    const std::string var = corpus(rel);                                             \
    if (var.empty()) {                                                               \
        if (docsuite::CorpusRequired()) FAIL() << docsuite::CorpusMissingReason();   \
        GTEST_SKIP() << docsuite::CorpusMissingReason();                             \
    }

// Fills a file system: a file that grows until the disk is full.
void fill(const std::string& dir) {
    int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> block(4096, 'f');
    while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0) close(fd);
}

// The names in a folder (none when it is missing), hidden ones included.
std::vector<std::string> names(const std::string& dir) {
    std::vector<std::string> n;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += x + " ";
    return s;
}

// An EMF file is whole when its header's byte count (offset 48) is its size
// and it ends with the end-of-file record (type 14).
bool wholeEmf(const std::string& path) {
    std::string b = slurp(path);
    if (b.size() < 108) return false;
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
               uint32_t(uint8_t(b[at + 3])) << 24;
    };
    return u32(0) == 1 && u32(48) == b.size() && u32(b.size() - 20) == 14;
}

bool hasDevFull() { return access("/dev/full", W_OK) == 0; }

// What each command prints on standard output must reach it: a failed write
// is a failed command, with the cause.
TEST(FilterhostOutputs, StandardOutputWriteFailureFailsTheCommand) {
    if (!hasDevFull()) GTEST_SKIP() << "no /dev/full";
    Scratch s;
    const std::vector<std::vector<std::string>> commands = {
        {"text", source("samples/sample.pdf")},
        {"info", source("samples/sample.pdf")},
        {"info", "--json", source("samples/sample.pdf")},
        {"dump", source("samples/sample.pdf")},
        {"dump", "--json", source("samples/sample.pdf")},
        {"chart", source("samples/sample.chart"), s.dir() + "/c.emf"},
    };
    for (const auto& args : commands) {
        ToolRun r = s.run(args, "/dev/full");
        EXPECT_EQ(r.status, 1) << args[0] << ": " << r.err;
        EXPECT_NE(r.err.find("cannot write standard output: No space left on device"), std::string::npos)
            << args[0] << ": " << r.err;
    }
}

TEST(FilterhostOutputs, MailListingToAFullStandardOutputFails) {
    if (!hasDevFull()) GTEST_SKIP() << "no /dev/full";
    CORPUS_OR_SKIP(tnef, "tnef/tnefparse-umlaut.tnef");
    Scratch s;
    for (const char* json : {"", "--json"}) {
        std::vector<std::string> args = {"mail", tnef};
        if (*json) args.insert(args.begin() + 1, json);
        ToolRun r = s.run(args, "/dev/full");
        EXPECT_EQ(r.status, 1) << json << r.err;
        EXPECT_NE(r.err.find("cannot write standard output"), std::string::npos) << r.err;
    }
}

// The chart's result line is printed only for a chart written whole.
TEST(FilterhostOutputs, ChartIntoDevFullPrintsNoResult) {
    if (!hasDevFull()) GTEST_SKIP() << "no /dev/full";
    Scratch s;
    ToolRun r = s.run({"chart", source("samples/sample.chart"), "/dev/full"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.find("\"result\""), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("/dev/full: No space left on device"), std::string::npos) << r.err;
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "a device is written, never replaced";
}

// Converting into a disk that fills up: the pages written are whole, the one
// that failed is not there under its name, and no temporary file is left.
TEST(FilterhostOutputs, ConvertIntoAFullDiskLeavesOnlyWholePages) {
    CORPUS_OR_SKIP(pdf, "pdf/qpdf-fax-decode-parms.pdf");
    Scratch s;
    MOUNT_OR_SKIP(full, s, "full", "1m", false);
    ToolRun r = s.run({"convert", pdf, full + "/out"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    std::vector<std::string> files = names(full + "/out");
    EXPECT_FALSE(files.empty());
    for (const std::string& f : files) {
        EXPECT_NE(f[0], '.') << "temporary file left: " << f;
        EXPECT_TRUE(wholeEmf(full + "/out/" + f)) << f << " is cut";
    }
}

// Each command's outputs into a disk with no room: nothing under a final
// name (no empty page, sheet, chart or database), no temporary file, the
// cause on stderr and a failing status.
TEST(FilterhostOutputs, NothingIsLeftOnAFullDisk) {
    CORPUS_OR_SKIP(tnef, "tnef/tnefparse-bad_checksum.tnef");
    Scratch s;
    MOUNT_OR_SKIP(full, s, "full", "1m", false);
    const std::string doc = s.dir() + "/a.doc";
    fs::copy_file(source("samples/sample.doc"), doc);
    fill(full);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string folder;  // what must stay empty
    };
    const Case cases[] = {
        {"markup external css", {"markup", "html", "--css", "external", doc, full + "/m/a.htm"}, full + "/m"},
        {"markup xml", {"markup", "xml", "--css", "external", doc, full + "/x/a.xml"}, full + "/x"},
        {"chart", {"chart", source("samples/sample.chart"), full + "/c/c.emf"}, full + "/c"},
        {"export db", {"export", "--db", source("samples/sample.doc"), full + "/e"}, full + "/e"},
        {"export xml", {"export", "--xml", "--frame", source("samples/sample.doc"), full + "/ex"}, full + "/ex"},
        {"extract", {"extract", tnef, full + "/t"}, full + "/t"},
        {"mail extract", {"mail", tnef, "--extract", full + "/mail"}, full + "/mail"},
        {"convert", {"convert", source("samples/sample.pdf"), full + "/p"}, full + "/p"},
    };
    for (const Case& c : cases) {
        fs::create_directories(c.folder);
        ToolRun r = s.run(c.args);
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(joined(names(c.folder)), "") << c.name;
        EXPECT_EQ(r.out.find(".db"), std::string::npos) << c.name << ": " << r.out;
    }
}

// Into a read-only folder every command says so in the system's words.
TEST(FilterhostOutputs, ReadOnlyFolderIsNamedWithItsCause) {
    CORPUS_OR_SKIP(tnef, "tnef/tnefparse-umlaut.tnef");
    Scratch s;
    MOUNT_OR_SKIP(ro, s, "ro", "64k", true);
    const std::vector<std::vector<std::string>> commands = {
        {"convert", source("samples/sample.pdf"), ro},
        {"convert", source("samples/sample.pdf"), ro + "/new"},
        {"extract", tnef, ro},
        {"mail", tnef, "--extract", ro},
        {"markup", "html", source("samples/sample.doc"), ro + "/a.htm"},
        {"chart", source("samples/sample.chart"), ro + "/c.emf"},
        {"export", source("samples/sample.doc"), ro},
        {"export", "--db", source("samples/sample.doc"), ro + "/new"},
    };
    for (const auto& args : commands) {
        ToolRun r = s.run(args);
        std::string what = joined(args);
        EXPECT_EQ(r.status, 1) << what << ": " << r.err;
        EXPECT_NE(r.err.find("Read-only file system"), std::string::npos) << what << ": " << r.err;
        EXPECT_EQ(r.err.find("(error 0)"), std::string::npos) << what << ": " << r.err;
        EXPECT_EQ(r.err.find("not extracted: error 16"), std::string::npos) << what << ": " << r.err;
    }
}

// export creates OUTDIR as convert does and names a missing input.
TEST(FilterhostOutputs, ExportCreatesItsFolderAndNamesAMissingInput) {
    Scratch s;
    ToolRun r = s.run({"export", "--db", source("samples/sample.doc"), s.dir() + "/new/out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"result\":1"), std::string::npos) << r.out;
    EXPECT_EQ(joined(names(s.dir() + "/new/out")), "sample.db sample.htm ");
    r = s.run({"export", s.dir() + "/missing.doc", s.dir() + "/o2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.doc: cannot open file: No such file or directory"), std::string::npos) << r.err;
    EXPECT_EQ(joined(names(s.dir() + "/o2")), "");
}

// A document whose exporter fails after it gave its sections (a bookmark in
// a table, then a token cut short at the end) fails in every export form:
// status 1, the file and the cause on stderr, nothing in OUTDIR, and the
// process ends cleanly (under the sanitizers, nothing the exporter gave is
// left unreleased).
TEST(FilterhostOutputs, ExportFailingAfterItsSectionsLeavesNothing) {
    Scratch s;
    const std::string doc = s.dir() + "/cut.doc";
    std::ofstream(doc) << "#!doc\ntitle cut\ntable 1440 1440\nanchor here\ntext cell\nraw 0B 0B 16 05 00\n";
    const std::vector<std::vector<std::string>> forms = {{}, {"--xml"}, {"--frame"}, {"--xml", "--frame", "--db"}};
    for (size_t i = 0; i < forms.size(); ++i) {
        SCOPED_TRACE(joined(forms[i]));
        std::vector<std::string> args = {"export"};
        args.insert(args.end(), forms[i].begin(), forms[i].end());
        const std::string out = s.dir() + "/out" + std::to_string(i);
        args.push_back(doc);
        args.push_back(out);
        ToolRun r = s.run(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(doc + ": the export failed: "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("\"result\":0"), std::string::npos) << r.out;
        EXPECT_EQ(joined(names(out)), "");
    }
}

// A conversion over the pages of an earlier, longer one removes the pages
// beyond its own and says so; other files stay.
TEST(FilterhostOutputs, ConvertRemovesStalePagesOfAnEarlierConversion) {
    CORPUS_OR_SKIP(pdf, "pdf/qpdf-fax-decode-parms.pdf");
    Scratch s;
    const std::string out = s.dir() + "/out";
    ASSERT_EQ(s.run({"convert", pdf, out}).status, 0);
    ASSERT_EQ(names(out).size(), 10u);
    std::ofstream(out + "/page-12.emf") << "not one of ours";
    std::ofstream(out + "/notes.txt") << "kept";
    ToolRun r = s.run({"convert", source("samples/sample.pdf"), out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("removed 7 page files of an earlier conversion"), std::string::npos) << r.err;
    EXPECT_EQ(joined(names(out)), "notes.txt page-0001.emf page-0002.emf page-0003.emf page-12.emf ");
}

// Each markup run replaces its page and its style sheet.
TEST(FilterhostOutputs, MarkupRerunReplacesItsStyleSheet) {
    Scratch s;
    for (const char* kind : {"html", "xml"}) {
        const std::string out = s.dir() + "/" + kind + "/a.htm", sheet = s.dir() + "/" + kind + "/a.css";
        fs::create_directories(s.dir() + "/" + kind);
        std::vector<uintmax_t> sizes;
        for (int i = 0; i < 3; ++i) {
            ToolRun r = s.run({"markup", kind, "--css", "external", source("samples/sample.doc"), out});
            ASSERT_EQ(r.status, 0) << r.err;
            sizes.push_back(fs::file_size(sheet));
        }
        EXPECT_GT(sizes[0], 0u) << kind;
        EXPECT_EQ(sizes[1], sizes[0]) << kind;
        EXPECT_EQ(sizes[2], sizes[0]) << kind;
    }
}

// An output that is the input file (by device and inode, whatever the name)
// is refused, and the input stays as it was.
TEST(FilterhostOutputs, OutputThatIsTheInputIsRefused) {
    Scratch s;
    const std::string doc = s.dir() + "/a.doc", link = s.dir() + "/b.doc", chart = s.dir() + "/c.chart";
    fs::copy_file(source("samples/sample.doc"), doc);
    fs::create_symlink(doc, link);
    fs::copy_file(source("samples/sample.chart"), chart);
    const std::string before = slurp(doc), chartBefore = slurp(chart);
    const std::vector<std::vector<std::string>> commands = {
        {"markup", "html", doc, doc},
        {"markup", "xml", doc, link},
        {"markup", "html", "--tokens", doc, doc, s.dir() + "/a.htm"},
        {"chart", chart, chart},
    };
    for (const auto& args : commands) {
        ToolRun r = s.run(args);
        EXPECT_EQ(r.status, 1) << joined(args);
        EXPECT_NE(r.err.find("is the input file"), std::string::npos) << joined(args) << ": " << r.err;
    }
    EXPECT_EQ(slurp(doc), before);
    EXPECT_EQ(slurp(chart), chartBefore);
    EXPECT_TRUE(fs::is_symlink(link));
}

// Ended by a signal while a page is being written: the page's temporary file
// goes, the pages before it stay whole. Page 3's name is a FIFO, so that the
// conversion waits there, with page 2 written and not yet renamed.
TEST(FilterhostOutputs, SignalRemovesThePageBeingWritten) {
    for (int sig : {SIGINT, SIGTERM}) {
        Scratch s;
        const std::string out = s.dir() + "/out";
        fs::create_directories(out);
        ASSERT_EQ(mkfifo((out + "/page-0003.emf").c_str(), 0644), 0);
        const std::string o = s.dir() + "/stdout", e = s.dir() + "/stderr";
        pid_t pid = start({"convert", source("samples/sample.pdf"), out}, o, e);
        bool waiting = false;
        // Page 1 has its name and page 2 is written under a temporary one.
        for (int i = 0; i < 1000 && !waiting; ++i) {
            bool first = false, second = false;
            for (const std::string& n : names(out)) {
                first = first || n == "page-0001.emf";
                second = second || n.rfind(".page-0002.", 0) == 0;
            }
            waiting = first && second;
            if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(waiting) << "page 2 is written under a temporary name: " << joined(names(out));
        // Whether page 2 is still being written or waits for page 3's name,
        // its temporary file must go.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(pid, sig);
        ToolRun r = finish(pid, o, e);
        EXPECT_EQ(r.signal, sig) << r.err;
        EXPECT_EQ(joined(names(out)), "page-0001.emf page-0003.emf ") << strsignal(sig);
        EXPECT_TRUE(wholeEmf(out + "/page-0001.emf"));
    }
}

// Cut inputs: half of a TNEF message whose attachment's data then ends
// before its stated length, half of a signed MIME message whose signature (a
// base64 part) ends before its boundary, nine tenths of a MIME message that
// ends inside the header of its last attachment. The cut sub-file is named on
// stderr, not written, carries error 4 in its record, and the command fails;
// the whole files give no such error.
TEST(FilterhostOutputs, CutSubFilesAreReportedAndNotWritten) {
    struct Case {
        const char* file;
        const char* cutName;  // the sub-file that is cut
        int cutIndex;
        int tenths;  // of the file that is kept
    };
    const Case cases[] = {
        {"tnef/tnefparse-bad_checksum.tnef", "image001.png", 1, 5},
        {"mime/openssl-clear-signed-plain.eml", "smime.p7s", 2, 5},
        {"mime/tika-testRFC822_multipart_attachments.eml", "Test TxtB.txt", 4, 9},
    };
    for (const Case& c : cases) {
        CORPUS_OR_SKIP(whole, c.file);
        Scratch s;
        const std::string half = s.dir() + "/half";
        {
            std::string bytes = slurp(whole);
            std::ofstream(half, std::ios::binary) << bytes.substr(0, bytes.size() * size_t(c.tenths) / 10);
        }
        ToolRun r = s.run({"extract", half, s.dir() + "/x"});
        EXPECT_EQ(r.status, 1) << c.file << ": " << r.err;
        EXPECT_NE(r.err.find(std::string(c.cutName) + ") not extracted: its data ends before its stated length"),
                  std::string::npos)
            << c.file << ": " << r.err;
        char cutFile[32];
        snprintf(cutFile, sizeof cutFile, "subfile-%04d", c.cutIndex);
        EXPECT_FALSE(fs::exists(s.dir() + "/x/" + cutFile)) << c.file;
        EXPECT_TRUE(fs::exists(s.dir() + "/x/subfile-0000")) << c.file << ": the others are written";

        r = s.run({"mail", half, "--extract", s.dir() + "/m"});
        EXPECT_EQ(r.status, 1) << c.file << ": " << r.err;
        EXPECT_NE(r.err.find("truncated"), std::string::npos) << c.file << ": " << r.err;
        EXPECT_FALSE(fs::exists(s.dir() + "/m/" + c.cutName)) << c.file;

        r = s.run({"mail", "--json", half});
        const size_t at = r.out.find(std::string("\"name\":\"") + c.cutName + "\"");
        ASSERT_NE(at, std::string::npos) << r.out;
        const size_t end = r.out.find('}', at);
        EXPECT_NE(r.out.substr(at, end - at).find("\"error\":4"), std::string::npos) << r.out.substr(at, end - at);

        r = s.run({"mail", "--json", whole});
        EXPECT_EQ(r.status, 0) << c.file << ": " << r.err;
        EXPECT_EQ(r.out.find("\"error\":4"), std::string::npos) << c.file;
    }
}

// The picture files of a markup run take their names with the page: a run
// that fails at the end leaves none of them, a run that succeeds leaves them
// and no temporary file.
TEST(FilterhostOutputs, MarkupPicturesAreWrittenWithThePage) {
    CORPUS_OR_SKIP(tnef, "tnef/tnefparse-umlaut.tnef");
    Scratch s;
    ASSERT_EQ(s.run({"mail", tnef, "--extract", s.dir() + "/src"}).status, 0);
    const std::string jpeg = s.dir() + "/src/TBZ PARIV GmbH.jpg";
    ASSERT_TRUE(fs::exists(jpeg));
    fs::create_directories(s.dir() + "/out");
    const std::string doc = s.dir() + "/out/a.doc";
    std::ofstream(doc) << "text before\npicture 600 450 " << jpeg << "\ntext after\n";
    ToolRun r = s.run({"markup", "html", doc, doc});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(joined(names(s.dir() + "/out")), "a.doc ") << "no picture of a failed run";
    r = s.run({"markup", "html", doc, s.dir() + "/out/r.htm"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> files = names(s.dir() + "/out");
    EXPECT_EQ(files.size(), 3u) << joined(files);
    for (const std::string& f : files) EXPECT_NE(f[0], '.') << f;
    const std::string page = slurp(s.dir() + "/out/r.htm");
    // A picture the converter cannot write whole (files may not grow past
    // 16 KiB, the picture has 44 KiB) fails the run and takes no name.
    fs::create_directories(s.dir() + "/small");
    r = s.run({"markup", "html", doc, s.dir() + "/small/r.htm"}, "", 16384);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_EQ(joined(names(s.dir() + "/small")), "");
    for (const std::string& f : files) {
        if (f == "a.doc" || f == "r.htm") continue;
        EXPECT_NE(page.find(f), std::string::npos) << f << " is the page's picture";
    }
}

// An export ended by a signal leaves nothing in OUTDIR: what the driver
// wrote goes with its hidden folder.
TEST(FilterhostOutputs, SignalRemovesAnExportInProgress) {
    Scratch s;
    const std::string doc = s.dir() + "/long.doc", out = s.dir() + "/out";
    {
        std::ofstream d(doc);
        d << "#!doc\n";
        for (int i = 0; i < 50000; ++i) d << "text line " << i << " of a long document\nbreak\n";
    }
    fs::create_directories(out);
    const std::string o = s.dir() + "/stdout", e = s.dir() + "/stderr";
    pid_t pid = start({"export", doc, out}, o, e);
    bool writing = false;
    for (int i = 0; i < 2000 && !writing; ++i) {
        for (const std::string& n : names(out)) {
            std::error_code ec;
            for (const auto& f : fs::directory_iterator(out + "/" + n, ec)) {
                (void)f;
                writing = true;
            }
        }
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(writing) << "the export writes into a hidden folder: " << joined(names(out));
    kill(pid, SIGTERM);
    ToolRun r = finish(pid, o, e);
    EXPECT_EQ(r.signal, SIGTERM) << r.err;
    EXPECT_EQ(joined(names(out)), "");
}

}  // namespace
