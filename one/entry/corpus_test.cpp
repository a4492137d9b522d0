// The plug-in on the real notebooks of the shared corpus, loaded with
// dlopen: pages and text against the reference facts beside each file,
// embedded files, the alternative packaging refused, EMF pages that a
// consumer accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "emf/testing/emf_walker.h"
#include "emf/testing/filterhost_run.h"
#include "one/testing/plugin_session.h"
#include "one/testing/store_writer.h"
#include "one/util/status.h"
#include "platform/testing/corpus_path.h"
#include "platform/testing/scratch_dir.h"

namespace {

using namespace jotbinder;
using namespace jotbinder::testing;

// Compares what the plug-in draws, lists and extracts from real notebooks with the facts in the
// JSON file beside each one. Small regex helpers pull single values out of that JSON, and
// reference texts are brought to UTF-8 so they can be compared with drawn runs. Two GUIDs route
// the files: the format separates notebooks that must open from those that must be refused, and
// the file type sets tables of contents apart. Tests that loop over files count what they covered
// where an empty loop would otherwise pass. Without the corpus or the plug-in they are skipped.
constexpr const char* kRevisionStoreFormat = "{109ADD3F-911B-49F5-A5D0-1791EDC8AED8}";
constexpr const char* kAlternativePackaging = "{638DE92F-A6D4-4BC1-9A36-B3FC2511A5B7}";
constexpr const char* kTocFileType = "{43FF2FA1-EFD9-4C76-9EE2-10EA5722765F}";

// A file that cannot be opened gives an empty string, not an error. A notebook without its JSON
// therefore matches neither format GUID and drops out of the tests that filter on them.
std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Takes the first match of the key anywhere in the text, at whatever depth. The value ends at the
// next quote and escapes are not decoded, which suits GUIDs; texts go through jsonStrings instead.
std::string jsonString(const std::string& json, const std::string& key) {
    std::smatch m;
    if (std::regex_search(json, m, std::regex("\"" + key + "\":\\s*\"([^\"]*)\""))) return m[1];
    return {};
}

// A missing key gives -1. For the reference tool's return code this counts as non-zero, so a file
// without one is left out of the text comparison.
long jsonInt(const std::string& json, const std::string& key) {
    std::smatch m;
    if (std::regex_search(json, m, std::regex("\"" + key + "\":\\s*(-?[0-9]+)"))) return std::stol(m[1]);
    return -1;
}

// Decodes a JSON string body (escapes \uXXXX with surrogates, \" \\ \/ \n \t).
std::u16string jsonUnescape(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\\' && i + 1 < s.size()) {
            char e = s[++i];
            // Here i stands on the u and the digits are at i + 1 to i + 4, so i + 4 must still be
            // inside the string. A surrogate pair arrives as two escapes, and appending one unit
            // for each rebuilds it.
            if (e == 'u' && i + 4 < s.size()) {
                out += char16_t(std::stoul(s.substr(i + 1, 4), nullptr, 16));
                i += 4;
            } else {
                out += char16_t(e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e);
            }
        } else if (c < 0x80) {
            out += char16_t(c);
        } else {
            // UTF-8 sequence.
            int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or
            // three further bytes. For E4 B8 AD it gives 4, then 0x138, then 0x4E2D.
            uint32_t v = c & (0x3F >> extra);
            for (int k = 0; k < extra && i + 1 < s.size(); ++k) v = (v << 6) | (static_cast<unsigned char>(s[++i]) & 0x3F);
            // Code points above the 16-bit range need two units. U+1F600 less 0x10000 is 0xF600,
            // whose upper bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
            if (v >= 0x10000) {
                v -= 0x10000;
                out += char16_t(0xD800 + (v >> 10));
                out += char16_t(0xDC00 + (v & 0x3FF));
            } else {
                out += char16_t(v);
            }
        }
    }
    return out;
}

