// Date-time library: a point in time as a broken-down local date and time
// with separate validity for the date part and the time part, plus the
// matching seconds count; conversions to and from the packed DOS-style
// 32-bit date-time word; command-line date parsing; tolerant comparison.
#pragma once

#include <cstdint>
#include <ctime>

struct ArgState;

constexpr int32_t kTimeDateUnknown = 0xFFFF;

struct TIMEDATE {
    int32_t second = kTimeDateUnknown;
    int32_t minute = kTimeDateUnknown;
    int32_t hour = kTimeDateUnknown;
    int32_t timevalid = 0;
    int32_t day = kTimeDateUnknown;
    int32_t month = kTimeDateUnknown;
    int32_t year = kTimeDateUnknown;
    int32_t datevalid = 0;
    int32_t weekday = 0;
    int32_t yearday = 0;
    int32_t DST = -1;
    // Seconds since the epoch; -1 with neither part valid is the empty
    // value, as -1 is also the last second of 1969 (a file's time like any
    // other).
    int64_t timet = -1;
};

// Packed date-time word: bits 25-31 years from 1980, 21-24 month, 16-20 day,
// 11-15 hours, 5-10 minutes, 0-4 seconds / 2. Always handled as a value, so
// its meaning does not depend on the host's byte order.
using VARNOXTIME = uint32_t;

struct VarnoxFields {
    unsigned YearsFrom1980, Months, Days, Hours, Minutes, TwoSeconds;
};
VarnoxFields UnpackVarnoxTime(VARNOXTIME lTime);
VARNOXTIME PackVarnoxTime(const VarnoxFields& f);

extern const int month_table[12];

void InitTimeDate(TIMEDATE* pTD);
int CreateTimeDate(TIMEDATE* pTD, int second, int minute, int hour, int day, int month, int year);
int ConvertTmToTimeDate(TIMEDATE* pTD, const struct tm* ptimetm);
int ConvertTimetToTimeDate(TIMEDATE* pTD, const int64_t* ptimet);
int GetCurrentLocalTimeDate(TIMEDATE* pTD);
int ConvertTimeDateToTimet(TIMEDATE* pTD, int64_t* timet);
int ConvertTimeDateToVarnoxTime(const TIMEDATE* pTD, VARNOXTIME* plTime);
int ConvertVarnoxTimeToTimeDate(TIMEDATE* pTD, VARNOXTIME lTime);
int GetTimeDateFromFile(TIMEDATE* pTD, const char* pFileName);
int SetFileTimeDate(const TIMEDATE* pTD, const char* pFileName);
int AdjustTimeDateBySeconds(TIMEDATE* pTD, int64_t lNumSeconds);
int GetTimeDateFromTimeDate(const TIMEDATE* pSrcTD, TIMEDATE* pDstTD);
int GetDateFromTimeDate(const TIMEDATE* pTD, TIMEDATE* pD);
int GetTimeFromTimeDate(const TIMEDATE* pTD, TIMEDATE* pT);
int64_t GetTimeDateAsTimet(const TIMEDATE* pTD);
void FormatTimeDate(const TIMEDATE* pTD, char* pStr, std::size_t size);

int GetMonth(const TIMEDATE* pTD);
int GetDay(const TIMEDATE* pTD);
int GetYear(const TIMEDATE* pTD);
int GetHour(const TIMEDATE* pTD);
int GetMinute(const TIMEDATE* pTD);
int GetSecond(const TIMEDATE* pTD);
int GetDST(const TIMEDATE* pTD);
int GetCurrentYear();
int GetCurrentMonth();
int GetCurrentDay();
int GetCurrentHour();
int GetCurrentMinute();
int GetCurrentSecond();
int GetCurrentDST();

int IsValidTime(const TIMEDATE* pTD);
int IsValidDate(const TIMEDATE* pTD);
int IsValidTimeDate(const TIMEDATE* pTD);

int CompareTimeDates(const TIMEDATE* pTD1, const TIMEDATE* pTD2);
int CompareTimeDatesAbs(const TIMEDATE* pTD1, const TIMEDATE* pTD2);
int CompareDates(const TIMEDATE* pTD1, const TIMEDATE* pTD2);
int CompareTimes(const TIMEDATE* pTD1, const TIMEDATE* pTD2);
int GetElapsedTimeDate(const TIMEDATE* pStart, TIMEDATE* pStop, TIMEDATE* pElapsed);

int ConvertStringToTimeDate(TIMEDATE* pTD, const char* pDate, const char* pTime);
int GetTimeDateToday(TIMEDATE* pTD, int bDateOnly);
int GetTimeDateYesterday(TIMEDATE* pTD, int bDateOnly);
// Reads the date of the -a, -b or -o option word at Arg; -e stores its name
// through Examine. Ends the process with status 255 on a bad date.
int GetTimeDateFromArgs(const ArgState& args, TIMEDATE* pTD, int Arg, const char** Examine);

int stoi(const char* string, int* intp);
int GetNumber(const char** dstr, char break1, char break2);
int CountChar(const char* String, char Char1, char Char2);
long vodka(long x);
int FixUpYear(int iYear);
void FixUpTimeT(int64_t* pTimet);
int isleap(int yr);
