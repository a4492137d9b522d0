/*
 * Takes one file found by the directory search through filtering, prompting, copying and
 * verifying. process() derives the source and destination paths, drops files that the patterns,
 * dates or safeguards rule out, asks the user where needed, and then loops over copy_attempt until
 * the file is finished. RunState carries over from file to file: its counters, the "all" answer
 * that silences later prompts, and the map of destinations already written. Outcomes that end the
 * run leave through exit status 255 and never return, so a caller regains control only when the
 * run may go on.
 */
#include "process.h"

#include "lib/attrib.h"
#include "lib/convert.h"
#include "lib/dateskim.h"
#include "lib/makepath.h"
#include "lib/match.h"
#include "lib/name.h"
#include "lib/stricmp.h"
#include "lib/unixcopy.h"
#include "lib/varnoxerr.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Retries after the first copy: the fourth failed verification gives up.
constexpr int kMaxVerifyRetries = 3;
constexpr std::size_t kVerifyChunk = 65536;

bool is_sep(char c) { return c == '/' || c == '\\'; }

[[noreturn]] void fatal() { std::exit(255); }

[[noreturn]] void aborted()
{
    std::fprintf(stderr, "*** ABORTED ***\n");
    fatal();
}

// Resolves "." and ".." in a relative directory without looking at the
// disk; false when it climbs above its start.
bool normalise_relative(const std::string& rel, std::string* out)
{
    // "a/./b//../c" becomes "a/c/": empty and "." parts are dropped, and ".." removes the part
    // before it.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < rel.size()) {
        std::size_t end = rel.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = rel.size();
        std::string part = rel.substr(start, end - start);
        if (part == "..") {
            // "a/../../b" fails here: the first ".." removes "a" and the second finds nothing
            // left. out is not touched in that case.
            if (parts.empty())
                return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    out->clear();
    // Each part brings its own separator, so a file name can be appended directly, and an empty
    // result adds nothing.
    for (const std::string& p : parts)
        *out += p + "/";
    return true;
}

// What an error number of the copy routines means to the user.
enum class Failure { NoRoom, Missing, Denied, Network, Other };

Failure classify_error(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Failure::NoRoom;
    case ENOENT:
        return Failure::Missing;
    case EACCES:
    case EPERM:
    case EROFS:
        return Failure::Denied;
    case ENETUNREACH:
    case ENETDOWN:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENOLINK:
        return Failure::Network;
    default:
        return Failure::Other;
    }
}

void count_error(RunState& state)
{
    state.Errors += 1;
    state.PassErrors += 1;
}

// Ends the run on an error that asks no question, with the message for its
// kind on standard error.
[[noreturn]] void end_on_error(int err)
{
    switch (classify_error(err)) {
    case Failure::NoRoom:
        std::fprintf(stderr, "will not fit on this volume\n");
        break;
    case Failure::Denied:
        std::fprintf(stderr, "access denied (or directory is full)\n");
        break;
    // Missing and Network land here too when enumeration_failed passes them on; process() deals
    // with those two kinds itself before calling.
    default: {
        char* text = nullptr;
        if (FormatErrorMsg(1, err, &text, 1)) {
            std::fprintf(stderr, "%d: %s\n", err, text);
            FreeErrorMsg(text);
        } else {
            std::fprintf(stderr, "An unknown error occurred: %ld\n", static_cast<long>(err));
        }
        break;
    }
    }
    fatal();
}

// Makes a single attempt and returns 0, an error number or kErrorSameFile. process() may call it
// several times for one file, after making directories or after a failed verification, so the
// steps must bear repeating.
int copy_attempt(const RunSettings& settings, RunState& state, const std::string& fn, const std::string& pathname,
                 bool toNull)
{
    if (settings.Nop)
        return 0;
    // Has to come before the same-file check, as "NUL" is a marker here and not a path to compare.
    if (toNull)
        return copytonull(state.copy, fn.c_str());
    if (same_file(NativePath(fn).c_str(), NativePath(pathname).c_str()))
        return kErrorSameFile;  // before -k could change the source's permissions
    // The result is ignored because a destination that does not exist yet makes this call fail,
    // and that must not stop the copy.
    if (settings.KillFile)
        ClearReadOnly(pathname.c_str());
    int result = settings.Convert ? convertfile(state.conversion, settings.Convert, fn.c_str(), pathname.c_str(),
                                                settings.ForceConvert)
                                  : copyfile(state.copy, fn.c_str(), pathname.c_str(),
                                             settings.Touch ? kCopyKeepCurrentTime : 0);
    // Runs after a failed copy as well, but the value returned stays that of the copy.
    if (settings.Unattrib)
        ClearReadOnly(pathname.c_str());
    return result;
}

