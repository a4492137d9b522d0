// Objects and their reference ranges; revisions with the replacement rule,
// index maps and status.
#include <gtest/gtest.h>

#include <memory>

#include "one/store/object_set.h"
#include "one/store/one_object.h"
#include "one/testing/recording_context.h"
#include "one/testing/store_writer.h"
#include "one/util/status.h"
#include "platform/host/host.h"

namespace {

using namespace jotbinder;
using namespace jotbinder::testing;

// An object built through the real chunk reader, from a property set and
// its reference streams.
std::unique_ptr<COneObject> makeObject(uint32_t jci, const PropSet& props, const std::vector<CompactRef>& oids = {},
                                       const std::vector<CompactRef>* osids = nullptr,
                                       const std::vector<CompactRef>* contexts = nullptr,
                                       const IndexMap* map = nullptr) {
    // The static host outlives this call. The context, source and file bytes are locals, and the
    // object can leave them behind, since Init moves the property set out of the source and copies
    // the ID lists.
    static gfhost::Host host(gfhost::HostOptions{});
    Bytes file = ObjectChunk(props, oids, osids, contexts);
    RecordingContext context(&file, host.genServices());
    CObjSpaceObjPropSet source(&context);
    CFileChunkReference r;
    r.SetValues(0, file.size());
    EXPECT_EQ(source.InitByRef(r), kOk);
    auto o = std::make_unique<COneObject>();
    o->Init(jci, &source, map);
    return o;
}

constexpr uint32_t kWanted = PropId(0x100, 9);

// The object takes the source's property set over: the source no longer
// holds it, the object reads it, and it is freed once (with the object).
TEST(OneObject, TakesThePropertySetOverFromItsSource) {
    static gfhost::Host host(gfhost::HostOptions{});
    PropSet p;
    p.U32(PropId(0x1D7A, 5), 77);
    Bytes file = ObjectChunk(p);
    RecordingContext context(&file, host.genServices());
    CObjSpaceObjPropSet source(&context);
    CFileChunkReference r;
    r.SetValues(0, file.size());
    ASSERT_EQ(source.InitByRef(r), kOk);
    const CPropertySet* set = source.GetPropertySet();
    ASSERT_NE(set, nullptr);
    {
        COneObject o;
        o.Init(3, &source, nullptr);
        EXPECT_EQ(source.GetPropertySet(), nullptr);
        EXPECT_EQ(o.GetU32(PropId(0x1D7A, 5)), 77u);
        ASSERT_NE(o.GetPropertyID(), nullptr);
        // The pointer was taken from the source before Init, so an equal address shows that the
        // object holds that very set and not a copy.
        EXPECT_EQ(o.GetPropertyID(), &set->IDs());
        // A second object from the emptied source has no properties.
        COneObject second;
        second.Init(3, &source, nullptr);
        EXPECT_EQ(second.GetPropertyID(), nullptr);
    }
    // Handing over directly: the caller owns what SetNULL returns.
    ASSERT_EQ(source.InitByRef(r), kOk);
    const CPropertySet* again = source.GetPropertySet();
    std::unique_ptr<CPropertySet> owned = source.SetNULL();
    EXPECT_EQ(owned.get(), again);
    EXPECT_EQ(source.GetPropertySet(), nullptr);
    EXPECT_EQ(source.SetNULL(), nullptr);
}

TEST(OneObject, ReferenceRangesCountInPropertyOrder) {
    PropSet p;
    // The single reference takes entry 0 and the array of 3 takes entries 1 to 3, so the wanted
    // array of 2 covers [4, 6), which just fits the six-entry list.
    p.Add(PropId(1, 8)).U32(PropId(2, 9), 3).U32(kWanted, 2);
    auto o = makeObject(1, p, std::vector<CompactRef>(6, CompactRef{1, 1}));
    int32_t first = 0, end = 0;
    EXPECT_EQ(o->GetDataChildren(kWanted, &first, &end), kOk);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(end, 6);
    EXPECT_EQ(o->GetDataChildren(PropId(0x999, 9), &first, &end), kOk);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(end, -1);
}

TEST(OneObject, RangesOutsideTheListAreRefused) {
    PropSet single;
    for (int i = 0; i < 5; ++i) single.Add(PropId(10 + i, 8));
    single.Add(PropId(0x200, 8));
    // Five single references use entries 0 to 4, and the sixth would need entry 5 of a five-entry
    // list. The range is still written, as [5, 6), along with the kMalformed result.
    auto o = makeObject(1, single, std::vector<CompactRef>(5, CompactRef{1, 1}));
    int32_t first = 0, end = 0;
    EXPECT_EQ(o->GetDataChildren(PropId(0x200, 8), &first, &end), kMalformed);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(end, 6);

    // Counts whose sum overflows 32 bits: refused, no wrap into the list.
    PropSet overflow;
    // In 64 bits the start is 8589934590, far past the list. In signed 32 bits it would wrap to
    // -2, and -2 + 3 = 1 would seem to fit four entries.
    overflow.U32(PropId(1, 9), 0xFFFFFFFF).U32(PropId(2, 9), 0xFFFFFFFF).U32(kWanted, 3);
    auto v = makeObject(1, overflow, std::vector<CompactRef>(4, CompactRef{1, 1}));
    EXPECT_EQ(v->GetDataChildren(kWanted, &first, &end), kMalformed);

    PropSet empty;
    // A count of 0 gives the empty range [0, 0), accepted because the start 0 is still below the
    // list size of 1.
    empty.U32(kWanted, 0);
    auto e = makeObject(1, empty, {{1, 1}});
    EXPECT_EQ(e->GetDataChildren(kWanted, &first, &end), kOk);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 0);
    // With no entries at all the start 0 equals the size, so even an empty range is refused.
    auto atEnd = makeObject(1, empty);
    EXPECT_EQ(atEnd->GetDataChildren(kWanted, &first, &end), kMalformed);

