/*
 * Checks the date-time library through its public functions: parsing, packing, year rules,
 * tolerant and calendar comparison, and the empty value. The fixture fixes the time zone before
 * each test, so expected seconds counts can be written as plain numbers. Parsing and comparison
 * run over tables of cases, while the other tests build records and inspect their fields.
 */
#include "timedate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Sets the zone to UTC for each test; tzset has to follow setenv so that the C library takes up
// the new value.
class TimeDate : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// One parse: the two words, the expected return value and the expected fields. When result is 1
// the fields are not compared, so those rows hold zeros.
struct ParseCase {
    const char* date;
    const char* time;
    int result;
    int year, month, day, hour, minute, second;
};

constexpr int U = kTimeDateUnknown;

// Besides plain forms, the rows cover mixed separators, the two-digit limit (50 is 2050, 99 is
// 1999), full years before 1938 that must keep their century, and overflow carried by mktime,
// where 12/32/01 becomes 1 January 2002. The last five must be refused.
const ParseCase kParse[] = {
    {"12/25/01", "23:59:59", 0, 2001, 12, 25, 23, 59, 59},
    {"12-25-99", nullptr, 0, 1999, 12, 25, U, U, U},
    {"1/2/2024", "7.05", 0, 2024, 1, 2, 7, 5, 0},
    {"3-4/50", "1:2:3", 0, 2050, 3, 4, 1, 2, 3},
    {"6/15/1925", "12:00", 0, 1925, 6, 15, 12, 0, 0},
    {"1/1/1901", nullptr, 0, 1901, 1, 1, U, U, U},
    {"7/4/2040", "00:00:00", 0, 2040, 7, 4, 0, 0, 0},
    {"13/1/02", nullptr, 0, 2003, 1, 1, U, U, U},
    {"12/32/01", nullptr, 0, 2002, 1, 1, U, U, U},
    {"12/25/01x", nullptr, 1, 0, 0, 0, 0, 0, 0},
    {"12//01", nullptr, 1, 0, 0, 0, 0, 0, 0},
    {"1225", nullptr, 1, 0, 0, 0, 0, 0, 0},
    {"12/25/01", "25", 1, 0, 0, 0, 0, 0, 0},
    {"12/25/01", "1:x", 1, 0, 0, 0, 0, 0, 0},
};

TEST_F(TimeDate, ParsesCommandLineWords)
{
    for (const ParseCase& c : kParse) {
        TIMEDATE td;
        int r = ConvertStringToTimeDate(&td, c.date, c.time);
        ASSERT_EQ(r, c.result) << c.date;
        if (r != 0) {
            // A refused word must leave the empty count, not a half-filled record.
            EXPECT_EQ(td.timet, -1);
            continue;
        }
        EXPECT_EQ(td.year, c.year) << c.date;
        EXPECT_EQ(td.month, c.month) << c.date;
        EXPECT_EQ(td.day, c.day) << c.date;
        EXPECT_EQ(td.hour, c.hour) << c.date;
        EXPECT_EQ(td.minute, c.minute) << c.date;
        EXPECT_EQ(td.second, c.second) << c.date;
        EXPECT_EQ(td.timevalid, c.hour != U ? 1 : 0);
        EXPECT_EQ(td.datevalid, 1);
    }
}

TEST_F(TimeDate, OneSeparatorUsesTheCurrentYear)
{
    TIMEDATE td;
    ASSERT_EQ(ConvertStringToTimeDate(&td, "2/3", nullptr), 0);
    EXPECT_EQ(td.year, GetCurrentYear());
    EXPECT_EQ(td.month, 2);
    EXPECT_EQ(td.day, 3);
}

