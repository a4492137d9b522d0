/*
 * Runs one input through the RTF, CMS, base64 and S/MIME decoders directly, without a container
 * around it, and ignores their results.
 */
#include "mail/fuzz_targets.h"

#include <vector>

#include "mail/mime/ber.h"
#include "mail/mime/memory_stream.h"
#include "mail/mime/smime.h"
#include "mail/render/lzfu.h"

namespace wrapsack {

void fuzzDirectEntries(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    decompressRtf(data, size, &out);
    // The bytes after the header taken as compressed data of any raw size.
    if (size > kLzfuHeader) lzfuDecompress(data + kLzfuHeader, size - kLzfuHeader, 0xFFFFFFFF, &out);
    cmsSignedContent(data, size, &out);
    decodeBase64(data, size, &out);
    _GFTPIOobj* in = newMemoryStream();
    _GFTPIOobj* entity = newMemoryStream();
    if (in && entity) {
        in->qnWriteFunc(in, data, int(size));
        cleanupSMIME(nullptr, in, entity);
    }
    // Each stream is released on its own, because one may exist when creating the other failed.
    if (in) in->qnReleaseFunc(in);
    if (entity) entity->qnReleaseFunc(entity);
}

}  // namespace wrapsack
