// File node lists and node types, driven through the recording context on
// stores written in code.
#include <gtest/gtest.h>

#include <chrono>

#include "one/nodes/file_node_list.h"
#include "one/nodes/file_node_types.h"
#include "one/store/file_header.h"
#include "one/testing/fixtures.h"
#include "one/testing/recording_context.h"
#include "one/util/status.h"
#include "platform/host/host.h"

namespace {

using namespace jotbinder;
using namespace jotbinder::testing;

class OneNodeList : public ::testing::Test {
protected:
    uint32_t read(const Bytes& file) {
        file_ = file;
        context_ = std::make_unique<RecordingContext>(&file_, host_.genServices());
        return context_->ReadFile();
    }
    // A section whose root list holds the given nodes of one revision.
    Bytes section(std::vector<Node> nodes, StoreWriter w = StoreWriter()) {
        nodes.insert(nodes.begin(), RevisionStart(MakeGuid(1), FileGuid{}));
        w.Finish(w.WriteList(nodes), kSectionFileType);
        return w.bytes();
    }
    void TearDown() override {
        context_.reset();
        EXPECT_EQ(host_.liveBlocks(), 0);
    }
    gfhost::Host host_{gfhost::HostOptions{}};
    Bytes file_;
    std::unique_ptr<RecordingContext> context_;
};

TEST_F(OneNodeList, SectionFixtureDeclaresEveryObject) {
    ASSERT_EQ(read(SectionFixture(50, 3, 7)), kOk);
    ASSERT_EQ(context_->Revisions().size(), 3u);
    size_t total = 0;
    for (auto& r : context_->Revisions()) total += r->GetTintMap().size();
    EXPECT_EQ(total, 50u);
    EXPECT_EQ(context_->declaredByJci[0x0E], 50);
    EXPECT_EQ(context_->Revisions()[1]->GetRidDependent(), AsGuid<ExtendedGUID>(MakeGuid(0, 1, 0x22)));
}

TEST_F(OneNodeList, FragmentShapes) {
    StoreWriter w;
    Ref empty{0, 0};
    // A fragment whose first node has id 0 still gives its next reference.
    Ref second = w.WriteFragment({Node{0x004, Bytes(20, 0)}}, empty, true);
    Ref first = w.WriteFragment({Node{0, {}}}, second, false);
    w.Finish(first, kSectionFileType);
    EXPECT_EQ(read(w.bytes()), kOk);

    // A terminator ends the fragment: the malformed node behind it is not read.
    StoreWriter t;
    Ref r = t.WriteFragment({Terminator(), Node{0x025, {1}}}, empty, true);
    t.Finish(r, kSectionFileType);
    EXPECT_EQ(read(t.bytes()), kOk);

    // A 36-byte fragment holds no node; 35 bytes is malformed.
    StoreWriter s;
    Bytes frag(36, 0);
    for (int i = 0; i < 8; ++i) frag[16 + i] = 0xFF;
    Ref f = s.Append(frag);
    s.Finish(f, kSectionFileType);
    EXPECT_EQ(read(s.bytes()), kOk);
    StoreWriter s35;
    Ref f35 = s35.Append(Bytes(35, 0));
    s35.Finish(f35, kSectionFileType);
    EXPECT_EQ(read(s35.bytes()), kMalformed);
}

TEST_F(OneNodeList, UnknownTypesAreSkippedAndCounted) {
    ASSERT_EQ(read(section({Node{0x3A0, Bytes(6, 0)}, GlobalIdEntry(0, MakeGuid(9).guid)})), kOk);
    EXPECT_EQ(context_->skipped[0x3A0], 1);
    EXPECT_EQ(context_->GlobalIdCount(), 1u);
}

struct BadNode {
    const char* name;
    Node node;
    uint32_t status;
};

TEST_F(OneNodeList, NodeBodiesTooShortAndRefusedNotebooks) {
    // The body runs to the end of the fragment, so each node sits alone in a
    // fragment that ends with its body (the last 20 bytes, zero, end the list).
    Bytes shortString = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
    shortString.resize(24, 0);
    const std::vector<BadNode> cases = {
        {"encryption key", RefNode(0x07C, Ref{0, 0}, 9), kEncrypted},
        {"revision start 0x01B short of 54", Node{0x01B, Bytes(53, 0)}, kMalformed},
        {"revision start 0x01E short of 46", Node{0x01E, Bytes(45, 0)}, kMalformed},
        {"declaration short of R + 10", Node{0x02D, Bytes(21, 0)}, kMalformed},
        {"file data short of its GUID", Node{0x094, Bytes(27, 0)}, kMalformed},
        {"stored string past the body", Node{0x072, shortString}, kMalformed},
    };
    for (const BadNode& c : cases) {
        SCOPED_TRACE(c.name);
        StoreWriter w;
        Bytes f(16, 0);
        PutU32(f, uint32_t(c.node.id) | (uint32_t(4 + c.node.body.size()) << 10));
        f.insert(f.end(), c.node.body.begin(), c.node.body.end());
        Ref r = w.Append(f);
        w.Finish(r, kSectionFileType);
        EXPECT_EQ(read(w.bytes()), c.status);
    }
    StoreWriter z;
    Bytes f(16, 0);
    PutU32(f, 0x004);  // FileNodeID 4, Size 0
    f.resize(48, 0);
    Ref r = z.Append(f);
    z.Finish(r, kSectionFileType);
    EXPECT_EQ(read(z.bytes()), kMalformed);
}

TEST_F(OneNodeList, EncryptionKeyAfterPagesFailsTheRead) {
    StoreWriter w;
    PropSet p;
    Ref chunk = w.Append(ObjectChunk(p));
    EXPECT_EQ(read(section({Declaration(chunk, 1, 0, 0x0B), RefNode(0x07C, Ref{0, 0}, 1)}, w)), kEncrypted);
}

TEST_F(OneNodeList, ClassIndexIsTheWholeIndex) {
    StoreWriter w;
    PropSet p;
    Ref chunk = w.Append(ObjectChunk(p));
    ASSERT_EQ(read(section({Declaration(chunk, 1, 0, 0x4D),            // paragraph style, not 13
                            Declaration(chunk, 2, 0, 0x16),            // declares nothing
                            Declaration(chunk, 3, 0, 0x17),            // declares nothing
                            Declaration(chunk, 4, 0, 0x0456),          // index 0x56: declared
                            Declaration2(chunk, 5, 0, 0x0012004D),     // u32 JCID: index 0x4D
                            Declaration2(chunk, 6, 0, 0x00060017)},    // index 0x17: nothing
                           w)),
              kOk);
    EXPECT_EQ(context_->declaredByJci, (std::map<uint32_t, int>{{0x4D, 2}, {0x56, 1}}));
}

TEST_F(OneNodeList, RevisionsRootsAndIndexRanges) {
    StoreWriter w;
    PropSet p;
    Ref chunk = w.Append(ObjectChunk(p));
    std::vector<Node> nodes = {GlobalIdEntry(0, MakeGuid(0x70).guid), GlobalIdEntry(1, MakeGuid(0x71).guid),
                               GlobalIdEntry(2, MakeGuid(0x72).guid), RootReference(3, 1, 1),
                               RevisionStart(MakeGuid(2), MakeGuid(1)),
                               GlobalIdRange(0, 3, 10), GlobalIdRange(0, 0, 20),
                               GlobalIdRange(0, 0xFFFFFFFF, 30),  // bounded by the source map
                               Revision(chunk, 5, 10)};
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(read(section(nodes, w)), kOk);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, kHangLimit);
    ASSERT_EQ(context_->Revisions().size(), 2u);
    const CObjectSet& second = *context_->Revisions()[1];
    EXPECT_EQ(second.GetIndex(10), 0u);
    EXPECT_EQ(second.GetIndex(12), 2u);
    EXPECT_EQ(second.GetIndex(13), kUnknownGuidIndex);
    EXPECT_EQ(second.GetIndex(32), 2u);
    EXPECT_EQ(context_->Revisions()[0]->GetRoot(1)->GetValue(), (1u << 8) | 3);
    // The revision of an undeclared object is stored with class 0.
    ASSERT_NE(second.Find(5), nullptr);
    EXPECT_EQ(second.Find(5)->GetJCI(), 0u);
}

