#include "one/store/file_header.h"

#include <cstring>

#include "one/util/status.h"

namespace jotbinder {

const uint8_t kGuidSectionFile[16] = {0xE4, 0x52, 0x5C, 0x7B, 0x8C, 0xD8, 0xA7, 0x4D,
                                      0xAE, 0xB1, 0x53, 0x78, 0xD0, 0x29, 0x96, 0xD3};
const uint8_t kGuidTocFile[16] = {0xA1, 0x2F, 0xFF, 0x43, 0xD9, 0xEF, 0x76, 0x4C,
                                  0x9E, 0xE2, 0x10, 0xEA, 0x57, 0x22, 0x76, 0x5F};

uint32_t CFileHeader::Init(const uint8_t* bytes, uint64_t length) {
    // A short header is malformed input, as the open reports it.
    if (length < kFileHeaderSize) return kMalformed;
    std::memcpy(guidFileType_, bytes, 16);
    uint32_t status = root_.Init(bytes + kRootListReferenceOffset);
    if (root_.IsZero()) return kUnsupported;
    return status;
}

const CFileChunkReference* CFileHeader::GetReference(E_REF which) const {
    if (which != REF_ROOT_FILE_NODE_LIST || root_.IsZero()) return nullptr;
    return &root_;
}

E_DOCTYPE CFileHeader::GetDocType() const {
    if (std::memcmp(guidFileType_, kGuidSectionFile, 16) == 0) return DOCTYPE_SECTION;
    if (std::memcmp(guidFileType_, kGuidTocFile, 16) == 0) return DOCTYPE_TOC;
    return DOCTYPE_NONE;
}

}  // namespace jotbinder
