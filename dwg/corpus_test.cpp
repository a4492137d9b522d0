// The DWG files of the shared corpus against their reference facts: summary
// dates and code page through the plug-in loaded by file name, the object map
// walk and the class table through the reader's own stages, text through the
// plug-in, and the refusal of versions out of range.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "dwg/context.h"
#include "dwg/entry.h"
#include "dwg/objects/object_record.h"
#include "dwg/testing/plugin_session.h"
#include "emf/testing/emf_walker.h"
#include "emf/testing/filterhost_run.h"
#include "platform/testing/corpus_path.h"
#include "platform/testing/scratch_dir.h"

namespace {

using dwgtest::PluginSession;
using nlohmann::json;

std::string CorpusDwgDir() { return docsuite::CorpusRoot() + "/dwg/"; }

struct CorpusFile {
    std::string name;
    json facts;
};

std::vector<CorpusFile> CorpusFiles() {
    std::vector<CorpusFile> out;
    std::string dir = CorpusDwgDir();
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() < 5 || n.substr(n.size() - 4) != ".dwg") continue;
        std::ifstream f(dir + n + ".json");
        if (!f) continue;
        out.push_back({n, json::parse(f, nullptr, false)});
    }
    closedir(d);
    std::sort(out.begin(), out.end(), [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
    return out;
}

// Runs check on every corpus file whose facts pass `wanted`, under the
// file's name, until a check fails fatally; skips the test when there was no
// file to check.
template <typename Wanted, typename Check>
void ForEachCorpusFile(Wanted wanted, Check check) {
    int checked = 0;
    for (const CorpusFile& f : CorpusFiles()) {
        if (!wanted(f.facts)) continue;
        SCOPED_TRACE(f.name);
        check(f);
        if (::testing::Test::HasFatalFailure()) return;
        ++checked;
    }
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (checked == 0) GTEST_SKIP() << "no corpus at " << CorpusDwgDir();
}

bool InRange(const json& f, const char* first, const char* last) {
    std::string tag = f.value("version_tag", "");
    const json& r = f["in_range_R13_R2013"];
    bool inRange = r.is_boolean() ? r.get<bool>() : (r.is_string() && r.get<std::string>() == "True");
    return inRange && tag >= first && tag <= last;
}
// Every version the reader opens.
bool InRangeAll(const json& f) { return InRange(f, "AC1012", "AC1027"); }
// The R2004-family container.
bool InR2004Family(const json& f) {
    std::string tag = f.value("version_tag", "");
    return InRangeAll(f) && (tag == "AC1018" || tag == "AC1024" || tag == "AC1027");
}

int64_t JsonInt(const json& v) {
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_string()) return std::stoll(v.get<std::string>());
    return -1;
}

uint64_t ExpectedFileTime(int64_t day, int64_t ms) {
    // The date as local time (TZ=UTC), seconds kept, milliseconds dropped.
    int64_t unixSeconds = (day - 2440588) * 86400 + ms / 1000;
    return uint64_t(unixSeconds + 11644473600LL) * 10000000ULL;
}

uint64_t BlockValue(const RQSumInfoElemEx& e) { return PluginSession::BlockValue(e); }

// The reference's count of text entities, and the strings among drawn objects.
int ReferenceTextEntities(const json& f) {
    const json& byType = f["dwgread_entities_by_type"];
    int texts = 0;
    for (const char* t : {"TEXT", "MTEXT", "ATTRIB", "ATTDEF"})
        if (byType.contains(t)) texts += byType[t].get<int>();
    return texts;
}
int Strings(const std::vector<dwgtest::DrawnObject>& objs) {
    int n = 0;
    for (const auto& o : objs) n += o.id == textStringObjID;
    return n;
}

