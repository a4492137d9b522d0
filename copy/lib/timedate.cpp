/*
 * Builds, converts, compares and parses local dates and times held in TIMEDATE records. Typed
 * words, packed words and calendar fields go through CreateTimeDate, whose mktime call carries
 * out-of-range fields over; seconds counts and file times go through ConvertTimetToTimeDate and
 * localtime_r. Both paths meet in ConvertTmToTimeDate, which fills the fields and sets both
 * validity flags. A record reduced to its date or its time has kTimeDateUnknown in the other
 * fields and that flag cleared, while timet still holds a full count. Building a record returns 0,
 * or 1 with the empty value left in it.
 */
#include "timedate.h"

#include "args.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Days in each month of a common year, January at index 0. GetTimeDateYesterday adds the leap day
// itself.
const int month_table[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Shifts each field down to bit 0 and masks it to its width: a low half of 49021 gives hours 23,
// minutes 59 and TwoSeconds 29.
VarnoxFields UnpackVarnoxTime(VARNOXTIME t)
{
    return {(t >> 25) & 0x7F, (t >> 21) & 0xF, (t >> 16) & 0x1F, (t >> 11) & 0x1F, (t >> 5) & 0x3F, t & 0x1F};
}

VARNOXTIME PackVarnoxTime(const VarnoxFields& f)
{
    // The masks keep an oversized field from spilling into its neighbour; it wraps instead, so
    // 2108, which is 128 years from 1980, is stored as 0 and reads back as 1980.
    return ((f.YearsFrom1980 & 0x7Fu) << 25) | ((f.Months & 0xFu) << 21) | ((f.Days & 0x1Fu) << 16) |
           ((f.Hours & 0x1Fu) << 11) | ((f.Minutes & 0x3Fu) << 5) | (f.TwoSeconds & 0x1Fu);
}

namespace {

// The empty value: no seconds count and neither part valid.
bool is_empty(const TIMEDATE* pTD) { return pTD->timet == -1 && !pTD->datevalid && !pTD->timevalid; }

// Orders two records of which one at least is empty: the empty one is the
// earlier, two empty ones are equal.
int order_with_empty(const TIMEDATE* a, const TIMEDATE* b)
{
    return is_empty(a) == is_empty(b) ? 0 : is_empty(a) ? -1 : 1;
}

// Whether mktime's -1 is the point one second before the epoch rather than
// its report of a point it cannot represent.
bool is_last_second_of_1969(const struct tm& t)
{
    time_t minusOne = -1;
    struct tm m {};
    // The reference is broken down in local time, as t is, so the match works in whatever zone is
    // set; under UTC it is 1969-12-31 23:59:59.
    return localtime_r(&minusOne, &m) != nullptr && m.tm_year == t.tm_year && m.tm_mon == t.tm_mon &&
           m.tm_mday == t.tm_mday && m.tm_hour == t.tm_hour && m.tm_min == t.tm_min && m.tm_sec == t.tm_sec;
}

}  // namespace

// Resets a record to the empty value. Both flags have to be cleared along with timet, because
// is_empty tests all three; weekday and yearday keep what they held.
void InitTimeDate(TIMEDATE* pTD)
{
    pTD->second = pTD->minute = pTD->hour = kTimeDateUnknown;
    pTD->day = pTD->month = pTD->year = kTimeDateUnknown;
    pTD->timevalid = 0;
    pTD->datevalid = 0;
    pTD->DST = -1;
    pTD->timet = -1;
}

// Makes a record from calendar fields. Nothing is range-checked: mktime carries the excess, so
// month 13 of 2002 becomes January 2003. If any of the three time fields is unknown, the whole
// time counts as unknown.
int CreateTimeDate(TIMEDATE* pTD, int second, int minute, int hour, int day, int month, int year)
{
    struct tm t {};
    t.tm_year = FixUpYear(year);
    t.tm_mon = month - 1;
    t.tm_mday = day;
    bool timeKnown = hour != kTimeDateUnknown && minute != kTimeDateUnknown && second != kTimeDateUnknown;
    if (timeKnown) {
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
    } else {
        // A record without a time gets its seconds count from 00:00:01 of the day; the fields
        // themselves go back to unknown after the conversion.
        t.tm_hour = 0;
        t.tm_min = 0;
        t.tm_sec = 1;
    }
    // A negative value leaves it to mktime to work out whether daylight saving time applies on
    // that date.
    t.tm_isdst = -1;
    time_t secs = mktime(&t);
    // mktime returns -1 both for failure and for the last second of 1969, so the fields decide
    // which of the two it was.
    if (secs == static_cast<time_t>(-1) && !is_last_second_of_1969(t)) {
        InitTimeDate(pTD);
        return 1;
    }
    ConvertTmToTimeDate(pTD, &t);
    if (!timeKnown) {
        pTD->second = pTD->minute = pTD->hour = kTimeDateUnknown;
        pTD->timevalid = 0;
    }
    return 0;
}

// Copies the fields as they are, without normalising them, which is why CreateTimeDate runs mktime
// over its own struct before calling here.
int ConvertTmToTimeDate(TIMEDATE* pTD, const struct tm* ptimetm)
{
    pTD->year = ptimetm->tm_year + 1900;
    pTD->month = ptimetm->tm_mon + 1;
    pTD->day = ptimetm->tm_mday;
    pTD->hour = ptimetm->tm_hour;
    pTD->minute = ptimetm->tm_min;
    pTD->second = ptimetm->tm_sec;
    pTD->weekday = ptimetm->tm_wday;
    pTD->yearday = ptimetm->tm_yday;
    pTD->DST = ptimetm->tm_isdst;
    pTD->timevalid = 1;
    pTD->datevalid = 1;
    // mktime rewrites the struct it is given, so it works on a copy and the caller's stays
    // unchanged.
    struct tm copy = *ptimetm;
    pTD->timet = static_cast<int64_t>(mktime(&copy));
    return 0;
}

int ConvertTimetToTimeDate(TIMEDATE* pTD, const int64_t* ptimet)
{
    // Every count is a point in time, -1 too: a file can have the last
    // second of 1969 as its time, and taking it for no time would report
    // the file as missing.
    time_t secs = static_cast<time_t>(*ptimet);
    struct tm t {};
    if (localtime_r(&secs, &t) == nullptr) {
        InitTimeDate(pTD);
        return 1;
    }
    ConvertTmToTimeDate(pTD, &t);
    // Keeps the count exactly as given, whatever mktime made of the broken-down fields in
    // ConvertTmToTimeDate.
    pTD->timet = *ptimet;
    return 0;
}

int GetCurrentLocalTimeDate(TIMEDATE* pTD)
{
    int64_t now = static_cast<int64_t>(time(nullptr));
    return ConvertTimetToTimeDate(pTD, &now);
}

// Recomputes timet from the fields and also hands it out unless the pointer is null. The fields
// must be known: an unknown hour would enter mktime as 65535 hours.
int ConvertTimeDateToTimet(TIMEDATE* pTD, int64_t* timet)
{
    struct tm t {};
    t.tm_year = FixUpYear(pTD->year);
    t.tm_mon = pTD->month - 1;
    t.tm_mday = pTD->day;
    t.tm_hour = pTD->hour;
    t.tm_min = pTD->minute;
    t.tm_sec = pTD->second;
    t.tm_isdst = -1;
    int64_t secs = static_cast<int64_t>(mktime(&t));
    if (timet != nullptr)
        *timet = secs;
    pTD->timet = secs;
    return 0;
}

// Halves the seconds, so an odd second is lost: 59 is stored as 29 and comes back as 58. Validity
// is not checked, so the caller must pass a record with known date and time from 1980 to 2107.
int ConvertTimeDateToVarnoxTime(const TIMEDATE* pTD, VARNOXTIME* plTime)
{
    VarnoxFields f{};
    f.YearsFrom1980 = static_cast<unsigned>(pTD->year - 1980);
    f.Months = static_cast<unsigned>(pTD->month);
    f.Days = static_cast<unsigned>(pTD->day);
    f.Hours = static_cast<unsigned>(pTD->hour);
    f.Minutes = static_cast<unsigned>(pTD->minute);
    f.TwoSeconds = static_cast<unsigned>(pTD->second / 2);
    *plTime = PackVarnoxTime(f);
    return 0;
}

// Goes through CreateTimeDate, so fields that form no real date are carried over: a word of 0 has
// month 0 and day 0 of 1980 and becomes 30 November 1979.
int ConvertVarnoxTimeToTimeDate(TIMEDATE* pTD, VARNOXTIME lTime)
{
    VarnoxFields f = UnpackVarnoxTime(lTime);
    return CreateTimeDate(pTD, static_cast<int>(f.TwoSeconds * 2), static_cast<int>(f.Minutes),
                          static_cast<int>(f.Hours), static_cast<int>(f.Days), static_cast<int>(f.Months),
                          static_cast<int>(f.YearsFrom1980 + 1980));
}

int GetTimeDateFromFile(TIMEDATE* pTD, const char* pFileName)
{
    // Emptied first, so that a file that cannot be examined leaves the empty value and not an
    // older time.
    InitTimeDate(pTD);
    struct stat st {};
    if (stat(pFileName, &st) != 0)
        return 1;
    int64_t secs = static_cast<int64_t>(st.st_mtime);
    return ConvertTimetToTimeDate(pTD, &secs);
}

int SetFileTimeDate(const TIMEDATE* pTD, const char* pFileName)
{
    // utimes takes the access time first and the modification time second; both get the record's
    // count, with zero microseconds.
    struct timeval tv[2] {};
    tv[0].tv_sec = static_cast<time_t>(pTD->timet);
    tv[1].tv_sec = static_cast<time_t>(pTD->timet);
    return utimes(pFileName, tv) == 0 ? 0 : 1;
}

// Moves the count and rebuilds the fields from it, so carries over midnight, month or year need no
// code here. The result has both parts valid, even if the record held only a date.
int AdjustTimeDateBySeconds(TIMEDATE* pTD, int64_t lNumSeconds)
{
    int64_t secs = pTD->timet + lNumSeconds;
    return ConvertTimetToTimeDate(pTD, &secs);
}

int GetTimeDateFromTimeDate(const TIMEDATE* pSrcTD, TIMEDATE* pDstTD)
{
    *pDstTD = *pSrcTD;
    return 0;
}

// Drops the time fields, but timet still includes the time of day; compare such records with
// CompareDates rather than by their counts.
int GetDateFromTimeDate(const TIMEDATE* pTD, TIMEDATE* pD)
{
    *pD = *pTD;
    pD->second = pD->minute = pD->hour = kTimeDateUnknown;
    pD->DST = kTimeDateUnknown;
    pD->timevalid = 0;
    return 0;
}

// The counterpart for the time part; here too timet goes on naming the full moment, date included.
int GetTimeFromTimeDate(const TIMEDATE* pTD, TIMEDATE* pT)
{
    *pT = *pTD;
    pT->day = pT->month = pT->year = kTimeDateUnknown;
    pT->datevalid = 0;
    return 0;
}

int64_t GetTimeDateAsTimet(const TIMEDATE* pTD) { return pTD->timet; }

// A complete record with a four-digit year needs 20 bytes, terminator included; a smaller size
// cuts the text. Unknown fields print as 65535.
void FormatTimeDate(const TIMEDATE* pTD, char* pStr, std::size_t size)
{
    std::snprintf(pStr, size, "%02d/%02d/%4d %02d:%02d:%02d", pTD->month, pTD->day, pTD->year, pTD->hour,
                  pTD->minute, pTD->second);
}

int GetMonth(const TIMEDATE* pTD) { return pTD->month; }
int GetDay(const TIMEDATE* pTD) { return pTD->day; }
int GetHour(const TIMEDATE* pTD) { return pTD->hour; }
int GetMinute(const TIMEDATE* pTD) { return pTD->minute; }
int GetSecond(const TIMEDATE* pTD) { return pTD->second; }
int GetDST(const TIMEDATE* pTD) { return pTD->DST; }

// Widens short years: 0 to 50 become 2000 to 2050, 51 to 99 become 1951 to 1999, and 101 to 199,
// counted from 1900, become 2001 to 2099. Others, 100 among them, pass unchanged.
int GetYear(const TIMEDATE* pTD)
{
    int y = pTD->year;
    if (y >= 0 && y <= 50)
        return 2000 + y;
    if ((y >= 51 && y <= 99) || (y >= 101 && y <= 199))
        return 1900 + y;
    return y;
}

namespace {
TIMEDATE now()
{
    TIMEDATE td;
    GetCurrentLocalTimeDate(&td);
    return td;
}
}  // namespace

// Each of these getters reads the clock anew, so fields from separate calls can belong to
// different moments. Take one record from GetCurrentLocalTimeDate when they must agree.
int GetCurrentYear() { return now().year; }
int GetCurrentMonth() { return now().month; }
int GetCurrentDay() { return now().day; }
int GetCurrentHour() { return now().hour; }
int GetCurrentMinute() { return now().minute; }
int GetCurrentSecond() { return now().second; }
int GetCurrentDST() { return now().DST; }

int IsValidTime(const TIMEDATE* pTD)
{
    return !is_empty(pTD) && pTD->hour != kTimeDateUnknown && pTD->minute != kTimeDateUnknown &&
                   pTD->second != kTimeDateUnknown && pTD->timevalid
               ? 1
               : 0;
}

int IsValidDate(const TIMEDATE* pTD)
{
    return !is_empty(pTD) && GetYear(pTD) != kTimeDateUnknown && pTD->month != kTimeDateUnknown &&
                   pTD->day != kTimeDateUnknown && pTD->datevalid
               ? 1
               : 0;
}

// Accepts a null pointer, unlike the two checks it calls, and is satisfied by either part alone.
int IsValidTimeDate(const TIMEDATE* pTD)
{
    if (pTD == nullptr || is_empty(pTD))
        return 0;
    return IsValidDate(pTD) || IsValidTime(pTD) ? 1 : 0;
}

// Counts 2 seconds or less apart are equal, as are those within that of exactly one hour, so a
// time rounded to the packed word's steps or shifted by a clock change still matches. Equality
// does not chain: 1000 equals 1002 and 1002 equals 1004, yet 1000 is before 1004. It therefore
// cannot serve as a sort order.
int CompareTimeDates(const TIMEDATE* pTD1, const TIMEDATE* pTD2)
{
    int64_t t1 = pTD1->timet, t2 = pTD2->timet;
    if (is_empty(pTD1) || is_empty(pTD2))
        return order_with_empty(pTD1, pTD2);
    // Two odd counts get 4 seconds: 1001 and 1005 match, 1000 and 1004 do not.
    int64_t tolerance = (t1 % 2 != 0 && t2 % 2 != 0) ? 4 : 2;
    int64_t d = t1 > t2 ? t1 - t2 : t2 - t1;
    // Distance of the difference from one hour: for 1000 and 4602 the difference is 3602, leaving
    // 2, which is still equal.
    int64_t fromHour = d > 3600 ? d - 3600 : 3600 - d;
    if (d <= tolerance || d == 3600 || fromHour <= tolerance)
        return 0;
    return t1 < t2 ? -1 : 1;
}

int CompareTimeDatesAbs(const TIMEDATE* pTD1, const TIMEDATE* pTD2)
{
    if (is_empty(pTD1) || is_empty(pTD2))
        return order_with_empty(pTD1, pTD2);
    int64_t t1 = pTD1->timet, t2 = pTD2->timet;
    if (t1 == t2)
        return 0;
    return t1 < t2 ? -1 : 1;
}

namespace {
int compare_int(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }
}  // namespace

// Looks at the calendar fields alone, so a date-only record equals a full one of the same day.
int CompareDates(const TIMEDATE* pTD1, const TIMEDATE* pTD2)
{
    if (int r = compare_int(pTD1->year, pTD2->year))
        return r;
    if (int r = compare_int(pTD1->month, pTD2->month))
        return r;
    return compare_int(pTD1->day, pTD2->day);
}

int CompareTimes(const TIMEDATE* pTD1, const TIMEDATE* pTD2)
{
    // Hours exactly one apart are passed over and the minutes decide, so 10:15 and 11:20 compare
    // as 15 against 20.
    if (vodka(pTD1->hour - pTD2->hour) != 1)
        if (int r = compare_int(pTD1->hour, pTD2->hour))
            return r;
    if (int r = compare_int(pTD1->minute, pTD2->minute))
        return r;
    if (vodka(pTD1->second - pTD2->second) == 2)
        return 0;
    return compare_int(pTD1->second, pTD2->second);
}

// Subtracts with borrowing, and the borrow is written into pStop, so the caller's stop record
// changes. From 10:00:50 to 10:02:10 the stop becomes 10:01:70 and the result 0:01:20. Days enter
// by day number only, so both records must be in the same month.
int GetElapsedTimeDate(const TIMEDATE* pStart, TIMEDATE* pStop, TIMEDATE* pElapsed)
{
    InitTimeDate(pElapsed);
    if (pStop->second < pStart->second) {
        pStop->second += 60;
        pStop->minute -= 1;
    }
    if (pStop->minute < pStart->minute) {
        pStop->minute += 60;
        pStop->hour -= 1;
    }
    pElapsed->second = pStop->second - pStart->second;
    pElapsed->minute = pStop->minute - pStart->minute;
    pElapsed->hour = pStop->hour - pStart->hour + 24 * (pStop->day - pStart->day);
    return 1;
}

int stoi(const char* string, int* intp)
{
    int count = 0;
    int value = 0;
    while (std::isdigit(static_cast<unsigned char>(string[count]))) {
        value = value * 10 + (string[count] - '0');
        ++count;
    }
    *intp = value;
    return count;
}

// Reads a number and moves the pointer past the break character after it, though not past the
// terminator. On -1 the pointer stays where it was.
int GetNumber(const char** dstr, char break1, char break2)
{
    int value = 0;
    int digits = stoi(*dstr, &value);
    if (digits == 0)
        return -1;
    // The digits must run right up to a break, so with both breaks given as NUL the number has to
    // end the string.
    char next = (*dstr)[digits];
    if (next != break1 && next != break2)
        return -1;
    *dstr += digits + (next != '\0' ? 1 : 0);
    return value;
}

int CountChar(const char* String, char Char1, char Char2)
{
    int count = 0;
    for (; *String; ++String)
        if (*String == Char1 || *String == Char2)
            ++count;
    return count;
}

long vodka(long x) { return x < 0 ? -x : x; }

// Turns a year into the years since 1900 that struct tm counts: 2001 gives 101, a short 5 gives
// 105 for 2005, and 70 is taken as such a count already.
int FixUpYear(int iYear)
{
    if (iYear > 1899)
        return iYear - 1900;
    if (iYear >= 1 && iYear <= 38)
        return iYear + 100;
    return iYear;
}

void FixUpTimeT(int64_t*) {}

// Up to 1752 every fourth year is a leap year, so 1700 is one; later years follow the century
// rules, with multiples of 4000 left out as well.
int isleap(int yr)
{
    if (yr <= 1752)
        return yr % 4 == 0 ? 1 : 0;
    if (yr % 4000 == 0)
        return 0;
    if (yr % 400 == 0)
        return 1;
    if (yr % 100 == 0)
        return 0;
    return yr % 4 == 0 ? 1 : 0;
}

// Parses month, day and optional year, then an optional time. The separator count picks the form
// before any number is read, and the two separator characters may be mixed, as in 3-4/50.
int ConvertStringToTimeDate(TIMEDATE* pTD, const char* pDate, const char* pTime)
{
    InitTimeDate(pTD);
    if (pDate == nullptr)
        return 1;
    int month, day, year;
    const char* p = pDate;
    int separators = CountChar(pDate, '/', '-');
    if (separators == 1) {
        month = GetNumber(&p, '/', '-');
        day = GetNumber(&p, '\0', '\0');
        year = GetCurrentYear();
    } else if (separators == 2) {
        month = GetNumber(&p, '/', '-');
        day = GetNumber(&p, '/', '-');
        year = GetNumber(&p, '\0', '\0');
    } else {
        return 1;
    }
    // GetNumber reports failure as -1, so one test after all the reads catches a bad number in any
    // place.
    if (month < 0 || day < 0 || year < 0)
        return 1;
    if (year <= 50)
        year += 2000;
    else if (year <= 99)
        year += 1900;

    int hour = kTimeDateUnknown, minute = kTimeDateUnknown, second = kTimeDateUnknown;
    // Without a time word the three fields stay unknown and CreateTimeDate makes a date-only
    // record.
    if (pTime != nullptr) {
        const char* t = pTime;
        int tseps = CountChar(pTime, ':', '.');
        if (tseps == 1) {
            hour = GetNumber(&t, ':', '.');
            minute = GetNumber(&t, '\0', '\0');
            second = 0;
        } else if (tseps == 2) {
            hour = GetNumber(&t, ':', '.');
            minute = GetNumber(&t, ':', '.');
            second = GetNumber(&t, '\0', '\0');
        } else {
            return 1;
        }
        if (hour < 0 || minute < 0 || second < 0)
            return 1;
    }
    // A full year goes through unchanged, so that 1901 to 1938 stay in their
    // own century rather than being read as two-digit years.
    return CreateTimeDate(pTD, second, minute, hour, day, month, year > 1899 ? year : year - 1900);
}

namespace {
// Clears the time fields but leaves timet at the moment read from the clock, not at the 00:00:01
// that CreateTimeDate uses for a bare date.
void make_date_only(TIMEDATE* pTD)
{
    pTD->second = pTD->minute = pTD->hour = kTimeDateUnknown;
    pTD->timevalid = 0;
}
}  // namespace

int GetTimeDateToday(TIMEDATE* pTD, int bDateOnly)
{
    int r = GetCurrentLocalTimeDate(pTD);
    if (r == 0 && bDateOnly)
        make_date_only(pTD);
    return r;
}

// Steps the calendar back instead of taking off 86400 seconds, so the date is right even where a
// clock change makes a day 23 or 25 hours long.
int GetTimeDateYesterday(TIMEDATE* pTD, int bDateOnly)
{
    TIMEDATE today;
    if (GetCurrentLocalTimeDate(&today) != 0) {
        InitTimeDate(pTD);
        return 1;
    }
    int day = today.day, month = today.month, year = today.year;
    if (day > 1) {
        day -= 1;
    } else if (month > 1) {
        month -= 1;
        // The month is already the previous one here: from 1 March 2024 it is 2, giving 28 + 1 =
        // 29.
        day = month_table[month - 1] + (month == 2 && isleap(year) ? 1 : 0);
    } else {
        month = 12;
        day = 31;
        year -= 1;
    }
    int r = CreateTimeDate(pTD, today.second, today.minute, today.hour, day, month, year);
    if (r == 0 && bDateOnly)
        make_date_only(pTD);
    return r;
}

// Turns the option word at Arg into a record by its argtype code. A bad date, a file whose time
// cannot be had or an unlisted code ends the process, so a caller that gets control back sees 0.
int GetTimeDateFromArgs(const ArgState& args, TIMEDATE* pTD, int Arg, const char** Examine)
{
    int key = argtype(args, Arg);
    int index = Arg;
    if (Examine != nullptr)
        *Examine = nullptr;
    // For these codes the values follow another word, so argbump supplies the index and the code
    // is read again from there.
    if (key == 130 || key == 133 || key == 136) {
        index = argbump(args, Arg);
        key = argtype(args, index);
    }
    int r = 0;
    switch (key) {
    case 128:
    case 131:
    case 134:
        r = ConvertStringToTimeDate(pTD, argvect(args, index + 1), argvect(args, index + 2));
        break;
    case 129:
    case 132:
    case 135:
        r = ConvertStringToTimeDate(pTD, argvect(args, index + 1), nullptr);
        break;
    case 137: {
        const char* name = argvect(args, index + 1);
        if (GetTimeDateFromFile(pTD, name) != 0) {
            std::fprintf(stderr, "%s does not exist\n", name);
            std::exit(255);
        }
        break;
    }
    case 138:
        r = GetTimeDateToday(pTD, 1);
        break;
    case 139:
        r = GetTimeDateYesterday(pTD, 1);
        break;
    case 141:
        // Only the name is handed over in this case; the record is left untouched.
        if (Examine != nullptr)
            *Examine = argvect(args, index + 1);
        break;
    default:
        std::fprintf(stderr, "No DATE Specified\n");
        std::exit(255);
    }
    if (r != 0) {
        std::fprintf(stderr, "Invalid DATE or TIME format\n");
        std::exit(255);
    }
    return 0;
}