TEST_F(OneNodeList, EmbeddedFileDeclarations) {
    StoreWriter w;
    uint8_t guid[16] = {0xAB};
    Ref data = w.Append(Bytes(40, 1));
    ASSERT_EQ(read(section({FileDataObjectRef(data, guid),
                            FileDataDeclaration(1, 0, u"<ifndf>{7B5C52E4-D88C-4DA7-AEB1-5378D02996D3}", u".png"),
                            FileDataDeclaration(2, 0, u"", u"")},
                           w)),
              kOk);
    ASSERT_EQ(context_->subFiles.size(), 1u);
    EXPECT_EQ(context_->subFiles[0].first, data.stp);
    EXPECT_EQ(context_->subFileRefs,
              (std::vector<std::string>{"<ifndf>{7B5C52E4-D88C-4DA7-AEB1-5378D02996D3}", ""}));
}

TEST_F(OneNodeList, NestingLimitIsFiveHundredLevels) {
    EXPECT_EQ(read(NestedListsFixture(500)), kOk);
    EXPECT_EQ(read(NestedListsFixture(501)), kMalformed);
}

// A revision that names its own rid as the one it depends on maps a range of
// its own entries: what it held when the range came is mapped, once; the
// entries the range adds are not walked again (2^32 of them otherwise).
TEST_F(OneNodeList, IndexRangeOverTheRevisionItself) {
    std::vector<Node> nodes = {RevisionStart(MakeGuid(2), MakeGuid(2)), GlobalIdEntry(0, MakeGuid(0x70).guid),
                               GlobalIdRange(0, 0xFFFFFFFF, 1)};
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(read(section(nodes)), kOk);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, kHangLimit);
    ASSERT_EQ(context_->Revisions().size(), 2u);
    const CObjectSet& self = *context_->Revisions()[1];
    EXPECT_EQ(self.GetIndex(0), self.GetIndex(1));
    EXPECT_EQ(self.GetIndex(2), kUnknownGuidIndex);
    EXPECT_EQ(self.GetTIndexMap().size(), 2u);
}

