// ferrymate: copies files selected by wildcard or logical patterns, names
// files and date filters, with verification, retries, prompts and
// line-delimiter or EBCDIC conversion.

#include "process.h"

#include "lib/args.h"
#include "lib/convert.h"
#include "lib/copyrt.h"
#include "lib/dateskim.h"
#include "lib/name.h"
#include "lib/timedate.h"
#include "lib/unixcopy.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>

namespace {

// Turns the command line into a RunSettings, checks that the options fit together, then lets
// nameenum drive the work: its entry callback hands a match to process, its failure callback hands
// a path and error to enumeration_failed. Both callbacks share one RunState, whose per-pass
// counters main resets and whose error counts decide the exit status. read_options must come
// before check_settings, which rewrites the pattern for deferred matching and fills in defaults
// that depend on the whole command line.
constexpr std::size_t kHeapCopyBufferSize = 65000;
// Passes under -L stop after this many even when errors remain.
constexpr int kMaxLoopPasses = 10;

// Prints to standard output and ends the run with status 255, the status for a refused command
// line; a run that finished with errors ends with 1 instead. Passing help adds the argument
// summary after the message.
[[noreturn]] void fail(const char* first, const char* second = nullptr, const ArgState* help = nullptr)
{
    std::printf("%s", first);
    if (second != nullptr)
        std::printf("%s", second);
    if (help != nullptr) {
        // The flush puts the message out before arghelp writes, so the order holds when both
        // streams go to one place.
        std::fflush(stdout);
        arghelp(*help);
    }
    std::exit(255);
}

bool is_sep(char c) { return c == '/' || c == '\\'; }

// The keys come in threes: 128 to 130 set After, 131 to 133 Before, 134 to 136 On, and the last of
// each three is the bare form. Key 133 with an examined file therefore gives kSkimExaminedBefore,
// key 132 gives kSkimBefore.
void read_date_option(const ArgState& args, RunSettings& settings, int key, int index)
{
    // Bare -a, -b and -o followed by -e compare each file with its own
    // examined time instead of with an empty date.
    TIMEDATE* bound = key <= 130 ? &settings.After : key <= 133 ? &settings.Before : &settings.On;
    uint32_t fixed = key <= 130 ? kSkimAfter : key <= 133 ? kSkimBefore : kSkimOn;
    uint32_t examined = key <= 130 ? kSkimExaminedAfter : key <= 133 ? kSkimExaminedBefore : kSkimExaminedOn;
    bool bare = key == 130 || key == 133 || key == 136;
    const char* examine = nullptr;
    GetTimeDateFromArgs(args, bound, index, &examine);
    if (examine != nullptr)
        settings.Examine = examine;
    // Flags are added, not assigned, so an after bound and a before bound on one command line both
    // stay in force.
    settings.dwSkimFlags |= (bare && examine != nullptr) ? examined : fixed;
}

void read_options(const ArgState& args, RunSettings& settings)
{
    // Counts words that are not options: the first is the pattern, the second the destination. The
    // Have flags record that a word was given, which an empty string could not show.
    int positional = 0;
    std::string unusedDestination;
    for (int index = argbump(args, 0);; index = argbump(args, index)) {
        int key = argtype(args, index);
        if (key == 0)
            break;
        char* word = argvect(args, index);
        switch (key) {
        case 1:
            if (positional == 0) {
                settings.FilePattern = word;
                settings.HavePattern = true;
            } else if (positional == 1) {
                settings.DestinationWord = word;
                settings.HaveDestination = true;
            } else {
                unusedDestination = word;
                if (unusedDestination.empty() || !is_sep(unusedDestination.back()))
                    unusedDestination += '/';
            }
            ++positional;
            break;
        case 2: settings.Flat = 1; break;
        case 3: settings.Recurse = 1; break;
        case 4: settings.Verify = 1; break;
        case 5: settings.Nop = 1; break;
        case 6:
            settings.ExistWarn = 1;
            settings.DirExist = 1;
            break;
        case 7: settings.ModifiedOnly = 1; break;
        case 8: settings.Prompt = 1; break;
        case 9: settings.CheckForOverwrite = 0; break;
        case 10: settings.ExistWarn = 1; break;
        case 11: {
            const char* mode = argvect(args, index + 1);
            settings.Convert = ConvertModeFromWord(mode);
            // Zero means no conversion in the settings, so it also serves as the answer for an
            // unknown word such as pctodos.
            if (settings.Convert == 0) {
                std::printf("### Unknown file conversion type: '%s'\n", mode);
                std::exit(255);
            }
            break;
        }
        case 12: settings.LowercaseFilename = 1; break;
        case 13: settings.KillFile = 1; break;
        case 14: settings.Touch = 1; break;
        case 15: settings.SimpleVerify = 1; break;
        case 16: settings.Unattrib = 1; break;
        case 17:
            settings.KillFile = 1;
            settings.IgnoreErrors = 1;
            break;
        case 18: settings.DoRename = 1; break;
        case 19: settings.ForceConvert = 1; break;
        case 20:
            settings.Loop = 1;
            settings.KillFile = 1;
            settings.IgnoreErrors = 1;
            break;
        case 128: case 129: case 130:
        case 131: case 132: case 133:
        case 134: case 135: case 136:
            read_date_option(args, settings, key, index);
            break;
        case 140: settings.SkimLater = 1; break;
        // These keys are accepted but change no setting in this loop.
        case 137: case 138: case 139: case 141:
            break;
        default:
            std::printf("CANNOT HAPPEN\n");
            std::exit(255);
        }
    }
}

// The order of the steps matters: the deferred pattern is swapped out first, so the names-file
// test below sees "*" and not the pattern as typed.
void check_settings(const ArgState& args, RunSettings& settings)
{
    if (!settings.HavePattern)
        fail("### No pattern specified\n", nullptr, &args);
    if (!settings.HaveDestination)
        fail(settings.DoRename ? "### No destination file name was specified\n"
                               : "### No destination directory was specified\n",
             nullptr, &args);
    if (settings.SkimLater) {
        settings.SkimLaterPattern = settings.FilePattern;
        settings.FilePattern = "*";
    }
    if (settings.ModifiedOnly) {
        settings.Examine = settings.DestinationWord.c_str();
        // This assignment replaces date flags collected earlier; the time to compare with now
        // comes from the destination.
        settings.dwSkimFlags = kSkimExaminedAfter | kSkimExaminedBefore;
    }
    bool namesFile = !settings.FilePattern.empty() && settings.FilePattern[0] == '@';
    // A plain pattern without recursion is flat by default. A names file stays unflattened unless
    // asked, which is why its entries rebuild their directories under the destination.
    if (!settings.Flat && !namesFile && !settings.Recurse)
        settings.Flat = 1;
    if (settings.Recurse && namesFile)
        fail("\n### Illegal command line combination.\n", "     Can't use -r with a names file anymore.\n");
    if (settings.DoRename && (settings.Recurse || namesFile || settings.ModifiedOnly))
        fail("\n### Illegal command line combination.\n", "     Can't do -r,-f,-m, or a names file with -R\n");
    if (settings.ForceConvert && !settings.Convert)
        fail("\n### Illegal command line usage.\n", "     Can't do -C without a -c XXXtoYYY\n");
}

}  // namespace

