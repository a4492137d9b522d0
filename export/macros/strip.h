// Text clean-up of titles: control characters become blanks, tags are
// dropped and character entities decoded.
#pragma once
#include <string>

#include "export/context/context.h"

namespace outfitter {

enum class StripMode {
    kPack,         // the cleaned text is packed into the start of the buffer
    kWrite,        // the cleaned text is written as it comes out
    kWriteEscaped, // written, and every markup character of the result escaped
};

// Cleans text[0..length). kPack returns the new length; the write modes
// return 0. With blanksOnly only entities that stand for a blank are decoded.
uint32_t stripText(ExportContext* c, uint8_t* text, int32_t length, StripMode mode, bool blanksOnly);

// rqxStrip: write selects kWrite, else kPack.
uint32_t rqxStrip(ExportContext* c, uint8_t* text, int32_t length, uint32_t write, uint32_t blanksOnly);

// Decodes the entity at amp (its '&') of text ending at end; the code point,
// or 0 when it is no entity the tables know. *after is where the walk goes on.
uint32_t decodeEntity(const uint8_t* amp, const uint8_t* end, const uint8_t** after);

// Appends a markup-escaped form of the text.
void appendEscaped(std::string* out, const char* text, size_t n);

}  // namespace outfitter
