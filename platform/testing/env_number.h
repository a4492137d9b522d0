// Numbers a seeded test takes from the environment, else its fixed default:
// CI runs the defaults, and a developer reruns a failing seed or a longer
// run by setting the variable.
#pragma once
#include <cstdint>
#include <cstdlib>

namespace docsuite::testing {

// A seed, in any base strtoull reads (0x... for hexadecimal).
inline uint64_t EnvSeed(const char* name, uint64_t fallback) {
    const char* s = getenv(name);
    return s && *s ? strtoull(s, nullptr, 0) : fallback;
}

// A count of generated inputs, in decimal.
inline int EnvCount(const char* name, int fallback) {
    const char* s = getenv(name);
    return s && *s ? atoi(s) : fallback;
}

}  // namespace docsuite::testing