// The count for 2100 does not fit in 32 bits, so this fails if it is narrowed on the way there or
// back.
TEST_F(TimeDate, DatesAfter2038HaveTheirOwnSeconds)
{
    TIMEDATE td;
    ASSERT_EQ(CreateTimeDate(&td, 0, 0, 0, 1, 1, 2100), 0);
    EXPECT_EQ(td.timet, 4102444800LL);
    int64_t back = 0;
    ConvertTimeDateToTimet(&td, &back);
    EXPECT_EQ(back, 4102444800LL);
}

struct CompareCase {
    int64_t t1, t2;
    int expected;
};

TEST_F(TimeDate, TolerantComparison)
{
    // Two odd counts may differ by 4 and others by 2; the rows from 4600 on test the same margin
    // around one hour, where 4603 is 3 seconds too far.
    const CompareCase cases[] = {
        {1000, 1000, 0}, {1000, 1002, 0}, {1000, 1003, -1}, {1003, 1000, 1}, {1001, 1005, 0},
        {1000, 1004, -1}, {1000, 4600, 0}, {1000, 4601, 0}, {1000, 4602, 0}, {1000, 4603, -1},
        {-1, -1, 0}, {-1, 5, -1}, {5, -1, 1},
    };
    for (const CompareCase& c : cases) {
        // Fresh records have both flags clear, so a count of -1 makes one empty and therefore
        // earlier than any other count.
        TIMEDATE a, b;
        a.timet = c.t1;
        b.timet = c.t2;
        EXPECT_EQ(CompareTimeDates(&a, &b), c.expected) << c.t1 << " vs " << c.t2;
    }
}

TEST_F(TimeDate, CalendarComparison)
{
    TIMEDATE a, b;
    CreateTimeDate(&a, 0, 0, 23, 25, 12, 2001);
    // With the time unknown, b must still equal a, which is at 23:00 on the same day.
    CreateTimeDate(&b, U, U, U, 25, 12, 2001);
    EXPECT_EQ(CompareDates(&a, &b), 0);
    CreateTimeDate(&b, U, U, U, 26, 12, 2001);
    EXPECT_EQ(CompareDates(&a, &b), -1);
}

TEST_F(TimeDate, LeapYears)
{
    EXPECT_EQ(isleap(1700), 1);
    EXPECT_EQ(isleap(1800), 0);
    EXPECT_EQ(isleap(1900), 0);
    EXPECT_EQ(isleap(2000), 1);
    EXPECT_EQ(isleap(2024), 1);
    EXPECT_EQ(isleap(2023), 0);
    EXPECT_EQ(isleap(4000), 0);
}

// Second 59 is packed as 29 and unpacks as 58, the loss of the two-second step.
TEST_F(TimeDate, PackedWord)
{
    TIMEDATE td;
    ASSERT_EQ(CreateTimeDate(&td, 59, 59, 23, 25, 12, 2001), 0);
    VARNOXTIME packed = 0;
    ConvertTimeDateToVarnoxTime(&td, &packed);
    VarnoxFields f = UnpackVarnoxTime(packed);
    EXPECT_EQ(f.YearsFrom1980, 21u);
    EXPECT_EQ(f.Months, 12u);
    EXPECT_EQ(f.Days, 25u);
    EXPECT_EQ(f.Hours, 23u);
    EXPECT_EQ(f.Minutes, 59u);
    EXPECT_EQ(f.TwoSeconds, 29u);
    EXPECT_EQ(packed, (21u << 25) | (12u << 21) | (25u << 16) | (23u << 11) | (59u << 5) | 29u);

    TIMEDATE back;
    ASSERT_EQ(ConvertVarnoxTimeToTimeDate(&back, packed), 0);
    EXPECT_EQ(back.year, 2001);
    EXPECT_EQ(back.second, 58);
}

