// Opening a TNEF stream: the attribute walk that builds the message record
// and one record per attachment, then the attachment methods, MIME tags and
// the message's default metadata.
#include <algorithm>
#include <cstring>

#include "mail/tnef/text_convert.h"
#include "mail/tnef/input.h"
#include "mail/tnef/tnef.h"

namespace wrapsack {
namespace {

// Attribute ids the walk dispatches on.
enum : uint16_t {
    ATT_BODY = 0x800C,
    ATT_ATTACH_DATA = 0x800F,
    ATT_ATTACH_TITLE = 0x8010,
    ATT_ATTACH_REND_DATA = 0x9002,
    ATT_MAPI_PROPS = 0x9003,
    ATT_RECIP_TABLE = 0x9004,
    ATT_ATTACHMENT = 0x9005,
    ATT_OEM_CODEPAGE = 0x9007,
};
constexpr uint8_t kLevelMessage = 1, kLevelAttachment = 2;
constexpr int kAttributeHeader = 9;
constexpr int kChecksum = 2;

struct Attribute {
    uint8_t level;
    uint16_t id;
    uint16_t type;
    uint32_t length;
    int64_t dataPosition;  // of the first data byte
};

// True when the stream ends before length bytes from position.
bool endsBefore(const TnefContext* c, int64_t position, int64_t length) { return length > bytesLeft(c, position); }

void skip(TnefContext* c, const Attribute& a) {
    c->position = std::max(c->position, a.dataPosition + int64_t(a.length) + kChecksum);
    seekTo(c->input, c->position);
}

// Reads the attribute's data, capped by the bytes the stream still holds, and
// its checksum. The block is the caller's to free; *n the bytes read.
uint8_t* readData(TnefContext* c, const Attribute& a, int64_t* n, bool* checksumOk) {
    int64_t want = std::min<int64_t>(a.length, bytesLeft(c, a.dataPosition));
    Heap heap = Heap::services(c->services);
    auto* block = static_cast<uint8_t*>(heap.alloc(std::max<int64_t>(want, 1)));
    if (!block) return nullptr;
    *n = readAt(c, a.dataPosition, block, want);
    if (*n < 0) *n = 0;
    c->position = a.dataPosition + *n;
    uint8_t sum[2];
    bool full = *n == int64_t(a.length);
    int64_t got = full ? readFully(c->input, sum, 2) : 0;
    if (got == 2) c->position += 2;
    if (checksumOk) {
        uint32_t s = 0;
        for (int64_t i = 0; i < *n; ++i) s += block[i];
        *checksumOk = full && got == 2 && (s & 0xFFFF) == le16(sum);
    }
    return block;
}

uint32_t parsePropertyAttribute(TnefContext* c, const Attribute& a) {
    TnefAttachment* r = c->current;
    if (!r || r->properties) {
        skip(c, a);
        return MAIL_OK;
    }
    if (endsBefore(c, a.dataPosition, a.length)) r->propertiesCut = true;
    int64_t n = 0;
    uint8_t* block = readData(c, a, &n, nullptr);
    if (!block) return MAIL_NO_MEMORY;
    uint32_t e = tnefParseProperties(c, r, block, n, a.dataPosition);
    Heap::services(c->services).free(block);
    return e;
}

void readTitle(TnefContext* c, const Attribute& a) {
    TnefAttachment* r = c->current;
    if (!r || r->title || a.length == 0) {
        skip(c, a);
        return;
    }
    int64_t n = 0;
    uint8_t* block = readData(c, a, &n, nullptr);
    if (!block) {
        skip(c, a);
        return;
    }
    // The title keeps the bytes that are there, NUL-terminated twice.
    char* title = Heap::services(c->services).copy(block, n);
    Heap::services(c->services).free(block);
    r->title = title;
}

void readCodePage(TnefContext* c, const Attribute& a) {
    int64_t n = 0;
    bool ok = false;
    uint8_t* block = readData(c, a, &n, &ok);
    if (!block) {
        skip(c, a);
        return;
    }
    if (ok && n >= 4) c->current->charset = codePageToCharset(le32(block));
    Heap::services(c->services).free(block);
}

// The length of a text that may end in its producer's NUL terminators: the
// text is what precedes them, as for the header values.
int32_t withoutTrailingNuls(TnefContext* c, int64_t position, int32_t length) {
    uint8_t tail[64];
    while (length > 0) {
        int32_t n = std::min<int32_t>(length, int32_t(sizeof tail));
        if (readAt(c, position + length - n, tail, n) != n) break;
        int32_t kept = n;
        while (kept > 0 && tail[kept - 1] == 0) --kept;
        length -= n - kept;
        if (kept > 0) break;
    }
    return length;
}

uint32_t messageAttribute(TnefContext* c, const Attribute& a) {
    if (c->recordCount == 0) {
        uint32_t e = tnefNewRecord(c, kRecordMessage, -1);
        if (e) return e;
    }
    TnefAttachment* m = c->current;
    if (!m || m->recordClass != kRecordMessage) {
        skip(c, a);
        return MAIL_OK;
    }
    switch (a.id) {
    case ATT_BODY:
        if (endsBefore(c, a.dataPosition, a.length)) m->cut = MAIL_MALFORMED;
        m->dataPosition = a.dataPosition;
        m->dataLength = withoutTrailingNuls(
            c, a.dataPosition, int32_t(std::min<int64_t>({int64_t(a.length), bytesLeft(c, a.dataPosition), INT32_MAX})));
        skip(c, a);
        return MAIL_OK;
    case ATT_MAPI_PROPS: return parsePropertyAttribute(c, a);
    case ATT_RECIP_TABLE:
        m->recipientTablePosition = a.dataPosition;
        m->recipientTableLength = uint32_t(std::min<int64_t>(a.length, bytesLeft(c, a.dataPosition)));
        skip(c, a);
        return MAIL_OK;
    case ATT_OEM_CODEPAGE: readCodePage(c, a); return MAIL_OK;
    default: skip(c, a); return MAIL_OK;
    }
}

uint32_t attachmentAttribute(TnefContext* c, const Attribute& a) {
    if (a.id == ATT_ATTACH_REND_DATA) {
        uint32_t e = tnefNewRecord(c, kRecordAttachment, 0);
        if (e) return e;
        skip(c, a);
        return MAIL_OK;
    }
    TnefAttachment* r = c->current;
    if (!r || r->recordClass != kRecordAttachment) {
        skip(c, a);
        return MAIL_OK;
    }
    switch (a.id) {
    case ATT_ATTACH_DATA:
        r->dataPosition = a.dataPosition;
        // Data cut short by the end of the stream is what can be extracted,
        // and the record says that it is not all.
        if (endsBefore(c, a.dataPosition, a.length)) r->cut = MAIL_MALFORMED;
        r->dataLength = int32_t(std::min<int64_t>({int64_t(a.length), bytesLeft(c, a.dataPosition), INT32_MAX}));
        skip(c, a);
        return MAIL_OK;
    case ATT_ATTACH_TITLE: readTitle(c, a); return MAIL_OK;
    case ATT_ATTACHMENT: return parsePropertyAttribute(c, a);
    default: skip(c, a); return MAIL_OK;
    }
}

uint32_t walkAttributes(TnefContext* c) {
    while (true) {
        uint8_t h[kAttributeHeader];
        if (!seekTo(c->input, c->position)) return MAIL_OK;
        const int64_t got = readFully(c->input, h, kAttributeHeader);
        if (got < kAttributeHeader) {
            // Bytes too few for a header are a cut attribute only when they
            // start as one does; others (producers pad with NULs) are left
            // over after the last attribute, as a whole header that is no
            // attribute is below.
            if (got > 0 && (h[0] == kLevelMessage || h[0] == kLevelAttachment)) c->streamCut = c->contentCut = true;
            return MAIL_OK;
        }
        c->position += kAttributeHeader;
        Attribute a{h[0], le16(h + 1), le16(h + 3), le32(h + 5), c->position};
        if ((a.level == kLevelMessage || a.level == kLevelAttachment) && endsBefore(c, a.dataPosition, int64_t(a.length) + kChecksum)) {
            c->streamCut = true;
            if (endsBefore(c, a.dataPosition, a.length)) c->contentCut = true;
        }
        if (c->trace && c->trace->attribute) c->trace->attribute(c->trace->user, a.level, a.id, a.type, a.length);
        uint32_t e;
        if (a.level == kLevelMessage) {
            e = messageAttribute(c, a);
        } else if (a.level == kLevelAttachment) {
            if (c->recordCount == 0 && a.id == ATT_ATTACH_REND_DATA) {
                // The message record comes first even when no message attribute did.
                e = tnefNewRecord(c, kRecordMessage, -1);
                if (e) return e;
            }
            e = attachmentAttribute(c, a);
        } else {
            // Not an attribute: the stream's TNEF part ends here; one that ends
            // before it made any record holds no TNEF at all.
            return c->recordCount == 0 ? MAIL_MALFORMED : MAIL_OK;
        }
        if (e) return e;
    }
}

// The attachment methods decide where an attachment's data is and its kind.
void applyAttachMethods(TnefContext* c) {
    for (int32_t i = 1; i < c->recordCount; ++i) {
        TnefAttachment* r = tnefRecord(c, i);
        int32_t method = 0;
        if (!tnefGetInt(c, r, PR_ATTACH_METHOD, &method)) {
            // The method did not survive the cut property block, or the
            // stream ends inside the last attachment before its block came:
            // where the data is, and so whether the data attribute holds it,
            // is unknown.
            const bool beforeBlock = c->streamCut && i == c->recordCount - 1 && !r->properties;
            if ((r->propertiesCut || beforeBlock) && r->recordClass == kRecordAttachment) r->cut = MAIL_MALFORMED;
            continue;
        }
        VarLenPos v{};
        switch (method) {
        case 1:
            if (!r->dataPosition && !r->dataLength && !tnefGetOneVarLenMAPIPropPos(r, PR_ATTACH_DATA_BIN, &v) &&
                v.length > 0) {
                r->dataPosition = v.position;
                r->dataLength = int32_t(std::min<int64_t>(v.length, bytesLeft(c, v.position)));
            }
            break;
        case 5:
        case 6:
            // The object's value starts with the 16-byte interface id.
            if (!tnefGetOneVarLenMAPIPropPos(r, PR_ATTACH_DATA_OBJ, &v) && v.length > 16) {
                r->dataPosition = v.position + 16;
                r->dataLength = int32_t(std::min<int64_t>(v.length - 16, bytesLeft(c, v.position + 16)));
            } else if (r->propertiesCut) {
                // The object did not survive the cut property block: what the
                // data attribute holds (a producer's placeholder) is not it.
                r->cut = MAIL_MALFORMED;
            }
            r->kind = method == 5 ? ATTACH_EMBEDDED_MESSAGE : ATTACH_OLE;
            break;
        case 2:
        case 3:
        case 4: r->kind = ATTACH_BY_REFERENCE; break;
        default: break;
        }
    }
}

// An 8-bit text of a record from its UTF-16 tag (converted) or its 8-bit tag,
// on the services heap; null when neither holds text.
char* recordText(TnefContext* c, TnefAttachment* r, uint32_t tagW, uint32_t tagA, uint32_t charset) {
    Heap heap = Heap::services(c->services);
    MetadataValue* v = nullptr;
    char* out = nullptr;
    if (tnefGetOneMAPIProp(c, heap, r, tagW, &v) == MAIL_OK && v && v->bPresent) {
        uint32_t n = 0;
        out = tnefUnicodeToX(c, static_cast<const uint8_t*>(v->pValue), int32_t(v->nLength), &n, charset);
    }
    tnefFreeOneMetadata(heap, v);
    if (out) return out;
    v = nullptr;
    if (tnefGetOneMAPIProp(c, heap, r, tagA, &v) == MAIL_OK && v && v->bPresent)
        out = heap.copy(v->pValue, int64_t(strnlen(static_cast<const char*>(v->pValue), v->nLength)));
    tnefFreeOneMetadata(heap, v);
    return out;
}

bool startsWithNoCase(const char* s, const char* prefix) { return strncasecmp(s, prefix, strlen(prefix)) == 0; }

// MIME tags: inline images keep their content ids; the first S/MIME
// attachment is kept for the MIME stage to open. The scan goes on after it for
// content ids only, so that inline images after a signed part keep theirs.
void scanMimeTags(TnefContext* c) {
    Heap heap = Heap::services(c->services);
    TnefAttachment* smime = nullptr;
    uint32_t smimeKind = 0;
    for (int32_t i = 1; i < c->recordCount; ++i) {
        TnefAttachment* r = tnefRecord(c, i);
        if (r->kind == ATTACH_EMBEDDED_MESSAGE) continue;
        char* tag = recordText(c, r, PR_ATTACH_MIME_TAG_W, PR_ATTACH_MIME_TAG_A, CHARSET_WINDOWS_1252);
        if (!tag) continue;
        if (!smime && startsWithNoCase(tag, "multipart/signed")) {
            smime = r;
            smimeKind = MIME_KIND_SIGNED;
        } else if (!smime && (startsWithNoCase(tag, "application/x-pkcs7-mime") ||
                              startsWithNoCase(tag, "application/pkcs7-mime"))) {
            smime = r;
            smimeKind = MIME_KIND_PKCS7;
        } else if (startsWithNoCase(tag, "image/") && !r->contentId) {
            char* id = recordText(c, r, PR_ATTACH_CONTENT_ID_W, PR_ATTACH_CONTENT_ID_A, CHARSET_WINDOWS_1252);
            if (id) {
                r->contentId = id;
                r->kind = ATTACH_INLINE_IMAGE;
                c->inlineImages |= 1;
            }
        }
        heap.free(tag);
    }
    c->smimeAttachment = smime;
    c->smimeKind = smimeKind;
}

void finishOpening(TnefContext* c) {
    if (c->recordCount == 0) return;
    TnefAttachment* m = tnefRecord(c, 0);
    m->codePageCharset = m->charset;
    int32_t cp = 0;
    if (tnefGetInt(c, m, PR_INTERNET_CPID, &cp)) {
        uint32_t cs = codePageToCharset(uint32_t(cp));
        if (cs && m->codePageCharset == 0) m->charset = m->codePageCharset = cs;
    }
    applyAttachMethods(c);
    // A stream cut short before any attachment began ends inside the
    // message's own attributes: the message rendered from them is not all.
    if (c->streamCut && c->current == m) m->cut = MAIL_MALFORMED;
    // The last attachment without data is cut too, though nothing of it
    // says how long it was: when the stream is cut short, or when it ends
    // before the attachment's property block came, where producers that
    // write no data attribute keep the data (a title and dates may have).
    TnefAttachment* last = tnefRecord(c, c->recordCount - 1);
    if (last && last->recordClass == kRecordAttachment && last->kind != ATTACH_BY_REFERENCE &&
        last->dataPosition == 0 && last->dataLength == 0 && (c->streamCut || !last->properties))
        last->cut = MAIL_MALFORMED;
    // A cut that lost content is reported by at least one record. When it
    // fell where no record is cut (between two attachments, or inside the
    // last one's property block after what it needs), what was lost
    // (attachments that never began, the message's later attributes) is the
    // message's. A stream that lacks only its last checksum lost nothing.
    if (c->contentCut) {
        bool reported = false;
        for (int32_t i = 0; i < c->recordCount && !reported; ++i) reported = tnefRecord(c, i)->cut != 0;
        if (!reported) m->cut = MAIL_MALFORMED;
    }
    scanMimeTags(c);
}

}  // namespace

uint32_t tnefNewRecord(TnefContext* c, uint32_t recordClass, int32_t parent) {
    Heap heap = Heap::services(c->services);
    if (c->recordCount >= c->indexCapacity) {
        if (c->indexCapacity > INT32_MAX / 4) return MAIL_NO_MEMORY;
        int32_t cap = c->indexCapacity ? c->indexCapacity * 2 : 16;
        auto* grown = static_cast<TnefAttachment**>(heap.alloc(int64_t(cap) * int64_t(sizeof(TnefAttachment*))));
        if (!grown) return MAIL_NO_MEMORY;
        if (c->recordCount) memcpy(grown, c->index, sizeof(TnefAttachment*) * size_t(c->recordCount));
        heap.free(c->index);
        c->index = grown;
        c->indexCapacity = cap;
    }
    auto* r = static_cast<TnefAttachment*>(heap.calloc(1, sizeof(TnefAttachment)));
    auto* node = static_cast<TnefListNode*>(heap.calloc(1, sizeof(TnefListNode)));
    if (!r || !node) {
        heap.free(r);
        heap.free(node);
        return MAIL_NO_MEMORY;
    }
    r->recordClass = recordClass;
    r->parent = parent;
    node->record = r;
    if (c->last) c->last->next = node;
    else c->first = node;
    c->last = node;
    c->current = r;
    c->index[c->recordCount++] = r;
    return MAIL_OK;
}

TnefAttachment* tnefRecord(const TnefContext* c, int32_t i) {
    return c && i >= 0 && i < c->recordCount ? c->index[i] : nullptr;
}

TnefContext* tnefOpen(_GFTPIOobj64* input, tag_TPZAPIServices* services, uint32_t openFlags, uint32_t* error,
                      const TnefTrace* trace) {
    *error = MAIL_OK;
    if (!input || !services || !input->qnOpenFunc || !input->qnCloseFunc || !input->qnOpenFunc(input)) {
        *error = MAIL_MALFORMED;
        return nullptr;
    }
    seekTo(input, 0);
    Heap heap = Heap::services(services);
    auto* c = static_cast<TnefContext*>(heap.calloc(1, sizeof(TnefContext)));
    if (!c) {
        input->qnCloseFunc(input);
        *error = MAIL_NO_MEMORY;
        return nullptr;
    }
    c->services = services;
    c->input = input;
    c->openFlags = openFlags;
    c->trace = trace;
    int64_t size = streamSize(input);
    c->inputSize = size >= 0 ? size : INT64_MAX;
    uint8_t sig[4];
    if (!seekTo(input, 0) || readFully(input, sig, 4) < 4 || le32(sig) != kTnefSignature) {
        *error = MAIL_MALFORMED;
        return c;
    }
    c->position = 6;  // past the signature and the key
    if (c->inputSize < c->position || !seekTo(input, c->position)) {
        *error = MAIL_MALFORMED;
        return c;
    }
    *error = walkAttributes(c);
    finishOpening(c);
    // Cut short before its first attribute was whole: nothing of it stands.
    if (*error == MAIL_OK && c->streamCut && c->recordCount == 0) *error = MAIL_MALFORMED;
    return c;
}

void tnefFreeContext(TnefContext* c) {
    if (!c) return;
    Heap heap = Heap::services(c->services);
    if (c->input && c->input->qnCloseFunc) c->input->qnCloseFunc(c->input);
    for (TnefListNode* n = c->first; n;) {
        TnefListNode* next = n->next;
        TnefAttachment* r = n->record;
        heap.free(r->name);
        heap.free(r->title);
        tnefFreeProps(c, r->properties, r->propertyCount);
        heap.free(r->contentId);
        heap.free(r);
        heap.free(n);
        n = next;
    }
    if (c->defaultMetadata) {
        for (int i = 0; i < c->defaultMetadataCount; ++i) tnefFreeOneMetadata(heap, c->defaultMetadata[i]);
        heap.free(c->defaultMetadata);
    }
    if (c->oleLibrary && c->services->fpFreeLibrary) c->services->fpFreeLibrary(c->services, c->oleLibrary);
    heap.free(c->index);
    heap.free(c);
}

}  // namespace wrapsack
