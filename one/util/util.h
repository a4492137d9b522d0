// Byte readers, character sets, text conversion and GUID text of the notebook
// reader. Every file structure is little-endian; callers check that the bytes
// they read lie inside their buffer.
#pragma once
#include <cstdint>
#include <string>

struct tag_TPZAPIServices;

namespace jotbinder {

// Character sets as the host numbers them.
constexpr uint32_t kCharsetWindows1250 = 5;
constexpr uint32_t kCharsetWindows1252 = 7;
constexpr uint32_t kCharsetWindows1257 = 12;
constexpr uint32_t kCharsetUtf16 = 51;
constexpr uint32_t kCharsetUtf8 = 53;

// Length of a GUID in registry form: braces, 32 digits and four hyphens.
constexpr size_t kGuidTextLength = 38;

class Util {
public:
    static uint64_t readLongLE(const uint8_t* p) { return readLE(p, 8); }
    static uint64_t readLongLE(const uint8_t* p, int32_t off) { return readLE(p + off, 8); }
    static uint32_t readIntLE(const uint8_t* p) { return uint32_t(readLE(p, 4)); }
    static uint32_t readIntLE(const uint8_t* p, int32_t off) { return uint32_t(readLE(p + off, 4)); }
    static uint16_t readShortLE(const uint8_t* p) { return uint16_t(readLE(p, 2)); }
    static uint16_t readShortLE(const uint8_t* p, int32_t off) { return uint16_t(readLE(p + off, 2)); }
    static uint8_t readByteLE(const uint8_t* p) { return p[0]; }
    static uint8_t readByteLE(const uint8_t* p, int32_t off) { return p[off]; }
    static float readFloatLE(const uint8_t* p);

    // Big-endian twins; the reader decodes only little-endian data.
    static uint64_t readLongBE(const uint8_t* p) { return readBE(p, 8); }
    static uint64_t readLongBE(const uint8_t* p, int32_t off) { return readBE(p + off, 8); }
    static uint32_t readIntBE(const uint8_t* p) { return uint32_t(readBE(p, 4)); }
    static uint32_t readIntBE(const uint8_t* p, int32_t off) { return uint32_t(readBE(p + off, 4)); }
    static uint16_t readShortBE(const uint8_t* p) { return uint16_t(readBE(p, 2)); }
    static uint16_t readShortBE(const uint8_t* p, int32_t off) { return uint16_t(readBE(p + off, 2)); }
    static uint8_t readByteBE(const uint8_t* p) { return p[0]; }
    static uint8_t readByteBE(const uint8_t* p, int32_t off) { return p[off]; }
    // The low byte of the big-endian 16-bit unit at p + off.
    static uint8_t readCharBE(const uint8_t* p, int32_t off) { return p[off + 1]; }

    // Reads n (at most 8) bytes as an unsigned little-endian number.
    static uint64_t readLE(const uint8_t* p, int n);
    static uint64_t readBE(const uint8_t* p, int n);

    // Character set of 8-bit text for a language identifier.
    static uint32_t getCharset(uint32_t language);

    // Converts count UTF-16 code units (inCharset 51) to outCharset through the
    // host; *outText receives a NUL-terminated host heap block for fpFree.
    // outLength is not written: callers take the length of the result.
    static uint32_t convertString(tag_TPZAPIServices* gen, char** outText, uint32_t* outLength, uint32_t outCharset,
                                  const uint8_t* inText, uint32_t inCount, uint32_t inCharset);

    static uint32_t convertStringToGuid(const char* text, uint8_t guid[16]);
    static std::string convertGuidToString(const uint8_t guid[16]);
};

}  // namespace jotbinder
