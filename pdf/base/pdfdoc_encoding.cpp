// PDFDocEncoding, the single-byte encoding of text strings without a
// byte-order mark.
#include <cstdint>

#include "pdf/base/pdfdoc_encoding.h"

uint16_t PDFDocEncodingToUnicode(uint8_t code) {
    static const uint16_t k18[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    static const uint16_t k80[32] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,
                                     0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,
                                     0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,
                                     0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x003F};
    if (code >= 0x18 && code <= 0x1F) return k18[code - 0x18];
    if (code >= 0x80 && code <= 0x9F) return k80[code - 0x80];
    if (code == 0x7F || code == 0xAD) return 0x003F;
    if (code == 0xA0) return 0x20AC;
    return code;
}

bool PDFDocEncodingFromUnicode(uint32_t unicode, uint8_t* code) {
    if (unicode == 0x003F) {
        *code = 0x3F;
        return true;
    }
    for (uint32_t c = 0; c < 256; ++c) {
        if (PDFDocEncodingToUnicode(static_cast<uint8_t>(c)) == unicode) {
            *code = static_cast<uint8_t>(c);
            return true;
        }
    }
    return false;
}
