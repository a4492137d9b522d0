// The reader's exported entry points: the container-reader table and the
// operations other components call by name. No exception leaves them.
#include <cstdio>
#include <cstring>

#include "mail/container.h"
#include "mail/mime/body_tokens.h"
#include "mail/mime/mime_exports.h"
#include "mail/render/render.h"
#include "mail/subfiles/metadata.h"
#include "mail/subfiles/subfile_info.h"
#include "mail/tnef/attribute_names.h"
#include "mail/tnef/tnef.h"

#define WRAPSACK_EXPORT extern "C" __attribute__((visibility("default")))

using namespace wrapsack;

namespace {

// Runs f and passes its result through. Whatever is thrown, not just a failed allocation, comes
// back as onThrow, so MAIL_NO_MEMORY from an entry can stand for another kind of exception.
template <typename F>
uint32_t guarded(F f, uint32_t onThrow = MAIL_NO_MEMORY) {
    try {
        return f();
    } catch (...) {
        return onThrow;
    }
}

// Returns a pointer, so it cannot use guarded. On an exception the caller gets null, with the code
// in error if it gave one.
void* initEntry(_GFTPIOobj64* input, tag_TPZAPIServices* services, uint32_t flags, void* r1, void* r2,
                uint32_t* error) {
    try {
        return tnefInit(input, services, flags, r1, r2, error);
    } catch (...) {
        if (error) *error = MAIL_NO_MEMORY;
        return nullptr;
    }
}
// There is no result to carry a failure, so an exception ends here unseen. A null handle is
// accepted, since tnefShutdown returns at once for it.
void shutdownEntry(void* c) {
    try {
        tnefShutdown(static_cast<TnefContext*>(c));
    } catch (...) {
    }
}
// In this and the other table functions, c must be the handle that initEntry returned: the cast
// from void* checks nothing.
uint32_t infoEntry(void* c, tag_RQContainerInfo* info, tag_RQCTNHeap* heap) {
    return guarded([&] { return tnefGetContainerInfo(static_cast<TnefContext*>(c), info, heap); });
}
uint32_t subFileEntry(void* c, int32_t index, tag_RQSubFileInfo* info, tag_RQCTNHeap* heap) {
    return guarded([&] { return tnefGetSubFileInfo(static_cast<TnefContext*>(c), index, info, heap); });
}
// The table passes index and count unsigned while the reader takes them signed, so 0xFFFFFFFF
// arrives there as -1.
uint32_t metadataEntry(void* c, uint32_t index, uint32_t count, tag_RQMetadataRequest** requests,
                       tag_RQSubFileMetadata* result, tag_RQCTNHeap* heap) {
    return guarded([&] {
        return tnefGetSufFileMetadata(static_cast<TnefContext*>(c), int32_t(index), int32_t(count), requests, result,
                                      heap);
    });
}
uint32_t extractEntry(void* c, int32_t index, _GFTPIOobj64* output, tag_RQSubFileExtractInfo* info,
                      tag_RQCTNHeap* heap, uint32_t flags) {
    return guarded(
        [&] { return tnefExtractSubFileToIOobj64(static_cast<TnefContext*>(c), index, output, info, heap, flags); });
}

}  // namespace

// Fills in six function pointers and touches no other field; a null table is ignored. The handle
// from fpInit goes to the other five, with fpShutdown last.
WRAPSACK_EXPORT void tnefGetContainerReaderInterfaceEx(ContainerReaderInterface* table) {
    if (!table) return;
    table->fpInit = initEntry;
    table->fpShutdown = shutdownEntry;
    table->fpExtractSubFile = extractEntry;
    table->fpGetSubFileInfo = subFileEntry;
    table->fpGetSubFileMetadata = metadataEntry;
    table->fpGetContainerInfo = infoEntry;
}

// Works from stream to stream and needs no open container.
WRAPSACK_EXPORT uint32_t unwrapSMIME(tag_TPZAPIServices* services, void* credentials, _GFTPIOobj64* input,
                                     _GFTPIOobj64* output) {
    return guarded([&] { return unwrapSMIMEImpl(services, credentials, input, output); });
}

// m can be the MIME context held by an open TnefContext. tnefShutdown frees that one, so this call
// has to come before it.
WRAPSACK_EXPORT uint32_t getMIMEmsgbody(MimeContext* m, int32_t charset, _GFTPIOobj64* output) {
    return guarded([&] { return getMIMEmsgbodyImpl(m, charset, output); });
}

// The converter callback the body conversion gives the plain-text converter;
// host is the conversion's host record.
WRAPSACK_EXPORT int32_t RQCTNPLAINLOOMCallBack(void* host, int32_t code, void* buffer, int32_t length) {
    // A negative length becomes 0 before it is widened; cast directly, -1 would turn into
    // 18446744073709551615.
    return plainCallback(host, uint32_t(code), buffer, length < 0 ? 0 : uint64_t(length));
}

WRAPSACK_EXPORT uint32_t extractMIMEatt(MimeContext* m, _GFTPIOobj64* output, int32_t partIndex) {
    return guarded([&] { return extractMIMEattImpl(m, output, partIndex); });
}

// Diagnostic entries: the reader keeps no trace file, so the line an
// attribute makes is formed and goes nowhere.
WRAPSACK_EXPORT void tnefLog() {}
WRAPSACK_EXPORT void tnefDeleteLogfile() {}
WRAPSACK_EXPORT void debugTNEFRec(uint32_t attributeId, uint32_t attributeType, int32_t length, uint32_t location) {
    char line[1024];
    tnefAttributeLine(attributeId, attributeType, length, location, line, sizeof line);
}

WRAPSACK_EXPORT int32_t tnefConvertFileTimeToString(const uint64_t* fileTime, char* out) {
    // The namespace is spelled out because the bare name would also match this exported function.
    // The same holds for tnefFreeProps below.
    return wrapsack::tnefConvertFileTimeToString(fileTime, out);
}

WRAPSACK_EXPORT uint32_t tnefFreeProps(TnefContext* c, TnefProperty* props, int32_t count) {
    return guarded([&] { return wrapsack::tnefFreeProps(c, props, count); });
}

// The whole test is whether the text contains an '@'; nothing else about an address is checked. No
// length is passed, so the text must end in a zero: two zero bytes for PT_UNICODE, one for any
// other type.
WRAPSACK_EXPORT int32_t tnefIsSMTPaddr(const void* text, uint32_t type) {
    if (!text) return 0;
    if (type == PT_UNICODE) {
        const auto* p = static_cast<const uint8_t*>(text);
        for (size_t i = 0;; i += 2) {
            if (p[i] == 0 && p[i + 1] == 0) return 0;
            // Units are read low byte first. For the bytes 61 00 40 00, i = 0 does not match and i
            // = 2 returns 1; the pair 00 40 is a different character and is passed over.
            if (p[i] == '@' && p[i + 1] == 0) return 1;
        }
    }
    return strchr(static_cast<const char*>(text), '@') ? 1 : 0;
}