std::vector<std::u16string> jsonStrings(const std::string& json, const std::string& key) {
    std::vector<std::u16string> out;
    size_t at = json.find("\"" + key + "\"");
    if (at == std::string::npos) return out;
    at = json.find('[', at);
    size_t end = json.find(']', at);
    // Takes either a plain character or a backslash together with the character after it, so an
    // escaped quote does not end the string. The group leaves out the outer quotes.
    std::regex item("\"((?:[^\"\\\\]|\\\\.)*)\"");
    // Kept in a variable because the regex iterators point into this string for the whole loop.
    std::string body = json.substr(at, end - at);
    for (auto it = std::sregex_iterator(body.begin(), body.end(), item); it != std::sregex_iterator(); ++it)
        out.push_back(jsonUnescape((*it)[1]));
    return out;
}

// The c < 128 test comes first because isxdigit is only defined for values that fit an unsigned
// char. An empty string is not hex.
bool isHex(const std::u16string& s) {
    return !s.empty() && s.size() % 2 == 0 &&
           std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 128 && std::isxdigit(int(c)); });
}

// A reference text as the bytes of UTF-8 text: hex digits are 8-bit text in
// hex; UTF-16 whose bytes are printable 8-bit text is that text.
std::string normalise(const std::u16string& ref) {
    // Two digits make one byte, so the reference 4869 becomes the text Hi.
    if (isHex(ref)) {
        std::string b;
        for (size_t i = 0; i < ref.size(); i += 2) b += char(std::stoi(std::string(ref.begin() + long(i), ref.begin() + long(i) + 2), nullptr, 16));
        return b;
    }
    std::string bytes;
    bool printable = true;
    // Splits each unit into its low and then its high byte: 0x6548 yields H and e. Ordinary Latin
    // text has a high byte of 0, which is not printable, so it falls through to the UTF-8
    // conversion below.
    for (char16_t c : ref) {
        for (uint8_t b : {uint8_t(c & 0xFF), uint8_t(c >> 8)}) {
            if (b < 0x20 || b > 0x7E) printable = false;
            bytes += char(b);
        }
    }
    if (printable) return bytes;
    std::vector<uint8_t> le;
    for (char16_t c : ref) {
        le.push_back(uint8_t(c & 0xFF));
        le.push_back(uint8_t(c >> 8));
    }
    return Utf16ToUtf8(le.data(), le.size());
}

// The json member holds the content of the reference file, not its path.
struct CorpusFile {
    std::string path, name, json;
};

std::vector<CorpusFile> corpusFiles() {
    std::vector<CorpusFile> files;
    std::string root = docsuite::CorpusRoot();
    if (root.empty()) return files;
    std::error_code ec;
    // With the error code, a missing directory gives an empty range instead of an exception, and
    // the fixture then skips.
    for (const auto& e : std::filesystem::directory_iterator(root + "/one", ec))
        if (e.path().extension() == ".one")
            files.push_back({e.path().string(), e.path().filename().string(), slurp(e.path().string() + ".json")});
    // Directory order is unspecified; sorting makes the files run and report in the same order
    // each time.
    std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.path < b.path; });
    return files;
}

Bytes fileBytes(const std::string& path) {
    std::string s = slurp(path);
    return Bytes(s.begin(), s.end());
}

class OneCorpus : public ::testing::Test {
protected:
    void SetUp() override {
        files_ = corpusFiles();
        if (files_.empty()) GTEST_SKIP() << "corpus not found";
        if (!plugin_.loaded()) GTEST_SKIP() << "jotbinder not built: " << plugin_.error();
    }
    std::vector<CorpusFile> files_;
    OnePlugin plugin_;
};

