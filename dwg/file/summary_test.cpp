// Summary elements, DWG dates and the code-page table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dwg/file/summary.h"
#include "platform/host/host.h"

namespace {

using namespace draftmoor;

// Exercises the summary elements, date conversion and code-page lookup against a real host object.
// Record keeps the host and a summary array that starts empty, passes calls on to dwgSumInfo and
// frees what they allocated. Its element tests run in sequence on one array, so the expected
// counts depend on the calls before them.
struct Record {
    gfhost::Host host{gfhost::HostOptions{}};
    tag_RQSummaryInfoEx rec{0, nullptr};
    ~Record() {
        _GFTPgfifServices* t = host.objServices();
        for (int32_t i = 0; i < rec.nElems; ++i) {
            RQSumInfoElemEx& e = rec.pElems[i];
            // Types 2 and 5 hold a number in uValue, so freeing it as a pointer would be wrong.
            if (e.bSet && e.nType != 2 && e.nType != 5) t->GFfree(t, reinterpret_cast<void*>(uintptr_t(e.uValue)));
            if (e.pcType) t->GFfree(t, e.pcType);
        }
        if (rec.pElems) t->GFfree(t, rec.pElems);
    }
    int Set(int32_t slot, const char* name, uint32_t type, const uint8_t* v, int32_t len) {
        return dwgSumInfo(host.objServices(), &rec, slot, name, type, v, len);
    }
};

TEST(SumInfo, TypesLengthsAndAppending) {
    Record r;
    const uint8_t ff[4] = {0xFF, 0xFF, 0x00, 0x00};
    ASSERT_EQ(r.Set(0, "A", 2, ff, 2), 0);
    // The first call creates all 43 fixed slots, not just the one it fills.
    EXPECT_EQ(r.rec.nElems, 43);
    EXPECT_EQ(int64_t(r.rec.pElems[0].uValue), -1);
    ASSERT_EQ(r.Set(0, "B", 2, ff, 4), 0);  // slot taken: appended
    EXPECT_EQ(r.rec.nElems, 44);
    EXPECT_EQ(r.rec.pElems[43].uValue, 65535u);
    EXPECT_STREQ(r.rec.pElems[43].pcType, "B");
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(r.Set(11, "TDCREATE", 3, eight, 8), 0);
    ASSERT_EQ(r.Set(11, "TDCREATE", 3, eight, 8), 0);
    // Slot 11 was free for the first call and taken for the second, which adds element 45.
    EXPECT_EQ(r.rec.nElems, 45);
    // Three refusals: a wrong length, then two types that are not accepted. Slot 12 stays unset.
    EXPECT_EQ(r.Set(12, "X", 3, eight, 7), 6);
    EXPECT_EQ(r.Set(12, "X", 4, eight, 8), 6);
    EXPECT_EQ(r.Set(12, "X", 9, eight, 8), 6);
    const uint8_t yes = 9;
    ASSERT_EQ(r.Set(13, "Flag", 5, &yes, 1), 0);
    EXPECT_EQ(r.rec.pElems[13].uValue, 1u);
    const uint8_t str[] = "Title";
    ASSERT_EQ(r.Set(1, "Title", 1, str, 0), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(uintptr_t(r.rec.pElems[1].uValue)), "Title");
    const char16_t wide[] = u"Hi";
    ASSERT_EQ(r.Set(7, "LastSavedBy", 6, reinterpret_cast<const uint8_t*>(wide), 0), 0);
    // Six bytes: two characters and the 16-bit terminator.
    EXPECT_EQ(memcmp(reinterpret_cast<void*>(uintptr_t(r.rec.pElems[7].uValue)), wide, 6), 0);
    EXPECT_EQ(dwgSumInfo(r.host.objServices(), nullptr, 0, "", 2, ff, 2), 6);
}

TEST(FileTime, DatesSpansAndLimits) {
    // mktime works in local time, so the zone is pinned to make the expected value hold on any
    // machine.
    setenv("TZ", "UTC", 1);
    tzset();
    gfhost::Host host{gfhost::HostOptions{}};
    uint64_t ft = 1;
    ASSERT_EQ(dwgFileTime(host.genServices(), 2451545, 43200000, 0, &ft), 0);
    // Noon on 1 January 2000 in Unix seconds, plus the seconds from 1601 to 1970, in 100 ns ticks.
    EXPECT_EQ(ft, (946728000ull + 11644473600ull) * 10000000ull);
    ASSERT_EQ(dwgFileTime(host.genServices(), 1, 0, 1, &ft), 0);
    EXPECT_EQ(ft, 864000000000ull);
    // Spans are exact to the tick (a double product gives 347659999999).
    ASSERT_EQ(dwgFileTime(host.genServices(), 0, 34766000, 1, &ft), 0);
    EXPECT_EQ(ft, 347660000000ull);
    // The year 1800 is refused.
    EXPECT_EQ(dwgFileTime(host.genServices(), 2378497 - 100, 0, 0, &ft), 6);
    // Negative and huge spans are clamped, not converted out of range.
    ASSERT_EQ(dwgFileTime(host.genServices(), -5, 0, 1, &ft), 0);
    EXPECT_EQ(ft, 0u);
    ASSERT_EQ(dwgFileTime(host.genServices(), int64_t(1) << 40, 0, 1, &ft), 0);
    EXPECT_EQ(ft, UINT64_MAX);
}

// Covers the last entry and the indexes just outside both ends of the table.
TEST(CodePages, Table) {
    EXPECT_EQ(dwgCharSet(nullptr, 30), 7u);
    EXPECT_EQ(dwgCharSet(nullptr, 23), 59u);
    EXPECT_EQ(dwgCharSet(nullptr, 45), 0u);
    EXPECT_EQ(dwgCharSet(nullptr, -1), 0u);
    EXPECT_EQ(dwgCharSet(nullptr, 2), 14u);
    EXPECT_EQ(dwgCharSet(nullptr, 10), 22u);
    EXPECT_EQ(dwgCharSet(nullptr, 44), 13u);
    EXPECT_EQ(dwgCharSet(nullptr, 39), 2u);
}

}  // namespace
