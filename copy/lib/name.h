// File-set enumeration: path patterns, "[literal]" names and names files
// ("@file", "@@file", "@@" for standard input), with recursion; and the small
// text tools for quoting and splitting names.
#pragma once

#include "unixdir.h"

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The routine handed to nameenum; the flag bits 0x1C choose which member is
// called: 0 entry, 4 nameDir, 8 path, 16 entryComment, 20 nameDirComment,
// 24 pathComment (also called with a null path for comment-only lines).
struct NameRoutine {
    std::function<void(dir_entry*)> entry;
    std::function<void(const char* name, const char* directory)> nameDir;
    std::function<void(const char* path)> path;
    std::function<void(dir_entry*, const char* comment)> entryComment;
    std::function<void(const char* name, const char* directory, const char* comment)> nameDirComment;
    std::function<void(const char* path, const char* comment)> pathComment;
    // Called, whatever the form, when a directory cannot be read or the
    // status of an entry cannot be had (error is the error number); without
    // it the enumerator prints the system's message for the path.
    std::function<void(const char* path, int error)> failure;
};

enum NameEnumFlags {
    kNameRecurse = 0x1,
    kNameDiskInfo = 0x2,
    kNameNoLookup = 0x4,
    kNameKeepAsFound = 0x20,
    kNameCountMissing = 0x40,
};

// What a plain name that ends in a separator is searched with: the whole
// directory.
inline constexpr const char* default_pattern = "*";

// What the enumerator keeps across its calls and levels for one run.
struct NameEnumState {
    int recursiondepth = 0;  // names-file nesting; directory recursion does not count
    int filesnotfound = 0;   // the count that ends the run
    int nameflag = 0;        // list mode of "@@"
    std::string comment;     // comment of the names-file line being read
    int infoset = 0, bps = 0, spc = 0, cpu = 0;  // disk geometry, recorded once
    // Directories being descended under recursion, to stop at a link that
    // leads back into the tree.
    std::vector<std::pair<dev_t, ino_t>> descent;
};

// Enumerates namefile, calling routine per entry. A "[literal]" is rewritten
// in place to its inner text. When an enumeration outside any names file
// ends with names counted as not found, the process ends with that count
// (at most 255) as its status.
void nameenum(NameEnumState& state, std::string& namefile, const NameRoutine& routine, int flags);
void nameproc(NameEnumState& state, std::string& namefile, int dirs, int stats, int exp, const NameRoutine& routine);

// Position of the name part: after the last unquoted separator that comes
// before the first unquoted wildcard.
const char* filespec(const char* text);
std::string dirspec(const std::string& text);
std::string quotefilespec(const std::string& in);
std::string unquotefilespec(const std::string& in);
std::string doublequotefilespec(const char* dir, const char* name);
void undoublequotefilespec(std::string* text);
// Cuts line to its name and stores the rest in comment.
void parsenameline(std::string* line, std::string* comment);
// 0 and one line in buffer, or 1 at the end of the stream.
int nameline(FILE* stream, std::string* buffer);
// Replaces every "[NAME]" by the value of the environment variable NAME.
// Returns false when the references do not come to an end.
bool CheckEnv(std::string* line);
int isalluppercasefilename(const char* text);
void lowerfilename(char* text);
