// Reading the container stream at explicit positions, and copying between
// stream objects in bounded blocks.
#pragma once
#include <cstdint>

#include "mail/tnef/tnef_types.h"

namespace wrapsack {

constexpr int kCopyBlock = 4096;

// Seeks the stream; false when it has no seek slot or the seek fails.
bool seekTo(_GFTPIOobj64* s, int64_t position);
// Reads up to n bytes (n may exceed one read call); the count read.
int64_t readFully(_GFTPIOobj64* s, void* buffer, int64_t n);
// Reads n bytes at a position of the container; the count read, -1 when the
// position cannot be reached.
int64_t readAt(TnefContext* c, int64_t position, void* buffer, int64_t n);
// Bytes of the container after a position (0 past the end).
int64_t bytesLeft(const TnefContext* c, int64_t position);

enum class CopyEnd { Complete, ShortRead, WriteFailed };
// Copies length bytes (or, with length -1, everything) from the current
// position of in to out in blocks of at most 4,096 bytes. copied receives the
// bytes written.
CopyEnd copyStream(_GFTPIOobj64* in, _GFTPIOobj64* out, int64_t length, int64_t* copied);

// Size of a stream: its tell after a seek to the end (the stream is then
// rewound); -1 when it cannot be told.
int64_t streamSize(_GFTPIOobj64* s);

// A read-only stream object over length bytes of another stream from start,
// read in place: a part of the container handed to code that reads whole
// streams is not copied out first. Open and close leave the position; reads
// stop at the range's end; llSize holds the length.
struct RangeStream {
    RangeStream(_GFTPIOobj64* source, int64_t start, int64_t length);
    RangeStream(const RangeStream&) = delete;
    RangeStream& operator=(const RangeStream&) = delete;
    _GFTPIOobj64* stream() { return &io; }

    _GFTPIOobj64 io{};  // first: the slots find the rest from its address
    _GFTPIOobj64* source;
    int64_t start;
    int64_t length;
    int64_t position = 0;
};

uint16_t le16(const uint8_t* p);
uint32_t le32(const uint8_t* p);
uint64_t le64(const uint8_t* p);

}  // namespace wrapsack