TEST(Corpus, SummaryDatesAndCodePage) {
    setenv("TZ", "UTC", 1);
    tzset();
    ForEachCorpusFile(InRangeAll, [&](const CorpusFile& f) {
        PluginSession s;
        ASSERT_TRUE(s.OpenFile(CorpusDwgDir() + f.name)) << s.error();
        PluginSession::Summary sum;
        s.FillSummary(&sum);
        ASSERT_EQ(sum.result, 1);
        ASSERT_GE(sum.rec.nElems, 43);
        const RQSumInfoElemEx* e = sum.rec.pElems;
        EXPECT_EQ(int64_t(e[0].uValue), JsonInt(f.facts["codepage_u16_at_0x13"]));
        const json& h = f.facts["dwgread_header"];
        if (h.contains("TDUCREATE")) {
            ASSERT_EQ(e[11].nType, 3u);
            EXPECT_EQ(BlockValue(e[11]), ExpectedFileTime(h["TDUCREATE"][0], h["TDUCREATE"][1]));
        }
        if (h.contains("TDUUPDATE")) {
            ASSERT_EQ(e[12].nType, 3u);
            EXPECT_EQ(BlockValue(e[12]), ExpectedFileTime(h["TDUUPDATE"][0], h["TDUUPDATE"][1]));
        }
        if (h.contains("TDINDWG")) {
            ASSERT_EQ(e[9].nType, 3u);
            int64_t days = h["TDINDWG"][0], ms = h["TDINDWG"][1];
            EXPECT_EQ(BlockValue(e[9]), uint64_t(days) * 864000000000ULL + uint64_t(ms) * 10000ULL);
        }
    });
}

// Our record walk, through the reader's stages linked into this test.
struct Walked {
    uint16_t rawType;
    uint32_t size;
    uint32_t bits;
    int status;
};

TEST(Corpus, ObjectMapWalkAndClassesMatchTheReference) {
    ForEachCorpusFile(InRangeAll, [&](const CorpusFile& f) {
        gfhost::Host host(dwgtest::PluginHostOptions());
        _GFTPprofile profile = host.makeProfile(0);
        _GFTPIOobj* io = host.fileStream(CorpusDwgDir() + f.name, "rb");
        ASSERT_NE(io, nullptr);
        auto* g = static_cast<draftmoor::GFTPDWGsGlobal*>(startSrcDWG(io, &profile));
        ASSERT_NE(g, nullptr) << host.genServices()->nLastError;
        // Classes: number and DXF name.
        const json& classes = f.facts["dwgread_classes"];
        ASSERT_EQ(g->nClasses, classes.size());
        std::map<uint16_t, std::string> classNames;
        bool refNumbersRise = true;
        for (size_t i = 1; i < classes.size(); ++i)
            refNumbersRise = refNumbersRise && classes[i][0].get<int>() > classes[i - 1][0].get<int>();
        for (uint32_t i = 0; i < g->nClasses; ++i) {
            const draftmoor::DwgClass& c = g->pClasses[i];
            std::string name = c.pName ? std::string(reinterpret_cast<char*>(c.pName), c.nNameLen) : "";
            classNames[c.nNumber] = name;
            // Class numbers rise through the table; where the reference's do
            // not (one writer's classes come out 36108, 256, 0, ... there),
            // they are the reference reader's misreading and only the names
            // are compared.
            if (refNumbersRise) {
                EXPECT_EQ(c.nNumber, classes[i][0].get<int>());
            }
            EXPECT_EQ(name, classes[i][1].get<std::string>());
        }
        // Objects: every row of the reference, by handle.
        std::map<uint64_t, Walked> ours;
        for (uint32_t i = 0; i < g->nObjects; ++i) {
            int st = draftmoor::dwgLoadObject(g, &g->pObjectMap[i]);
            ours.emplace(g->pObjectMap[i].handle, Walked{g->obj.nRawType, g->obj.nDataSize, g->obj.nBitSize, st});
        }
        const json& rows = f.facts["dwgread_objects"];
        EXPECT_EQ(size_t(g->nObjects), rows.size());
        int mismatches = 0;
        for (const json& r : rows) {
            uint64_t handle = std::stoull(r[1].get<std::string>(), nullptr, 16);
            int type = r[2];
            std::string name = r[3];
            auto it = ours.find(handle);
            if (it == ours.end()) {
                ADD_FAILURE() << "handle " << std::hex << handle << " missing";
                if (++mismatches > 10) break;
                continue;
            }
            const Walked& w = it->second;
            bool typeOk = w.rawType == type ||
                          (w.rawType >= 500 && type < 500 && classNames[w.rawType] == name);
            // XRECORD items of other group codes than 1, 10, 40 and 70 end the
            // record with status 4 after the strings before them.
            bool statusOk = w.status == 0 || (w.rawType == 79 && w.status == 4);
            bool ok = statusOk && typeOk && w.size == r[4].get<uint32_t>() &&
                      (w.bits == 0 || w.bits == r[5].get<uint32_t>());
            if (!ok) {
                ADD_FAILURE() << "handle " << std::hex << handle << std::dec << " " << name << ": ours type "
                              << w.rawType << " size " << w.size << " bits " << w.bits << " status " << w.status
                              << "; reference type " << type << " size " << r[4] << " bits " << r[5];
                if (++mismatches > 10) break;
            }
        }
        draftmoor::shutDownDWG(g);
        gfhost::Host::releaseStream(io);
    });
}

