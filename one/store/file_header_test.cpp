// File header, chunk references in every width, compact IDs.
#include <gtest/gtest.h>

#include <vector>

#include "one/store/chunk_reference.h"
#include "one/store/compact_id.h"
#include "one/store/file_header.h"
#include "one/testing/store_writer.h"
#include "one/util/status.h"

namespace {

using namespace jotbinder;

std::vector<uint8_t> header(const uint8_t type[16], uint64_t stp, uint32_t cb) {
    std::vector<uint8_t> h(kFileHeaderSize, 0);
    std::copy(type, type + 16, h.begin());
    for (int i = 0; i < 8; ++i) h[kRootListReferenceOffset + i] = uint8_t(stp >> (8 * i));
    for (int i = 0; i < 4; ++i) h[kRootListReferenceOffset + 8 + i] = uint8_t(cb >> (8 * i));
    return h;
}

TEST(OneHeader, DocumentTypesAndRootReference) {
    CFileHeader h;
    auto s = header(jotbinder::testing::kSectionFileType, 1024, 512);
    ASSERT_EQ(h.Init(s.data(), s.size()), kOk);
    EXPECT_EQ(h.GetDocType(), DOCTYPE_SECTION);
    ASSERT_NE(h.GetReference(REF_ROOT_FILE_NODE_LIST), nullptr);
    EXPECT_EQ(h.GetReference(REF_ROOT_FILE_NODE_LIST)->GetStp(), 1024u);
    EXPECT_EQ(h.GetReference(REF_ROOT_FILE_NODE_LIST)->GetCb(), 512u);
    EXPECT_EQ(h.GetReference(E_REF(1)), nullptr);

    auto t = header(jotbinder::testing::kTocFileType, 1024, 512);
    ASSERT_EQ(h.Init(t.data(), t.size()), kOk);
    EXPECT_EQ(h.GetDocType(), DOCTYPE_TOC);

    const uint8_t other[16] = {1, 2, 3};
    auto o = header(other, 1024, 512);
    ASSERT_EQ(h.Init(o.data(), o.size()), kOk);
    EXPECT_EQ(h.GetDocType(), DOCTYPE_NONE);
}

TEST(OneHeader, ZeroRootAndShortHeader) {
    CFileHeader h;
    auto z = header(jotbinder::testing::kSectionFileType, 0, 0);
    EXPECT_EQ(h.Init(z.data(), z.size()), kUnsupported);
    EXPECT_EQ(h.GetReference(REF_ROOT_FILE_NODE_LIST), nullptr);
    auto s = header(jotbinder::testing::kSectionFileType, 1024, 512);
    EXPECT_EQ(h.Init(s.data(), 199), kMalformed);
}

struct RefCase {
    uint8_t stpFormat, cbFormat;
    std::vector<uint8_t> bytes;
    uint64_t stp, cb;
    uint32_t width;
};

TEST(OneChunkReference, EveryWidthAndScale) {
    const std::vector<RefCase> cases = {
        {0, 0, {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}, 1, 2, 12},
        {1, 1, {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}, 1, 2, 12},
        {2, 2, {0x10, 0x00, 0x03}, 0x80, 24, 3},
        {3, 3, {0x01, 0, 0, 0, 0x02, 0x00}, 8, 16, 6},
    };
    for (const RefCase& c : cases) {
        CFileChunkReference r;
        r.Set(c.stpFormat, c.cbFormat);
        EXPECT_EQ(r.GetWidth(), c.width);
        ASSERT_EQ(r.Init(c.bytes.data()), kOk);
        EXPECT_EQ(r.GetStp(), c.stp);
        EXPECT_EQ(r.GetCb(), c.cb);
    }
    CFileChunkReference unset;
    const uint8_t b[12] = {};
    EXPECT_EQ(unset.Init(b), kMalformed);
    EXPECT_TRUE(unset.IsNil());
    EXPECT_TRUE(unset.IsZero());
    unset.Set(4, 4);  // formats above 3 change nothing
    EXPECT_EQ(unset.GetWidth(), 0u);
}

TEST(OneChunkReference, NilAndZero) {
    const uint8_t ones0[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    const uint8_t ones1[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0};
    CFileChunkReference64x32 a, b;
    ASSERT_EQ(a.Init(ones0), kOk);
    EXPECT_TRUE(a.IsNil());
    ASSERT_EQ(b.Init(ones1), kOk);
    EXPECT_FALSE(b.IsNil());
    EXPECT_FALSE(b.IsZero());
    // A scaled 2-byte position of 0xFFFF with length 0 is nil.
    CFileChunkReference c;
    c.Set(2, 2);
    const uint8_t s[3] = {0xFF, 0xFF, 0};
    ASSERT_EQ(c.Init(s), kOk);
    EXPECT_TRUE(c.IsNil());
    EXPECT_EQ(c.GetStp(), 0xFFFFu * 8);
}

TEST(OneCompactId, ReadAndSetParts) {
    CCompatID id;
    const uint8_t b[4] = {0x05, 0x02, 0x00, 0x00};
    ASSERT_EQ(id.Init(b, 4), kOk);
    EXPECT_EQ(id.GetN(), 5);
    EXPECT_EQ(id.GetGuidIndex(), 2u);
    EXPECT_EQ(id.GetValue(), 0x205u);
    id.SetGuidIndex(kUnknownGuidIndex);
    EXPECT_EQ(id.GetValue(), 0xFFFFFF05u);
    CCompatID untouched;
    EXPECT_EQ(untouched.Init(b, 3), kMalformed);
    EXPECT_EQ(untouched.GetValue(), 0u);
}

}  // namespace
