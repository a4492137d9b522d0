// Every page of every corpus PDF that the reference tools open, interpreted
// through the plug-in loaded by file name: no page ends early, the page
// frames and clip areas follow the reader's drawing model, and the host's
// blocks and objects all come back after shutdown. Failures are listed by
// file and page.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/testing/corpus.h"
#include "platform/testing/time_budget.h"
#include "pdf/testing/reader_session.h"

namespace {

// Bounds a runaway file: wall time and objects per file.
constexpr double kSecondsPerFile = docsuite::testing::TimeBudget(10.0);
constexpr int64_t kObjectsPerFile = 20000000;

struct Seen {
    uint32_t id = 0;
    uint32_t clipMode = 0;
    uint32_t shapeId = 0;  // 0 without a shape
    std::array<int32_t, 4> box{};
    bool singular = false;  // a matrix that maps everything onto a line or point
};

Seen Note(const _GFTPobject* o) {
    Seen s;
    s.id = o->objectID;
    if (s.id == matrixAttObjID) {
        const auto& m = o->u.matrix.m;
        s.singular = m[0][0] * m[1][1] - m[0][1] * m[1][0] == 0;
    }
    if (s.id == rectangleObjID) memcpy(s.box.data(), o->u.rect.rcBox, sizeof(s.box));
    if (s.id == clipAreaObjID) {
        s.clipMode = o->u.clip.nMode;
        if (const _GFTPobject* shape = o->u.clip.pShape) {
            s.shapeId = shape->objectID;
            if (s.shapeId == rectangleObjID) memcpy(s.box.data(), shape->u.rect.rcBox, sizeof(s.box));
        }
    }
    return s;
}

std::string BoxText(const std::array<int32_t, 4>& b) {
    std::ostringstream o;
    o << "(" << b[0] << ", " << b[1] << ", " << b[2] << ", " << b[3] << ")";
    return o.str();
}

// What one page's objects say beside their problems.
struct PageFacts {
    bool setUp = true;  // began with the start objects
    std::array<int32_t, 4> clipAtEnd{};  // the clip rectangle last in force
};

// The checks on one page's objects; last: the document's last page; carried:
// the clip in force when the page began (what the previous page left, all 0
// at document start). Problems are appended to out.
PageFacts CheckPage(const std::vector<Seen>& page, bool last, const std::array<int32_t, 4>& carried,
                    std::vector<std::string>* out) {
    auto fail = [out](const std::string& what) { out->push_back(what); };
    PageFacts facts;
    facts.clipAtEnd = carried;
    // The frame: matrix, white fill, media box first; matrix, [clip reset,]
    // next page last. A page whose set-up meets malformed data (no usable
    // resources, for one) begins with a matrix alone and keeps the clip it
    // was given.
    const size_t tail = last ? 3 : 2;
    if (page.size() < 1 + tail) {
        fail("only " + std::to_string(page.size()) + " objects");
        return facts;
    }
    if (page[0].id != matrixAttObjID) fail("does not start with a matrix object");
    else if (page[0].singular) fail("page matrix is singular: the page draws nothing");
    facts.setUp = page.size() >= 3 + tail && page[1].id == filledAreaAttObjID && page[2].id == rectangleObjID;
    const size_t end = page.size() - tail;
    if (page[end].id != matrixAttObjID) fail("page end has no matrix object");
    if (last && (page[end + 1].id != clipAreaObjID || page[end + 1].clipMode != 0 || page[end + 1].shapeId != 0))
        fail("last page end has no clip reset");
    if (page.back().id != nxtPageObjID) fail("does not end with a next-page object");
    for (size_t i = 0; i < end; ++i)
        if (page[i].id == nxtPageObjID) fail("next-page object inside the page at " + std::to_string(i));

    // Clips: a rectangle set by W, or the reset Q sends after the restored
    // matrix and before the clip it restores. What Q restores was in force
    // earlier on the page: the media box (or the clip the page was given)
    // or a rectangle sent before.
    std::vector<std::array<int32_t, 4>> inForce{facts.setUp ? page[2].box : carried};
    facts.clipAtEnd = inForce.front();
    for (size_t i = facts.setUp ? 3 : 1; i < end; ++i) {
        const Seen& c = page[i];
        if (c.id != clipAreaObjID) continue;
        const std::string at = "clip at object " + std::to_string(i);
        if (c.clipMode == 1) {
            if (c.shapeId != rectangleObjID) {
                fail(at + ": mode 1 without a rectangle");
                continue;
            }
            if (c.box[0] > c.box[2] || c.box[3] > c.box[1]) fail(at + ": rectangle turned over " + BoxText(c.box));
            inForce.push_back(c.box);
            facts.clipAtEnd = c.box;
            continue;
        }
        if (c.clipMode != 0 || c.shapeId != 0) {
            fail(at + ": mode " + std::to_string(c.clipMode) + " with shape " + std::to_string(c.shapeId));
            continue;
        }
        if (page[i - 1].id != matrixAttObjID) fail(at + ": reset not after the restored matrix");
        if (i + 1 >= end || page[i + 1].id != clipAreaObjID || page[i + 1].clipMode != 1) {
            fail(at + ": reset not followed by the restored clip");
            continue;
        }
        bool known = false;
        for (const auto& b : inForce) known = known || b == page[i + 1].box;
        if (!known) fail(at + ": restores " + BoxText(page[i + 1].box) + ", never in force on the page");
    }
    return facts;
}

struct FileResult {
    int pagesEnded = 0;
    std::vector<int> notSetUp;          // pages without start objects
    std::vector<std::string> failures;  // "page N: what"
};

FileResult RunFile(pdftest::PluginEntries& plugin, const std::string& path, const pdftest::CorpusFacts& facts) {
    FileResult result;
    gfhost::HostOptions options = pdftest::TestHostOptions();
    if (facts.encrypted && facts.hasUserPassword) options.password = pdftest::PasswordBytes(facts);
    gfhost::Host host(options);
    const int64_t blocks = host.liveBlocks(), objects = host.liveObjects();
    _GFTPprofile profile = host.makeProfile(0);
    _GFTPIOobj* stream = host.fileStream(path, "rb");
    if (stream == nullptr) {
        result.failures.push_back("cannot be read");
        return result;
    }
    void* h = plugin.start(stream, &profile);
    if (h == nullptr) {
        result.failures.push_back("did not open (error " + std::to_string(host.genServices()->nLastError) + ")");
        gfhost::Host::releaseStream(stream);
        return result;
    }
    if (profile.nPages != facts.pages)
        result.failures.push_back("nPages " + std::to_string(profile.nPages) + ", reference " +
                                  std::to_string(facts.pages));
    const int nPages = profile.nPages;
    _GFTPgfifServices* t = host.objServices();
    const auto started = std::chrono::steady_clock::now();
    std::vector<Seen> page;
    std::array<int32_t, 4> clip{};
    int64_t count = 0;
    bool stopped = false;
    auto pageFail = [&](int n, const std::string& what) {
        result.failures.push_back("page " + std::to_string(n) + ": " + what);
    };
    while (true) {
        _GFTPobject* o = plugin.get(h);
        if (o == nullptr) break;
        page.push_back(Note(o));
        t->GFdestroyObject(t, o);
        if (page.back().id == nxtPageObjID) {
            ++result.pagesEnded;
            std::vector<std::string> problems;
            PageFacts pf = CheckPage(page, result.pagesEnded == nPages, clip, &problems);
            clip = pf.clipAtEnd;
            if (!pf.setUp) result.notSetUp.push_back(result.pagesEnded);
            for (auto& p : problems) pageFail(result.pagesEnded, p);
            page.clear();
            if (result.pagesEnded == nPages) {
                // Nothing follows the last page's next-page object.
                if (_GFTPobject* extra = plugin.get(h)) {
                    pageFail(nPages, "an object follows the last next-page object");
                    t->GFdestroyObject(t, extra);
                }
                break;
            }
        }
        if ((++count & 0xFFF) == 0) {
            std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
            if (spent.count() > kSecondsPerFile || count > kObjectsPerFile) {
                pageFail(result.pagesEnded + 1, "stopped after " + std::to_string(count) + " objects and " +
                                                    std::to_string(spent.count()) + " s");
                stopped = true;
                break;
            }
        }
    }
    if (!stopped && result.pagesEnded < nPages)
        pageFail(result.pagesEnded + 1, "objects ended (fatal result, error " +
                                            std::to_string(host.genServices()->nLastError) + ") after " +
                                            std::to_string(page.size()) + " objects of the page");
    plugin.shut(h);
    gfhost::Host::releaseStream(stream);
    if (host.liveBlocks() != blocks)
        result.failures.push_back(std::to_string(host.liveBlocks() - blocks) + " host blocks not freed");
    if (host.liveObjects() != objects)
        result.failures.push_back(std::to_string(host.liveObjects() - objects) + " objects not destroyed");
    return result;
}

// Files the reference tools open and the reader does not, each with its
// reason: they must still fail as listed, so that a mended reader is noticed
// and the entry removed.
struct KnownFailure {
    const char* file;
    const char* reason;
};
// None at present; entries are {"file.pdf", "reason"}.
const std::vector<KnownFailure> kKnownFailures = {};

const KnownFailure* Known(const std::string& name) {
    for (const KnownFailure& k : kKnownFailures)
        if (name == k.file) return &k;
    return nullptr;
}

TEST(CorpusContent, EveryPageInterpretsAndBalances) {
    std::vector<std::string> files = pdftest::CorpusFiles();
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << pdftest::CorpusDir();
    gfhost::Host loader(pdftest::TestHostOptions());
    pdftest::PluginEntries plugin;
    std::string error;
    ASSERT_TRUE(plugin.Load(loader, &error)) << error;
    int filesChecked = 0, pagesChecked = 0;
    std::vector<std::string> failures, notSetUp;
    for (const std::string& name : files) {
        const std::string path = pdftest::CorpusDir() + "/" + name;
        pdftest::CorpusFacts facts = pdftest::ReadFacts(pdftest::ReadText(path + ".json"));
        // Only files the reference tools open with their pages.
        if (!facts.hasPages || facts.pages <= 0) continue;
        FileResult r = RunFile(plugin, path, facts);
        ++filesChecked;
        pagesChecked += r.pagesEnded;
        for (int p : r.notSetUp) notSetUp.push_back(name + " page " + std::to_string(p));
        if (const KnownFailure* k = Known(name)) {
            if (r.failures.empty()) failures.push_back(name + ": passes now; remove it from the known failures");
            else printf("known failure %s: %s\n", name.c_str(), k->reason);
            continue;
        }
        // A handful per file: one broken rule tends to repeat on every page.
        for (size_t i = 0; i < r.failures.size() && i < 8; ++i) failures.push_back(name + ": " + r.failures[i]);
        if (r.failures.size() > 8)
            failures.push_back(name + ": ... " + std::to_string(r.failures.size() - 8) + " more");
    }
    std::string list;
    for (auto& f : failures) list += "  " + f + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures:\n" << list;
    // Most of the corpus opens: a missing or unreadable corpus is not a pass.
    EXPECT_GT(filesChecked, 100);
    printf("%d files, %d pages; %zu pages set up as malformed (no start objects)\n", filesChecked, pagesChecked,
           notSetUp.size());
}

}  // namespace