TEST(Corpus, TextOnlyOpenAndTextWhereTheReferenceCountsTextEntities) {
    ForEachCorpusFile(InRangeAll, [&](const CorpusFile& f) {
        PluginSession s;
        ASSERT_TRUE(s.OpenFile(CorpusDwgDir() + f.name)) << s.error();
        auto objs = s.Drain();
        ASSERT_FALSE(objs.empty());
        EXPECT_EQ(objs.back().id, theEndObjID);
        if (ReferenceTextEntities(f.facts) > 0) {
            EXPECT_GT(Strings(objs), 0);
        }
    });
}

std::string ElementText(const RQSumInfoElemEx& e) {
    const auto* p = reinterpret_cast<const char*>(uintptr_t(e.uValue));
    if (e.nType == 1) return p;
    std::string out;  // UTF-16 of these files' ASCII texts
    for (size_t i = 0; p[i] != 0 || p[i + 1] != 0; i += 2) out.push_back(p[i]);
    return out;
}

TEST(Corpus, SummaryStringsOfTheR2004Family) {
    ForEachCorpusFile([](const json& facts) {
        return InR2004Family(facts) && facts.contains("dwgread_summaryinfo");
    }, [&](const CorpusFile& f) {
        PluginSession s;
        ASSERT_TRUE(s.OpenFile(CorpusDwgDir() + f.name)) << s.error();
        PluginSession::Summary sum;
        s.FillSummary(&sum);
        ASSERT_EQ(sum.result, 1);
        const json& ref = f.facts["dwgread_summaryinfo"];
        struct Slot {
            int slot;
            const char* key;
        } slots[] = {{1, "TITLE"}, {2, "SUBJECT"}, {3, "AUTHOR"}, {4, "KEYWORDS"}, {5, "COMMENTS"}, {7, "LASTSAVEDBY"}};
        for (const Slot& sl : slots) {
            SCOPED_TRACE(sl.key);
            std::string want = ref.value(sl.key, "");
            const RQSumInfoElemEx& e = sum.rec.pElems[sl.slot];
            // Where the reference reads nothing (its reader gives up on the
            // long strings of some files) there is nothing to compare.
            if (want.empty()) continue;
            ASSERT_EQ(e.bSet, 1u);
            EXPECT_EQ(ElementText(e), want);
        }
        if (ref.contains("props")) {
            for (const json& p : ref["props"]) {
                std::string tag = p["tag"], value = p["value"];
                SCOPED_TRACE(tag);
                const RQSumInfoElemEx* found = nullptr;
                if (tag == "Company") {
                    found = &sum.rec.pElems[32];
                } else {
                    for (int32_t i = 43; i < sum.rec.nElems; ++i)
                        if (sum.rec.pElems[i].pcType && tag == sum.rec.pElems[i].pcType) found = &sum.rec.pElems[i];
                }
                ASSERT_NE(found, nullptr);
                ASSERT_EQ(found->bSet, 1u);
                EXPECT_EQ(ElementText(*found), value);
            }
        }
    });
}

// Graphics mode: R13 to R2004 (version codes 4 to 7).
bool GraphicsVersion(const json& f) { return InRange(f, "AC1012", "AC1018"); }
// The later versions, text only whatever the options say.
bool TextOnlyVersion(const json& f) { return InRange(f, "AC1021", "AC1027"); }

