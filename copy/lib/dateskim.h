// Date skim: whether a file's modification time lies inside the bounds the
// user gave, where a bound may be a fixed date or the time of the
// corresponding file in an examined tree or a timestamp file.
#pragma once

#include "hashtbl.h"
#include "timedate.h"
#include "unixdir.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Date-skim bits.
constexpr uint32_t kSkimAfter = 0x1;
constexpr uint32_t kSkimBefore = 0x2;
constexpr uint32_t kSkimOn = 0x4;
constexpr uint32_t kSkimExaminedAfter = 0x10;
constexpr uint32_t kSkimExaminedBefore = 0x20;
constexpr uint32_t kSkimExaminedOn = 0x40;
constexpr uint32_t kSkimFlat = 0x1000;
constexpr uint32_t kSkimWarnMissing = 0x2000;

// What the skim keeps for the run: the loaded timestamp table (or none), and
// whether the examined name has been inspected (done once per run).
struct SkimState {
    HASHTABLE* ExamineTable = nullptr;
    int gbExamineOpenAttempted = 0;
};

// The part of an entry's directory that is rebuilt below a destination or an
// examined directory: the leading directories the pattern itself names are
// dropped (a names-file pattern, beginning with "@", keeps them all), then a
// ":\" pair and one leading separator are skipped.
std::string RelativeDirectory(const std::string& directory, const std::string& pattern);

// 1 outside the bounds (skip), 0 inside (copy), -1 the examined time it
// needs does not exist.
int IsOutsideTimeDateRange(SkimState& skim, const dir_entry* pDirEntry, const char* pExamine, const char* pPattern,
                           TIMEDATE* pAfterTD, TIMEDATE* pBeforeTD, TIMEDATE* pOnTD, TIMEDATE* pExamineTD,
                           uint32_t dwSkimFlags);
// The same with bounds as seconds counts: -3 the examined time, 0 no bound.
int isoutsidedaterange(SkimState& skim, const dir_entry* DirEntry, const char* Examine, const char* Pattern, int Flat,
                       int64_t After, int64_t Before, int64_t On, int64_t* retExamineDate, int warn);
// Loads an open timestamp file (named name, for messages) into the table.
void BuildExamineTable(SkimState& skim, FILE* fp, const char* name);
// Frees the table; the next run inspects its examined name again.
void StopTimeDateSkim(SkimState& skim);
void stopdateskim(SkimState& skim);
