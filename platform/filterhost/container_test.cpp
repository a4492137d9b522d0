// filterhost's mail command on containers written by the tests: the reader
// chosen by content, the sub-file list, and extraction that stays inside the
// folder it was given.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "mail/testing/tnef_builder.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/sha256_hex.h"
#include "platform/filterhost/container.h"
#include "platform/testing/corpus_path.h"
#include "platform/testing/run_command.h"

namespace {

using namespace mailtest;
namespace fs = std::filesystem;

// filterhost's standard output and exit status; its standard error into
// *errors when given.
std::string runHost(const std::string& args, int* status, std::string* errors = nullptr) {
    std::string errName = docsuite::testing::ProcessScratch() / "errors-XXXXXX";
    const char* errFile = errName.data();
    int fd = errors ? mkstemp(errName.data()) : -1;
    if (fd >= 0) close(fd);
    std::string cmd = std::string(FILTERHOST_EXE) + " " + args + " 2>" + (fd >= 0 ? errFile : "/dev/null");
    docsuite::testing::CommandRun run = docsuite::testing::RunCommand(cmd);
    *status = run.status;
    if (fd >= 0) {
        std::ifstream e(errFile, std::ios::binary);
        errors->assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
        unlink(errFile);
    }
    return run.out;
}

struct TempDir {
    docsuite::testing::ScratchDir dir{"fhmail"};
    fs::path path = dir.path();
};

void writeFile(const fs::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Multiparts inside multiparts: a message nested as deep as mail clients
// and forwarding chains make is read to its text; one nested deeper than the
// reader reads is refused with error 4 and a message, never listed as an
// empty message with success.
TEST(MailCommand, DeeplyNestedMultiparts) {
    auto nested = [](int depth) {
        std::string m = "From: a@example.org\r\nSubject: deep\r\nMIME-Version: 1.0\r\n";
        for (int i = 0; i < depth; ++i)
            m += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" + std::to_string(i) +
                 "\r\n";
        m += "Content-Type: text/plain; charset=us-ascii\r\n\r\nthe innermost text\r\n";
        for (int i = depth - 1; i >= 0; --i) m += "--b" + std::to_string(i) + "--\r\n";
        return m;
    };
    struct Case {
        int depth;
        bool read;
    } cases[] = {{1, true}, {200, true}, {1000, true}, {1025, false}, {3000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        TempDir dir;
        const fs::path file = dir.path / "deep.eml";
        const std::string m = nested(c.depth);
        writeFile(file, Bytes(m.begin(), m.end()));
        int status = 0;
        std::string errors;
        std::string out = runHost("mail --json '" + file.string() + "' --extract '" + (dir.path / "x").string() + "'",
                                  &status, &errors);
        nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << out;
        if (c.read) {
            EXPECT_EQ(status, 0) << errors;
            EXPECT_EQ(j["error"], 0);
            ASSERT_FALSE(j["subfiles"].empty()) << out;
            EXPECT_EQ(j["subfiles"][0]["size"], std::string("the innermost text").size()) << out;
        } else {
            EXPECT_EQ(status, 1) << out;
            EXPECT_EQ(j["error"], 4) << out;
            EXPECT_TRUE(j["subfiles"].empty()) << out;
            EXPECT_NE(errors.find(file.string()), std::string::npos) << errors;
            EXPECT_NE(errors.find("(error 4)"), std::string::npos) << errors;
        }
    }
}

TEST(ContainerDetection, ReadersByContent) {
    struct Case {
        std::string head;
        const char* reader;
    } cases[] = {
        {std::string("\x78\x9F\x3E\x22\x01\x00", 6), "tnef"},
        {"From: a@b\r\nTo: c@d\r\nSubject: x\r\n\r\nbody", "mime"},
        {"\xEF\xBB\xBF" "From someone Mon Jan  1 00:00:00 2001\nFrom: a@b\nSubject: s\n\nbody", "mime"},
        {"MIME-Version: 1.0\r\nContent-Type: application/pkcs7-mime; smime-type=signed-data\r\n\r\nMIIB", "smime"},
        {std::string("\x30\x80\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02\xA0", 14), "smime"},
        {std::string("\x30\x82\x01\x00\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x03", 15), "smime"},
        {"%PDF-1.4\n", nullptr},
        {"plain words, no header\n", nullptr},
        {std::string("\x30\x80\x06\x03\x2A\x86\x48", 7), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head.substr(0, 20));
        const filterhost::ContainerKind* k =
            filterhost::detectContainer(reinterpret_cast<const uint8_t*>(c.head.data()), c.head.size());
        if (!c.reader) {
            EXPECT_EQ(k, nullptr);
        } else {
            ASSERT_NE(k, nullptr);
            EXPECT_STREQ(k->reader, c.reader);
        }
    }
}

TEST(MailCommand, ListsAndExtractsInsideTheFolder) {
    TempDir tmp;
    fs::path out = tmp.path / "out";
    TnefBuilder t;
    t.messageProps(PropertyBlock().str8(0x001A001E, "IPM.Note").str8(0x0037001E, "../../evil"));
    const char* hostile[] = {"../../x", "..\\..\\x", "/etc/x", "a/b", "x\x01y", "CON", "..", "same", "same"};
    int n = 0;
    for (const char* name : hostile) {
        Bytes data(size_t(10 + n), uint8_t(n));
        ++n;
        t.startAttachment().attachData(data).attachTitle(name).attachProps(
            PropertyBlock().i32(0x37050003, 1).str8(0x3707001E, name));
    }
    fs::path file = tmp.path / "m.tnef";
    writeFile(file, t.bytes());
    int status = -1;
    std::string json = runHost("mail --json " + file.string() + " --extract " + out.string(), &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(json.rfind("{\"file\":", 0), 0u) << json.substr(0, 300);
    nlohmann::json j = nlohmann::json::parse(json);
    EXPECT_EQ(j["reader"], "tnef");
    EXPECT_EQ(j["error"], 0);
    ASSERT_EQ(j["subfiles"].size(), 10u);
    std::set<std::string> written;
    for (const auto& s : j["subfiles"]) {
        EXPECT_EQ(s["result"], 0);
        std::string f = s["file"];
        EXPECT_TRUE(written.insert(f).second) << f;
        EXPECT_TRUE(fs::is_regular_file(out / f)) << f;
        // The message is rendered (header block and body); attachments are copied.
        if (s["kind"] != 0) {
            EXPECT_EQ(fs::file_size(out / f), s["size"].get<uint64_t>()) << f;
        }
    }
    EXPECT_TRUE(written.count("same") && written.count("same.1"));
    // Nothing but the listed files, and nothing beside the folder.
    size_t inside = 0;
    for (const auto& e : fs::recursive_directory_iterator(out)) {
        EXPECT_TRUE(e.is_regular_file()) << e.path();
        ++inside;
    }
    EXPECT_EQ(inside, written.size());
    size_t beside = 0;
    for (const auto& e : fs::recursive_directory_iterator(tmp.path)) beside += e.path().parent_path() == tmp.path;
    EXPECT_EQ(beside, 2u);  // the container and the output folder
    EXPECT_FALSE(fs::exists("/etc/x") && fs::file_size("/etc/x") == 13);

    std::string info = runHost("info --json " + file.string(), &status);
    EXPECT_EQ(status, 0);
    nlohmann::json i = nlohmann::json::parse(info);
    EXPECT_EQ(i["reader"], "tnef");
    EXPECT_EQ(i["subfiles"], 10);
}

// Signed data (PKCS #7, DER) around content, as a signing mail client
// attaches it.
Bytes signedBlob(const std::string& content) {
    auto der = [](uint8_t tag, const Bytes& contents) {
        Bytes b{tag};
        if (contents.size() >= 128) b.push_back(0x82), b.push_back(uint8_t(contents.size() >> 8));
        b.push_back(uint8_t(contents.size()));
        b.insert(b.end(), contents.begin(), contents.end());
        return b;
    };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes b;
        for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
        return b;
    };
    const Bytes signedOid = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
    const Bytes dataOid = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
    Bytes encap = der(0x30, cat({dataOid, der(0xA0, der(0x04, Bytes(content.begin(), content.end())))}));
    Bytes body = der(0x30, cat({der(0x02, {1}), der(0x31, {}), encap, der(0x31, {})}));
    return der(0x30, cat({signedOid, der(0xA0, body)}));
}

// An attachment that is signed data itself is unwrapped, listed or
// extracted; the attachments beside it, a text and bytes that only start
// like DER, are not.
TEST(MailCommand, SignedAttachmentIsUnwrapped) {
    TempDir tmp;
    const std::string content = "Content-Type: text/plain\r\n\r\nsigned words\r\n";
    const Bytes text = {'p', 'l', 'a', 'i', 'n'};
    Bytes der = signedBlob(content);
    ASSERT_EQ(der[2], 0x06);
    der[4] = 0x07;  // another object identifier: not signed data
    TnefBuilder t;
    t.messageProps(PropertyBlock().str8(0x001A001E, "IPM.Note"));
    t.startAttachment().attachData(signedBlob(content)).attachTitle("smime.p7m");
    t.startAttachment().attachData(text).attachTitle("notes.txt");
    t.startAttachment().attachData(der).attachTitle("other.der");
    fs::path file = tmp.path / "m.tnef";
    writeFile(file, t.bytes());
    for (const std::string& extract : {std::string(), " --extract " + (tmp.path / "out").string()}) {
        SCOPED_TRACE(extract);
        int status = -1;
        std::string json = runHost("mail --json " + file.string() + extract, &status);
        EXPECT_EQ(status, 0);
        ASSERT_EQ(json.rfind("{\"file\":", 0), 0u) << json.substr(0, 300);
        std::map<std::string, nlohmann::json> byName;
        const nlohmann::json j = nlohmann::json::parse(json);
        for (const auto& s : j["subfiles"]) byName[s["name"].get<std::string>()] = s;
        ASSERT_TRUE(byName.count("smime.p7m") && byName.count("notes.txt") && byName.count("other.der")) << json;
        const nlohmann::json& s = byName["smime.p7m"];
        ASSERT_TRUE(s.contains("unwrapped")) << s;
        EXPECT_EQ(s["unwrapped"]["bytes"], content.size());
        EXPECT_EQ(s["unwrapped"]["sha256"], docsuite::testing::sha256Hex(Bytes(content.begin(), content.end())));
        EXPECT_EQ(s["signed"], true);
        for (const char* other : {"notes.txt", "other.der"}) {
            EXPECT_FALSE(byName[other].contains("unwrapped")) << other;
            EXPECT_EQ(byName[other]["signed"], false) << other;
        }
    }
}

// Names as they reach the folder: 8-bit names taken in the message's code
// page and written in UTF-8, the printed "file" the bytes on disk; names too
// long for the file system cut to 255 bytes with their extension.
TEST(MailCommand, NamesOnDiskArePrintedAsTheyAre) {
    const std::string longStem(5000, 'n');
    struct Case {
        const char* what;
        uint32_t codePage;  // 0: none given
        std::string stored;
        std::string file;  // as written and printed
    } cases[] = {
        {"windows-1252", 1252, "d\xF6" "cument.pdf", "d\xC3\xB6" "cument.pdf"},
        {"no code page", 0, "d\xF6" "cument.pdf", "d\xC3\xB6" "cument.pdf"},
        {"windows-1251", 1251, "\xCF\xF0\xE8.txt", "\xD0\x9F\xD1\x80\xD0\xB8.txt"},
        {"UTF-8 already", 1252, "d\xC3\xB6" "cument.pdf", "d\xC3\xB6" "cument.pdf"},
        {"5,000 bytes", 0, longStem + ".pdf", std::string(251, 'n') + ".pdf"},
        {"5,000 bytes, no extension", 0, longStem, std::string(255, 'n')},
        {"5,000 bytes of two-byte characters", 1252, std::string(2500, '\xE4') + ".txt",
         [] {
             std::string s;
             for (int i = 0; i < 125; ++i) s += "\xC3\xA4";
             return s + ".txt";
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        TnefBuilder t;
        if (c.codePage) {
            Bytes cp;
            put32(&cp, c.codePage);
            put32(&cp, 0);
            t.message(0x9007, cp);
        }
        t.messageProps(PropertyBlock().str8(0x001A001E, "IPM.Note").str8(0x0037001E, "names"));
        t.file(c.stored, text("attached bytes"));
        fs::path file = tmp.path / "m.tnef";
        writeFile(file, t.bytes());
        int status = -1;
        std::string json = runHost("mail --json " + file.string() + " --extract " + (tmp.path / "x").string(), &status);
        EXPECT_EQ(status, 0);
        nlohmann::json j = nlohmann::json::parse(json);
        ASSERT_EQ(j["subfiles"].size(), 2u);
        const auto& a = j["subfiles"][1];
        EXPECT_EQ(a["file"], c.file);
        EXPECT_EQ(a["result"], 0);
        EXPECT_TRUE(fs::is_regular_file(tmp.path / "x" / c.file));
        EXPECT_EQ(fs::file_size(tmp.path / "x" / a["file"].get<std::string>()), 14u);
    }
}

// A sub-file that cannot be written fails the command.
TEST(MailCommand, FailedExtractionIsAFailure) {
    TempDir tmp;
    TnefBuilder t;
    t.messageProps(PropertyBlock().str8(0x0037001E, "s"));
    t.file("a.bin", text("bytes"));
    fs::path file = tmp.path / "m.tnef";
    writeFile(file, t.bytes());
    fs::path blocker = tmp.path / "plain-file";
    writeFile(blocker, text("x"));
    int status = -1;
    std::string json = runHost("mail --json " + file.string() + " --extract " + (blocker / "x").string(), &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(nlohmann::json::parse(json)["subfiles"].size(), 2u);
    runHost("mail --json " + file.string() + " --extract " + (tmp.path / "ok").string(), &status);
    EXPECT_EQ(status, 0);
}

// A corpus message cut inside its message attributes, before its first
// attachment: both extracting commands name the file and fail, and write no
// sub-file; the intact file extracts.
TEST(MailCommand, CorpusMessageCutShortFails) {
    const std::string corpus = docsuite::CorpusRoot() + "/tnef/tnef-body.tnef";
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    std::ifstream in(corpus, std::ios::binary);
    if (!in) GTEST_SKIP() << "no corpus file " << corpus;
    const Bytes whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(whole.size(), 1000u);
    TempDir tmp;
    int status = -1;
    runHost("extract " + corpus + " " + (tmp.path / "whole").string(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::exists(tmp.path / "whole" / "subfile-0000"));
    for (size_t length : {whole.size() / 100, whole.size() / 2}) {
        SCOPED_TRACE(length);
        const fs::path file = tmp.path / ("cut-" + std::to_string(length) + ".tnef");
        writeFile(file, Bytes(whole.begin(), whole.begin() + ptrdiff_t(length)));
        for (const std::string& command : {"extract " + file.string() + " ", "mail " + file.string() + " --extract "}) {
            const fs::path out = tmp.path / ("out-" + std::to_string(length) + "-" + command.substr(0, 4));
            std::string errors;
            runHost(command + out.string(), &status, &errors);
            EXPECT_EQ(status, 1) << command;
            EXPECT_NE(errors.find(file.string()), std::string::npos) << errors;
            EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out)) << command;
        }
    }
}

// A MIME message, built here, cut short: the last attachment of a multipart
// whose closing boundary never came carries error 4 when the message ends
// inside its header, and is taken as whole when its header ended and it is
// text; with LF and with CR LF line ends.
TEST(MailCommand, MimeAttachmentCutInsideItsHeader) {
    const char* lines[] = {"From: a@example.com",
                           "Subject: cut",
                           "MIME-Version: 1.0",
                           "Content-Type: multipart/mixed; boundary=\"sep\"",
                           "",
                           "--sep",
                           "Content-Type: text/plain",
                           "",
                           "hello",
                           "--sep",
                           "Content-Type: text/plain; name=\"a.txt\"",
                           "Content-Disposition: attachment; filename=\"a.txt\"",
                           "",
                           "attachment body text",
                           "--sep--",
                           ""};
    struct Case {
        const char* where;
        const char* cutBefore;  // the message is cut just before this text in the attachment
        unsigned error;
    } cases[] = {
        {"whole", nullptr, 0},
        {"inside the Content-Type header", "; name=", 4},
        {"between two header lines", "Content-Disposition", 4},
        {"inside the body, no closing boundary", " body", 0},
        {"before the closing boundary", "--sep--", 0},
    };
    TempDir tmp;
    for (const std::string eol : {"\n", "\r\n"}) {
        std::string whole;
        for (const char* l : lines) whole += l + eol;
        const size_t attachment = whole.find("Content-Type: text/plain; name");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.where) + (eol.size() == 2 ? " (CR LF)" : " (LF)"));
            std::string m = whole;
            if (c.cutBefore) m.resize(whole.find(c.cutBefore, attachment));
            const fs::path file = tmp.path / "m.eml";
            writeFile(file, Bytes(m.begin(), m.end()));
            int status = -1;
            nlohmann::json j = nlohmann::json::parse(runHost("mail --json " + file.string(), &status));
            EXPECT_EQ(j["error"], 0);
            // The attachment is the last sub-file (named a.txt once its header says so).
            ASSERT_EQ(j["subfiles"].size(), 3u);
            EXPECT_EQ(j["subfiles"][2].value("error", 0u), c.error);
            runHost("extract " + file.string() + " " + (tmp.path / ("x-" + std::to_string(m.size()))).string(), &status);
            EXPECT_EQ(status, c.error ? 1 : 0);
        }
    }
}

// What every mail command says of a file cut short, as a user runs them:
// `mail`, `mail --json`, `mail --extract` and `extract`.
struct CutRun {
    enum Outcome { Whole, Warned, Cut, Refused };
    CutRun(std::string w, Bytes b, int i = -1, std::string n = "", Outcome o = Whole)
        : what(std::move(w)), bytes(std::move(b)), index(i), name(std::move(n)), outcome(o) {}
    std::string what;  // the case, for the failure messages
    Bytes bytes;
    int index;         // the sub-file the cut falls in; -1: none is named
    std::string name;  // its name
    Outcome outcome;
};

void checkCutRun(const CutRun& c, const fs::path& dir) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "m.eml";
    writeFile(file, c.bytes);
    const std::string named = "sub-file " + std::to_string(c.index) + " (" + c.name + ")";
    struct Command {
        std::string args;
        bool extracts;
    };
    const Command commands[] = {
        {"mail " + file.string(), false},
        {"mail --json " + file.string(), false},
        {"mail " + file.string() + " --extract " + (dir / "m").string(), true},
        {"extract " + file.string() + " " + (dir / "x").string(), true},
    };
    for (const Command& command : commands) {
        fs::remove_all(dir / "m");
        fs::remove_all(dir / "x");
        int status = -1;
        std::string errors;
        const std::string out = runHost(command.args, &status, &errors);
        // What the command must say, and how it ends.
        std::string said;
        int expected = 0;
        switch (c.outcome) {
        case CutRun::Whole: break;
        case CutRun::Warned: said = "warning: " + named + " may be cut short: the file ends before its end shows"; break;
        case CutRun::Cut:
            said = named + (command.extracts ? " not extracted" : " is cut short: the file is truncated (error 4)");
            expected = command.extracts ? 1 : 0;
            break;
        case CutRun::Refused:
            said = "runs past the end of the data, the file is truncated (error 4)";
            expected = 1;
            break;
        }
        EXPECT_EQ(status, expected) << command.args << "\n" << errors;
        if (said.empty()) {
            EXPECT_EQ(errors, "") << command.args;
        } else {
            EXPECT_NE(errors.find(file.string() + ": "), std::string::npos) << errors;
            EXPECT_NE(errors.find(said), std::string::npos) << command.args << "\n" << errors;
        }
        if (command.args.rfind("mail --json", 0) == 0 && c.outcome != CutRun::Refused) {
            const nlohmann::json j = nlohmann::json::parse(out);
            for (const auto& sub : j["subfiles"]) {
                const bool here = sub["index"] == c.index;
                EXPECT_EQ(sub["flags"].get<unsigned>() & 16u, here && c.outcome == CutRun::Warned ? 16u : 0u) << sub;
                EXPECT_EQ(sub.value("error", 0u), here && c.outcome == CutRun::Cut ? 4u : 0u) << sub;
            }
        }
        // What came of a warned sub-file is written.
        if (command.args.rfind("mail ", 0) == 0 && command.extracts && c.outcome == CutRun::Warned) {
            std::ifstream in(dir / "m" / c.name, std::ios::binary);
            EXPECT_TRUE(in.good()) << c.name;
            EXPECT_NE(in.peek(), std::char_traits<char>::eof()) << c.name << " is empty";
        }
    }
}

std::string joinLines(std::initializer_list<const char*> lines, const std::string& eol) {
    std::string m;
    for (const char* l : lines) m += l + eol;
    return m;
}

// Base64 in lines of 76 characters, each line ended by eol; none when eol is empty.
std::string base64Lines(const Bytes& in, const std::string& eol) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out, line;
    for (size_t i = 0; i < in.size(); i += 3) {
        uint32_t v = uint32_t(in[i]) << 16;
        if (i + 1 < in.size()) v |= uint32_t(in[i + 1]) << 8;
        if (i + 2 < in.size()) v |= in[i + 2];
        line += table[(v >> 18) & 63];
        line += table[(v >> 12) & 63];
        line += i + 1 < in.size() ? table[(v >> 6) & 63] : '=';
        line += i + 2 < in.size() ? table[v & 63] : '=';
        if (line.size() == 76 || i + 3 >= in.size()) {
            out += line + eol;
            line.clear();
        }
    }
    return out;
}

