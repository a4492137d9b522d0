// RQGetExtractInterface: the extraction library over the mail container
// readers, wrapsack for TNEF streams and the EML reader mimesack for MIME
// messages. A binary PKCS #7 blob is unwrapped first (wrapsack's
// unwrapSMIME): a MIME message inside is opened as such, other signed
// content is the one sub-file, the main body. Extracted sub-files are
// written into the directory of the open record under new unique names; a
// message's main body is extracted as text.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/container_reader.h"
#include "common/open_for_writing.h"
#include "common/export_records.h"
#include "platform/testing/standin_log.h"

namespace {

// Zero means success throughout, so callers test a result with a plain if (r) and pass other codes
// on.
constexpr uint32_t kOk = 0, kNoMemory = 2, kBadArgument = 34, kUnsupported = 7, kLibrary = 1, kNotFound = 20,
                   kStream = 16;
constexpr uint32_t kRoleBody = 1, kRoleContainer = 8;
constexpr uint32_t kFormatTnef = 232, kFormatMime = 233;
constexpr uint32_t kFormatPkcs7 = 1;  // not a format id: the blob is unwrapped before it is opened
// Set in a result's nFlags when the extraction or the copy of its path failed; extract itself
// still returns kOk then.
constexpr uint32_t kNotUsable = 0x8;

// The state behind one open handle, in one of two modes. Normally lib, iface and reader are set
// and calls go to the reader; with contentOnly they stay empty and entity holds the only content,
// so each function must test contentOnly before it touches iface or reader. ownInput is set only
// for a stream opened here, never for the caller's.
struct Container {
    tag_TPZAPIServices* g = nullptr;
    void* lib = nullptr;
    ContainerReaderInterface iface{};
    void* reader = nullptr;
    _GFTPIOobj* ownInput = nullptr;
    std::string dir;
    tag_RQAllocator alloc{};
    tag_RQCTNHeap heap{};
    std::string entity;        // the unwrapped content of a PKCS #7 blob, removed on close
    bool mime = false;         // the reader is the EML reader: a body's text is in the set its info names
    bool contentOnly = false;  // that content is no message: it is the one sub-file
};

// Steps back from the alloc member to the Container around it, which is how the heap callbacks
// find their services. It works only for the allocator embedded in a Container, and heap keeps
// that address too, so a Container must not be copied or moved while in use.
Container* fromAllocator(tag_RQAllocator* a) {
    return reinterpret_cast<Container*>(reinterpret_cast<char*>(a) - offsetof(Container, alloc));
}
// The readers allocate names and child lists through these callbacks, which end in the services
// heap; that is why the code below can release them with fpFree. Zero or negative sizes give null.
void* heapAlloc(tag_RQAllocator* a, int32_t n) {
    tag_TPZAPIServices* g = fromAllocator(a)->g;
    return n > 0 ? g->fpMalloc(&g->pHeapCtx, n) : nullptr;
}
void heapFree(tag_RQAllocator* a, void* p) {
    tag_TPZAPIServices* g = fromAllocator(a)->g;
    if (p) g->fpFree(&g->pHeapCtx, p);
}
void* heapCalloc(tag_RQAllocator* a, int32_t n, int32_t size) {
    tag_TPZAPIServices* g = fromAllocator(a)->g;
    return n > 0 && size > 0 ? g->fpCalloc(&g->pHeapCtx, n, size) : nullptr;
}

// 232 TNEF, 233 MIME, kFormatPkcs7 a PKCS #7 blob, 0 none of them.
uint32_t kindOf(const uint8_t* b, size_t n) {
    // The order decides: a PKCS #7 blob is reported as such before the other signatures are tried.
    // The header names are compared with case and only at the very start, so a message that opens
    // with a header not listed, such as "Cc:", gives 0.
    if (isPkcs7ContentInfo(b, n)) return kFormatPkcs7;
    if (n >= 4 && memcmp(b, "\x78\x9F\x3E\x22", 4) == 0) return kFormatTnef;
    static const char* const heads[] = {"From:", "MIME-Version:", "Received:", "Return-Path:", "Content-Type:",
                                        "Subject:", "Date:", "Message-ID:", "To:", "X-", "Delivered-To:", "From "};
    for (const char* h : heads)
        if (n >= strlen(h) && memcmp(b, h, strlen(h)) == 0) return kFormatMime;
    return 0;
}

// Looks at no more than the first 64 bytes and seeks back to the start, so that the reader or the
// unwrapping begins at offset 0. A null stream or an empty one gives 0, which openContainer turns
// into kUnsupported.
uint32_t kindOfStream(_GFTPIOobj* s) {
    if (!s || !s->qnReadFunc || !s->qnSeekFunc) return 0;
    if (s->qnOpenFunc) s->qnOpenFunc(s);
    s->qnSeekFunc(s, 0, GFSEEK_SET);
    uint8_t b[64];
    int n = s->qnReadFunc(s, b, sizeof b);
    s->qnSeekFunc(s, 0, GFSEEK_SET);
    return n > 0 ? kindOf(b, size_t(n)) : 0;
}

uint32_t kindOfFile(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    uint8_t b[64];
    size_t n = fread(b, 1, sizeof b, f);
    fclose(f);
    return kindOf(b, n);
}

// Copies the text with its terminating zero into the services heap, where the receiver frees it
// with fpFree; null when memory runs out.
char* heapText(tag_TPZAPIServices* g, const std::string& s) {
    auto* p = static_cast<char*>(g->fpMalloc(&g->pHeapCtx, int64_t(s.size()) + 1));
    if (p) memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// A new empty file of its own in the directory.
bool newFile(const std::string& dir, std::string* path) {
    std::string tmpl = dir + "/.sift-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    // mkstemp fills in the X's in place, hence the writable copy, and creates the file at once, so
    // the name is taken before anyone reopens it by path. path is set only on success.
    int fd = mkstemp(buf.data());
    if (fd < 0) return false;
    close(fd);
    *path = buf.data();
    return true;
}

// The content of a PKCS #7 blob into a file of its own (c->entity).
uint32_t unwrapEntity(Container* c, _GFTPIOobj* input) {
    tag_TPZAPIServices* g = c->g;
    // On failure c->entity stays empty, and so the cleanup has nothing to unlink. From here on the
    // file is removed by fail or closeContainer, whatever the unwrapping returns.
    if (!newFile(c->dir, &c->entity)) return kNotFound;
    void* lib = nullptr;
    if (!g->fpLoadLibrary(g, "wrapsack.dll", &lib) || !lib) return kLibrary;
    using Unwrap = uint32_t (*)(tag_TPZAPIServices*, void*, _GFTPIOobj*, _GFTPIOobj*);
    auto unwrap = reinterpret_cast<Unwrap>(g->fpGetSymbol(g, lib, "unwrapSMIME"));
    uint32_t r = kLibrary;
    if (unwrap) {
        _GFTPIOobj* o = g->fpCreateIOObjFromPath(g, c->entity.c_str(), "w+b");
        r = o ? unwrap(g, nullptr, input, o) : kNoMemory;
        // Released before the caller opens the same file by path to find out its kind.
        if (o) o->qnReleaseFunc(o);
    }
    g->fpFreeLibrary(g, lib);
    standinLog("siftcore unwrap %u", r);
    return r;
}

bool copyFile(const std::string& from, const std::string& to) {
    FILE* in = fopen(from.c_str(), "rb");
    if (!in) return false;
    FILE* o = docsuite::OpenForWriting(to.c_str(), "wb");
    bool ok = o != nullptr;
    char buf[65536];
    for (size_t n; ok && (n = fread(buf, 1, sizeof buf, in)) > 0;) ok = fwrite(buf, 1, n, o) == n;
    // fread gives 0 both at the end and on an error; only ferror tells a complete copy from a cut
    // one.
    ok = ok && !ferror(in);
    fclose(in);
    // Buffered bytes may be written only at fclose, so its result counts as well. It runs even
    // after a failed write, to release the handle.
    if (o) ok = fclose(o) == 0 && ok;
    return ok;
}

// Opens the caller's stream, or the named file when there is none, finds its kind by content and
// starts the matching reader. context points to a pointer to the services. The handle is stored in
// *out only on success; every failure after the allocation goes through fail.
uint32_t openContainer(void* context, RQXExtractOpen* open, void** out) {
    standinLog("siftcore open input=%d name=%s", open && open->pInput != nullptr,
               open && open->pszName ? open->pszName : "(null)");
    if (!context || !open || !out || !open->pszDirectory) return kBadArgument;
    auto* c = new (std::nothrow) Container;
    if (!c) return kNoMemory;
    c->g = *static_cast<tag_TPZAPIServices**>(context);
    c->dir = open->pszDirectory;
    c->alloc.fpAlloc = heapAlloc;
    c->alloc.fpFree = heapFree;
    c->alloc.fpCalloc = heapCalloc;
    c->heap = {c->g, &c->alloc};
    _GFTPIOobj* input = open->pInput;
    if (!input && open->pszName && c->g->fpCreateIOObjFromPath) {
        input = c->ownInput = c->g->fpCreateIOObjFromPath(c->g, open->pszName, "rb");
        // Only input is cleared here. ownInput keeps the stream, so fail still releases it once
        // the null input has been found unsupported.
        if (input && input->qnOpenFunc && !input->qnOpenFunc(input)) input = nullptr;
    }
    uint32_t kind = kindOfStream(input);
    // Undoes whatever has been set up so far. It does not shut a reader down, so it may be used
    // only while c->reader is null.
    auto fail = [&](uint32_t e) {
        if (c->ownInput) c->ownInput->qnReleaseFunc(c->ownInput);
        if (c->lib) c->g->fpFreeLibrary(c->g, c->lib);
        if (!c->entity.empty()) unlink(c->entity.c_str());
        delete c;
        return e;
    };
    if (!kind) return fail(kUnsupported);
    if (kind == kFormatPkcs7) {
        if (uint32_t r = unwrapEntity(c, input)) return fail(r);
        kind = kindOfFile(c->entity.c_str());
        // Unwrapping happens once: if the content is itself a PKCS #7 blob, it is not opened
        // further but becomes the single sub-file, like any content of unknown kind.
        if (kind != kFormatTnef && kind != kFormatMime) {
            c->contentOnly = true;
            *out = c;
            return kOk;
        }
        // The blob has been read, so its own stream gives way to one over the unwrapped file. A
        // stream of the caller's is left alone, since ownInput is null then.
        if (c->ownInput) c->ownInput->qnReleaseFunc(c->ownInput);
        input = c->ownInput = c->g->fpCreateIOObjFromPath(c->g, c->entity.c_str(), "rb");
        if (!input || (input->qnOpenFunc && !input->qnOpenFunc(input))) return fail(kNoMemory);
    }
    c->mime = kind == kFormatMime;
    const char* lib = kind == kFormatTnef ? "wrapsack.dll" : "mimesack.dll";
    const char* sym = kind == kFormatTnef ? "tnefGetContainerReaderInterfaceEx" : "emlGetContainerReaderInterfaceEx";
    if (!c->g->fpLoadLibrary(c->g, lib, &c->lib)) return fail(kLibrary);
    auto get = reinterpret_cast<GetContainerReaderInterfaceFunc>(c->g->fpGetSymbol(c->g, c->lib, sym));
    if (!get) return fail(kLibrary);
    get(&c->iface);
    // The functions used later are checked once here, so the other calls can use them without a
    // test.
    if (!c->iface.fpInit || !c->iface.fpShutdown || !c->iface.fpGetContainerInfo || !c->iface.fpGetSubFileInfo ||
        !c->iface.fpExtractSubFile)
        return fail(kLibrary);
    uint32_t err = 0;
    c->reader = c->iface.fpInit(input, c->g, 0, nullptr, nullptr, &err);
    // A reader that fails without giving a reason is reported as kUnsupported, since returning 0
    // would look like success.
    if (!c->reader) return fail(err ? err : kUnsupported);
    *out = c;
    return kOk;
}

uint32_t closeContainer(void* container) {
    standinLog("siftcore close");
    auto* c = static_cast<Container*>(container);
    if (!c) return kBadArgument;
    // The reader goes first: its shutdown code lives in the library freed below, and it was
    // started over the input released next. In contentOnly mode there is no reader to shut down.
    if (c->reader) c->iface.fpShutdown(c->reader);
    if (c->ownInput) c->ownInput->qnReleaseFunc(c->ownInput);
    if (c->lib) c->g->fpFreeLibrary(c->g, c->lib);
    if (!c->entity.empty()) unlink(c->entity.c_str());
    delete c;
    return kOk;
}

uint32_t containerInfo(void* container, int32_t* count) {
    auto* c = static_cast<Container*>(container);
    if (!c || !count) return kBadArgument;
    // Answered without the reader, which does not exist in this mode.
    if (c->contentOnly) {
        *count = 1;
        return kOk;
    }
    tag_RQContainerInfo info{};
    info.header = {kRQRecordSignature, uint16_t(sizeof info), 0};
    uint32_t r = c->iface.fpGetContainerInfo(c->reader, &info, &c->heap);
    *count = r ? 0 : info.nSubFiles;
    standinLog("siftcore info %d", *count);
    return r;
}

// Hands out a zeroed record from the services heap, filled by the reader or, for contentOnly,
// here. The caller owns it and gives it back through freeRecord. For contentOnly only index 0
// exists; others end in kNotFound.
uint32_t subFileInfo(void* container, int32_t index, tag_RQSubFileInfo** out) {
    auto* c = static_cast<Container*>(container);
    if (!c || !out) return kBadArgument;
    auto* info = static_cast<tag_RQSubFileInfo*>(c->g->fpCalloc(&c->g->pHeapCtx, 1, sizeof(tag_RQSubFileInfo)));
    if (!info) return kNoMemory;
    info->header = {kRQRecordSignature, uint16_t(sizeof *info), 0};
    uint32_t r = kNotFound;
    if (c->contentOnly) {
        // The signed content: the message's one part, its body.
        if (index == 0) {
            info->nKind = RQSUBFILE_MESSAGE;
            info->nParent = -1;
            info->pszName = heapText(c->g, "content");
            r = info->pszName ? kOk : kNoMemory;
        }
    } else {
        r = c->iface.fpGetSubFileInfo(c->reader, index, info, &c->heap);
        // A rendered TNEF message mixes the header block's text with the
        // body's: no one character set is known for what extraction writes.
        if (!c->mime) info->nCharSet = 0;
    }
    // The reader may have filled in some fields before it failed. The record began zeroed, so
    // pointers that were not set are null and skipped.
    if (r) {
        if (info->pszName) c->g->fpFree(&c->g->pHeapCtx, info->pszName);
        if (info->pChildren) c->g->fpFree(&c->g->pHeapCtx, info->pChildren);
        c->g->fpFree(&c->g->pHeapCtx, info);
        return r;
    }
    standinLog("siftcore subfile %d kind=%u", index, info->nKind);
    *out = info;
    return kOk;
}

uint32_t metadata(void*, int32_t, void*, void**) { return kNotFound; }

// Writes one sub-file into a new file and describes it in a heap record. Once that record exists
// the call returns kOk even if the content could not be extracted; callers must look for
// kNotUsable in nFlags. The file stays in the directory after the call, and closing the container
// does not remove it.
uint32_t extract(void* container, RQXExtractRequest* rq, RQXExtractResult** out) {
    auto* c = static_cast<Container*>(container);
    if (!c || !rq || !out) return kBadArgument;
    standinLog("siftcore extract %u request=%u name=%s", rq->nIndex, rq->nRequest, rq->pszName ? rq->pszName : "(null)");
    tag_RQSubFileInfo info{};
    info.header = {kRQRecordSignature, uint16_t(sizeof info), 0};
    // Asked before any file is created, so an unknown index leaves nothing behind. Only nKind and
    // nParent are needed later, which is why the name and the child list are freed straight away.
    uint32_t r = c->contentOnly ? (rq->nIndex == 0 ? kOk : kNotFound)
                                : c->iface.fpGetSubFileInfo(c->reader, int32_t(rq->nIndex), &info, &c->heap);
    if (r) return r;
    if (info.pszName) c->g->fpFree(&c->g->pHeapCtx, info.pszName);
    if (info.pChildren) c->g->fpFree(&c->g->pHeapCtx, info.pChildren);
    if (c->contentOnly) info.nParent = -1;
    // A new file of its own in the directory; the sub-file's name only
    // prefixes it, so nothing there is ever overwritten.
    std::string path;
    if (!newFile(c->dir, &path)) return kNotFound;
    if (c->contentOnly) {
        r = copyFile(c->entity, path) ? kOk : kStream;
    } else {
        _GFTPIOobj* o = c->g->fpCreateIOObjFromPath(c->g, path.c_str(), "w+b");
        if (!o) {
            unlink(path.c_str());
            return kNoMemory;
        }
        tag_RQSubFileExtractInfo ex{};
        ex.header = {kRQRecordSignature, uint16_t(sizeof ex), 0};
        r = c->iface.fpExtractSubFile(c->reader, int32_t(rq->nIndex), o, &ex, &c->heap, rq->nRequest);
        o->qnReleaseFunc(o);
        // The reader's own path and name are dropped; the result carries the path chosen here.
        if (ex.pszPath) c->g->fpFree(&c->g->pHeapCtx, ex.pszPath);
        if (ex.pszName) c->g->fpFree(&c->g->pHeapCtx, ex.pszName);
    }
    auto* res = static_cast<RQXExtractResult*>(c->g->fpCalloc(&c->g->pHeapCtx, 1, sizeof(RQXExtractResult)));
    if (!res) {
        // Without a record the caller would never learn the file's name, so the file is removed.
        unlink(path.c_str());
        return kNoMemory;
    }
    res->header.nTag = RQX_RECORD_TAG;
    res->header.nSize = sizeof *res;
    res->pszPath = heapText(c->g, path);
    if (r || !res->pszPath) res->nFlags |= kNotUsable;
    // A message without a parent is the main body, and its file is not examined further. Other
    // files are judged by their first bytes, so an attached message or TNEF stream is marked as a
    // container with its format, which the caller can open in turn.
    if (info.nKind == RQSUBFILE_MESSAGE && info.nParent < 0) {
        res->nRole = kRoleBody;
    } else if (uint32_t k = kindOfFile(path.c_str())) {
        res->nRole = kRoleContainer;
        res->nFormat = k;
    }
    *out = res;
    return kOk;
}

void freeRecord(void* container, void* record) {
    auto* c = static_cast<Container*>(container);
    if (!c || !record) return;
    auto* h = static_cast<RQXExtractRecordHeader*>(record);
    // The record's type is known only by the size in its header, so the two sizes must differ and
    // nSize must be left as it was set. A record of another size loses just its own block, not
    // what it points to.
    if (h->nSize == sizeof(tag_RQSubFileInfo)) {
        auto* info = static_cast<tag_RQSubFileInfo*>(record);
        if (info->pszName) c->g->fpFree(&c->g->pHeapCtx, info->pszName);
        if (info->pChildren) c->g->fpFree(&c->g->pHeapCtx, info->pChildren);
    } else if (h->nSize == sizeof(RQXExtractResult)) {
        auto* res = static_cast<RQXExtractResult*>(record);
        if (res->pszPath) c->g->fpFree(&c->g->pHeapCtx, res->pszPath);
    }
    c->g->fpFree(&c->g->pHeapCtx, record);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t RQGetExtractInterface(void* context, ExtractInterface* t) {
    standinLog("siftcore RQGetExtractInterface");
    // The caller must have put the tag into the header beforehand; the table is filled only when
    // it matches.
    if (!context || !t || t->header.nTag != RQX_RECORD_TAG) return kBadArgument;
    // With SIFT_FAIL in the environment, whatever its value, even a correct request is refused and
    // the table stays untouched.
    if (getenv("SIFT_FAIL")) return kBadArgument;
    t->fpOpen = openContainer;
    t->fpClose = closeContainer;
    t->fpGetContainerInfo = containerInfo;
    t->fpGetSubFileInfo = subFileInfo;
    t->fpGetMetadata = metadata;
    t->fpExtract = extract;
    t->fpFreeRecord = freeRecord;
    return kOk;
}
