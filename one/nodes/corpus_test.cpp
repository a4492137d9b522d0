// The format layers on the real notebooks of the shared corpus, with the
// recording context: document types, every list read, declared classes
// against the reference counts, the alternative packaging refused.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

#include "one/testing/fixtures.h"
#include "one/testing/recording_context.h"
#include "one/util/status.h"
#include "platform/host/host.h"
#include "platform/testing/corpus_path.h"

namespace {

using jotbinder::testing::RecordingContext;

constexpr const char* kRevisionStoreFormat = "{109ADD3F-911B-49F5-A5D0-1791EDC8AED8}";
constexpr const char* kAlternativePackaging = "{638DE92F-A6D4-4BC1-9A36-B3FC2511A5B7}";
constexpr const char* kTocFileType = "{43FF2FA1-EFD9-4C76-9EE2-10EA5722765F}";

// Class names of the published format and their JCIDs; the reader keys
// objects by the low 16 bits, the class index.
const std::map<std::string, uint32_t> kJcids = {
    {"jcidImageNode", 0x00060011},         {"jcidNumberListNode", 0x00060012},
    {"jcidOutlineElementNode", 0x0006000D}, {"jcidOutlineNode", 0x0006000C},
    {"jcidPageManifestNode", 0x00060037},  {"jcidPageMetaData", 0x00020030},
    {"jcidPageNode", 0x0006000B},          {"jcidPageSeriesNode", 0x00060008},
    {"jcidPersistablePropertyContainerForTOCSection", 0x00020001},
    {"jcidRevisionMetaData", 0x00020044},  {"jcidRichTextOENode", 0x0006000E},
    {"jcidSectionMetaData", 0x00020031},   {"jcidSectionNode", 0x00060007},
    {"jcidTableCellNode", 0x00060024},     {"jcidTableNode", 0x00060022},
    {"jcidTableRowNode", 0x00060023},      {"jcidTitleNode", 0x0006002C},
    {"jcidVersionHistoryContent", 0x0006003C}, {"jcidVersionHistoryMetaData", 0x00020046},
    {"jcidVersionProxy", 0x0006003D},
};

// Class index 1 is shared by several classes of the published format (the
// author containers 0x00120001 and the table-of-contents containers
// 0x00020001); the class word carries only the index, and the reference tool
// names only the table-of-contents section containers. For that index the
// files may declare more than it lists.
constexpr uint32_t kSharedClassIndex = 1;
// The reference tool leaves out the classes it has no name for: paragraph
// styles (jcidParagraphStyleObject 0x0012004D, index 0x4D) are declared in
// every section but not listed. Read with the class word's low 6 bits they
// would alias onto outline elements (13), whose counts would then differ.
constexpr uint32_t kParagraphStyleIndex = 0x4D;

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A string value of the JSON beside the file: "key": "value".
std::string jsonString(const std::string& json, const std::string& key) {
    std::smatch m;
    if (std::regex_search(json, m, std::regex("\"" + key + "\":\\s*\"([^\"]*)\""))) return m[1];
    return {};
}

long jsonInt(const std::string& json, const std::string& key) {
    std::smatch m;
    if (std::regex_search(json, m, std::regex("\"" + key + "\":\\s*(-?[0-9]+)"))) return std::stol(m[1]);
    return -1;
}

std::map<std::string, int> jsonCounts(const std::string& json, const std::string& key) {
    std::map<std::string, int> out;
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\"" + key + "\":\\s*\\{([^}]*)\\}"))) return out;
    std::string body = m[1];
    std::regex item("\"([A-Za-z0-9]+)\":\\s*([0-9]+)");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), item); it != std::sregex_iterator(); ++it)
        out[(*it)[1]] = std::stoi((*it)[2]);
    return out;
}

struct CorpusFile {
    std::filesystem::path path;
    std::string json;
};

std::vector<CorpusFile> corpusFiles() {
    std::vector<CorpusFile> files;
    std::string root = docsuite::CorpusRoot();
    if (root.empty()) return files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root + "/one", ec))
        if (e.path().extension() == ".one") files.push_back({e.path(), slurp(e.path().string() + ".json")});
    std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.path < b.path; });
    return files;
}

TEST(OneFormatCorpus, RevisionStoresReadWithTheirDocumentTypeAndKnownNodes) {
    auto files = corpusFiles();
    if (files.empty()) GTEST_SKIP() << "corpus not found";
    gfhost::Host host(gfhost::HostOptions{});
    int read = 0;
    for (const CorpusFile& f : files) {
        if (jsonString(f.json, "guidFileFormat") != kRevisionStoreFormat) continue;
        SCOPED_TRACE(f.path.filename().string());
        std::string s = slurp(f.path);
        std::vector<uint8_t> bytes(s.begin(), s.end());
        RecordingContext context(&bytes, host.genServices());
        EXPECT_EQ(context.ReadFile(), jotbinder::kOk);
        uint32_t expectedType = jsonString(f.json, "guidFileType") == kTocFileType ? 2 : 1;
        EXPECT_EQ(context.docType, expectedType);
        for (auto& [id, n] : context.skipped) ADD_FAILURE() << "FileNodeID 0x" << std::hex << id << " met " << n << " times";
        ++read;
    }
    EXPECT_GT(read, 0);
    EXPECT_EQ(host.liveBlocks(), 0);
}

TEST(OneFormatCorpus, DeclaredClassesMatchTheReferenceCounts) {
    auto files = corpusFiles();
    if (files.empty()) GTEST_SKIP() << "corpus not found";
    gfhost::Host host(gfhost::HostOptions{});
    for (const CorpusFile& f : files) {
        if (jsonString(f.json, "guidFileFormat") != kRevisionStoreFormat || jsonInt(f.json, "pyonenote_rc") != 0) continue;
        SCOPED_TRACE(f.path.filename().string());
        std::string s = slurp(f.path);
        std::vector<uint8_t> bytes(s.begin(), s.end());
        RecordingContext context(&bytes, host.genServices());
        ASSERT_EQ(context.ReadFile(), jotbinder::kOk);
        std::map<uint32_t, int> expected;
        for (auto& [name, count] : jsonCounts(f.json, "pyonenote_property_sets_by_jcid")) {
            auto it = kJcids.find(name);
            ASSERT_NE(it, kJcids.end()) << "no JCID for " << name;
            expected[it->second & 0xFFFF] += count;
        }
        std::map<uint32_t, int> got = context.declaredByJci;
        got.erase(0);  // object revisions take their class from the object they replace
        EXPECT_GE(got[kSharedClassIndex], expected[kSharedClassIndex]);
        got.erase(kSharedClassIndex);
        got.erase(kParagraphStyleIndex);
        expected.erase(kSharedClassIndex);
        EXPECT_EQ(got, expected);
    }
}

TEST(OneFormatCorpus, AlternativePackagingIsRefusedInBoundedTime) {
    auto files = corpusFiles();
    if (files.empty()) GTEST_SKIP() << "corpus not found";
    gfhost::Host host(gfhost::HostOptions{});
    int refused = 0;
    for (const CorpusFile& f : files) {
        if (jsonString(f.json, "guidFileFormat") != kAlternativePackaging) continue;
        SCOPED_TRACE(f.path.filename().string());
        std::string s = slurp(f.path);
        std::vector<uint8_t> bytes(s.begin(), s.end());
        RecordingContext context(&bytes, host.genServices());
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(context.ReadFile(), jotbinder::kMalformed);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, jotbinder::testing::kHangLimit);
        ++refused;
    }
    EXPECT_EQ(refused, 5);
}

}  // namespace