std::vector<std::string> ReferencePageNames(const json& f) {
    std::vector<std::pair<int, std::string>> layouts;
    if (f.contains("dwgread_layouts"))
        for (const json& l : f["dwgread_layouts"]) layouts.push_back({l["tab_order"].get<int>(), l["name"]});
    std::stable_sort(layouts.begin(), layouts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (const auto& l : layouts) names.push_back(l.second);
    if (names.empty()) names.push_back("Model");
    return names;
}

// Every point a drawing object of the page carries.
void CollectPoints(const _GFTPobject* o, std::vector<_GFTPpoint>* pts) {
    switch (o->objectID) {
        case polylineObjID:
            if (o->u.polyline.pPoints)
                for (uint32_t i = 0; i < o->u.polyline.pPoints->nCount; ++i) pts->push_back(o->u.polyline.pPoints->pts[i]);
            break;
        case circleObjID: {
            const auto& c = o->u.circle;
            pts->push_back({c.ptCenter.x, c.ptCenter.y});
            break;
        }
        case rectangleObjID:
            pts->push_back({o->u.rect.rcBox[0], o->u.rect.rcBox[1]});
            pts->push_back({o->u.rect.rcBox[2], o->u.rect.rcBox[3]});
            break;
        case textStartObjID:
            pts->push_back({o->u.textStart.rcBox[0], o->u.textStart.rcBox[3]});
            break;
        default:
            break;
    }
}

TEST(Corpus, GraphicsPagesAreTheLayoutsInTabOrder) {
    ForEachCorpusFile(GraphicsVersion, [&](const CorpusFile& f) {
        PluginSession s;
        ASSERT_TRUE(s.OpenFile(CorpusDwgDir() + f.name, true)) << s.error();
        const std::vector<std::string> want = ReferencePageNames(f.facts);
        EXPECT_EQ(s.profile.nPages, int32_t(want.size()));
        EXPECT_EQ(s.profile.rcPage[2], 32767);
        ASSERT_NE(s.handle->fpGetPageNames, nullptr);
        uint32_t count = 0;
        char** names = nullptr;
        ASSERT_EQ(s.handle->fpGetPageNames(s.handle, &count, &names), 1);
        std::vector<std::string> got;
        for (uint32_t i = 0; i < count; ++i) got.push_back(names[i] ? names[i] : "");
        EXPECT_EQ(got, want);
        // Every page drawn, every point on the page.
        int ends = 0, outside = 0;
        std::vector<_GFTPpoint> pts;
        s.ForEachObject(5000000, [&](_GFTPobject* o) {
            pts.clear();
            CollectPoints(o, &pts);
            for (const _GFTPpoint& p : pts)
                outside += p.x < 0 || p.x > s.profile.rcPage[2] || p.y < 0 || p.y > s.profile.rcPage[3];
            ends += o->objectID == nxtPageObjID || o->objectID == theEndObjID;
            return true;
        });
        EXPECT_EQ(ends, s.profile.nPages);
        EXPECT_EQ(outside, 0);
    });
}

TEST(Corpus, ConvertGraphicsWritesOneEmfPerLayoutThatAConsumerAccepts) {
    std::string missing = emftest::endToEndMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    ForEachCorpusFile(GraphicsVersion, [&](const CorpusFile& f) {
        const docsuite::testing::ScratchDir scratch("dwg-emf");
        const std::string& dir = scratch.path();
        emftest::RunResult r = emftest::runFilterhost({"--graphics", "convert", CorpusDwgDir() + f.name, dir});
        EXPECT_EQ(r.status, 0) << r.output;
        size_t emfs = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::ifstream in(e.path(), std::ios::binary);
            std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            emfwalk::Walk w = emfwalk::walk(b);
            EXPECT_TRUE(w.ok()) << e.path() << ": " << w.errorText();
            ++emfs;
        }
        EXPECT_EQ(emfs, ReferencePageNames(f.facts).size());
    });
}

TEST(Corpus, LaterVersionsStayTextOnlyWithTheGraphicsOption) {
    ForEachCorpusFile(TextOnlyVersion, [&](const CorpusFile& f) {
        PluginSession s;
        ASSERT_TRUE(s.OpenFile(CorpusDwgDir() + f.name, true)) << s.error();
        EXPECT_EQ(s.profile.rcPage[2], 25319);
        EXPECT_EQ(s.profile.rcPage[3], 32767);
        EXPECT_EQ(s.handle->fpGetPageNames, nullptr);
        const int strings = Strings(s.Drain());
        if (ReferenceTextEntities(f.facts) > 0) {
            EXPECT_GT(strings, 0);
        }
    });
}

TEST(Corpus, VersionsOutOfRangeAreRefused) {
    struct Case {
        const char* file;
        uint32_t error;
    } cases[] = {{"libredwg-r11-entities-2d.dwg", 7}, {"libredwg-2018-Line.dwg", 7}, {"libredwg-r2.10-entities.dwg", 4}};
    int checked = 0;
    for (const Case& c : cases) {
        std::string path = CorpusDwgDir() + c.file;
        if (access(path.c_str(), R_OK) != 0) continue;
        PluginSession s;
        EXPECT_FALSE(s.OpenFile(path)) << c.file;
        EXPECT_EQ(s.error(), c.error) << c.file;
        ++checked;
    }
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (checked == 0) GTEST_SKIP() << "no corpus";
}

}  // namespace
