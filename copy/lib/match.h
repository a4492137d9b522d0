// Matcher for the copy utility's pattern language: wildcard elements
// combined into terms, terms combined with "," (or), "&"/"#" (and), "~" (not)
// and parentheses. Results: 1 match, 0 no match, -1 invalid pattern.
#pragma once

int match(const char* Str, const char* Pat);
// The inner layers leave in *NextPat the position where the term or group
// they parsed ended.
int match_logical(const char* Str, const char* Pat, int Level, const char** NextPat);
int match_pattern(const char* Str, const char* Pat, const char** NextPat);
int omatch(const char* Str, const char* Pat, int WildCard);
int smatch(const char* Str, const char* Pat);
int inclass(char TestChar, const char* Pat);
int cmatch(char Char1, char Char2);
// Length of the element at Pat (added to *PatOff), or 0 when none can be parsed.
int nxpat(const char* Pat, int* PatOff);
// End of the term starting at Pat, or null when an element cannot be parsed.
const char* nxlogpat(const char* Pat);
int Stop(char x);
int matchch(char testchar);
int ismatchstring(const char* string);
