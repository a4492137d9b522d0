// OLE attachment objects: the attachment data is an OLE storage; its main
// stream (the document) is taken out through the outside OLE library, a
// linked object is described, and data that is no storage is copied whole.
#include "mail/ole/ole_attachment.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "mail/ole/ole_streams.h"
#include "mail/ole/ole_streams_process.h"
#include "mail/subfiles/names.h"
#include "mail/tnef/input.h"

namespace wrapsack {
namespace {

constexpr int32_t kPrimaryOffset = 176;
constexpr int64_t kChunk = 32768;
constexpr char kPrimary[] = "\6Primary";

// Reads the first bytes (all of them with whole) of a selected stream, which
// is then dropped; *size receives the stream's size when asked for.
std::vector<uint8_t> readSelected(OLEInterface* ole, void* storage, bool whole, int64_t* size = nullptr) {
    std::vector<uint8_t> out;
    if (size) *size = -1;
    _GFTPIOobj* io = ole->fpGetStreamIOobj ? ole->fpGetStreamIOobj(storage) : nullptr;
    if (io) {
        if (!io->qnOpenFunc || io->qnOpenFunc(io)) {
            int64_t length = whole || size ? streamSize(io) : -1;
            if (size) *size = length;
            int64_t want = whole && length > 0 ? length : kOleSmallStream;
            out.resize(size_t(want));
            seekTo(io, 0);
            out.resize(size_t(std::max<int64_t>(readFully(io, out.data(), want), 0)));
            if (io->qnCloseFunc) io->qnCloseFunc(io);
        }
        if (ole->fpReleaseStreamIOobj) ole->fpReleaseStreamIOobj(storage);
    }
    if (ole->fpResetStorage) ole->fpResetStorage(storage, 0);
    return out;
}

bool holds(OLEInterface* ole, void* storage, const char* name) {
    bool found = ole->fpFindStream && ole->fpFindStream(storage, name);
    return found;
}

void clearIdentification(tag_RQSubFileExtractInfo* info) {
    if (!info) return;
    info->nIdentClass = 0;
    info->nIdentFormat = 0;
    memset(info->aIdentMore, 0, sizeof info->aIdentMore);
}

// Copies storageData whole into output: 0, or 16.
uint32_t copyAsItIs(_GFTPIOobj64* in, _GFTPIOobj64* out) {
    if (!in || !out || !in->qnOpenFunc || !out->qnOpenFunc) return MAIL_STREAM;
    if (!in->qnOpenFunc(in) || !seekTo(in, 0) || !out->qnOpenFunc(out) || !seekTo(out, 0)) return MAIL_STREAM;
    int64_t copied = 0;
    CopyEnd e = copyStream(in, out, -1, &copied);
    if (in->qnCloseFunc) in->qnCloseFunc(in);
    if (out->qnCloseFunc) out->qnCloseFunc(out);
    out->llSize = copied;
    return e == CopyEnd::WriteFailed ? MAIL_STREAM : MAIL_OK;
}

// The main stream from its offset (dataLength bytes, or all with -1) into output.
uint32_t copyMainStream(tag_TPZAPIServices* s, OLEInterface* ole, void* storage, int32_t mainOffset, int64_t dataLength,
                        _GFTPIOobj64* output) {
    _GFTPIOobj* io = ole->fpGetStreamIOobj ? ole->fpGetStreamIOobj(storage) : nullptr;
    if (!io) return MAIL_OK;
    uint32_t result = MAIL_OK;
    if (io->qnOpenFunc && !io->qnOpenFunc(io)) result = MAIL_NO_NAME;
    int64_t size = streamSize(io);
    if (size < 0) {
        oleLog(s, "oleExtractSubFileFromOleStream(): Failed to seek to subfile in main OLE stream.");
        result = MAIL_NO_NAME;
    }
    std::vector<uint8_t> chunk(size_t(size >= 0 && size < int64_t(kOleSmallStream) + 1 ? kOleSmallStream
                                                                                          : std::min<int64_t>(size, kChunk)));
    if (!seekTo(io, mainOffset)) {
        oleLog(s, "oleExtractSubFileFromOleStream(): Failed to seek to subfile in main OLE stream.");
        result = MAIL_NO_NAME;
    } else if (!output->qnOpenFunc || !output->qnOpenFunc(output)) {
        oleLog(s, "oleExtractSubFileFromOleStream(): Failed to open output file.");
        result = MAIL_NO_NAME;
    } else {
        int64_t left = dataLength;
        while (left != 0) {
            int want = int(left < 0 ? int64_t(chunk.size()) : std::min<int64_t>(int64_t(chunk.size()), left));
            int n = io->qnReadFunc ? io->qnReadFunc(io, chunk.data(), want) : 0;
            if (n <= 0) break;
            n = std::min(n, want);
            if (left > 0) left -= n;
            if (!output->qnWriteFunc || output->qnWriteFunc(output, chunk.data(), n) != n) {
                oleLog(s, "oleExtractSubFileFromOleStream(): Failed to write to output file.");
                result = MAIL_NO_NAME;
                break;
            }
        }
        if (output->qnCloseFunc && !output->qnCloseFunc(output)) {
            oleLog(s, "oleExtractSubFileFromOleStream(): Failed to close output file.");
            result = MAIL_NO_NAME;
        }
        output->llSize = -1;
    }
    if (io->qnCloseFunc) io->qnCloseFunc(io);
    if (ole->fpReleaseStreamIOobj) ole->fpReleaseStreamIOobj(storage);
    return result;
}

}  // namespace

uint32_t oleExtractSubFileFromOleStream(tag_TPZAPIServices* s, const Heap& heap, OLEInterface* ole,
                                        _GFTPIOobj64* storageData, _GFTPIOobj64* output, tag_RQSubFileExtractInfo* info) {
    if (s->fpIdentifyIOObj && storageData) {
        FileFormatInfo ffi{};
        ffi.llFirst = -1;
        ffi.pStream = storageData;
        ffi.pServices = s;
        uint32_t ident[2] = {0, 0};
        int known = s->fpIdentifyIOObj(s, &ffi, ident);
        if (info) {
            info->nIdentClass = ident[0];
            info->nIdentFormat = ident[1];
        }
        if (known == 1 && ident[1] != GF_FORMAT_OLE) return copyAsItIs(storageData, output);
    }
    void* storage = ole->fpOpenStorage ? ole->fpOpenStorage(storageData, heap.allocator()) : nullptr;
    if (!storage) {
        oleLog(s, "oleExtractSubFileFromOleStream(): Failed to open OLE interface.");
        return MAIL_NO_NAME;
    }
    char* name = info ? info->pszName : nullptr;
    int32_t mainOffset = -1;
    int64_t dataLength = -1;
    if (holds(ole, storage, "\1CompObj")) {
        std::vector<uint8_t> b = readSelected(ole, storage, false);
        oleProcessCompObjStream(s, b.data(), uint32_t(b.size()), &mainOffset);
    } else if (holds(ole, storage, "AttachDesc")) {
        std::vector<uint8_t> b = readSelected(ole, storage, false);
        oleProcessAttachDescStream(s, heap, b.data(), uint32_t(b.size()), &name);
        mainOffset = 0;
    }
    if (mainOffset < 0 && holds(ole, storage, "\1Ole10Native")) {
        // The header is parsed from the first block when it lies there: every
        // string of it ends inside the block, so the whole stream gives the
        // same. The block is parsed quietly; a header it does not hold, and a
        // bitmap (offset 4), whose length is the stream's, take the whole.
        int64_t size = -1;
        std::vector<uint8_t> b = readSelected(ole, storage, false, &size);
        int32_t headOffset = -1;
        int64_t headLength = -1;
        if (size > int64_t(b.size()) &&
            oleProcessOle10NativeStreamEx(nullptr, heap, b.data(), uint32_t(b.size()), &headOffset, &headLength, &name) ==
                0 &&
            headOffset != 4) {
            mainOffset = headOffset;
            dataLength = headLength;
        } else {
            if (size > int64_t(b.size()) && holds(ole, storage, "\1Ole10Native")) b = readSelected(ole, storage, true);
            oleProcessOle10NativeStreamEx(s, heap, b.data(), uint32_t(std::min<size_t>(b.size(), UINT32_MAX)),
                                          &mainOffset, &dataLength, &name);
        }
        if (name) {
            std::string plain = sanitizeName(name, 0);
            char* copy = heap.copy(plain.data(), int64_t(plain.size()));
            if (copy) {
                heap.free(name);
                name = copy;
            }
        }
    }
    if (mainOffset < 0) mainOffset = 0;
    if (info) info->pszName = name;
    const char* main = nullptr;
    for (const char* const* n = oleStreamNames(); *n; ++n) {
        if (holds(ole, storage, *n)) {
            main = *n;
            break;
        }
        if (ole->fpResetStorage) ole->fpResetStorage(storage, 0);
    }
    if (main) {
        if (strcmp(main, kPrimary) == 0) mainOffset = kPrimaryOffset;
        uint32_t result = copyMainStream(s, ole, storage, mainOffset, dataLength, output);
        if (ole->fpResetStorage) ole->fpResetStorage(storage, 0);
        if (ole->fpCloseStorage) ole->fpCloseStorage(storage);
        if (result == MAIL_OK) clearIdentification(info);
        else oleLog(s, "oleExtractSubFileFromOleStream(): Failed to extract subfile.");
        return result;
    }
    if (holds(ole, storage, "\1Ole")) {
        std::vector<uint8_t> b = readSelected(ole, storage, false);
        char* linkName = nullptr;
        char* path = nullptr;
        bool ok = !oleProcessOleStream(s, heap, b.data(), uint32_t(b.size()), 1, &linkName, nullptr) &&
                  !oleProcessOleStream(s, heap, b.data(), uint32_t(b.size()), 2, &path, nullptr);
        if (ok && info) {
            size_t nl = strlen(linkName), pl = strlen(path);
            bool suffix = pl > nl && strcmp(path + pl - nl, linkName) == 0;
            if (!suffix) {
                heap.free(path);
                path = heap.copy(linkName);
            }
            std::string plain = sanitizeName(linkName, 0);
            heap.free(info->pszName);
            info->pszName = heap.copy(plain.data(), int64_t(plain.size()));
            heap.free(linkName);
            heap.free(info->pszPath);
            info->pszPath = path;
            info->nFlags = (info->nFlags | RQEXTRACT_FLAG_LINKED) & ~RQEXTRACT_FLAG_USABLE;
            if (ole->fpCloseStorage) ole->fpCloseStorage(storage);
            clearIdentification(info);
            return MAIL_OK;
        }
        heap.free(linkName);
        heap.free(path);
    }
    oleLog(s, "oleExtractSubFileFromOleStream(): Failed to find main OLE stream.");
    if (ole->fpCloseStorage) ole->fpCloseStorage(storage);
    return copyAsItIs(storageData, output);
}

uint32_t tnefExtractOleAttachment(TnefContext* c, TnefAttachment* r, _GFTPIOobj64* output,
                                  tag_RQSubFileExtractInfo* info, tag_RQCTNHeap* heapRecord) {
    tag_TPZAPIServices* s = c->services;
    if (!c->oleLibrary) {
        void* lib = nullptr;
        if (!s->fpLoadLibrary || !s->fpLoadLibrary(s, "cellarfile.dll", &lib) || !lib) return MAIL_NO_LIBRARY;
        auto get = reinterpret_cast<GetOLEInterfaceFunc>(s->fpGetSymbol ? s->fpGetSymbol(s, lib, "GetOLEInterface") : nullptr);
        if (!get) {
            if (s->fpFreeLibrary) s->fpFreeLibrary(s, lib);
            return MAIL_NO_ENTRY;
        }
        c->oleLibrary = lib;
        get(&c->oleInterface);
    }
    // The attachment's storage is read where it lies in the container: data
    // the container cannot give whole fails as a short copy would.
    const int64_t length = std::max<int64_t>(r->dataLength, 0);
    if (length > 0 && (bytesLeft(c, r->dataPosition) < length || !seekTo(c->input, r->dataPosition))) return MAIL_STREAM;
    RangeStream storage(c->input, r->dataPosition, length);
    Heap heap = heapRecord && callerHeapUsable(heapRecord) ? Heap::caller(heapRecord) : Heap::services(s);
    // The document goes into the output itself, which the extraction has
    // opened; the host's second stream over a file could only read it.
    return oleExtractSubFileFromOleStream(s, heap, &c->oleInterface, storage.stream(), output, info);
}

}  // namespace wrapsack
