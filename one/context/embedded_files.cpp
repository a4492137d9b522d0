// Sizes and data of the embedded files on the container path.
#include <algorithm>
#include <vector>

#include "common/gf_services.h"
#include "one/context/one_context.h"
#include "one/util/status.h"
#include "one/util/util.h"

namespace jotbinder {

std::string COneContextEx::GetSubFileName(int64_t i) const {
    if (i < 0 || i >= GetSubFileNumber()) return {};
    return embeddedFiles_[size_t(i)].name;
}

uint64_t COneContextEx::dataLength(const CSubFileEx& file) {
    uint8_t header[kFileDataHeaderSize] = {};
    const uint64_t position = file.reference.GetStp();
    if (readAt(position, kFileDataLengthOffset + 8, header) < kFileDataLengthOffset + 8) return 0;
    const uint64_t declared = Util::readLongLE(header + kFileDataLengthOffset);
    // A length beyond the chunk would copy unrelated bytes of the notebook.
    const uint64_t chunk = file.reference.GetCb();
    const uint64_t room = chunk > kFileDataHeaderSize ? chunk - kFileDataHeaderSize : 0;
    return std::min(declared, room);
}

int64_t COneContextEx::GetSubFileSize(int64_t i) {
    if (i < 0 || i >= GetSubFileNumber()) return 0;
    return int64_t(dataLength(embeddedFiles_[size_t(i)]));
}

uint32_t COneContextEx::ExtractSubFileToIOobj(int64_t i, _GFTPIOobj64* output) {
    if (i < 0 || i >= GetSubFileNumber()) return kOk;
    const CSubFileEx& file = embeddedFiles_[size_t(i)];
    uint64_t remaining = dataLength(file);
    uint64_t position = file.reference.GetStp() + kFileDataHeaderSize;
    std::vector<uint8_t> block(kExtractBlock);
    while (remaining > 0) {
        uint64_t want = std::min<uint64_t>(remaining, kExtractBlock);
        uint32_t n = readAt(position, want, block.data());
        if (n == 0) break;
        if (output->qnWriteFunc(output, block.data(), int(n)) != int(n)) return kIoFailure;
        if (n < want) break;
        remaining -= n;
        position += n;
    }
    return kOk;
}

}  // namespace jotbinder