void print_stamp(const char* label, const TIMEDATE* td, uint64_t size, const char* path, bool newline)
{
    std::printf("    *** %s: %02u-%02u-%04u %02u:%02u:%02u %6lld  %s%s", label, static_cast<unsigned>(GetMonth(td)),
                static_cast<unsigned>(GetDay(td)), static_cast<unsigned>(GetYear(td)),
                static_cast<unsigned>(GetHour(td)), static_cast<unsigned>(GetMinute(td)),
                static_cast<unsigned>(GetSecond(td)), static_cast<long long>(size), path, newline ? "\n" : "");
}

// Chooses the destination by the first case that applies: discard, rename, flat, or the source
// tree rebuilt below settings.Dir. With escapes set, the returned path serves for the message only
// and must not be written to.
std::string destination_path(const RunSettings& settings, const dir_entry* entry, bool* toNull, bool* escapes)
{
    *toNull = false;
    *escapes = false;
    std::string dir = settings.Dir;
    if (dir.empty() || !is_sep(dir.back()))
        dir += '/';
    if (stricmp(settings.Dir.c_str(), "NUL\\") == 0) {
        *toNull = true;
        return "NUL";
    }
    std::string name = entry->filename;
    if (settings.LowercaseFilename)
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    // When renaming, Dir holds the whole target name plus one closing character, which is cut off:
    // "out/new.txt/" gives "out/new.txt".
    if (settings.DoRename)
        return settings.Dir.substr(0, settings.Dir.size() - 1);
    if (settings.Flat)
        return dir + name;
    // With Dir "out", a relative directory "sub/./x/" and the name "f", the result is
    // "out/sub/x/f".
    std::string rel = RelativeDirectory(entry->directory, settings.FilePattern);
    std::string normalised;
    *escapes = !normalise_relative(rel, &normalised);
    return dir + (*escapes ? rel : normalised) + name;
}

// Also reached with Nop, so a run that writes nothing counts and records files like a real one. An
// empty written, used for NUL, stays out of the map, so discarded files never clash.
void copied(RunState& state, const dir_entry* entry, const std::string& fn, const std::string& written)
{
    state.FilesCopied += 1;
    state.BytesCopied += entry->size;
    if (!written.empty())
        state.Written[written] = fn;
}

}  // namespace

// Returns only with IgnoreErrors; otherwise the run ends in end_on_error. The error is counted
// either way.
void enumeration_failed(const RunSettings& settings, RunState& state, const char* path, int error)
{
    count_error(state);
    std::fflush(stdout);
    if (settings.IgnoreErrors) {
        std::fprintf(stderr, "### Cannot read %s: error %d (%s), ignoring\n", path, error, std::strerror(error));
        return;
    }
    std::fprintf(stderr, "### Cannot read %s\n", path);
    end_on_error(error);
}

// Returns 1 for yes and 0 for no. A 0 with NoConsole set means that nobody could be asked, which
// callers must check if they treat the two differently. Answering "A" also sets CopyAll, which
// process() tests before asking about a copy.
int yes(RunState& state)
{
    state.NoConsole = 0;
    // The answer is read from the terminal behind standard error, so redirected standard input is
    // neither consumed nor mistaken for a reply.
    if (!isatty(STDERR_FILENO)) {
        std::printf("Cannot prompt to console (errno = %d)\n", ENOTTY);
        std::fflush(stdout);
        state.NoConsole = 1;
        return 0;
    }
    // The duplicate lets fclose below release the stream without closing standard error itself.
    int fd = dup(STDERR_FILENO);
    FILE* console = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (console == nullptr) {
        // Saved first, since close may overwrite errno.
        int err = errno;
        if (fd >= 0)
            close(fd);
        std::printf("Cannot prompt to console (errno = %d)\n", err);
        std::fflush(stdout);
        state.NoConsole = 1;
        return 0;
    }
    int answer = 0;
    char line[256];
    for (;;) {
        if (std::fgets(line, sizeof line, console) == nullptr) {
            answer = 0;  // end of input: taken as no
            break;
        }
        // Only the first character counts, and a bare Enter means yes. Anything unrecognised reads
        // another line without repeating the question.
        char c = line[0];
        if (c == 'A' || c == 'a') {
            state.CopyAll = 1;
            answer = 1;
            break;
        }
        if (c == 'Y' || c == 'y' || c == '\n' || c == '\r' || c == '\0') {
            answer = 1;
            break;
        }
        if (c == 'N' || c == 'n' || c == 3) {
            answer = 0;
            break;
        }
    }
    std::fclose(console);
    return answer;
}