TEST_F(TimeDate, YearNormalisation)
{
    // The values sit on the edges of GetYear's ranges; 100 belongs to none of them and stays as it
    // is.
    const int in[] = {0, 50, 51, 99, 100, 101, 199, 2001};
    const int out[] = {2000, 2050, 1951, 1999, 100, 2001, 2099, 2001};
    for (std::size_t i = 0; i < std::size(in); ++i) {
        TIMEDATE td;
        td.year = in[i];
        EXPECT_EQ(GetYear(&td), out[i]);
    }
    EXPECT_EQ(FixUpYear(2001), 101);
    EXPECT_EQ(FixUpYear(5), 105);
    EXPECT_EQ(FixUpYear(70), 70);
}

TEST_F(TimeDate, YesterdayIsOneDayBeforeToday)
{
    TIMEDATE today, yesterday;
    ASSERT_EQ(GetTimeDateToday(&today, 1), 0);
    ASSERT_EQ(GetTimeDateYesterday(&yesterday, 1), 0);
    EXPECT_EQ(IsValidTime(&yesterday), 0);
    EXPECT_EQ(IsValidDate(&yesterday), 1);
    TIMEDATE next;
    // Adding 1 to the day may pass the end of the month; CreateTimeDate carries it, so day 32 of a
    // 31-day month is the 1st of the next.
    CreateTimeDate(&next, U, U, U, yesterday.day + 1, yesterday.month, yesterday.year);
    EXPECT_EQ(CompareDates(&next, &today), 0);
}

TEST_F(TimeDate, SmallRoutines)
{
    int v = 0;
    EXPECT_EQ(stoi("123x", &v), 3);
    EXPECT_EQ(v, 123);
    const char* p = "12/34";
    EXPECT_EQ(GetNumber(&p, '/', '-'), 12);
    EXPECT_STREQ(p, "34");
    // The number now ends at the terminator, which is not among the breaks given, so it is
    // refused.
    EXPECT_EQ(GetNumber(&p, '/', '-'), -1);
    EXPECT_EQ(CountChar("1-2/3", '/', '-'), 2);
    EXPECT_EQ(vodka(-5), 5);
}

TEST_F(TimeDate, EmptyValue)
{
    TIMEDATE td;
    CreateTimeDate(&td, 1, 1, 1, 1, 1, 2000);
    InitTimeDate(&td);
    EXPECT_EQ(td.timet, -1);
    EXPECT_EQ(IsValidTimeDate(&td), 0);
    EXPECT_EQ(IsValidTimeDate(nullptr), 0);
}

// One second before the epoch is a file's time like any other, not the
// empty value: it is valid, later than no time, and compares with its
// neighbours.
TEST_F(TimeDate, LastSecondOf1969IsATime)
{
    int64_t minusOne = -1, zero = 0;
    TIMEDATE td, epoch, empty, typed;
    EXPECT_EQ(ConvertTimetToTimeDate(&td, &minusOne), 0);
    EXPECT_EQ(td.timet, -1);
    EXPECT_EQ(td.year, 1969);
    EXPECT_EQ(td.second, 59);
    EXPECT_EQ(IsValidTimeDate(&td), 1);
    EXPECT_EQ(IsValidTime(&td), 1);
    EXPECT_EQ(IsValidDate(&td), 1);
    ConvertTimetToTimeDate(&epoch, &zero);
    InitTimeDate(&empty);
    EXPECT_EQ(CompareTimeDates(&td, &epoch), 0);  // within the tolerance
    EXPECT_EQ(CompareTimeDates(&td, &empty), 1);
    EXPECT_EQ(CompareTimeDates(&empty, &td), -1);
    EXPECT_EQ(CompareTimeDatesAbs(&td, &epoch), -1);
    EXPECT_EQ(CompareTimeDatesAbs(&empty, &td), -1);
    // mktime gives -1 for this valid moment, so CreateTimeDate has to tell it from a failure.
    EXPECT_EQ(CreateTimeDate(&typed, 59, 59, 23, 31, 12, 1969), 0);
    EXPECT_EQ(typed.timet, -1);
    EXPECT_EQ(IsValidTimeDate(&typed), 1);
}
}  // namespace
