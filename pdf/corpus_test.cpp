// Every PDF of the shared corpus through the plug-in's exported entry points,
// loaded by file name as a host loads it: page counts and page sizes against
// each file's reference facts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/host.h"
#include "pdf/testing/corpus.h"
#include "pdf/testing/reader_session.h"

namespace {

using pdftest::CorpusDir;
using pdftest::CorpusFiles;
using pdftest::ReadFacts;
using pdftest::ReadText;

TEST(Corpus, EveryFileOpensAsTheReferenceSays) {
    std::vector<std::string> files = CorpusFiles();
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << CorpusDir();
    gfhost::HostOptions options = pdftest::TestHostOptions();
    gfhost::Host host(options);
    pdftest::PluginEntries plugin;
    std::string error;
    ASSERT_TRUE(plugin.Load(host, &error)) << error;
    auto start = plugin.start;
    auto get = plugin.get;
    auto shut = plugin.shut;
    int checked = 0;
    for (const std::string& name : files) {
        std::string path = CorpusDir() + "/" + name;
        pdftest::CorpusFacts facts = ReadFacts(ReadText(path + ".json"));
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
