// The read buffer and the bit-coded primitives of the DWG format. Every
// primitive takes the reader context first, returns a status word and, given
// a null output, reads and discards the value.
#pragma once
#include <cstdint>

#include "dwg/context.h"

namespace draftmoor {

// Buffer.
int dwgBufBytes(GFTPDWGsGlobal* g, uint8_t* out, uint32_t n);
int dwgReadBuf(GFTPDWGsGlobal* g, int64_t offset, uint32_t n);
int dwgBufCRC(GFTPDWGsGlobal* g, uint32_t start, uint32_t length, uint16_t seed, uint16_t xorValue, bool bigEndian);
uint16_t dwgCRC16(const uint8_t* data, uint32_t length, uint16_t seed);
// Moves the position by a number of bits; past nEnd is status 4.
int dwgSkipBits(GFTPDWGsGlobal* g, uint64_t bits);
// Bit offset of the position from the buffer start.
inline uint64_t dwgBitPos(const GFTPDWGsGlobal* g) { return uint64_t(g->nPos) * 8 + g->nBit; }
void dwgSetBitPos(GFTPDWGsGlobal* g, uint64_t bitPos);

// Raw values.
int dwgRawChar(GFTPDWGsGlobal* g, uint8_t* v);
int dwgRawShort(GFTPDWGsGlobal* g, uint16_t* v);
int dwgBERawShort(GFTPDWGsGlobal* g, uint16_t* v);
int dwgRawLong(GFTPDWGsGlobal* g, uint64_t* v);
int dwgRawLongLong(GFTPDWGsGlobal* g, uint64_t* v);
int dwgRawDouble(GFTPDWGsGlobal* g, double* v);
int dwg2RawDouble(GFTPDWGsGlobal* g, double* a, double* b);
double dwgDoubleFromBytes(const uint8_t b[8]);

// Bit codes.
int dwgBit(GFTPDWGsGlobal* g, uint8_t* v);
int dwgBitBit(GFTPDWGsGlobal* g, uint8_t* v);
int dwg3Bit(GFTPDWGsGlobal* g, uint16_t* v);
int dwgBitShort(GFTPDWGsGlobal* g, uint16_t* v);
int dwgObjType(GFTPDWGsGlobal* g, uint16_t* v);
int dwgBitLong(GFTPDWGsGlobal* g, uint64_t* v);
int dwgBitLongLong(GFTPDWGsGlobal* g, uint64_t* v);
int dwgBitDouble(GFTPDWGsGlobal* g, double* v);
int dwg2BitDouble(GFTPDWGsGlobal* g, double* a, double* b);
int dwg3BitDouble(GFTPDWGsGlobal* g, double* a, double* b, double* c);
int dwgBitDoubleDefault(GFTPDWGsGlobal* g, double def, double* v);
int dwg2BitDoubleDefault(GFTPDWGsGlobal* g, double defA, double defB, double* a, double* b);
int dwgBitExtrusion(GFTPDWGsGlobal* g, double* x, double* y, double* z);
int dwgBitThickness(GFTPDWGsGlobal* g, double* v);
int dwgModularChar(GFTPDWGsGlobal* g, bool isSigned, int64_t* v);
int dwgModularShort(GFTPDWGsGlobal* g, bool isSigned, int64_t* v);
int dwgHandle(GFTPDWGsGlobal* g, uint64_t* v);
int dwgSentinel(GFTPDWGsGlobal* g, uint8_t out[16]);

// Text. *text null: a new block of the object-services heap (the caller frees
// it); text non-null: the caller's buffer whose capacity *size gives; text
// pointer itself null: skip.
int dwgText(GFTPDWGsGlobal* g, bool unicode, int32_t count, uint8_t** text, uint32_t* size);
int dwgTextInto(GFTPDWGsGlobal* g, bool unicode, int32_t count, uint8_t* buffer, uint32_t* size);
int dwgVariableText(GFTPDWGsGlobal* g, bool* unicode, uint16_t* count, uint8_t** text, uint32_t* size);
int dwgUnicodeText(GFTPDWGsGlobal* g, uint16_t* count, uint8_t** text, uint32_t* size);
// The string stream whose flag bit is the last before endBit, not reaching
// before minBit: *present, and the string data's bit range [start, end).
int dwgStringStreamBounds(GFTPDWGsGlobal* g, uint64_t endBit, uint64_t minBit, bool* present, uint64_t* start,
                          uint64_t* end);
// A TU string at *cursor of a string stream ending at end; the data position
// stays where it was, *cursor moves past the string.
int dwgStreamText(GFTPDWGsGlobal* g, uint64_t* cursor, uint64_t end, uint16_t* count, uint8_t** text,
                  uint32_t* size);
int dwgCmColor(GFTPDWGsGlobal* g, uint16_t* index, uint64_t* rgb, uint8_t* flags);

// Frees a block of the object-services heap.
void dwgFree(GFTPDWGsGlobal* g, void* block);

}  // namespace draftmoor
