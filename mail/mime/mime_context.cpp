// MIME messages through the outside EML reader: an S/MIME attachment of a
// TNEF message opened as a MIME message, its parts presented as records, and
// the exported body and part extraction.
#include <cstring>
#include <string>

#include "mail/mime/body_tokens.h"
#include "mail/mime/memory_stream.h"
#include "mail/mime/mime_exports.h"
#include "mail/mime/smime.h"
#include "mail/mime/smime_process.h"
#include "mail/subfiles/extract.h"
#include "mail/subfiles/names.h"
#include "mail/tnef/input.h"
#include "mail/tnef/tnef.h"

namespace wrapsack {

struct MimeContext {
    uint32_t kind;
    tag_TPZAPIServices* services;
    void* library;
    ContainerReaderInterface iface;
    // The EML reader's optional seventh slot (the body as converter tokens),
    // and room for two more.
    void* readBodyTokens;
    void* spare[2];
    void* container;
    _GFTPIOobj64* stream;
    tag_RQSubFileInfo** parts;
    int32_t partCount;
};

namespace {

// The caller's allocator towards the EML reader: the services' pool, whose
// blocks all go when it is destroyed.
struct PoolHeap {
    tag_RQAllocator table{};
    GFPool* pool = nullptr;
    tag_TPZAPIServices* services = nullptr;
    tag_RQCTNHeap heap{};

