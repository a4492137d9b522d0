// The file header: the document type and the root file node list reference.
#pragma once
#include <cstdint>

#include "one/store/chunk_reference.h"

namespace jotbinder {

// The bytes of the header the reader reads.
constexpr uint32_t kFileHeaderSize = 200;
constexpr uint32_t kRootListReferenceOffset = 0xAC;

enum E_DOCTYPE : uint32_t {
    DOCTYPE_NONE = 0,
    DOCTYPE_SECTION = 1,
    DOCTYPE_TOC = 2,
};

enum E_REF : uint32_t {
    REF_ROOT_FILE_NODE_LIST = 0,
};

extern const uint8_t kGuidSectionFile[16];  // {7B5C52E4-D88C-4DA7-AEB1-5378D02996D3}
extern const uint8_t kGuidTocFile[16];      // {43FF2FA1-EFD9-4C76-9EE2-10EA5722765F}

class CFileHeader {
public:
    // 0; 4 when fewer than 200 bytes are given or the root reference's widths
    // are not valid; 7 when the root reference is zero (tested last).
    uint32_t Init(const uint8_t* bytes, uint64_t length);
    // The root file node list reference, or null for another selector or a
    // zero reference.
    const CFileChunkReference* GetReference(E_REF which) const;
    E_DOCTYPE GetDocType() const;
    const uint8_t* GetFileType() const { return guidFileType_; }

private:
    CFileChunkReference64x32 root_;
    uint8_t guidFileType_[16] = {};
};

}  // namespace jotbinder