TEST_F(OneNodeList, LoopsAndFanOutEndInBoundedTime) {
    const Bytes loop = FragmentLoopFixture();
    const Bytes fanOut = FanOutFixture(500);
    const Bytes deep = DeepPropertySetFixture(1000000);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(read(loop), kMalformed);
    EXPECT_EQ(read(fanOut), kMalformed);
    EXPECT_EQ(read(deep), kMalformed);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, kHangLimit);
}

TEST_F(OneNodeList, ReferencesPastTheFileAreRefusedBeforeAnyBuffer) {
    StoreWriter w;
    // A root list of 4 GiB - 1 bytes: refused without sizing a buffer by it.
    w.Finish(Ref{1024, 0xFFFFFFFF}, kSectionFileType);
    EXPECT_EQ(read(w.bytes()), kMalformed);
    // An object chunk past the end: refused; one cut short by the end is read.
    StoreWriter c;
    PropSet p;
    p.U32(PropId(1, 5), 7);
    Bytes chunk = ObjectChunk(p);
    Ref at = c.Append(chunk);
    Ref longer{at.stp, at.cb + 1000000};
    EXPECT_EQ(read(section({Declaration(Ref{1u << 30, 100}, 1, 0, 0x0B)}, c)), kMalformed);
    EXPECT_EQ(read(section({Declaration(longer, 1, 0, 0x0B)}, c)), kOk);
}

}  // namespace