// Returns 1 when the files agree, 0 when they differ or either cannot be opened; in the latter
// case the sizes keep the caller's values. fOutput 0 silences the report, which process() uses to
// look at the old destination before copying.
int verifyfile(const RunSettings& settings, const char* fn1, const char* fn2, int64_t* size1, int64_t* size2,
               int fOutput)
{
    FILE* f1 = std::fopen(NativePath(fn1).c_str(), "rb");
    FILE* f2 = f1 != nullptr ? std::fopen(NativePath(fn2).c_str(), "rb") : nullptr;
    if (f1 == nullptr || f2 == nullptr) {
        if (f1 != nullptr)
            std::fclose(f1);
        return 0;
    }
    fseeko(f1, 0, SEEK_END);
    fseeko(f2, 0, SEEK_END);
    *size1 = static_cast<int64_t>(ftello(f1));
    *size2 = static_cast<int64_t>(ftello(f2));
    fseeko(f1, 0, SEEK_SET);
    fseeko(f2, 0, SEEK_SET);
    int verdict = 1;
    if (*size1 != *size2) {
        if (fOutput)
            std::printf("does NOT verify correctly!\nFile sizes do not match, %lld vs. %lld\n",
                        static_cast<long long>(*size1), static_cast<long long>(*size2));
        verdict = 0;
    } else if (settings.SimpleVerify) {
        if (fOutput)
            std::printf("verified");
    } else {
        std::vector<unsigned char> a(kVerifyChunk), b(kVerifyChunk);
        int64_t left = *size1;
        int64_t offset = 0;
        // Equal files of 150,000 bytes are compared in chunks of 65,536, 65,536 and 18,928 bytes.
        // Two empty files skip the loop and count as verified.
        while (left > 0 && verdict) {
            std::size_t want = static_cast<std::size_t>(std::min<int64_t>(left, kVerifyChunk));
            std::size_t got1 = std::fread(a.data(), 1, want, f1);
            std::size_t got2 = std::fread(b.data(), 1, want, f2);
            // Only bytes that both reads delivered are compared, since the rest of each buffer is
            // stale or zero.
            std::size_t got = std::min(got1, got2);
            for (std::size_t i = 0; i < got; ++i) {
                if (a[i] != b[i]) {
                    if (fOutput)
                        std::printf("does NOT verify correctly!\nFile Position is %lld, 0x%x vs. 0x%x\n",
                                    static_cast<long long>(offset + static_cast<int64_t>(i)),
                                    static_cast<unsigned>(a[i]), static_cast<unsigned>(b[i]));
                    verdict = 0;
                    break;
                }
            }
            if (verdict && got < want) {
                // A file that shrank while being read does not verify.
                if (fOutput)
                    std::printf("does NOT verify correctly!\nFile sizes do not match, %lld vs. %lld\n",
                                static_cast<long long>(offset + static_cast<int64_t>(got1)),
                                static_cast<long long>(offset + static_cast<int64_t>(got2)));
                verdict = 0;
            }
            // Subtracting the wanted count is right even after a short read, because that has
            // already cleared verdict and ends the loop.
            left -= static_cast<int64_t>(want);
            offset += static_cast<int64_t>(want);
        }
        if (verdict && fOutput)
            std::printf("really verified!");
    }
    std::fclose(f1);
    std::fclose(f2);
    return verdict;
}