TEST_F(OneCorpus, SectionsGiveReferenceTextOnPagesWithinTheReferenceCount) {
    int sections = 0;
    for (const CorpusFile& f : files_) {
        if (jsonString(f.json, "guidFileFormat") != kRevisionStoreFormat) continue;
        SCOPED_TRACE(f.name);
        _GFTPprofile profile = plugin_.host().makeProfile(0);
        uint32_t error = 0;
        void* h = plugin_.start(fileBytes(f.path), &profile, &error);
        ASSERT_NE(h, nullptr) << "error " << error;
        EXPECT_EQ(error, 0u);
        auto pages = plugin_.drain(h);
        plugin_.shutDown(h);
        // Stands before the filters below, so the page count announced at the start must match the
        // pages drawn for tables of contents too.
        EXPECT_EQ(long(pages.size()), long(profile.nPages));
        if (jsonString(f.json, "guidFileType") == kTocFileType) continue;
        // Without a successful run of the reference tool there are no texts to compare with, so
        // only the checks above apply to this file.
        if (jsonInt(f.json, "pyonenote_rc") != 0) continue;
        ++sections;
        EXPECT_GE(profile.nPages, 1);
        // The reference count is an upper limit here, not an exact match.
        EXPECT_LE(profile.nPages, jsonInt(f.json, "pyonenote_page_nodes"));
        std::set<std::string> refs;
        for (const auto& r : jsonStrings(f.json, "pyonenote_texts")) refs.insert(normalise(r));
        std::vector<std::string> titles;
        for (const auto& t : jsonStrings(f.json, "pyonenote_page_titles")) titles.push_back(normalise(t));
        std::set<std::string> emitted;
        for (size_t n = 0; n < pages.size(); ++n) {
            // Runs with whether they stand in the page's title frame (the
            // first frame, over the whole page: left 0, bottom 0).
            std::vector<std::pair<std::string, bool>> runs;
            bool inTitle = false;
            int frames = 0;
            for (const Drawn& d : pages[n]) {
                // The counter rises on each frame start, so only the first frame of a page can be
                // the title frame, and only if its box also fits. A later frame at the same place
                // does not count.
                if (d.id == textStartObjID) inTitle = frames++ == 0 && d.box[0] == 0 && d.box[3] == 0;
                if (d.id == textEndObjID) inTitle = false;
                if (d.id == textStringObjID) runs.emplace_back(d.text, inTitle);
            }
            // A run may be just part of a title, so it is searched for inside each title rather
            // than compared whole.
            auto withinTitle = [&](const std::string& text) {
                return std::any_of(titles.begin(), titles.end(),
                                   [&](const std::string& t) { return t.find(text) != std::string::npos; });
            };
            size_t matched = 0;
            // Counts runs, not distinct texts. A page with no runs also ends at 0, but it is not
            // treated as unread and simply has nothing to check.
            for (const auto& [text, title] : runs) matched += refs.count(text);
            // A page of which the reference lists no text at all is one the
            // reference tool did not read (the section of 435,128 bytes has
            // one, of tables only); its title must still be a reference title.
            if (matched == 0 && !runs.empty()) {
                printf("[%s] page %zu: the reference lists none of its %zu runs\n", f.name.c_str(), n + 1, runs.size());
                EXPECT_TRUE(runs[0].second && withinTitle(runs[0].first)) << runs[0].first;
                // Skips the rest of the loop, so the runs of such a page do not count as emitted.
                continue;
            }
            for (const auto& [text, title] : runs) {
                emitted.insert(text);
                // The title frame also holds the page's date and time, which
                // the reference lists among the texts, not the titles.
                if (title) {
                    EXPECT_TRUE(withinTitle(text) || refs.count(text)) << "title run not within a reference title: " << text;
                } else {
                    EXPECT_TRUE(refs.count(text)) << "run not among the reference texts: " << text;
                }
            }
        }
        EXPECT_FALSE(emitted.empty());
        // The opposite direction is only reported: a reference text that was never drawn prints a
        // line, cut to 60 bytes, and does not fail the test.
        for (const std::string& r : refs)
            if (!emitted.count(r)) printf("[%s] reference text not emitted: %.60s\n", f.name.c_str(), r.c_str());
    }
    // Guards against a pass in which the filters removed the files and nothing was compared.
    EXPECT_GE(sections, 4);
}

