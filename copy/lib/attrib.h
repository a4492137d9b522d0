// Permission bits of files.
#pragma once

#include <cstdint>

int GetFileAttribs(const char* FileName, uint32_t* pdwAttributes);
int SetFileAttribs(const char* FileName, uint32_t dwAttributes);
// Adds write permission for owner and group.
int ClearReadOnly(const char* FileName);
// Removes write permission for everybody.
int SetReadOnly(const char* FileName);
