// The TNEF corpus against the reference facts beside each file: signature,
// attribute walk and MAPI properties in reading order, and every named
// attachment listed and extracted with the reference's name, size and digest.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "mail/testing/digest.h"
#include "mail/testing/mail_session.h"
#include "mail/container.h"
#include "mail/tnef/tnef.h"
#include "platform/testing/corpus_path.h"

namespace {

using namespace mailtest;

std::vector<std::string> corpusFiles(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 5 && n.compare(n.size() - 5, 5, ".json") == 0) out.push_back(n.substr(0, n.size() - 5));
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The reference names spell bytes that are not UTF-8 as \xNN.
std::string referenceName(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            out.push_back(char(std::stoi(s.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

struct Walk {
    std::vector<std::string> attributes;
    std::vector<std::string> properties;
};

class TnefCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(TnefCorpus, MatchesTheReferenceTools) {
    std::string dir = docsuite::CorpusRoot() + "/tnef/";
    nlohmann::json facts = nlohmann::json::parse(std::ifstream(dir + GetParam() + ".json"));
    Bytes file = readFile(dir + GetParam());
    ASSERT_FALSE(file.empty());

    // The attribute walk and the property blocks, in reading order.
    gfhost::Host host(testHostOptions());
    TestInput in(file);
    Walk walk;
    wrapsack::TnefTrace trace{&walk,
                    [](void* u, uint8_t, uint16_t id, uint16_t type, uint32_t len) {
                        char b[40];
                        snprintf(b, sizeof b, "0x%X:%u", (uint32_t(type) << 16) | id, len);
                        static_cast<Walk*>(u)->attributes.push_back(b);
                    },
                    [](void* u, uint32_t tag, uint32_t namedId) {
                        char b[32];
                        snprintf(b, sizeof b, "%04x:%04x", namedId, tag & 0xFFFF);
                        static_cast<Walk*>(u)->properties.push_back(b);
                    }};
    uint32_t error = 0;
    wrapsack::TnefContext* c = wrapsack::tnefInitTraced(&in.io, host.genServices(), 0, &error, &trace);
    wrapsack::tnefShutdown(c);
    if (!facts["signature_ok"].get<bool>()) {
        EXPECT_EQ(error, 4u);
        return;
    }
    // The reference reader stops at the first attribute whose checksum does not
    // match; this reader does not check checksums and reads on. What it read
    // must be the start of our walk.
    auto prefix = [](const std::vector<std::string>& ours, const std::vector<std::string>& ref) {
        return ref.size() <= ours.size() && std::equal(ref.begin(), ref.end(), ours.begin());
    };
    auto refAttributes = facts["ytnef_attributes"].get<std::vector<std::string>>();
    auto refProperties = facts["ytnef_mapi_props"].get<std::vector<std::string>>();
    EXPECT_TRUE(prefix(walk.attributes, refAttributes)) << ::testing::PrintToString(walk.attributes);
    EXPECT_TRUE(prefix(walk.properties, refProperties)) << ::testing::PrintToString(walk.properties);
    if (facts.value("all_checksums_ok", false)) {
        EXPECT_EQ(walk.attributes, refAttributes);
    }

    MailSession s(file);
    EXPECT_EQ(s.error(), 0u);
    auto files = s.list();
    for (const SubFile& f : files) {
        EXPECT_EQ(f.status, 0) << f.name;
        EXPECT_EQ(f.error, 0u) << f.name << ": a whole file's sub-file is not cut";
    }
    // An attachment without a title, which the reference names "tnef-tmp":
    // some sub-file holds the same bytes.
    for (const auto& ref : facts["tnef_extracted"]) {
        if (ref["name"].get<std::string>() != "tnef-tmp") continue;
        bool found = false;
        for (int32_t i = 1; i < int32_t(files.size()) && !found; ++i) {
            Bytes out;
            found = s.extract(i, &out) == 0 && sha256Hex(out) == ref["sha256"].get<std::string>();
        }
        EXPECT_TRUE(found) << "no sub-file holds the untitled attachment's " << ref["bytes"] << " bytes";
    }
    for (const auto& ref : facts["tnef_extracted"]) {
        std::string name = referenceName(ref["name"].get<std::string>());
        if (name.rfind("message-body.", 0) == 0 || name.rfind("Untitled", 0) == 0 || name == "tnef-tmp") continue;
        SCOPED_TRACE(name);
        auto it = std::find_if(files.begin(), files.end(), [&](const SubFile& f) { return f.name == name; });
        ASSERT_NE(it, files.end());
        EXPECT_EQ(it->size, ref["bytes"].get<uint64_t>());
        Bytes out;
        EXPECT_EQ(s.extract(int32_t(it - files.begin()), &out), 0u);
        EXPECT_EQ(out.size(), ref["bytes"].get<size_t>());
        EXPECT_EQ(sha256Hex(out), ref["sha256"].get<std::string>());
    }
    // The message's body alone, the rich form preferred: what the reference
    // saved as its body (the RTF decompressed).
    for (const auto& ref : facts["tnef_extracted"]) {
        std::string name = ref["name"].get<std::string>();
        if (name.rfind("message-body.", 0) != 0) continue;
        SCOPED_TRACE(name);
        Bytes out;
        EXPECT_EQ(s.extract(0, &out, 2 | 4), 0u);
        EXPECT_EQ(out.size(), ref["bytes"].get<size_t>());
        EXPECT_EQ(sha256Hex(out), ref["sha256"].get<std::string>());
    }
    EXPECT_EQ(s.allocator().live, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, TnefCorpus, ::testing::ValuesIn(corpusFiles(docsuite::CorpusRoot() + "/tnef/")),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& ch : n)
                                 if (!isalnum(uint8_t(ch))) ch = '_';
                             return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TnefCorpus);

}  // namespace