TEST_F(OneCorpus, ChineseNotesAndTablesWithTabs) {
    // Results go out through a pointer because ASSERT and FAIL need a function that returns void.
    // They leave only this lambda: the test continues with an empty page list, and the checks
    // below then fail as well.
    auto textOf = [&](const std::string& name, std::vector<std::vector<Drawn>>* pages) {
        for (const CorpusFile& f : files_)
            if (f.name == name) {
                _GFTPprofile profile = plugin_.host().makeProfile(0);
                uint32_t error = 0;
                void* h = plugin_.start(fileBytes(f.path), &profile, &error);
                ASSERT_NE(h, nullptr);
                *pages = plugin_.drain(h);
                plugin_.shutDown(h);
                return;
            }
        FAIL() << name << " not in the corpus";
    };
    std::vector<std::vector<Drawn>> chinese, tables;
    textOf("tika-test-tika-4303-Chinese-notes.one", &chinese);
    bool title = false;
    // Text and charset must be right on the same drawn object; finding them on two different ones
    // is not enough.
    for (const auto& page : chinese)
        for (const Drawn& d : page) title |= d.id == textStringObjID && d.text == "中文标题" && d.charset == 51;
    EXPECT_TRUE(title);
    textOf("tika-testOneNote2.one", &tables);
    int tabbed = 0;
    // Counts tabs that directly follow a text string. The loop starts at 1 because it looks back
    // one object.
    for (const auto& page : tables)
        for (size_t i = 1; i < page.size(); ++i) tabbed += page[i].id == tabObjID && page[i - 1].id == textStringObjID;
    EXPECT_GT(tabbed, 4);
}

TEST_F(OneCorpus, TableOfContentsOpensCleanly) {
    int tocs = 0;
    for (const CorpusFile& f : files_) {
        if (jsonString(f.json, "guidFileType") != kTocFileType) continue;
        _GFTPprofile profile = plugin_.host().makeProfile(0);
        // Starts non-zero, so the plug-in has to write the 0 that is expected below.
        uint32_t error = 1;
        void* h = plugin_.start(fileBytes(f.path), &profile, &error);
        EXPECT_NE(h, nullptr);
        EXPECT_EQ(error, 0u);
        plugin_.drain(h);
        plugin_.shutDown(h);
        ++tocs;
    }
    EXPECT_GE(tocs, 1);
}

TEST_F(OneCorpus, EmbeddedFilesHaveReferenceSizesAndExtractWhole) {
    ContainerReaderInterface table{};
    plugin_.fillContainer(&table);
    TestPool pool;
    pool.heap()->pServices = plugin_.host().genServices();
    for (const CorpusFile& f : files_) {
        if (jsonString(f.json, "guidFileFormat") != kRevisionStoreFormat) continue;
        SCOPED_TRACE(f.name);
        std::set<uint64_t> sizes;
        std::smatch m;
        // If the key is missing, find returns npos and min turns it into the text's length, so
        // substr gives an empty string instead of throwing. No sizes are then known, and any
        // sub-file the plug-in lists fails the check.
        std::string rest = f.json.substr(std::min(f.json.size(), f.json.find("pyonenote_embedded_files")));
        std::regex size("\"size\":\\s*([0-9]+)");
        for (auto it = std::sregex_iterator(rest.begin(), rest.end(), size); it != std::sregex_iterator(); ++it)
            sizes.insert(std::stoull((*it)[1]));
        Bytes bytes = fileBytes(f.path);
        _GFTPIOobj* in = plugin_.host().memoryStream(bytes.data(), bytes.size());
        uint32_t error = 99;
        void* ctx = table.fpInit(in, plugin_.host().genServices(), 0, nullptr, nullptr, &error);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(error, 0u);
        tag_RQContainerInfo info{};
        ASSERT_EQ(table.fpGetContainerInfo(ctx, &info, pool.heap()), 0u);
        for (int32_t i = 0; i < info.nSubFiles; ++i) {
            tag_RQSubFileInfo r{};
            ASSERT_EQ(table.fpGetSubFileInfo(ctx, i, &r, pool.heap()), 0u);
            // Only membership is tested: the order and number of the files are not compared with
            // the reference.
            EXPECT_TRUE(sizes.count(r.llSize)) << "sub-file " << i << " of " << r.llSize << " bytes";
            tag_RQSubFileExtractInfo e{};
            _GFTPIOobj* out = plugin_.host().outputMemoryStream();
            EXPECT_EQ(table.fpExtractSubFile(ctx, i, out, &e, pool.heap(), 0), 0u);
            // Ties the two calls together: extraction must deliver exactly as many bytes as the
            // listing announced.
            EXPECT_EQ(gfhost::Host::streamBytes(out).size(), r.llSize);
            gfhost::Host::releaseStream(out);
        }
        table.fpShutdown(ctx);
        gfhost::Host::releaseStream(in);
    }
}