// Handles one entry from the search. The tests before the copy line is printed return early and
// leave the destination alone; from FilesTaken onwards the file is attempted, and the outcome is
// counted as a copy or an error, or ends the run.
void process(const RunSettings& settings, RunState& state, dir_entry* entry)
{
    const std::string& name = entry->filename;
    // The search ends a directory's name in a separator, so directories leave here before being
    // counted as seen.
    if (!name.empty() && is_sep(name.back()))
        return;
    std::string fn = entry->directory + name;

    if (settings.SkimLater) {
        // The pattern is matched against directory and name together. A negative result means a
        // malformed pattern, which would fail for every file, so the run stops.
        int r = match(fn.c_str(), settings.SkimLaterPattern.c_str());
        if (r < 0) {
            std::fprintf(stderr, "Pattern %s is invalid\n", settings.SkimLaterPattern.c_str());
            fatal();
        }
        if (r == 0)
            return;
    }
    state.FilesSeen += 1;
    if (entry->special) {
        // A FIFO would block the copy, a device would never end it.
        std::fflush(stdout);
        std::fprintf(stderr, "### %s is not a regular file, skipped\n", fn.c_str());
        return;
    }

    bool toNull = false, escapes = false;
    std::string pathname = destination_path(settings, entry, &toNull, &escapes);
    if (escapes) {
        std::fprintf(stderr, "### %s leads outside the destination directory, not copied\n", pathname.c_str());
        count_error(state);
        return;
    }

    int64_t size1 = 0, size2 = 0;
    bool sizeMismatch = false;
    // Must look at the destination before the copy replaces it. Nop, conversion and NUL are left
    // out, as there is no plain copy to compare.
    if ((settings.Verify || settings.SimpleVerify) && !settings.Convert && !settings.Nop && !toNull)
        sizeMismatch = verifyfile(settings, fn.c_str(), pathname.c_str(), &size1, &size2, 0) == 0;

    uint32_t skimFlags = settings.dwSkimFlags;
    if (settings.Flat)
        skimFlags |= kSkimFlat;
    if (!settings.ExistWarn)
        skimFlags |= kSkimWarnMissing;
    // Examined-time bits copy each file's examined time into the bounds, so
    // the skim works on this file's own copies of them.
    TIMEDATE after = settings.After, before = settings.Before, on = settings.On;
    TIMEDATE examined;
    int skim = IsOutsideTimeDateRange(state.skim, entry, settings.Examine, settings.FilePattern.c_str(), &after,
                                      &before, &on, &examined, skimFlags);
    // Both 0 and -1 let the file through; any other value skips it, unless ModifiedOnly is set and
    // the check above found a mismatch.
    if (skim != 0 && skim != -1) {
        if (!(settings.ModifiedOnly && sizeMismatch))
            return;
        std::printf("\n    *** WARNING: DESTINATION HAS SAME DATE BUT DIFFERENT SIZE!  COPYING...\n");
        std::printf("    *** Src: %6lld  %s\n", static_cast<long long>(size1), fn.c_str());
        std::printf("    *** Dst: %6lld  %s\n", static_cast<long long>(size2), pathname.c_str());
    }

    std::string written = toNull ? std::string() : NativePath(pathname);
    // With Flat, "a/x.txt" and "b/x.txt" both lead to "out/x.txt": the second is refused so that
    // it cannot destroy the first. The same source may be written there again.
    if (auto it = state.Written.find(written); it != state.Written.end() && it->second != fn) {
        std::fflush(stdout);
        std::fprintf(stderr, "### %s would overwrite %s, copied from %s in this run; not copied\n", fn.c_str(),
                     pathname.c_str(), it->second.c_str());
        count_error(state);
        return;
    }

    std::printf("  %s -> %s (%llu bytes) ", fn.c_str(), pathname.c_str(), static_cast<unsigned long long>(entry->size));
    std::fflush(stdout);
    // Whether the line holds text that no typed answer has ended; it is
    // ended when the file is finished.
    bool lineOpen = true;

    bool forcePrompt = false;
    if (settings.CheckForOverwrite && !settings.Touch && !toNull) {
        dir_entry dest;
        // Quoting makes findfirs take pattern characters in the file name literally; unquoted, it
        // could find a different file. findclos releases only the directory handle, so the date
        // and size in dest remain usable.
        if (findfirs(quotefilespec(pathname).c_str(), &dest))
            findclos(&dest);
        else
            dest = dir_entry{};
        if (CompareTimeDates(&entry->timedate, &dest.timedate) < 0) {
            std::printf("\n    *** WARNING: DESTINATION IS LATER THAN SOURCE!\n");
            print_stamp("Src", &entry->timedate, entry->size, fn.c_str(), true);
            print_stamp("Dst", &dest.timedate, dest.size, pathname.c_str(), true);
            forcePrompt = true;
        }
    }

    // An earlier "A" also covers the later-destination warning: it is still printed, but no
    // question follows.
    if ((settings.Prompt || forcePrompt) && !settings.Nop && !state.CopyAll) {
        std::printf("    Copy? (Y/N/A) ");
        std::fflush(stdout);
        if (yes(state) != 1) {
            if (state.NoConsole) {
                // Not asked is not answered: the file stays as it was, and
                // the run says so.
                std::fprintf(stderr, "### %s not copied: no console to ask\n", fn.c_str());
                count_error(state);
            }
            return;
        }
        // The Enter typed with the answer has already ended the line on the terminal.
        lineOpen = false;
    }
    // What the copy prints after a typed answer starts a line of its own.
    if (settings.Convert || ((settings.Verify || settings.SimpleVerify) && !settings.Nop && !toNull))
        lineOpen = true;

    // Counts files that passed every filter and prompt, whatever the copy then yields; FilesCopied
    // counts the successes.
    state.FilesTaken += 1;

    int verifyFailures = 0;
    // In this loop, continue means another attempt at the same file, and break means the file is
    // finished.
    for (;;) {
        int result = copy_attempt(settings, state, fn, pathname, toNull);
        // The first failure may just mean a missing directory, so the path is made and the copy
        // tried once more. If makepath does not return 0, the original error stands.
        if (result != 0 && result != kErrorSameFile && !settings.DirExist && !toNull) {
            if (makepath(pathname.c_str()) == 0)
                result = copy_attempt(settings, state, fn, pathname, toNull);
        }
        if (result == kErrorSameFile) {
            std::fflush(stdout);
            std::fprintf(stderr, "### source and destination are the same file, not copied\n");
            count_error(state);
            break;
        }
        if (result != 0 && settings.IgnoreErrors) {
            std::printf("### error %d (%s), ignoring", result, std::strerror(result));
            lineOpen = true;
            count_error(state);
            break;
        }
        if (result == 0) {
            // verifyfile is the last operand, so it runs only when a check was asked for and there
            // is a real plain copy to check.
            if (!(settings.Verify || settings.SimpleVerify) || settings.Nop || settings.Convert || toNull ||
                verifyfile(settings, fn.c_str(), pathname.c_str(), &size1, &size2, 1)) {
                copied(state, entry, fn, written);
                break;
            }
            std::fflush(stdout);
            // The counter lives outside the loop, so failures add up over the retries; only giving
            // up counts as an error, not each failed check.
            if (++verifyFailures > kMaxVerifyRetries) {
                std::fprintf(stderr, "*** Verify failed, giving up\n");
                count_error(state);
                if (settings.IgnoreErrors)
                    break;
                fatal();
            }
            std::fprintf(stderr, "*** Verify failed, retrying...\n");
            continue;
        }

        count_error(state);
        std::fflush(stdout);
        // A break inside the switch reaches the break below it and finishes the file, while
        // continue goes back to the loop.
        switch (classify_error(result)) {
        case Failure::Missing:
            if (settings.ExistWarn) {
                std::fprintf(stderr, "source file does not exist\n");
                fatal();
            }
            std::printf("does not exist - CONTINUE? (Y/N) ");
            std::fflush(stdout);
            // Yes here gives up this file and lets the run go on with the next, unlike the network
            // question, where yes repeats the copy.
            if (yes(state)) {
                lineOpen = false;
                break;
            }
            aborted();
        case Failure::Network:
            if (settings.ExistWarn) {
                std::fprintf(stderr, "network path not found (ERROR #%d: %s)\n", result, std::strerror(result));
                fatal();
            }
            std::fprintf(stderr, "network path not found (ERROR #%d: %s)\n RETRY (Y/N) ", result,
                         std::strerror(result));
            // There is no limit on these retries, and each new failure is counted as a further
            // error.
            if (yes(state))
                continue;
            aborted();
        default:
            end_on_error(result);
        }
        break;
    }
    // Skipped when a typed answer already ended the line, which would otherwise leave a blank one.
    if (lineOpen)
        std::printf("\n");
}
