// Table-driven command-line parser. Options are known by one letter and by
// how many plain words follow them; every word is classified by a key.
#pragma once

#include <cstdint>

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
extern argdef argtable[];

// Remembers the command line, counts the uses of every row and checks the
// limits. Ends the process with status 255 on any error.
void arginit(char** argv, int argc, argdef* argtbl);
int argtype(int index);
int argbump(int index);
char* argvect(int index);
const char* argtext(int key);
void arghelp();
