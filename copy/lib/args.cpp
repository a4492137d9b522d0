/*
 * Classifies command-line words by matching them to a table of option rows. arginit has to run
 * first: it copies the table into ArgState, walks the command line to count uses, then checks the
 * limits of the rows. A caller then starts at argbump(args, 0) and alternates argtype and argbump
 * until the key is 0. Both work out the row afresh through classify, so no position is stored
 * between calls.
 */
#include "args.h"

#include <cstdio>
#include <cstdlib>

// Row order matters where a letter has several rows: classify takes the first whose argcount fits,
// so the row with the most words comes first (-a with 2, then 1, then 0). Letters are
// case-sensitive: -v and -V are separate rows.
const argdef argtable[] = {
    {0, 0, 3, 1, '\0', 0, "*.abc or @names or destination directory"},
    {0, 0, 1, 2, 'f', 0, "-f<lat, all source files into a single destination directory>"},
    {0, 0, 1, 3, 'r', 0, "-r<ecursive subdirectory mode>"},
    {0, 0, 1, 15, 'v', 0, "-v<erify file after copying (no byte compare)>"},
    {0, 0, 1, 4, 'V', 0, "-V<erify file after copying (byte compare)>"},
    {0, 0, 1, 7, 'm', 0, "-m<modified files -- combination of -a -b -e <dest> >"},
    {0, 0, 1, 5, 'q', 0, "-q<don't do anything>"},
    {0, 0, 1, 6, 'x', 0, "-x<eXist, don't copy if destination dir doesn't exist>"},
    {0, 0, 1, 8, 'p', 0, "-p<rompts all files selected before copying>"},
    {0, 0, 1, 9, 'i', 0, "-i<gnore warning - copy files even if dst later than src>"},
    {0, 0, 1, 13, 'k', 0, "-k<ill - copy files even if dst is Read-Only>"},
    {0, 0, 1, 14, 'h', 0, "-h<toucH the files while copying>"},
    {0, 0, 1, 10, 'd', 0, "-d<oes not exist warnings will be inhibited>"},
    {0, 0, 1, 141, 'e', 1, "-e<xamine> directory or filename"},
    {0, 0, 1, 128, 'a', 2, "-a<fter> mm/dd/yy hh:mm:ss"},
    {0, 0, 1, 129, 'a', 1, "-a<fter> mm/dd/yy"},
    {0, 0, 1, 130, 'a', 0, "-a<fter>"},
    {0, 0, 1, 131, 'b', 2, "-b<efore> mm/dd/yy hh:mm:ss"},
    {0, 0, 1, 132, 'b', 1, "-b<efore> mm/dd/yy"},
    {0, 0, 1, 133, 'b', 0, "-b<efore>"},
    {0, 0, 1, 134, 'o', 2, "-o<n> mm/dd/yy hh:mm:ss"},
    {0, 0, 1, 135, 'o', 1, "-o<n> mm/dd/yy"},
    {0, 0, 1, 136, 'o', 0, "-o<n>"},
    {0, 0, 0, 137, 'w', 1, "-w<hen> filename"},
    {0, 0, 0, 138, 't', 0, "-t<oday>"},
    {0, 0, 0, 139, 'y', 0, "-y<esterday>"},
    {0, 0, 1, 140, 'z', 0, "-z<hint to skim by wildcard AFTER by date>"},
    {0, 0, 0, 11, 'c', 1, "-c<onvert XXXtoYYY> text line delimiters (UNIX, PC, MAC, or OS390)"},
    {0, 0, 0, 19, 'C', 0, "-C<onvert> even if binary characters found (use with -c XXXtoYYY)"},
    {0, 0, 0, 12, 'l', 0, "-l<ower> to lowercase destination filename"},
    {0, 0, 0, 16, 'u', 0, "-u<nattrib> readonly, hidden, or system attributes on dest"},
    {0, 0, 0, 17, 'I', 0, "-I<gnore> all errors and keep going"},
    {0, 0, 0, 18, 'R', 0, "-R<ename> file to destination"},
    {0, 0, 0, 20, 'L', 0, "-L<oop> until no errors and no more files to copy"},
    {-1, 0, 0, 0, '\0', 0, "end of table"},
};