// The bytes of m up to the text `before` (searched from `from`), and `extra` more.
Bytes kept(const std::string& m, const std::string& before, size_t extra = 0, const std::string& from = "") {
    const size_t at = m.find(before, from.empty() ? 0 : m.find(from));
    EXPECT_NE(at, std::string::npos) << before;
    return Bytes(m.begin(), m.begin() + std::ptrdiff_t(std::min(m.size(), at + extra)));
}

// MIME messages cut short: where the message ends inside a line while the
// structure there is still open (a multipart whose closing delimiter never
// came, a header without its empty line), or where the encoding of the part
// at the end shows it (base64 cut inside a quantum, uuencoded data without
// its end line), the sub-file there is said to be so. One of which something
// came is written with a warning and the command succeeds; one of which
// nothing came is cut short, not written, and fails the extracting commands.
// A cut at a line break after a whole line of text shows nothing (writers
// leave out the closing delimiter), and the whole messages say nothing.
// A part of which the cut left only part of its header's first name is
// listed, as partN, so that what the message names is not lost unsaid.
TEST(MailCommand, CutMimeMessagesAreReported) {
    TempDir tmp;
    Bytes data;
    for (int i = 0; i < 100; ++i) data.push_back(uint8_t(i * 7));
    for (const std::string eol : {"\n", "\r\n"}) {
        const std::string mixed = joinLines({"From: a@example.com", "Subject: cut notes", "MIME-Version: 1.0",
                                             "Content-Type: multipart/mixed; boundary=\"sep\"", "", "--sep",
                                             "Content-Type: text/plain", "", "hello", "--sep",
                                             "Content-Type: text/plain; name=\"notes.txt\"",
                                             "Content-Disposition: attachment; filename=\"notes.txt\"", "",
                                             "first line of the notes", "second line of the notes", "--sep--"},
                                            eol);
        const std::string header64 =
            joinLines({"From: a@example.com", "Subject: data", "MIME-Version: 1.0",
                       "Content-Type: application/octet-stream; name=\"data.bin\"",
                       "Content-Disposition: attachment; filename=\"data.bin\"", "Content-Transfer-Encoding: base64", ""},
                      eol);
        const std::string base64 = header64 + base64Lines(data, eol);
        const std::string uu =
            joinLines({"From: a@example.com", "Subject: uu", "MIME-Version: 1.0", "Content-Type: text/plain; name=\"u.txt\"",
                       "Content-Disposition: attachment; filename=\"u.txt\"", "Content-Transfer-Encoding: x-uuencode", "",
                       "begin 644 u.txt", "F:&5L;&\\@=75E;F-O9&5D('=O<FQD+\"!A(&QI;F4@;V8@=&5X= H ", "`", "end"},
                      eol);
        const CutRun runs[] = {
            {"whole multipart", Bytes(mixed.begin(), mixed.end())},
            {"inside the last line of a text part, no closing delimiter", kept(mixed, " of the notes", 0, "second"), 2,
             "notes.txt", CutRun::Warned},
            {"at a line break in a text part, no closing delimiter", kept(mixed, "second")},
            {"inside the message's header", kept(mixed, "example", 3), 0, "message.eml", CutRun::Cut},
            {"inside the first delimiter line", kept(mixed, "sep", 1, "--sep"), 0, "cut notes.eml", CutRun::Cut},
            // The part before it is whole: its delimiter came.
            {"inside a header field's name of the last part", kept(mixed, "ent-Type: text/plain; name"), 2, "part2",
             CutRun::Cut},
            {"whole base64 part", Bytes(base64.begin(), base64.end())},
            // 30 digits: two past the last whole quantum, inside the line.
            {"inside a base64 quantum", Bytes(base64.begin(), base64.begin() + std::ptrdiff_t(header64.size() + 30)), 1,
             "data.bin", CutRun::Warned},
            {"whole uuencoded part", Bytes(uu.begin(), uu.end())},
            {"uuencoded data without its end line", kept(uu, "end"), 1, "u.txt", CutRun::Warned},
        };
        for (CutRun c : runs) {
            c.what += eol.size() == 2 ? " (CR LF)" : " (LF)";
            checkCutRun(c, tmp.path);
        }
    }
}