TEST_F(OneCorpus, AlternativePackagingIsRefused) {
    ContainerReaderInterface table{};
    plugin_.fillContainer(&table);
    int refused = 0;
    for (const CorpusFile& f : files_) {
        if (jsonString(f.json, "guidFileFormat") != kAlternativePackaging) continue;
        SCOPED_TRACE(f.name);
        _GFTPprofile profile = plugin_.host().makeProfile(0);
        uint32_t error = 0;
        Bytes bytes = fileBytes(f.path);
        // The two interfaces refuse differently. The reader start returns null and leaves nothing
        // to shut down, while the container init below reports the same error but returns a
        // context that must be released.
        EXPECT_EQ(plugin_.start(bytes, &profile, &error), nullptr);
        EXPECT_EQ(error, kMalformed);
        _GFTPIOobj* in = plugin_.host().memoryStream(bytes.data(), bytes.size());
        uint32_t cerror = 0;
        void* ctx = table.fpInit(in, plugin_.host().genServices(), 0, nullptr, nullptr, &cerror);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(cerror, kMalformed);
        table.fpShutdown(ctx);
        gfhost::Host::releaseStream(in);
        ++refused;
    }
    // An exact count, so adding or removing such a notebook in the corpus means changing this
    // number.
    EXPECT_EQ(refused, 5);
}

TEST_F(OneCorpus, ConvertWritesOneEmfPerPageThatAConsumerAccepts) {
    std::string missing = emftest::endToEndMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    for (const CorpusFile& f : files_) {
        if (jsonString(f.json, "guidFileFormat") != kRevisionStoreFormat) continue;
        if (jsonString(f.json, "guidFileType") == kTocFileType) continue;
        SCOPED_TRACE(f.name);
        _GFTPprofile profile = plugin_.host().makeProfile(0);
        uint32_t error = 0;
        // This start serves only to learn the page count. The handle is closed undrained, and the
        // conversion then opens the file on its own.
        void* h = plugin_.start(fileBytes(f.path), &profile, &error);
        ASSERT_NE(h, nullptr);
        int pages = profile.nPages;
        plugin_.shutDown(h);
        // A separate directory for each notebook, so the files counted below come from this
        // conversion alone.
        const docsuite::testing::ScratchDir scratch("one-emf");
        const std::string& dir = scratch.path();
        emftest::RunResult r = emftest::runFilterhost({"convert", f.path, dir});
        EXPECT_EQ(r.status, 0) << r.output;
        int emfs = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::string b = slurp(e.path().string());
            emfwalk::Walk w = emfwalk::walk(std::vector<uint8_t>(b.begin(), b.end()));
            EXPECT_TRUE(w.ok()) << e.path() << ": " << w.errorText();
            ++emfs;
        }
        EXPECT_EQ(emfs, pages);
    }
}

}  // namespace