    // Without a property set the range lookup returns before it writes the bounds, so the 7s stay.
    COneObject bare;
    first = end = 7;
    EXPECT_EQ(bare.GetDataChildren(kWanted, &first, &end), kMalformed);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(bare.GetData(kWanted), nullptr);
    EXPECT_EQ(bare.GetDataSize(kWanted), 0u);
}

TEST(OneObject, ObjectSpaceReferencesAndTranslation) {
    PropSet p;
    p.Add(PropId(1, 0xA)).U32(PropId(2, 0xB), 2).Add(PropId(3, 8));
    std::vector<CompactRef> osids = {{1, 3}, {2, 3}, {3, 4}};
    std::vector<CompactRef> contexts = {{1, 3}};
    IndexMap map = {{3, 0}};
    auto o = makeObject(1, p, {{7, 3}}, &osids, &contexts, &map);
    int32_t first = 0, end = 0;
    // A single object space reference gives no range, unlike a single object reference, but it
    // still moves the count: the array after it starts at 1.
    EXPECT_EQ(o->GetDataObjectSpace(PropId(1, 0xA), &first, &end), kOk);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(o->GetDataObjectSpace(PropId(2, 0xB), &first, &end), kOk);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(end, 3);
    // The map turns GUID index 3 into 0, which leaves just n in the value. Index 4 has no mapping
    // and stays, and context references are not translated, so theirs is still 3.
    EXPECT_EQ(o->GetChildObjects()[0].GetValue(), 7u);
    EXPECT_EQ(o->GetDataObjectSpaceObjects()[2].GetGuidIndex(), 4u);
    EXPECT_EQ(o->GetContextObjects()[0].GetGuidIndex(), 3u);
}