    explicit PoolHeap(tag_TPZAPIServices* s) : services(s) {
        uint32_t error = 0;
        pool = s->fpCreatePool ? s->fpCreatePool(s, 4096, 0, &error) : nullptr;
        table.fpAlloc = [](tag_RQAllocator* a, int32_t size) -> void* {
            auto* self = reinterpret_cast<PoolHeap*>(a);
            return size >= 0 && self->pool ? self->pool->fpAlloc(self->pool, size) : nullptr;
        };
        table.fpFree = [](tag_RQAllocator*, void*) {};
        table.fpCalloc = [](tag_RQAllocator* a, int32_t n, int32_t size) -> void* {
            if (n < 0 || size < 0 || (size && n > INT32_MAX / size)) return nullptr;
            void* p = a->fpAlloc(a, n * size);
            if (p) memset(p, 0, size_t(n) * size_t(size));
            return p;
        };
        heap.pServices = s;
        heap.pAllocator = &table;
    }
    ~PoolHeap() {
        if (pool && services->fpDestroyPool) services->fpDestroyPool(services, pool);
    }
    bool ok() const { return pool != nullptr; }
    template <typename T>
    T* record() {
        auto* r = static_cast<T*>(table.fpCalloc(&table, 1, sizeof(T)));
        if (r) {
            reinterpret_cast<tag_RQRecordHeader*>(r)->nSignature = kRQRecordSignature;
            reinterpret_cast<tag_RQRecordHeader*>(r)->nSize = uint16_t(sizeof(T));
        }
        return r;
    }
};
static_assert(offsetof(PoolHeap, table) == 0);

void releaseStream(_GFTPIOobj64* s) {
    if (s && s->qnReleaseFunc) s->qnReleaseFunc(s);
}

// Copies a whole stream (from offset 0) into output in 4,096-byte blocks.
bool copyWhole(_GFTPIOobj64* in, _GFTPIOobj64* out) {
    if (!in->qnOpenFunc || !in->qnOpenFunc(in) || !seekTo(in, 0)) return false;
    int64_t copied = 0;
    return copyStream(in, out, -1, &copied) == CopyEnd::Complete;
}

}  // namespace

uint32_t parseMIMEmessage(MimeContext* m) {
    tag_TPZAPIServices* s = m->services;
    if (!s->fpLoadLibrary) return MAIL_NO_LIBRARY;
    if (!s->fpLoadLibrary(s, "mimesack.dll", &m->library) || !m->library) return MAIL_NO_LIBRARY;
    auto fill = reinterpret_cast<void (*)(void*)>(s->fpGetSymbol ? s->fpGetSymbol(s, m->library, "emlGetContainerReaderInterfaceEx")
                                                                  : nullptr);
    if (!fill) return MAIL_NO_LIBRARY;
    fill(&m->iface);
    const ContainerReaderInterface& t = m->iface;
    if (!t.fpInit || !t.fpShutdown || !t.fpGetContainerInfo || !t.fpGetSubFileInfo || !t.fpExtractSubFile)
        return MAIL_MISSING_SLOT;
    uint32_t error = 0;
    m->container = t.fpInit(m->stream, s, 0, nullptr, nullptr, &error);
    if (error && m->container) return error;
    PoolHeap pool(s);
    if (!pool.ok()) return MAIL_NO_MEMORY;
    auto* info = pool.record<tag_RQContainerInfo>();
    if (!info) return MAIL_NO_MEMORY;
    info->pHeap = &pool.heap;
    uint32_t result = t.fpGetContainerInfo(m->container, info, &pool.heap);
    if (result || info->nSubFiles < 1) return result;
    Heap heap = Heap::services(s);
    int32_t count = std::min(info->nSubFiles, 65535);
    m->parts = static_cast<tag_RQSubFileInfo**>(heap.calloc(count, sizeof(tag_RQSubFileInfo*)));
    if (!m->parts) return MAIL_NO_MEMORY;
    m->partCount = count;
    for (int32_t i = 0; i < count; ++i) {
        auto* r = pool.record<tag_RQSubFileInfo>();
        if (!r) return MAIL_NO_MEMORY;
        r->pHeap = &pool.heap;
        result = t.fpGetSubFileInfo(m->container, i, r, &pool.heap);
        if (result) continue;
        auto* copy = static_cast<tag_RQSubFileInfo*>(heap.alloc(sizeof(tag_RQSubFileInfo)));
        if (!copy) return MAIL_NO_MEMORY;
        *copy = *r;
        copy->pHeap = nullptr;
        copy->nChildren = 0;
        copy->pChildren = nullptr;
        // Part names come from the message: one plain file name each.
        std::string name = sanitizeName(r->pszName ? r->pszName : "", i);
        copy->pszName = heap.copy(name.data(), int64_t(name.size()));
        if (!copy->pszName) {
            heap.free(copy);
            return MAIL_NO_MEMORY;
        }
        m->parts[i] = copy;
    }
    return result;
}

void freeMIMEcontext(MimeContext* m) {
    if (!m || !m->services) return;
    tag_TPZAPIServices* s = m->services;
    Heap heap = Heap::services(s);
    if (m->container && m->iface.fpShutdown) m->iface.fpShutdown(m->container);
    releaseStream(m->stream);
    if (m->library && s->fpFreeLibrary) s->fpFreeLibrary(s, m->library);
    for (int32_t i = 0; m->parts && i < m->partCount; ++i) {
        if (!m->parts[i]) continue;
        heap.free(m->parts[i]->pszName);
        heap.free(m->parts[i]);
    }
    heap.free(m->parts);
    memset(static_cast<void*>(m), 0, sizeof *m);
}

namespace {

// Takes the record out of the index so that it is no longer presented; it
// stays in the list, which frees it.
void hideRecord(TnefContext* c, TnefAttachment* r) {
    for (int32_t i = 0; i < c->recordCount; ++i) {
        if (c->index[i] != r) continue;
        memmove(c->index + i, c->index + i + 1, sizeof(TnefAttachment*) * size_t(c->recordCount - i - 1));
        --c->recordCount;
        return;
    }
}

uint32_t tnefProcessSMIME(TnefContext* c, TnefAttachment* a, MimeContext* m) {
    _GFTPIOobj64* first = newMemoryStream();
    if (!first) return MAIL_STREAM;
    first->qnOpenFunc(first);
    uint32_t copied = copyRecordData(c, a, first);
    if (copied) {
        releaseStream(first);
        return copied;
    }
    if (m->kind == MIME_KIND_PKCS7) {
        _GFTPIOobj64* second = newMemoryStream();
        if (!second) {
            releaseStream(first);
            return MAIL_STREAM;
        }
        uint32_t e = cleanupSMIME(c->services, first, second);
        releaseStream(first);
        if (e) {
            releaseStream(second);
            return e;
        }
        m->stream = second;
    } else {
        m->stream = first;
    }
    m->services = c->services;
    if (parseMIMEmessage(m)) return MAIL_MALFORMED;
    if (m->partCount == 1) {
        // A single part is the message itself: the S/MIME attachment's own
        // record is the one that goes.
        hideRecord(c, a);
        return MAIL_OK;
    }
    Heap heap = Heap::services(c->services);
    uint32_t result = MAIL_OK;
    bool reused = false;
    for (int32_t i = 1; i < m->partCount; ++i) {
        tag_RQSubFileInfo* p = m->parts[i];
        if (!p || !p->pszName) continue;
        TnefAttachment* r = a;
        if (reused) {
            result = tnefNewRecord(c, kRecordAttachment, 0);
            if (result) continue;
            r = c->current;
        } else {
            heap.free(r->name);
            r->name = nullptr;
            reused = true;
        }
        r->recordClass = kRecordAttachment;
        r->parent = 0;
        r->name = heap.copy(p->pszName);
        r->dataLength = int32_t(uint32_t(p->llSize & 0xFFFFFFFFu));
        r->kind = ATTACH_MIME_PART;
        r->mimePartIndex = uint32_t(i);
    }
    return result;
}

}  // namespace

uint32_t tnefStartSMIME(TnefContext* c, TnefAttachment* a, uint32_t kind) {
    c->mime = static_cast<MimeContext*>(Heap::services(c->services).calloc(1, sizeof(MimeContext)));
    if (!c->mime) return MAIL_NO_MEMORY;
    c->mime->kind = kind;
    c->mime->services = c->services;
    uint32_t e = tnefProcessSMIME(c, a, c->mime);
    if (e == MAIL_ENCRYPTED) c->mime->kind = MIME_KIND_ENCRYPTED;
    return e;
}

uint32_t tnefExtractMimePart(TnefContext* c, TnefAttachment* r, _GFTPIOobj64* output) {
    if (!c->mime || !c->mime->container) return copyRecordData(c, r, output);
    if (c->mime->kind == MIME_KIND_ENCRYPTED) return MAIL_ENCRYPTED;
    return extractMIMEattImpl(c->mime, output, int32_t(r->mimePartIndex));
}

uint32_t extractMIMEattImpl(MimeContext* m, _GFTPIOobj64* output, int32_t index) {
    if (!m || !m->services || !m->parts || index < 0 || index >= m->partCount || !m->parts[index] || !output)
        return MAIL_BAD_ARGUMENT;
    PoolHeap pool(m->services);
    if (!pool.ok()) return MAIL_NO_MEMORY;
    auto* record = pool.record<tag_RQSubFileExtractInfo>();
    if (!record) return MAIL_NO_MEMORY;
    _GFTPIOobj64* temp = newMemoryStream();
    if (!temp) return MAIL_STREAM;
    uint32_t e = m->iface.fpExtractSubFile ? m->iface.fpExtractSubFile(m->container, index, temp, record, &pool.heap, 0)
                                           : MAIL_STREAM;
    if (e == MAIL_OK && (!output->qnOpenFunc || !output->qnOpenFunc(output) || !copyWhole(temp, output))) e = MAIL_STREAM;
    releaseStream(temp);
    return e;
}

uint32_t getMIMEmsgbodyImpl(MimeContext* m, int32_t charset, _GFTPIOobj64* output) {
    if (!m || !m->services || !m->container || !output) return MAIL_BAD_ARGUMENT;
    PoolHeap pool(m->services);
    if (!pool.ok()) return MAIL_NO_MEMORY;
    auto* record = pool.record<tag_RQSubFileExtractInfo>();
    if (!record) return MAIL_NO_MEMORY;
    record->nCharSetAsked = uint32_t(charset);
    _GFTPIOobj64* temp = newMemoryStream();
    if (!temp) return MAIL_STREAM;
    uint32_t e;
    if (m->readBodyTokens) {
        // The body as converter tokens, through the plain-text converter.
        BodyPart part;
        if (m->parts && m->partCount > 0 && m->parts[0]) {
            part.charset = m->parts[0]->nCharSet;
            part.bigEndian = m->parts[0]->bBigEndian;
        }
        temp->qnOpenFunc(temp);
        e = convertBodyTokens(m->services, m->container, reinterpret_cast<ReadBodyTokensFunc>(m->readBodyTokens), part,
                              charset, temp);
    } else {
        e = m->iface.fpExtractSubFile(m->container, 0, temp, record, &pool.heap, RQEXTRACT_NO_HEADER_BLOCK);
    }
    if (e == MAIL_OK && (!output->qnOpenFunc || !output->qnOpenFunc(output) || !copyWhole(temp, output))) e = MAIL_STREAM;
    releaseStream(temp);
    return e;
}

}  // namespace wrapsack
