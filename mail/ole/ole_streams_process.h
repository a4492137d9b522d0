// The small streams of an OLE attachment storage that decide where its
// document is and what it is called: "\1CompObj", "\1Ole10Native", "\1Ole",
// "AttachDesc" and the link information.
#pragma once
#include <cstdint>

#include "mail/tnef/heap.h"
#include "mail/tnef/tnef_types.h"

namespace wrapsack {

// The first bytes of these streams that the processing reads.
constexpr uint32_t kOleSmallStream = 4086;

uint32_t oleProcessCompObjStream(tag_TPZAPIServices* s, const uint8_t* b, uint32_t n, int32_t* mainOffset);
uint32_t oleProcessOle10NativeStreamEx(tag_TPZAPIServices* s, const Heap& heap, const uint8_t* b, uint32_t n,
                                       int32_t* mainOffset, int64_t* dataLength, char** name);
// The same without the data length.
uint32_t oleProcessOle10NativeStream(tag_TPZAPIServices* s, const Heap& heap, const uint8_t* b, uint32_t n,
                                     int32_t* mainOffset, char** name);
uint32_t oleProcessOleStream(tag_TPZAPIServices* s, const Heap& heap, const uint8_t* b, uint32_t n, int32_t which,
                             char** out, char** second);
uint32_t oleProcessString(tag_TPZAPIServices* s, const Heap& heap, const char* source, char** out);
uint32_t oleProcessAttachDescStream(tag_TPZAPIServices* s, const Heap& heap, const uint8_t* b, uint32_t n, char** name);
uint32_t oleProcessLinkInfoStream(tag_TPZAPIServices* s, const Heap& heap, const uint8_t* b, uint32_t n, char** out);
int32_t oleGetExternalFNameInOle10NativeStream(tag_TPZAPIServices* s, const Heap& heap, const uint8_t* b, uint32_t n,
                                               char** out);
// The name map of package labels: 1 when a byte was changed.
int32_t FileNameCheck(char* name, int32_t length);
int32_t isValidNameChar(char c);

// Logs one failure text through the services.
void oleLog(tag_TPZAPIServices* s, const char* text);

}  // namespace wrapsack