// A signed PKCS #7 blob, bare or as an S/MIME message, cut short: its
// structure runs past the end of the data, and every mail command refuses it
// with error 4 and says that the file is truncated; the whole blob is read.
TEST(MailCommand, CutSignedBlobIsRefused) {
    TempDir tmp;
    const Bytes blob = signedBlob("Content-Type: text/plain\r\n\r\nsigned words of some length\r\n");
    const std::string wrapped =
        "MIME-Version: 1.0\r\nContent-Disposition: attachment; filename=\"smime.p7m\"\r\nContent-Type: "
        "application/pkcs7-mime; smime-type=signed-data; name=\"smime.p7m\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        base64Lines(blob, "\r\n");
    const size_t header = wrapped.find("\r\n\r\n") + 4;
    const CutRun runs[] = {
        {"whole blob", blob},
        {"blob cut in half", Bytes(blob.begin(), blob.begin() + std::ptrdiff_t(blob.size() / 2)), -1, "", CutRun::Refused},
        {"whole S/MIME message", Bytes(wrapped.begin(), wrapped.end())},
        {"S/MIME message cut inside its blob",
         Bytes(wrapped.begin(), wrapped.begin() + std::ptrdiff_t(header + (wrapped.size() - header) / 2)), -1, "",
         CutRun::Refused},
    };
    for (const CutRun& c : runs) checkCutRun(c, tmp.path);
}

