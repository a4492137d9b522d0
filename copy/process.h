// Run settings and run state of the copy utility and the routine that
// handles one enumerated source file: destination path, skims, warnings,
// prompts, copy or conversion, verification and error handling.
#pragma once

#include "lib/convert.h"
#include "lib/dateskim.h"
#include "lib/name.h"
#include "lib/timedate.h"
#include "lib/unixcopy.h"
#include "lib/unixdir.h"

#include <cstdint>
#include <string>
#include <unordered_map>

// What the command line asks for; fixed once the options are read and
// checked.
struct RunSettings {
    std::string FilePattern;
    bool HavePattern = false;
    std::string Dir;             // destination, always ending in a separator
    std::string DestinationWord; // the destination as typed
    bool HaveDestination = false;
    int Flat = 0;
    int Recurse = 0;
    int Verify = 0;
    int SimpleVerify = 0;
    int Nop = 0;
    int ExistWarn = 0;
    int DirExist = 0;
    int ModifiedOnly = 0;
    int Prompt = 0;
    int CheckForOverwrite = 1;
    int Convert = 0;
    int ForceConvert = 0;
    int LowercaseFilename = 0;
    int KillFile = 0;
    int Touch = 0;
    int Unattrib = 0;
    int IgnoreErrors = 0;
    int DoRename = 0;
    int Loop = 0;
    int SkimLater = 0;
    std::string SkimLaterPattern;
    const char* Examine = nullptr;
    TIMEDATE After, Before, On;
    uint32_t dwSkimFlags = 0;
};

// What the run changes as it goes: the counters and the answer "all", and
// what each unit keeps between its calls.
struct RunState {
    uint64_t FilesTaken = 0;   // files taken for copying in the current pass
    uint64_t FilesCopied = 0;  // of those, the ones really copied
    uint64_t BytesCopied = 0;  // the sizes of the files really copied
    uint64_t FilesSeen = 0;    // files of the run that the pattern selected
    uint64_t Errors = 0;       // failures of the whole run
    uint64_t PassErrors = 0;   // failures of the current pass
    int CopyAll = 0;
    int NoConsole = 0;         // the last question could not be asked
    // Every destination written in this run, with the source written there,
    // so that no file of the run overwrites another one's copy.
    std::unordered_map<std::string, std::string> Written;
    NameEnumState enumeration;
    SkimState skim;
    CopyBuffer copy;
    ConvertBuffers conversion;
};

// Handles one enumerated source file.
void process(const RunSettings& settings, RunState& state, dir_entry* entry);
// Handles a directory or entry of the file set that could not be read: an
// error that ends the run, or under -I one that is counted.
void enumeration_failed(const RunSettings& settings, RunState& state, const char* path, int error);
// One answer from the console: 1 for yes or all, 0 for no (also when there
// is no console, which sets NoConsole, or its input has ended).
int yes(RunState& state);
int verifyfile(const RunSettings& settings, const char* fn1, const char* fn2, int64_t* size1, int64_t* size2,
               int fOutput);
