// Creating every directory of a destination path.
#pragma once

// Creates the directory named by the text before every separator of spec.
// Returns 0 when it created at least one directory (or met an empty leading
// component), 1 otherwise.
int makepath(const char* spec);
