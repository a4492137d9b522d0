// Every PDF of the shared corpus through the plug-in's exported entry points,
// loaded by file name as a host loads it: page counts and page sizes against
// each file's reference facts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "pdf/testing/reader_session.h"

namespace {

struct Facts {
    bool hasPages = false;
    int pages = 0;
    double maxW = 0, maxH = 0;
    bool encrypted = false;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Facts ReadFacts(const std::string& json) {
    Facts f;
    std::smatch m;
    if (std::regex_search(json, m, std::regex("\"pages\":\\s*([0-9]+)"))) {
        f.hasPages = true;
        f.pages = std::stoi(m[1]);
    }
    f.encrypted = std::regex_search(json, std::regex("\"encrypted\":\\s*\\{"));
    size_t at = json.find("\"page_sizes_pt\"");
    if (at != std::string::npos) {
        size_t end = json.find("]\n", at);
        size_t close = json.find("],\n  \"", at);
        if (close != std::string::npos) end = close;
        std::string sizes = json.substr(at, end - at);
        std::regex pair("\\[\\s*([0-9.]+),\\s*([0-9.]+)\\s*\\]");
        for (auto it = std::sregex_iterator(sizes.begin(), sizes.end(), pair); it != std::sregex_iterator(); ++it) {
            f.maxW = std::max(f.maxW, std::stod((*it)[1]));
            f.maxH = std::max(f.maxH, std::stod((*it)[2]));
        }
    }
    return f;
}

std::string CorpusDir() {
    const char* src = getenv("DOCSUITE_SOURCE");
    std::string base = src ? src : ".";
    return base + "/../shared/corpus/pdf";
}

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    DIR* d = opendir(CorpusDir().c_str());
    if (d == nullptr) return files;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".pdf") == 0) files.push_back(n);
    }
    closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

using StartFn = void* (*)(_GFTPIOobj*, _GFTPprofile*);
using GetFn = _GFTPobject* (*)(void*);
using ShutFn = void (*)(void*);

TEST(Corpus, EveryFileOpensAsTheReferenceSays) {
    std::vector<std::string> files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << CorpusDir();
    gfhost::HostOptions options = pdftest::TestHostOptions();
    gfhost::Host host(options);
    gfhost::Library lib;
    std::string error;
    ASSERT_TRUE(lib.open(host.libraryPath("leafwright"), &error)) << error;
    auto start = reinterpret_cast<StartFn>(lib.symbol("startSrcPDF"));
    auto get = reinterpret_cast<GetFn>(lib.symbol("getPDFobject"));
    auto shut = reinterpret_cast<ShutFn>(lib.symbol("shutDownPDFsrc"));
    ASSERT_TRUE(start && get && shut);
    int checked = 0;
    for (const std::string& name : files) {
        std::string path = CorpusDir() + "/" + name;
        Facts facts = ReadFacts(ReadText(path + ".json"));
        bool damaged = name.rfind("damaged-", 0) == 0;
        _GFTPprofile profile = host.makeProfile(0);
        _GFTPIOobj* stream = host.fileStream(path, "rb");
        ASSERT_NE(stream, nullptr) << name;
        host.genServices()->nLastError = 0;
        void* h = start(stream, &profile);
        uint32_t err = host.genServices()->nLastError;
        if (h == nullptr) {
            if (facts.encrypted) {
                EXPECT_EQ(err, 8u) << name;
            } else {
                // A document without pages is refused as malformed.
                bool noPages = facts.hasPages && facts.pages == 0;
                EXPECT_TRUE(!facts.hasPages || noPages) << name << " did not open (error " << err << ")";
                EXPECT_EQ(err, 4u) << name;
            }
            gfhost::Host::releaseStream(stream);
            continue;
        }
        if (facts.hasPages) {
            EXPECT_EQ(profile.nPages, facts.pages) << name;
            EXPECT_NEAR(profile.dPageWidth * 72, facts.maxW, 1.01) << name;
            EXPECT_NEAR(profile.dPageHeight * 72, facts.maxH, 1.01) << name;
        } else {
            EXPECT_TRUE(damaged) << name;
        }
        int nextPages = 0;
        _GFTPgfifServices* t = host.objServices();
        for (int guard = 0; guard < 5000000; ++guard) {
            _GFTPobject* o = get(h);
            if (o == nullptr) break;
            nextPages += o->objectID == nxtPageObjID;
            t->GFdestroyObject(t, o);
        }
        EXPECT_EQ(nextPages, profile.nPages > 0 ? profile.nPages : 1) << name;
        shut(h);
        gfhost::Host::releaseStream(stream);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
