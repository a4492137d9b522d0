// SHA-256 of bytes as lower-case hex, for comparing with reference digests.
#pragma once
#include "platform/testing/sha256_hex.h"

namespace mailtest {

using docsuite::testing::sha256Hex;

}  // namespace mailtest
