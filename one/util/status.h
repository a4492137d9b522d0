// Result codes of the notebook reader: the system's error-code numbering.
#pragma once
#include <cstdint>

#include "common/gf_services.h"

namespace jotbinder {

constexpr uint32_t kOk = GFERR_NONE;
constexpr uint32_t kNoMemory = GFERR_NO_MEMORY;
constexpr uint32_t kMalformed = GFERR_MALFORMED;
constexpr uint32_t kUnsupported = GFERR_UNSUPPORTED;
constexpr uint32_t kEncrypted = GFERR_NOT_OPENABLE;
constexpr uint32_t kIoFailure = GFERR_IO;
constexpr uint32_t kBadArgument = GFERR_BAD_ARGUMENT;

}  // namespace jotbinder