TEST(OneObjectSet, ReplacementRule) {
    gfhost::Host host(gfhost::HostOptions{});
    CObjectSet set(host.genServices(), 0, ExtendedGUID{}, ExtendedGUID{});
    auto stamped = [](uint32_t jci, uint32_t stamp) {
        PropSet p;
        p.U32(kPropLastModified, stamp);
        return makeObject(jci, p);
    };
    EXPECT_EQ(set.AddObject(5, stamped(0x0B, 10).release()), 1);
    // A refused object stays the caller's, so a unique_ptr holds it here instead of releasing it
    // into the call.
    auto older = stamped(0x0B, 9);
    EXPECT_EQ(set.AddObject(5, older.get()), 0);
    // An equal stamp is enough to replace: 10 against 10 is stored, while 9 was refused.
    EXPECT_EQ(set.AddObject(5, stamped(0, 10).release()), 1);  // a revision inherits the class
    EXPECT_EQ(set.Find(5)->GetJCI(), 0x0Bu);
    EXPECT_EQ(set.AddObject(5, stamped(0x0C, 11).release()), 1);
    EXPECT_EQ(set.Find(5)->GetJCI(), 0x0Cu);
    // Without the property both read 0: the later one wins.
    EXPECT_EQ(set.AddObject(6, makeObject(1, PropSet{}).release()), 1);
    COneObject* later = makeObject(2, PropSet{}).release();
    EXPECT_EQ(set.AddObject(6, later), 1);
    EXPECT_EQ(set.Find(6), later);
    // The object already stored, offered again, stays stored and alive.
    EXPECT_EQ(set.AddObject(6, later), 1);
    EXPECT_EQ(set.Find(6)->GetJCI(), 2u);
}

TEST(OneObjectSet, IndexMapRootsStatusAndRids) {
    gfhost::Host host(gfhost::HostOptions{});
    ExtendedGUID dependent;
    dependent.n = 1;
    {
        CObjectSet set(host.genServices(), 3, AsGuid<ExtendedGUID>(MakeGuid(1)), dependent);
        // emplace keeps the first value for a key, so the second mapping of 5 has no effect.
        set.AddIndexMap(5, 1);
        set.AddIndexMap(5, 2);
        EXPECT_EQ(set.GetIndex(5), 1u);
        CCompatID id;
        // Index 9 has no mapping, and ModifyID then marks the ID with kUnknownGuidIndex, where
        // COneObject's translation would leave it as it was.
        id.SetGuidIndex(9);
        set.ModifyID(&id);
        EXPECT_EQ(id.GetGuidIndex(), kUnknownGuidIndex);
        CCompatID root;
        root.SetN(4);
        // Role 4 is neither content nor metadata: both roots keep the value 0 and nothing can be
        // read back for it.
        set.SetRoot(root, 4);
        EXPECT_EQ(set.GetRoot(1)->GetValue(), 0u);
        EXPECT_EQ(set.GetRoot(2)->GetValue(), 0u);
        EXPECT_EQ(set.GetRoot(4), nullptr);
        set.SetRoot(root, 2);
        EXPECT_EQ(set.GetRoot(2)->GetValue(), 4u);
        set.SetSatus(0);
        EXPECT_EQ(set.GetStatus(), OBJSTATUS_DEPENDENT);  // n alone makes it dependent
        // A status of 3 holds: setting 0 after it does not turn the set back to dependent.
        set.SetSatus(3);
        set.SetSatus(0);
        EXPECT_EQ(set.GetStatus(), 3u);
        EXPECT_TRUE(set.IsParent(AsGuid<ExtendedGUID>(MakeGuid(1))));
        EXPECT_FALSE(set.IsParent(AsGuid<ExtendedGUID>(MakeGuid(2))));
        set.AddRid(AsGuid<ExtendedGUID>(MakeGuid(2)));
        EXPECT_TRUE(set.IsParent(AsGuid<ExtendedGUID>(MakeGuid(2))));
        EXPECT_EQ(set.GetRevisionNum(), 3);
    }
    // The count is read after the set's scope has closed, so the block taken for the added rid
    // must have been given back by then.
    EXPECT_EQ(host.liveBlocks(), 0);
}

}  // namespace
