// filterhost's mail command on containers written by the tests: the reader
// chosen by content, the sub-file list, and extraction that stays inside the
// folder it was given.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "mail/testing/tnef_builder.h"
#include "platform/filterhost/container.h"
#include "platform/testing/corpus_path.h"

namespace {

using namespace mailtest;
namespace fs = std::filesystem;

std::string runHost(const std::string& args, int* status) {
    std::string cmd = std::string(FILTERHOST_EXE) + " " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int st = pclose(p);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

struct TempDir {
    fs::path path;
    TempDir() {
        char t[] = "/tmp/fhmailXXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() { fs::remove_all(path); }
};

void writeFile(const fs::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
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
