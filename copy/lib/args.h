// Table-driven command-line parser. Options are known by one letter and by
// how many plain words follow them; every word is classified by a key.
#pragma once

#include <cstdint>
#include <vector>

struct argdef {
    int32_t occurences;  // uses on this command line; -1 marks the table's end row
    int32_t occmin;      // fewest uses allowed
    int32_t occmax;      // most uses allowed; 0 = no limit
    int32_t key;         // value returned for words of this row; 0 = no words left
    char letter;         // option letter after "-"; NUL for plain (positional) words
    int32_t argcount;    // plain words the option consumes after itself
    const char* text;    // help line
};

// The copy utility's option table (35 rows, the last being the end marker).
extern const argdef argtable[];

// The parser's state: the command line and the table in use, a copy of the
// caller's rows whose occurences count this command line's uses.
struct ArgState {
    char** argv = nullptr;
    int argc = 0;
    std::vector<argdef> argtbl;  // the rows and the end row
    int entries = 0;             // rows before the end row
};

// Remembers the command line, counts the uses of every row and checks the
// limits. Ends the process with status 255 on any error.
void arginit(ArgState& args, char** argv, int argc, const argdef* argtbl);
int argtype(const ArgState& args, int index);
int argbump(const ArgState& args, int index);
char* argvect(const ArgState& args, int index);
const char* argtext(const ArgState& args, int key);
void arghelp(const ArgState& args);