namespace {

[[noreturn]] void fail_unrecognized(const ArgState& args, const char* word)
{
    std::fprintf(stderr, "Unrecognized Argument: %s\n\n", word);
    arghelp(args);
    std::exit(255);
}

// Index of the row that classifies the word at index, or the end row.
int classify(const ArgState& args, int index)
{
    // Past the last word the end row is chosen; its key 0 in argtable is what stops the walks.
    if (index >= args.argc || args.argv == nullptr)
        return args.entries;
    const char* word = args.argv[index];
    // Only the character after the dash counts, so "-abc" equals "-a". A lone "-" and an empty
    // word give NUL and are classified as plain words.
    char letter = word[0] == '-' ? word[1] : '\0';
    if (letter == '\0') {
        for (int row = 0; row < args.entries; ++row)
            if (args.argtbl[row].letter == '\0')
                return row;
        fail_unrecognized(args, word);
    }
    int plain = 0;
    // The run of plain words ends at the next word starting with a dash, even a lone "-".
    for (int i = index + 1; i < args.argc && args.argv[i][0] != '-'; ++i)
        ++plain;
    // For "-a 12/25/01" plain is 1, so the row wanting 2 words is passed over and the next gives
    // key 129. With no fitting row, as for "-e" in last place, the option is unrecognized.
    for (int row = 0; row < args.entries; ++row)
        if (args.argtbl[row].letter == letter && args.argtbl[row].argcount <= plain)
            return row;
    fail_unrecognized(args, word);
}

}  // namespace

void arginit(ArgState& args, char** argv, int argc, const argdef* argtbl)
{
    args.argv = argv;
    args.argc = argc;
    args.argtbl.clear();
    args.entries = 0;
    while (argtbl[args.entries].occurences != -1) {
        args.argtbl.push_back(argtbl[args.entries]);
        args.argtbl.back().occurences = 0;
        ++args.entries;
    }
    // entries is now the index of the end row, which is copied too because classify and argtext
    // fall back on it.
    args.argtbl.push_back(argtbl[args.entries]);
    if (argc > 1) {
        int index = 1;
        for (;;) {
            int row = classify(args, index);
            if (args.argtbl[row].key == 0)
                break;
            args.argtbl[row].occurences += 1;
            index = argbump(args, index);
        }
    }
    for (int row = 0; row < args.entries; ++row) {
        const argdef& d = args.argtbl[row];
        // The limits are checked after the whole walk, so an unknown option is reported ahead of a
        // redundant one.
        if (d.occurences < d.occmin) {
            std::fprintf(stderr, "Missing Required Argument: %s\n", d.text);
            arghelp(args);
            std::exit(255);
        }
        if (d.occmax != 0 && d.occurences > d.occmax) {
            std::fprintf(stderr, "Redundant Argument: %s\n", d.text);
            arghelp(args);
            std::exit(255);
        }
    }
}

int argtype(const ArgState& args, int index) { return args.argtbl[classify(args, index)].key; }

int argbump(const ArgState& args, int index)
{
    if (index == 0)
        return 1;
    int row = classify(args, index);
    if (args.argtbl[row].key == 0)
        return index;
    // With "-a 12/25/01 10:00:00" at index 1 this gives 1 + 1 + 2 = 4, the word after the time.
    return index + 1 + args.argtbl[row].argcount;
}

char* argvect(const ArgState& args, int index)
{
    if (index < 0 || index >= args.argc)
        return nullptr;
    return args.argv[index];
}

const char* argtext(const ArgState& args, int key)
{
    for (int row = 0; row < args.entries; ++row)
        if (args.argtbl[row].key == key)
            return args.argtbl[row].text;
    // An unknown key gets the end row's text instead of null.
    return args.argtbl[args.entries].text;
}

void arghelp(const ArgState& args)
{
    std::fprintf(stderr, "Valid Arguments for Command:\n");
    for (int row = 0; row < args.entries; ++row)
        std::fprintf(stderr, "     %s\n", args.argtbl[row].text);
}