int main(int argc, char** argv)
{
    copyright("Copy Utility", 3, 2);
    RunSettings settings;
    RunState state;
    {
        ArgState args;
        arginit(args, argv, argc, argtable);
        read_options(args, settings);
        settings.Dir = settings.DestinationWord;
        // "dst" becomes "dst/", while "NUL\" already ends in a separator and stays. A missing
        // destination gives "/" here, but check_settings ends the run before Dir is used.
        if (settings.Dir.empty() || !is_sep(settings.Dir.back()))
            settings.Dir += '/';
        check_settings(args, settings);
    }

    char* heapBuffer = new (std::nothrow) char[kHeapCopyBufferSize];
    // Without the memory for the large buffer the run goes on with the one a new RunState holds.
    if (heapBuffer != nullptr)
        state.copy = CopyBuffer(heapBuffer, kHeapCopyBufferSize);

    NameRoutine routine;
    routine.entry = [&settings, &state](dir_entry* entry) { process(settings, state, entry); };
    routine.failure = [&settings, &state](const char* path, int error) {
        enumeration_failed(settings, state, path, error);
    };
    int flags = (settings.Recurse ? kNameRecurse : 0) | kNameCountMissing;
    std::time_t start = std::time(nullptr);
    uint64_t total = 0;
    int passes = 0;
    for (;;) {
        state.FilesTaken = 0;
        state.FilesCopied = 0;
        state.PassErrors = 0;
        nameenum(state.enumeration, settings.FilePattern, routine, flags);
        total += state.FilesCopied;
        ++passes;
        // Another pass needs -L, files taken, errors in this pass and fewer than ten passes done.
        // passes is already incremented, so after the tenth the test is 10 < 10 and the loop ends.
        if (!(settings.Loop && state.FilesTaken > 0 && state.PassErrors > 0 && passes < kMaxLoopPasses))
            break;
    }
    // FilesCopied was cleared before every pass, so the sum is put back for the totals below.
    if (settings.Loop)
        state.FilesCopied = total;
    std::time_t stop = std::time(nullptr);
    // Printed only when no error was counted, since an error has already told the user why nothing
    // was found. With deferred matching FilePattern is "*", so the user's own pattern is shown.
    if (state.FilesSeen == 0 && state.Errors == 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "### No file matches %s\n",
                     (settings.SkimLater ? settings.SkimLaterPattern : settings.FilePattern).c_str());
    }

    if (state.FilesCopied > 1) {
        // A clock set back during the run counts as zero seconds instead of wrapping to a huge
        // unsigned number. Zero also skips the division below. As an example, 10485760 bytes in 4
        // seconds print 2560.
        unsigned long long seconds = stop > start ? static_cast<unsigned long long>(stop - start) : 0;
        std::printf("\n");
        std::printf("  Total files copied: %llu    Total bytes: %llu\n",
                    static_cast<unsigned long long>(state.FilesCopied),
                    static_cast<unsigned long long>(state.BytesCopied));
        if (seconds != 0)
            std::printf("  Average throughput: %lld(Kb/sec)\n",
                        static_cast<long long>((state.BytesCopied / 1024) / seconds));
    }

    // The state lets go of the heap buffer before it is freed, so it never refers to released
    // memory.
    state.copy = CopyBuffer();
    delete[] heapBuffer;
    StopTimeDateSkim(state.skim);
    // Under -L only the last pass counts: errors that a later pass made good do not fail the run.
    bool failed = settings.Loop ? state.PassErrors > 0 : state.Errors > 0;
    std::fflush(stdout);
    // std::exit does not destroy the locals of main, hence the explicit release and flush above.
    std::exit(failed ? 1 : 0);
}
