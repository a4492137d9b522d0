// Sub-file names: the record names made from subjects, titles and long file
// names, and the one sanitiser every name passes before a caller sees it.
#pragma once
#include <cstdint>
#include <string>

#include "mail/tnef/heap.h"
#include "mail/tnef/tnef.h"
#include "mail/tnef/tnef_types.h"

namespace wrapsack {

// The properties, UTF-16 form then 8-bit form, that name an attachment with
// neither a long file name nor a title: producers that write every name into
// the property block alone leave it in the short file name or the display
// name.
inline constexpr uint32_t kPropertyBlockNameTags[2][2] = {{PR_ATTACH_FILENAME_W, PR_ATTACH_FILENAME_A},
                                                          {PR_DISPLAY_NAME_W, PR_DISPLAY_NAME_A}};

// True when a text property's value holds a character: a UTF-16 value of
// zero units alone (producers store an empty name so) holds none.
bool holdsText(const MetadataValue* v);

// A byte that may stand in a name: not a control character, nor one of
// " * / : < > ? \ |.
bool isAcceptedNameByte(uint8_t b);

// Up to 8 accepted bytes of the source into out (outSize at least 9); with
// checkReserved, a reserved device name or an empty result becomes "postlet".
void tnefCreateSubfileName(const char* source, int32_t length, char* out, int32_t outSize, int32_t checkReserved);

// 1 when the name may stay; 0 when it is a reserved device name (CON, PRN,
// NUL, AUX, COM1-9, LPT1-9 before the first '.') and *replacement holds
// "rq<number>.tmp" from the heap, with *length its length.
int32_t tnefIsLegalAttName(const Heap& heap, const char* name, int32_t* length, char** replacement, int32_t number);

// The name as a plain file name: the part after the last '/' or '\', without
// control bytes; an empty result, "." or ".." becomes "rq<number>.tmp".
std::string sanitizeName(const std::string& name, int32_t number);

// Sets the record's name if it has none: 0, 2 out of memory, 6 no name.
uint32_t tnefGetSubfileName(TnefContext* c, TnefAttachment* r, int32_t recordIndex);

}  // namespace wrapsack
