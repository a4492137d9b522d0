#include "one/store/compact_id.h"

#include "one/util/status.h"
#include "one/util/util.h"

namespace jotbinder {

uint32_t CCompatID::Init(const uint8_t* bytes, uint64_t length) {
    if (length < 4) return kMalformed;
    n_ = bytes[0];
    guidIndex_ = uint32_t(Util::readLE(bytes + 1, 3));
    value_ = Util::readIntLE(bytes);
    return kOk;
}

ExtendedGUID ExtendedGUID::Read(const uint8_t* p) {
    ExtendedGUID e;
    std::memcpy(e.guid, p, 16);
    e.n = Util::readIntLE(p, 16);
    return e;
}

bool ExtendedGUID::GuidIsZero() const {
    for (uint8_t b : guid)
        if (b != 0) return false;
    return true;
}

}  // namespace jotbinder
