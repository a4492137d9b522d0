// Property sets: sizes of every type, the type-0 rule, flattening of nested
// sets, and hostile lengths, counts and depths.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "one/testing/fixtures.h"
#include "one/store/property_set.h"
#include "one/testing/store_writer.h"
#include "one/util/status.h"

namespace {

using namespace jotbinder;
using namespace jotbinder::testing;

uint32_t init(CPropertySet& s, const Bytes& b) { return s.Init(b.data(), b.size()); }

struct SizeCase {
    const char* name;
    Bytes bytes;
    uint32_t status;
    uint64_t size;
    size_t entries;
};

Bytes ids(std::initializer_list<uint32_t> list, const Bytes& values = {}) {
    Bytes b;
    PutU16(b, uint16_t(list.size()));
    for (uint32_t id : list) PutU32(b, id);
    b.insert(b.end(), values.begin(), values.end());
    return b;
}

TEST(OnePropertySet, SizesOfEveryShape) {
    Bytes len0 = {0, 0, 0, 0};
    Bytes big = {0, 0, 0, 0x40};
    Bytes array0 = {0, 0, 0, 0};
    Bytes array2;
    PutU32(array2, 2);
    PutU32(array2, PropId(0, 0x11));
    PutU16(array2, 0);
    PutU16(array2, 0);
    const std::vector<SizeCase> cases = {
        {"empty", {0, 0}, kOk, 2, 0},
        {"second id of type 0", ids({PropId(1, 5), PropId(2, 0)}, {1, 2, 3, 4}), kOk, 6, 0},
        {"bool in the id", ids({PropId(1, 2) | 0x80000000u}), kOk, 6, 1},
        {"7 of length 0", ids({PropId(1, 7)}, len0), kOk, 10, 1},
        {"7 of length 0x40000000", ids({PropId(1, 7)}, big), kOk, 11, 1},
        {"10 with count 0", ids({PropId(1, 0x10)}, array0), kOk, 10, 1},
        {"10 with two empty sets", ids({PropId(1, 0x10)}, array2), kOk, 18, 1},
        {"types E and 14", ids({PropId(1, 0xE), PropId(2, 0x14)}), kOk, 10, 2},
        {"D holds a count", ids({PropId(1, 0xD)}, {3, 0, 0, 0}), kOk, 10, 1},
        {"u64 cut short", ids({PropId(1, 6)}, {1, 2, 3}), kMalformed, 6, 1},
        {"id cut short", {1, 0, 1, 2}, kMalformed, 2, 0},
        {"set shorter than its count", {1}, kMalformed, 0, 0},
        {"10 whose id is not 11", ids({PropId(1, 0x10)}, {1, 0, 0, 0, 0, 0, 0, 0x14}), kMalformed, 6, 1},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPropertySet s;
        EXPECT_EQ(init(s, c.bytes), c.status);
        EXPECT_EQ(s.GetSize(), c.size);
        EXPECT_EQ(s.IDs().size(), c.entries);
    }
}

TEST(OnePropertySet, ValuesAndTypes) {
    PropSet p;
    p.Add(PropId(1, 2) | 0x80000000u).U32(PropId(2, 5), 0x11223344).Text(PropId(3, 7), {'h', 'i'});
    Bytes b = p.Serialize();
    CPropertySet s;
    ASSERT_EQ(init(s, b), kOk);
    ASSERT_EQ(s.Data().size(), 3u);
    EXPECT_EQ(s.GetType(0), 2);
    EXPECT_EQ(s.Data()[0]->GetData()[0], 0x80);
    EXPECT_EQ(s.Data()[1]->GetData()[3], 0x11);
    EXPECT_EQ(s.Data()[2]->GetSize(), 6u);
    EXPECT_EQ(s.Data()[2]->GetData()[1], 'i');
    EXPECT_EQ(s.GetID(7), 0u);
    EXPECT_EQ(s.GetType(7), 0);
}

TEST(OnePropertySet, NestedSetsAreFlattenedInOrder) {
    PropSet inner;
    inner.U32(PropId(11, 5), 1).U32(PropId(12, 5), 2).U32(PropId(13, 5), 3);
    PropSet inArray;
    inArray.U32(PropId(21, 5), 4);
    PropSet outer;
    outer.Nested(PropId(1, 0x11), inner).Array(PropId(2, 0x10), {inArray, inArray}).U32(PropId(3, 5), 9);
    Bytes b = outer.Serialize();
    CPropertySet s;
    ASSERT_EQ(init(s, b), kOk);
    EXPECT_EQ(s.GetSize(), b.size());
    std::vector<uint32_t> got;
    for (auto& id : s.IDs()) got.push_back(id.GetID() & 0x3FFFFFF);
    EXPECT_EQ(got, (std::vector<uint32_t>{1, 2, 3, 11, 12, 13, 21, 21}));
    EXPECT_EQ(s.Data().size(), got.size());
}

TEST(OnePropertySet, HostileInputFailsFastAndCheaply) {
    auto t0 = std::chrono::steady_clock::now();
    // A type-7 length of 1 GiB with a few bytes behind it: refused before any
    // allocation of that size.
    Bytes huge = ids({PropId(1, 7)}, {0, 0, 0, 0x3F, 1, 2, 3});
    CPropertySet a;
    EXPECT_EQ(init(a, huge), kMalformed);
    // Sets nested a million deep: refused at the depth limit.
    Bytes deep;
    for (int i = 0; i < 1000000; ++i) {
        PutU16(deep, 1);
        PutU32(deep, PropId(1, 0x11));
    }
    PutU16(deep, 0);
    CPropertySet d;
    EXPECT_EQ(init(d, deep), kMalformed);
    // The same nesting within the limit reads.
    Bytes ok;
    for (uint32_t i = 0; i < kMaxPropertySetDepth; ++i) {
        PutU16(ok, 1);
        PutU32(ok, PropId(1, 0x11));
    }
    PutU16(ok, 0);
    CPropertySet o;
    EXPECT_EQ(init(o, ok), kOk);
    // An array of 2^32-1 sets in a few bytes ends with the bytes.
    Bytes many;
    PutU32(many, 0xFFFFFFFF);
    PutU32(many, PropId(0, 0x11));
    for (int i = 0; i < 100; ++i) PutU16(many, 0);
    CPropertySet m;
    EXPECT_EQ(init(m, ids({PropId(1, 0x10)}, many)), kMalformed);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, kHangLimit);
}

}  // namespace
