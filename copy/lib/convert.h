// Line-delimiter conversion between the PC (CR LF), Mac (CR), UNIX (LF) and
// OS/390 (EBCDIC with NL) conventions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum ConvertMode {
    kConvertNone = 0,
    kMacToPc = 1,
    kPcToMac = 2,
    kPcToUnix = 3,
    kUnixToPc = 4,
    kMacToUnix = 5,
    kUnixToMac = 6,
    kPcToOs390 = 7,
    kOs390ToPc = 8,
    kUnixToOs390 = 9,
    kOs390ToUnix = 10,
};

// ISO 8859-1 to EBCDIC (code page 1047 with NL 0x15 paired with LF) and back.
extern const uint8_t atoe390[256];
extern const uint8_t etoa390[256];

// Whether the byte marks a file as binary.
bool IsBinaryByte(uint8_t b);

// Mode for a word such as "pctounix" (any case), or 0 when unknown.
int ConvertModeFromWord(const char* word);

// The conversion's source block and converted output, allocated by the first
// conversion and kept for the others of the run.
struct ConvertBuffers {
    std::vector<uint8_t> SrcBuffer;
    std::vector<uint8_t> DstBuffer;
};

// Copies SrcFile to DstFile converting its line delimiters; a file holding
// binary bytes is copied unchanged unless bForce. 0 or error number.
int convertfile(ConvertBuffers& buffers, int ConvertType, const char* SrcFile, const char* DstFile, int bForce);