// A TNEF message whose attachment's data the file cuts: listing it names the
// sub-file as cut short (the listing itself succeeds), the extracting
// commands fail; the whole message says nothing. The attachment's title and
// file name come after its data, so the cut one is named by its index.
TEST(MailCommand, CutTnefAttributeIsNamedWhenListed) {
    TempDir tmp;
    TnefBuilder t;
    t.messageProps(PropertyBlock().str8(0x0037001E, "s"));
    t.file("a.bin", Bytes(3000, 0x5A));
    const Bytes& whole = t.bytes();
    const CutRun runs[] = {
        {"whole TNEF message", whole},
        {"TNEF message cut inside the attachment's data",
         Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2)), 1, "rq1.tmp", CutRun::Cut},
    };
    for (const CutRun& c : runs) checkCutRun(c, tmp.path);
}

// `extract` writes sub-file i as subfile-NNNN. One that cannot be written (a
// folder holds its name) is named on stderr and fails the command; the others
// are still written.
TEST(ExtractCommand, ASubFileThatCannotBeWrittenFailsTheCommand) {
    TempDir tmp;
    TnefBuilder t;
    t.messageProps(PropertyBlock().str8(0x0037001E, "s"));
    t.file("a.bin", text("first"));
    t.file("b.bin", text("second"));
    fs::path file = tmp.path / "m.tnef";
    writeFile(file, t.bytes());
    fs::path out = tmp.path / "out";
    fs::create_directories(out / "subfile-0001");
    int status = -1;
    std::string errors;
    std::string json = runHost("extract --json " + file.string() + " " + out.string(), &status, &errors);
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find("sub-file 1 (a.bin) not extracted"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("sub-file 2"), std::string::npos) << errors;
    nlohmann::json j = nlohmann::json::parse(json);
    ASSERT_EQ(j["subfiles"].size(), 3u);
    EXPECT_EQ(j["subfiles"][0]["status"], 0);
    EXPECT_NE(j["subfiles"][1]["status"], 0);
    EXPECT_EQ(j["subfiles"][1]["written"], 0);
    EXPECT_EQ(j["subfiles"][2]["status"], 0);
    EXPECT_TRUE(fs::is_regular_file(out / "subfile-0000"));
    ASSERT_TRUE(fs::is_regular_file(out / "subfile-0002"));
    EXPECT_EQ(fs::file_size(out / "subfile-0002"), 6u);
    // The same message into a folder that takes every file.
    runHost("extract " + file.string() + " " + (tmp.path / "ok").string(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fs::file_size(tmp.path / "ok" / "subfile-0001"), 5u);
}

// The metadata the reader gives for each sub-file: the message's default
// values, an attachment's properties (those it lacks left out).
TEST(MailCommand, SubFileMetadataIsShown) {
    TempDir tmp;
    TnefBuilder t;
    t.messageProps(PropertyBlock()
                       .str8(0x001A001E, "IPM.Note")
                       .str8(0x0037001E, "Quarterly")
                       .str8(0x0C1A001E, "Ann")
                       .str8(0x0C1F001E, "ann@example.com")
                       .i32(0x00170003, 2)
                       .i64(0x00390040, 132186786390000000ull));
    t.startAttachment().attachData(text("data")).attachTitle("a.txt").attachProps(
        PropertyBlock().i32(0x37050003, 1).str16(0x3707001F, "a.txt").str8(0x370E001E, "text/plain"));
    fs::path file = tmp.path / "m.tnef";
    writeFile(file, t.bytes());
    int status = -1;
    nlohmann::json j = nlohmann::json::parse(runHost("mail --json " + file.string(), &status));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(j["subfiles"].size(), 2u);
    std::map<std::string, nlohmann::json> message;
    for (const auto& m : j["subfiles"][0]["metadata"]) message[m["label"].get<std::string>()] = m["value"];
    EXPECT_EQ(message.size(), 7u);
    EXPECT_EQ(message["From"], "\"Ann\" <ann@example.com>");
    EXPECT_EQ(message["Subject"], "Quarterly");
    EXPECT_EQ(message["Priority"], 2);
    EXPECT_EQ(message["Sent"], "2019-11-19T23:10:39Z");
    EXPECT_TRUE(message["To"].is_null());
    std::map<std::string, nlohmann::json> attachment;
    for (const auto& m : j["subfiles"][1]["metadata"]) attachment[m["tag"].get<std::string>()] = m["value"];
    EXPECT_EQ(attachment.size(), 2u) << j["subfiles"][1].dump();
    EXPECT_EQ(attachment["0x3707001F"], "a.txt");
    EXPECT_EQ(attachment["0x370E001E"], "text/plain");
}

// A message whose body is compressed RTF (as Outlook writes it), stored RTF
// ("MELA", as Exchange writes some) or a value too short for either: the
// listing on the standard output stays whole JSON, the body is rendered and
// an attachment after it is written with its bytes.
TEST(MailCommand, RtfBodiesLeaveTheListingWhole) {
    const std::string rtf = "{\\rtf1\\ansi\\deff0 Hello from the body\\par }";
    struct Case {
        const char* what;
        Bytes value;
        bool attachment;
    };
    const Case cases[] = {
        {"LZFu", lzfuRtf(rtf), false},       {"LZFu with attachment", lzfuRtf(rtf), true},
        {"MELA", melaRtf(rtf), false},       {"MELA with attachment", melaRtf(rtf), true},
        {"short value", text("{\\rtf1 x}"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        TnefBuilder t;
        t.messageProps(PropertyBlock().str8(0x001A001E, "IPM.Note").str8(0x0037001E, "Rich").var(0x10090102, c.value));
        const Bytes data = text("attached bytes");
        if (c.attachment) t.file("after.txt", data);
        fs::path file = tmp.path / "m.tnef";
        writeFile(file, t.bytes());
        int status = -1;
        const std::string out = runHost("mail --json " + file.string() + " --extract " + (tmp.path / "x").string(), &status);
        EXPECT_EQ(status, 0);
        nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
        ASSERT_TRUE(j.is_object()) << out.substr(0, 200);
        ASSERT_EQ(j["subfiles"].size(), c.attachment ? 2u : 1u);
        std::ifstream body(tmp.path / "x" / j["subfiles"][0]["file"].get<std::string>(), std::ios::binary);
        const std::string rendered((std::istreambuf_iterator<char>(body)), std::istreambuf_iterator<char>());
        if (c.value.size() > 16) {
            EXPECT_NE(rendered.find("Hello from the body"), std::string::npos) << rendered;
        }
        if (c.attachment) {
            EXPECT_EQ(j["subfiles"][1]["file"], "after.txt");
            std::ifstream a(tmp.path / "x" / "after.txt", std::ios::binary);
            EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>()), data);
        }
        const std::string lines = runHost("extract " + file.string() + " " + (tmp.path / "y").string(), &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(lines.find("decompress"), std::string::npos) << lines;
    }
}

// An attached message is named by its Content-Disposition.
TEST(MailCommand, AttachedMessageKeepsItsFileName) {
    TempDir tmp;
    const std::string mime =
        "From: a@example.com\r\nTo: b@example.com\r\nSubject: outer\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
        "--b1\r\nContent-Type: text/plain\r\n\r\nouter body\r\n"
        "--b1\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment; filename=\"inner.eml\"\r\n\r\n"
        "From: c@example.com\r\nSubject: inner\r\n\r\ninner body\r\n"
        "--b1\r\nContent-Type: message/rfc822\r\n\r\nSubject: unnamed\r\n\r\nno name\r\n"
        "--b1--\r\n";
    fs::path file = tmp.path / "m.eml";
    writeFile(file, text(mime));
    int status = -1;
    nlohmann::json j =
        nlohmann::json::parse(runHost("mail --json " + file.string() + " --extract " + (tmp.path / "x").string(), &status));
    EXPECT_EQ(status, 0);
    std::vector<std::string> names;
    for (const auto& s : j["subfiles"]) names.push_back(s["name"]);
    EXPECT_NE(std::find(names.begin(), names.end(), "inner.eml"), names.end()) << j.dump();
    EXPECT_TRUE(fs::is_regular_file(tmp.path / "x" / "inner.eml"));
}

// The page commands on a mail container name the commands that read it.
TEST(MailCommand, PageCommandsPointToTheMailCommands) {
    TempDir tmp;
    TnefBuilder t;
    t.messageProps(PropertyBlock().str8(0x0037001E, "s"));
    fs::path file = tmp.path / "m.tnef";
    writeFile(file, t.bytes());
    for (const char* command : {"text", "dump", "convert"}) {
        SCOPED_TRACE(command);
        std::string cmd = std::string(FILTERHOST_EXE) + " " + command + " " + file.string() +
                          (std::string(command) == "convert" ? " " + (tmp.path / "out").string() : "") + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        std::array<char, 4096> buf;
        for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
        EXPECT_NE(pclose(p), 0);
        EXPECT_NE(out.find("a mail container (tnef)"), std::string::npos) << out;
        for (const char* named : {"filterhost mail", "filterhost extract", "filterhost export"})
            EXPECT_NE(out.find(named), std::string::npos) << out;
    }
}

TEST(MailCommand, RefusesWhatIsNotAContainer) {
    TempDir tmp;
    fs::path file = tmp.path / "x.txt";
    writeFile(file, text("no container here"));
    int status = -1;
    std::string json = runHost("mail --json " + file.string(), &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(nlohmann::json::parse(json)["error"], 7);
}

}  // namespace

namespace {

// The mail corpus through filterhost: every named part listed with its name
// and decoded size and extracted to that many bytes; signed content unwrapped
// to openssl's bytes; encrypted content refused with 8.
TEST(MailCommand, MimeCorpusAsTheReferenceSays) {
    std::string dir = docsuite::CorpusRoot() + "/mime/";
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus";
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string p = e.path().string();
        if (p.size() < 5 || p.compare(p.size() - 5, 5, ".json") != 0) continue;
        std::string file = p.substr(0, p.size() - 5);
        SCOPED_TRACE(file);
        nlohmann::json facts = nlohmann::json::parse(std::ifstream(p));
        TempDir tmp;
        int status = -1;
        std::string out = runHost("mail --json " + file + " --extract " + (tmp.path / "x").string(), &status);
        ASSERT_EQ(out.rfind("{\"file\":", 0), 0u) << out;
        nlohmann::json j = nlohmann::json::parse(out);
        ++files;
        bool encrypted = facts.value("encrypted", false) ||
                         facts.value("openssl_content_type", "") == "pkcs7-envelopedData";
        if (encrypted) {
            EXPECT_EQ(j["error"], 8);
            EXPECT_EQ(status, 1);
            continue;
        }
        if (facts.contains("openssl_signed_content")) {
            ASSERT_TRUE(j.contains("unwrapped"));
            EXPECT_EQ(j["unwrapped"]["bytes"], facts["openssl_signed_content"]["bytes"]);
            EXPECT_EQ(j["unwrapped"]["sha256"], facts["openssl_signed_content"]["sha256"]);
            // Signed content that is no MIME entity (an XML file, a text) is
            // the one sub-file, extracted to openssl's bytes.
            EXPECT_EQ(status, 0);
            EXPECT_EQ(j["error"], 0);
            ASSERT_EQ(j["subfiles"].size(), 1u);
            const auto& s = j["subfiles"][0];
            EXPECT_EQ(s["size"], facts["openssl_signed_content"]["bytes"]);
            EXPECT_EQ(s["result"], 0);
            EXPECT_EQ(fs::file_size(tmp.path / "x" / s["file"].get<std::string>()),
                      facts["openssl_signed_content"]["bytes"].get<uint64_t>());
            std::string stem = fs::path(file).filename().string();
            EXPECT_EQ(s["name"], stem.substr(0, stem.size() - 4));  // without ".p7m"
            continue;
        }
        std::vector<nlohmann::json> named;
        for (const auto& part : facts.value("part_tree", nlohmann::json::array())) named.push_back(part);
        for (const auto& inner : facts.value("openssl_unwrapped_signed", nlohmann::json::array())) {
            ASSERT_TRUE(j.contains("unwrapped"));
            EXPECT_EQ(j["unwrapped"]["bytes"], inner["inner_bytes"]);
            EXPECT_EQ(j["unwrapped"]["sha256"], inner["inner_sha256"]);
            named.clear();  // the parts listed are those of the signed content
            for (const auto& part : inner["inner_part_tree"]) named.push_back(part);
        }
        EXPECT_EQ(status, 0);
        for (const auto& part : named) {
            if (!part.contains("filename") || !part.contains("decoded_bytes")) continue;
            std::string name = filterhost::extractionName(part["filename"].get<std::string>(), 0);
            bool found = false;
            for (const auto& s : j["subfiles"]) {
                if (s["name"] != name) continue;
                found = true;
                EXPECT_EQ(s["size"], part["decoded_bytes"]) << name;
                EXPECT_EQ(s["result"], 0) << name;
                EXPECT_EQ(fs::file_size(tmp.path / "x" / s["file"].get<std::string>()), part["decoded_bytes"].get<uint64_t>());
            }
            EXPECT_TRUE(found) << name << " in " << out.substr(0, 400);
        }
    }
    EXPECT_GT(files, 0);
}

}  // namespace
