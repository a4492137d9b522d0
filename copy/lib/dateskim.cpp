/*
 * Decides whether a directory entry should be copied by comparing its time with up to three
 * bounds. IsOutsideTimeDateRange does the work, and isoutsidedaterange turns bounds in seconds
 * into its flags and structures. An examined time comes from a timestamp file, loaded once into
 * the table in SkimState, or else from the corresponding file below the examined directory.
 * StopTimeDateSkim must run before a different examined name can take effect.
 */
#include "dateskim.h"

#include "name.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>

namespace {

constexpr uint32_t kExamineTableBuckets = 32766;

bool is_sep(char c) { return c == '/' || c == '\\'; }
bool ends_in_sep(const std::string& s) { return !s.empty() && is_sep(s.back()); }

// Ignores case and treats both slashes as equal, so "SRC/" matches "src\".
bool chars_match(char a, char b)
{
    if (is_sep(a) && is_sep(b))
        return true;
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

void open_examined_once(SkimState& skim, const char* pExamine)
{
    if (skim.gbExamineOpenAttempted)
        return;
    // Set ahead of the checks, so a name that is a directory or can't be opened is not tried again
    // for each entry. The table then stays null, which selects the lookup in a tree.
    skim.gbExamineOpenAttempted = 1;
    if (pExamine == nullptr)
        return;
    std::string name = NativePath(pExamine);
    if (name.empty() || ends_in_sep(name))
        return;
    struct stat st {};
    if (stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return;
    FILE* fp = std::fopen(name.c_str(), "rb");
    if (fp == nullptr)
        return;
    BuildExamineTable(skim, fp, name.c_str());
    std::fclose(fp);
}

// A bound without a time of day compares by date only, so a file from 23:00 on the bound's own day
// counts as equal to it.
int compare_with_bound(const TIMEDATE* file, const TIMEDATE* bound)
{
    return IsValidTime(bound) ? CompareTimeDates(file, bound) : CompareDates(file, bound);
}

}  // namespace

std::string RelativeDirectory(const std::string& directory, const std::string& pattern)
{
    std::size_t pos = 0;
    if (pattern.empty() || pattern[0] != '@') {
        // pos remembers the last separator matched. For "a/b/" against "a/b*" the walk fails at
        // index 3, pos is still 1, and the result is "b/". When the whole directory matches, pos
        // moves to its end and nothing is left.
        for (std::size_t i = 0;; ++i) {
            if (i == directory.size()) {
                pos = i;
                break;
            }
            if (i >= pattern.size() || !chars_match(directory[i], pattern[i]))
                break;
            if (is_sep(directory[i]))
                pos = i;
        }
    }
    std::string rest = directory.substr(pos);
    if (rest.size() >= 2 && rest[0] == ':' && is_sep(rest[1]))
        rest.erase(0, 2);
    // pos rests on the separator itself, which must go so that the result can be appended to
    // another directory. This also makes "/abs/dir/" relative for an "@" pattern.
    if (!rest.empty() && is_sep(rest[0]))
        rest.erase(0, 1);
    return rest;
}

int IsOutsideTimeDateRange(SkimState& skim, const dir_entry* pDirEntry, const char* pExamine, const char* pPattern,
                           TIMEDATE* pAfterTD, TIMEDATE* pBeforeTD, TIMEDATE* pOnTD, TIMEDATE* pExamineTD,
                           uint32_t dwSkimFlags)
{
    TIMEDATE fileTime = pDirEntry->timedate;
    // Cleared first, so the caller sees an invalid time on the paths that find no examined file.
    if (pExamineTD != nullptr)
        InitTimeDate(pExamineTD);
    const uint32_t examinedFlags = kSkimExaminedAfter | kSkimExaminedBefore | kSkimExaminedOn;
    const uint32_t boundFlags = kSkimAfter | kSkimBefore | kSkimOn;

    if ((dwSkimFlags & examinedFlags) || pExamine != nullptr) {
        if (pDirEntry->dir)
            return 1;
        open_examined_once(skim, pExamine);

        TIMEDATE examined;
        std::string msgDir, msgName = pDirEntry->filename;
        if (skim.ExamineTable != nullptr) {
            // The table is keyed by the entry's own directory and name, not by a path relative to
            // the pattern.
            std::string source = pDirEntry->directory + pDirEntry->filename;
            LookupDirHashEntryTimeDate(skim.ExamineTable, source.c_str(), &examined, nullptr);
            msgDir = pDirEntry->directory;
        } else {
            std::string path = pExamine != nullptr ? pExamine : "";
            if (!path.empty() && !ends_in_sep(path))
                path += '/';
            if (!(dwSkimFlags & kSkimFlat))
                path += RelativeDirectory(pDirEntry->directory, pPattern != nullptr ? pPattern : "");
            msgDir = path;
            path += pDirEntry->filename;
            GetTimeDateFromFile(&examined, NativePath(path).c_str());
        }

        if (!IsValidTimeDate(&examined)) {
            std::string shown = doublequotefilespec(msgDir.c_str(), msgName.c_str());
            // With no bounds at all the call is an existence test, and the missing name itself is
            // the output.
            if (!(dwSkimFlags & (boundFlags | examinedFlags)))
                std::printf("%s\n", shown.c_str());
            else if (dwSkimFlags & kSkimWarnMissing) {
                if (skim.ExamineTable != nullptr)
                    std::printf("%s does not exist in timestamp file '%s'\n", shown.c_str(), pExamine);
                else
                    std::printf("%s does not exist\n", shown.c_str());
            }
            return -1;
        }
        if (pExamineTD != nullptr)
            *pExamineTD = examined;
        // The examined time replaces the caller's bound, and the fixed flag is added so that the
        // comparisons below handle both kinds. The caller's structure is changed by this.
        if (dwSkimFlags & kSkimExaminedAfter) {
            *pAfterTD = examined;
            dwSkimFlags |= kSkimAfter;
        }
        if (dwSkimFlags & kSkimExaminedBefore) {
            *pBeforeTD = examined;
            dwSkimFlags |= kSkimBefore;
        }
        if (dwSkimFlags & kSkimExaminedOn) {
            *pOnTD = examined;
            dwSkimFlags |= kSkimOn;
        }
        // The file exists and no bound was asked for, so there is nothing to copy.
        if (!(dwSkimFlags & boundFlags))
            return 1;
    }

    if (!(dwSkimFlags & boundFlags))
        return 0;
    // One satisfied bound is enough to copy. With the examined time as both the after and the
    // before bound, a file is copied whenever its time differs in either direction.
    if ((dwSkimFlags & kSkimBefore) && compare_with_bound(&fileTime, pBeforeTD) < 0)
        return 0;
    if ((dwSkimFlags & kSkimAfter) && compare_with_bound(&fileTime, pAfterTD) > 0)
        return 0;
    if ((dwSkimFlags & kSkimOn) && compare_with_bound(&fileTime, pOnTD) == 0)
        return 0;
    return 1;
}

int isoutsidedaterange(SkimState& skim, const dir_entry* DirEntry, const char* Examine, const char* Pattern, int Flat,
                       int64_t After, int64_t Before, int64_t On, int64_t* retExamineDate, int warn)
{
    constexpr int64_t kExamined = -3;
    uint32_t flags = (Flat ? kSkimFlat : 0) | (warn ? kSkimWarnMissing : 0);
    TIMEDATE after, before, on, examined;
    // Sorts one bound into no flag for 0, the examined flag for -3, or a converted time with the
    // fixed flag for other values.
    auto bound = [&flags](int64_t secs, TIMEDATE* td, uint32_t fixedFlag, uint32_t examinedFlag) {
        if (secs == kExamined)
            flags |= examinedFlag;
        else if (secs != 0) {
            ConvertTimetToTimeDate(td, &secs);
            flags |= fixedFlag;
        }
    };
    bound(After, &after, kSkimAfter, kSkimExaminedAfter);
    bound(Before, &before, kSkimBefore, kSkimExaminedBefore);
    bound(On, &on, kSkimOn, kSkimExaminedOn);
    int r = IsOutsideTimeDateRange(skim, DirEntry, Examine, Pattern, &after, &before, &on, &examined, flags);
    if (retExamineDate != nullptr)
        *retExamineDate = IsValidTimeDate(&examined) ? examined.timet : 0;
    return r;
}

// Reads lines of a name followed by a decimal stamp and skips those starting with ";". Failures
// end the process with code 255. The table pointer is overwritten, so an earlier table must have
// been freed.
void BuildExamineTable(SkimState& skim, FILE* fp, const char* name)
{
    skim.ExamineTable = CreateDirHashTable(kExamineTableBuckets, 1);
    if (skim.ExamineTable == nullptr) {
        std::fprintf(stderr, "Not enough memory for '-e filename'.\n");
        std::exit(255);
    }
    std::string line;
    while (nameline(fp, &line) == 0) {
        if (!line.empty() && line[0] == ';')
            continue;
        // parsenameline splits the line in place, and the error message needs it whole.
        std::string original = line;
        std::string rest;
        parsenameline(&line, &rest);
        if (rest.empty()) {
            std::fprintf(stderr, "Bad syntax in timestamp file '%s'\nLine: %s\n", name, original.c_str());
            std::exit(255);
        }
        std::string path = NativePath(unquotefilespec(line));
        std::size_t i = 0;
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t'))
            ++i;
        uint32_t stamp = 0;
        // Builds the number digit by digit and stops at the first other character: "123" goes
        // through 1 and 12 to 123.
        for (; i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])); ++i)
            stamp = stamp * 10u + static_cast<uint32_t>(rest[i] - '0');
        if (!AddDirHashEntry(skim.ExamineTable, path.c_str(), stamp, 0)) {
            std::fprintf(stderr, "Not enough memory for '-e filename'\n");
            std::exit(255);
        }
    }
}

void StopTimeDateSkim(SkimState& skim)
{
    if (skim.ExamineTable != nullptr) {
        DeleteDirHashTable(skim.ExamineTable);
        // Nulling the pointer lets a second call pass without freeing the table twice.
        skim.ExamineTable = nullptr;
    }
    skim.gbExamineOpenAttempted = 0;
}

void stopdateskim(SkimState& skim) { StopTimeDateSkim(skim); }
