// Random strings of a drawing, in its code page (single-byte sets, or
// double-byte sets whose trail bytes may be backslashes and braces) or, from
// R2007 on, in UTF-16; with each string the tokens the reader must make of
// it: a plain string whole, an MTEXT string with its formatting codes and
// control characters turned into runs, tabs, line breaks and paragraph ends.
#pragma once
#include <cstdint>
#include <string>

#include "dwg/testing/random_drawing.h"

namespace dwgtest {

// The DWG code page and character set of the drawing's 8-bit text.
struct CodePage {
    uint16_t number;
    uint32_t charSet;
    bool doubleByte;
};
CodePage RandomCodePage(DrawingRng& rng);

class StringMaker {
public:
    StringMaker(DrawingRng& rng, bool utf16, const CodePage& page) : rng_(rng), utf16_(utf16), page_(page) {}
    // A string whose bytes are taken as they stand (TEXT, attribute tags and
    // prompts): now and then empty, now and then with backslashes and braces.
    ModelString plain(int maxChars, bool mayBeEmpty);
    // An ASCII name in the drawing's encoding (no tokens).
    std::string name(const std::string& ascii) const;
    // Letters of the drawing's 8-bit code page that every converter maps
    // (one- or two-byte characters), for names.
    std::string nameLetters(int n);
    // An MTEXT string (also XRECORD strings): runs between formatting codes.
    ModelString mtext(int pieces);
    uint32_t charSet() const { return utf16_ ? 51 : page_.charSet; }

private:
    struct Builder;
    void letter(Builder& b, bool forMtext);
    void run(Builder& b, int maxChars);

    DrawingRng& rng_;
    bool utf16_;
    CodePage page_;
};

}  // namespace dwgtest
