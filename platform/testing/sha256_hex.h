// SHA-256 of bytes as lower-case hex, for comparing with reference digests
// (tests link docsuite_sha256).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "security/sha2.h"

namespace docsuite::testing {

inline std::string sha256Hex(const std::vector<uint8_t>& b) {
    Sha256Context ctx;
    Sha256_Init(&ctx);
    Sha256_Update(&ctx, b.data(), b.size());
    uint8_t d[32];
    Sha256_Final(&ctx, d);
    std::string hex;
    char two[3];
    for (uint8_t v : d) {
        snprintf(two, sizeof two, "%02x", v);
        hex += two;
    }
    return hex;
}

}  // namespace docsuite::testing
