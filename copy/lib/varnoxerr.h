// The system's text for an error number that has no message of its own.
#pragma once

// With nFlags 1 a zeroed 1,024-byte buffer is allocated and stored through
// pErrStr; the text is written into the buffer pErrStr points to.
// Returns 1 when text was produced, 0 when not.
int FormatErrorMsg(int nFlags, int nErrCode, char** pErrStr, int nStrLen);
void FreeErrorMsg(char* pErrStr);
