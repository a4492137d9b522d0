// MD5 as RFC 1321 defines it, and the digest of a file.
#pragma once
#include <cstdint>

class CMD5Checksum {
public:
    CMD5Checksum();
    void calculate(const uint8_t* data, uint32_t length);
    // Pads and writes the digest; the object is not reset afterwards.
    void get(uint8_t digest[16]);

private:
    void Transform(const uint8_t block[64]);
    static uint32_t Left(uint32_t value, int shift) { return (value << shift) | (value >> (32 - shift)); }
    static void ByteToDWord(uint32_t* out, const uint8_t* in, uint32_t length);
    static void DWordToByte(uint8_t* out, const uint32_t* in, uint32_t length);

    uint8_t abBuffer[64];
    uint32_t anCount[2];
    uint32_t anState[4];
};

// 1 with the digest of the file, 0 when it cannot be opened.
int getMD5Checksum(const char* path, uint8_t digest[16]);
