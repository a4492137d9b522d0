// UTF-16 text to another character set through the host's conversion service.
#include <cstring>

#include "common/i18n.h"
#include "common/gf_services.h"
#include "one/util/host_heap.h"
#include "one/util/status.h"
#include "one/util/util.h"

namespace jotbinder {

namespace {
// Bytes of output per UTF-16 code unit: enough for UTF-8, the only set asked for.
constexpr uint64_t kOutBytesPerUnit = 4;
// The host writes its terminator after as many bytes as the output record
// allows; these two bytes hold it.
constexpr uint64_t kTerminatorBytes = 2;
constexpr uint32_t kReplacementChar = '?';
}  // namespace

uint32_t Util::convertString(tag_TPZAPIServices* gen, char** outText, uint32_t*, uint32_t outCharset,
                             const uint8_t* inText, uint32_t inCount, uint32_t) {
    *outText = nullptr;
    if (gen == nullptr || gen->fpUNICODEtoX == nullptr) return kMalformed;
    const uint64_t inBytes = uint64_t(inCount) * 2;
    const uint64_t capacity = uint64_t(inCount) * kOutBytesPerUnit;
    if (capacity > uint64_t(INT32_MAX)) return kMalformed;
    HostBlock copy(gen, inBytes);
    if (!copy) return kMalformed;
    std::memcpy(copy.get(), inText, size_t(inBytes));
    auto* out = static_cast<char*>(HostMalloc(gen, capacity + kTerminatorBytes));
    if (out == nullptr) return kMalformed;
    std::memset(out, 0, size_t(capacity + kTerminatorBytes));
    tag_RQ_I18NSTR in{reinterpret_cast<char*>(copy.get()), int32_t(inBytes), 0};
    tag_RQ_I18NSTR result{out, int32_t(capacity), 0};
    uint32_t saved = gen->nOutCharSet;
    gen->nOutCharSet = outCharset;
    gen->fpUNICODEtoX(gen, &in, &result, kReplacementChar, 0);
    gen->nOutCharSet = saved;
    out[capacity] = 0;
    *outText = out;
    return kOk;
}

}  // namespace jotbinder
