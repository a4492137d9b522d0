// The corpus's VSD files against the facts beside them (from Debian's
// libvisio tools): the VisioDocument stream is read with the compound-file
// reader, loaded, and its pages counted, named and measured; version 6
// documents (8-bit names) as well as version 11 ones. The version 5 files
// are damaged copies with no pages.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/cellarfile/compound_file.h"
#include "platform/testing/corpus_path.h"
#include "vsd/doc/vis_doc_ex.h"

namespace plancraft {
namespace {

using nlohmann::json;

// One document with its expected values. name holds the full path, and facts is a discarded json
// value when the file beside the document is absent or does not parse.
struct CorpusFile {
    std::string name;
    json facts;
};

// Pairs each .vsd file in the corpus directory with its facts. A directory that cannot be opened
// gives an empty list, which the test turns into a skip.
std::vector<CorpusFile> Files() {
    std::vector<CorpusFile> out;
    const std::string dir = docsuite::CorpusRoot() + "/vsd/";
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // The length test comes first so that size() - 4 cannot wrap below zero. It also asks for
        // a character before the extension: "a.vsd" passes, ".vsd" does not.
        if (n.size() < 5 || n.substr(n.size() - 4) != ".vsd") continue;
        std::ifstream f(dir + n + ".json");
        // The facts for a.vsd are in a.vsd.json. The false argument turns parse exceptions off.
        out.push_back({dir + n, json::parse(f, nullptr, false)});
    }
    closedir(d);
    // readdir promises no order, so sorting keeps the run order the same everywhere.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return out;
}

// The VisioDocument stream, or false when the file has none.
bool ReadStream(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream f(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this line from being parsed as a
    // function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    cellarfile::CompoundFile cf;
    if (cf.parse(std::move(bytes)) != cellarfile::CompoundStatus::Ok) return false;
    int64_t e = cf.findRootStream("VisioDocument");
    // A negative index means no such stream, so it is tested before the cast to unsigned.
    return e >= 0 && cf.readStream(uint32_t(e), out);
}

std::string Utf16ToUtf8(const uint8_t* p, size_t bytes) {
    std::string s;
    // Units are little-endian byte pairs; an odd last byte is dropped.
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        uint32_t c = uint32_t(p[i] | p[i + 1] << 8);
        // A surrogate pair needs all four bytes in range. D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600, written below as four bytes.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes) {
            uint32_t lo = uint32_t(p[i + 2] | p[i + 3] << 8);
            c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
            // Steps over the second unit of the pair; the loop's own step covers the first.
            i += 2;
        }
        if (c < 0x80) {
            s += char(c);
        } else if (c < 0x800) {
            s += char(0xC0 | c >> 6), s += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += char(0xE0 | c >> 12), s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
        } else {
            s += char(0xF0 | c >> 18), s += char(0x80 | ((c >> 12) & 0x3F)), s += char(0x80 | ((c >> 6) & 0x3F)),
                s += char(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// 8-bit names (the Latin-1 range) as UTF-8.
std::string Latin1ToUtf8(const uint8_t* p, size_t bytes) {
    std::string s;
    for (size_t i = 0; i < bytes; ++i) {
        if (p[i] < 0x80) {
            s += char(p[i]);
        } else {
            // Latin-1 values equal their code points, so two bytes are enough: 0xE9 becomes C3 A9.
            s += char(0xC0 | p[i] >> 6), s += char(0x80 | (p[i] & 0x3F));
        }
    }
    return s;
}

TEST(VsdCorpus, FilesLoadWithTheirPages) {
    auto files = Files();
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (files.empty()) GTEST_SKIP() << "no corpus";
    // Counts the files that reach the page checks, so that a run in which too few do so fails at
    // the end.
    int checked = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        std::vector<uint8_t> stream;
        const bool has = ReadStream(f.name, &stream);
        if (f.facts.contains("ole_error")) {
            EXPECT_FALSE(has);
            continue;
        }
        ASSERT_TRUE(has);
        CVisDocEx doc;
        // A missing version key reads as 0 and takes the branch for versions below 6.
        const int version = f.facts.value("visio_version_byte_0x1a", 0);
        const int loaded = doc.Load(stream.data(), uint32_t(stream.size()));
        if (version < 6) {
            // Loaded or refused, never a crash; a loaded one has no pages.
            if (loaded) {
                EXPECT_TRUE(doc.cPages() == 0 || doc.cPages() == kNotFound) << doc.cPages();
            }
            EXPECT_EQ(f.facts["page_count"].get<uint32_t>(), 0u);
            continue;
        }
        ASSERT_EQ(loaded, 1);
        ++checked;
        // Every object decodes: each has its data.
        for (uint32_t i = 0; i < doc.cObjects(); ++i) EXPECT_NE(doc.GetObject(i, nullptr)->data, nullptr);
        const auto& pages = f.facts["vsd2raw_pages"];
        EXPECT_EQ(doc.cPages(), f.facts["page_count"].get<uint32_t>());
        // Asserted, not just expected, because pages[i] below must stay inside the array.
        ASSERT_EQ(doc.cPages(), pages.size());
        uint32_t backgrounds = 0;
        for (uint32_t i = 0; i < pages.size(); ++i) {
            const uint32_t id = doc.GetPageID(int(i), 0);
            // Starting at -1 makes a size that GetPage leaves unset show up in the comparisons
            // below.
            tagVISPAGESIZE size{-1, -1};
            const CVisObj* page = doc.GetPage(id, &size);
            ASSERT_NE(page, nullptr);
            uint8_t name[512];
            uint64_t n = doc.GetPageName(page, name, sizeof name);
            // n is a byte count without the terminator. Version 11 names take two bytes a unit,
            // the older ones one.
            const std::string utf8 = version == 11 ? Utf16ToUtf8(name, size_t(n)) : Latin1ToUtf8(name, size_t(n));
            EXPECT_EQ(utf8, pages[i]["draw:name"].get<std::string>());
            // The facts hold lengths as text; atof reads the leading number and ignores what
            // follows it.
            EXPECT_NEAR(size.width, std::atof(pages[i]["svg:width"].get<std::string>().c_str()), 1e-4);
            EXPECT_NEAR(size.height, std::atof(pages[i]["svg:height"].get<std::string>().c_str()), 1e-4);
            if (version == 11) {
                // In version 11 files the background page is recognised by its name. For other
                // versions just the total is checked, after the loop.
                const bool background = utf8 == "VHintergrund";
                EXPECT_EQ(doc.IsBackgroundPage(id), background ? 1 : 0);
            }
            backgrounds += doc.IsBackgroundPage(id) ? 1 : 0;
        }
        EXPECT_EQ(backgrounds, doc.cBackgroundPages());
        EXPECT_LT(backgrounds, doc.cPages()) << "every file has a foreground page";
    }
    EXPECT_GE(checked, 9);
}

}  // namespace
}  // namespace plancraft
