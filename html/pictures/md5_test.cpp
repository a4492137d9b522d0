// MD5 against the RFC 1321 vectors and md5sum.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "html/pictures/md5.h"
#include "platform/testing/scratch_dir.h"

namespace {

std::string hex(const uint8_t d[16]) {
    // Each snprintf writes two digits and a NUL that the next pair overwrites; the last NUL lands
    // in b[32], hence 33 bytes.
    char b[33];
    for (int i = 0; i < 16; ++i) snprintf(b + 2 * i, 3, "%02x", d[i]);
    return b;
}

std::string of(const std::string& s) {
    CMD5Checksum m;
    m.calculate(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size()));
    uint8_t d[16];
    m.get(d);
    return hex(d);
}

TEST(Md5, Rfc1321Vectors) {
    EXPECT_EQ(of(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(of("a"), "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(of("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(of("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(of("abcdefghijklmnopqrstuvwxyz"), "c3fcd3d76192e4007dfb496cca67e13b");
    // 62 bytes leave no room for the 8-byte length in the first block, so get() must pad into a
    // second one.
    EXPECT_EQ(of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"), "d174ab98d277d9f5a5611c2c9f419d9f");
    EXPECT_EQ(of("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
}

std::string md5sum(const std::string& path) {
    FILE* p = popen(("md5sum '" + path + "'").c_str(), "r");
    // The digest is the first 32 characters of the tool's output; a short read gives an empty
    // string, which matches no digest.
    char b[33] = {};
    if (p) {
        if (fread(b, 1, 32, p) != 32) b[0] = 0;
        pclose(p);
    }
    return b;
}

TEST(Md5, FilesMatchMd5sum) {
    std::mt19937 rng(3);
    // The sizes lie around the 1024-byte read buffer, so files of no, one and several chunks are
    // covered; of() hashes the same bytes in one call, which shows that chunking does not change
    // the digest.
    for (size_t size : {0u, 1u, 1023u, 1024u, 1025u, 4097u, 65537u}) {
        std::string path = docsuite::testing::ProcessScratch() / "md5-" + std::to_string(size);
        std::string data(size, 0);
        for (char& c : data) c = char(rng());
        std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(size));
        uint8_t d[16];
        ASSERT_EQ(getMD5Checksum(path.c_str(), d), 1);
        EXPECT_EQ(hex(d), md5sum(path)) << size;
        EXPECT_EQ(hex(d), of(data));
    }
    // A missing file must leave the caller's digest as it was.
    uint8_t d[16] = {1};
    EXPECT_EQ(getMD5Checksum((docsuite::testing::ProcessScratch() / "no-such-file").c_str(), d), 0);
    EXPECT_EQ(d[0], 1);
}

}  // namespace
