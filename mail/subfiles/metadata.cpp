#include "mail/subfiles/metadata.h"

#include <cstring>
#include <string>
#include <vector>

#include "mail/tnef/input.h"
#include "mail/tnef/tnef.h"

namespace wrapsack {

const char* defaultMetadataLabel(int index) {
    static const char* const kLabels[kDefaultMetadataCount] = {"From", "Sent", "To", "Cc", "Bcc", "Subject", "Priority"};
    return index >= 0 && index < kDefaultMetadataCount ? kLabels[index] : "";
}

namespace {

const char* labelOf(int index) { return defaultMetadataLabel(index); }

// A text gathered as 8-bit bytes or as UTF-16 little-endian units.
struct Text {
    bool wide = false;
    std::string bytes;
    void add(const std::string& s, bool sourceWide) {
        if (!wide || sourceWide) {
            bytes += s;
            return;
        }
        for (char ch : s) {  // an 8-bit part of a UTF-16 text: widened
            bytes.push_back(ch);
            bytes.push_back(0);
        }
    }
    void punct(const char* p) { add(p, false); }
};

// The first value of a string property, cut at its first NUL (or zero unit).
bool readString(TnefContext* c, TnefAttachment* r, uint32_t tag, std::string* out, bool* wide) {
    Heap heap = Heap::services(c->services);
    MetadataValue* v = nullptr;
    bool ok = false;
    if (tnefGetOneMAPIProp(c, heap, r, tag, &v) == MAIL_OK && v && v->bPresent) {
        const auto* p = static_cast<const uint8_t*>(v->pValue);
        *wide = (tag & 0xFFFF) == PT_UNICODE;
        size_t n = v->nLength;
        if (*wide) {
            size_t k = 0;
            while (k + 1 < n && (p[k] || p[k + 1])) k += 2;
            out->assign(reinterpret_cast<const char*>(p), k);
        } else {
            out->assign(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
        }
        ok = !out->empty();
    }
    tnefFreeOneMetadata(heap, v);
    return ok;
}

// A string property by id, whichever string type it carries.
bool readStringId(TnefContext* c, TnefAttachment* r, uint16_t id, std::string* out, bool* wide) {
    if (!r->properties) return false;
    uint32_t found = 0;
    for (int32_t i = 0; i < r->propertyCount; ++i) {
        uint32_t t = r->properties[i].tag;
        if ((t >> 16) == id && ((t & 0xFFFF) == PT_UNICODE || (t & 0xFFFF) == PT_STRING8)) found = t;
    }
    return found && readString(c, r, found, out, wide);
}

bool anyWide(TnefAttachment* r, std::initializer_list<uint16_t> ids) {
    for (int32_t i = 0; r->properties && i < r->propertyCount; ++i)
        for (uint16_t id : ids)
            if ((r->properties[i].tag >> 16) == id && (r->properties[i].tag & 0xFFFF) == PT_UNICODE) return true;
    return false;
}

void appendPerson(Text* t, const std::string& name, bool nameWide, const std::string& addr, bool addrWide) {
    if (!name.empty()) {
        t->punct("\"");
        t->add(name, nameWide);
        t->punct("\"");
    }
    if (!name.empty() && !addr.empty()) t->punct(" ");
    if (!addr.empty()) {
        t->punct("<");
        t->add(addr, addrWide);
        t->punct(">");
    }
}

MetadataValue* textValue(TnefContext* c, const Text& t, int index) {
    Heap heap = Heap::services(c->services);
    auto* v = static_cast<MetadataValue*>(heap.calloc(1, sizeof(MetadataValue)));
    if (!v) return nullptr;
    v->pValue = heap.copy(t.bytes.data(), int64_t(t.bytes.size()));
    v->pszLabel = heap.copy(labelOf(index));
    if (!v->pValue || !v->pszLabel) {
        tnefFreeOneMetadata(heap, v);
        return nullptr;
    }
    v->bPresent = 1;
    v->nType = t.wide ? RQMETA_STRING16 : RQMETA_STRING8;
    v->nLength = uint32_t(t.bytes.size());
    return v;
}

MetadataValue* tnefGetSenderDefaultMetaData(TnefContext* c, TnefAttachment* m) {
    Text t;
    t.wide = anyWide(m, {0x0042, 0x0065, 0x5D02, 0x0C1A, 0x0C1F, 0x5D01});
    std::string name, addr;
    bool nw = false, aw = false;
    if (!readStringId(c, m, 0x0042, &name, &nw)) readStringId(c, m, 0x0C1A, &name, &nw);
    if (!readStringId(c, m, 0x5D02, &addr, &aw) && !readStringId(c, m, 0x0065, &addr, &aw) &&
        !readStringId(c, m, 0x5D01, &addr, &aw))
        readStringId(c, m, 0x0C1F, &addr, &aw);
    if (name.empty() && addr.empty()) return nullptr;
    if (t.wide) m->charset = CHARSET_UCS2;
    appendPerson(&t, name, nw, addr, aw);
    return textValue(c, t, META_FROM);
}

bool holdsAt(const std::string& s, bool wide) {
    for (size_t i = 0; i < s.size(); i += wide ? 2 : 1)
        if (s[i] == '@' && (!wide || (i + 1 < s.size() && s[i + 1] == 0))) return true;
    return false;
}

// The recipient table: a row count, then per row a property block.
uint32_t tnefGetRecipientDefaultMetaData(TnefContext* c, TnefAttachment* m) {
    Heap heap = Heap::services(c->services);
    int64_t n = m->recipientTableLength;
    auto* block = static_cast<uint8_t*>(heap.alloc(std::max<int64_t>(n, 1)));
    if (!block) return MAIL_NO_MEMORY;
    int64_t got = readAt(c, m->recipientTablePosition, block, n);
    if (got < 4) {
        heap.free(block);
        return MAIL_MALFORMED;
    }
    uint32_t rows = le32(block);
    Text lists[3];
    int64_t at = 4;
    uint32_t error = MAIL_OK;
    struct Row {
        std::string name, addr;
        bool nameWide = false, addrWide = false;
        int32_t type = 1;
    };
    std::vector<Row> parsed;
    bool wide = false;
    // No more rows than the table's bytes can hold: each takes at least 4.
    for (uint32_t i = 0; i < rows && at + 4 <= got; ++i) {
        TnefAttachment row{};
        int64_t used = 0;
        uint32_t e = tnefParseProperties(c, &row, block + at, got - at, m->recipientTablePosition + at, &used);
        if (e) {
            tnefFreeProps(c, row.properties, row.propertyCount);
            error = e;
            break;
        }
        at += std::max<int64_t>(used, 4);
        Row r;
        readStringId(c, &row, 0x3001, &r.name, &r.nameWide);
        tnefGetInt(c, &row, 0x0C150003, &r.type);
        std::string last;
        bool lastWide = false;
        for (uint16_t id : {uint16_t(0x3003), uint16_t(0x39FE), uint16_t(0x403E)}) {
            std::string a;
            bool aw = false;
            if (readStringId(c, &row, id, &a, &aw)) {
                if (id == 0x3003) {
                    last = a;
                    lastWide = aw;
                }
                if (holdsAt(a, aw)) {
                    r.addr = a;
                    r.addrWide = aw;
                    break;
                }
            }
        }
        if (r.addr.empty()) {
            r.addr = last;
            r.addrWide = lastWide;
        }
        wide = wide || anyWide(&row, {0x3001, 0x3003, 0x39FE, 0x403E});
        tnefFreeProps(c, row.properties, row.propertyCount);
        if (!r.name.empty() || !r.addr.empty()) parsed.push_back(std::move(r));
    }
    heap.free(block);
    if (wide) m->charset = CHARSET_UCS2;
    for (const Row& r : parsed) {
        Text& t = lists[r.type == 2 ? 1 : r.type == 3 ? 2 : 0];
        t.wide = wide;
        if (!t.bytes.empty()) t.punct(", ");
        appendPerson(&t, r.name, r.nameWide, r.addr, r.addrWide);
    }
    for (int k = 0; k < 3; ++k) {
        MetadataValue* v = nullptr;
        if (!lists[k].bytes.empty()) v = textValue(c, lists[k], META_TO + k);
        if (!v) v = static_cast<MetadataValue*>(heap.calloc(1, sizeof(MetadataValue)));
        c->defaultMetadata[META_TO + k] = v;
    }
    return error;
}

MetadataValue* tnefGetOneDefaultMetaData(TnefContext* c, TnefAttachment* m, uint32_t tagW, uint32_t tagA, int index) {
    Heap heap = Heap::services(c->services);
    MetadataValue* v = nullptr;
    if (tnefGetOneMAPIProp(c, heap, m, tagW, &v) != MAIL_OK || !v) {
        tnefFreeOneMetadata(heap, v);
        v = nullptr;
        if (tagA && (tnefGetOneMAPIProp(c, heap, m, tagA, &v) != MAIL_OK || !v)) {
            tnefFreeOneMetadata(heap, v);
            v = nullptr;
        }
    }
    if (v) {
        v->pszLabel = heap.copy(labelOf(index));
        return v;
    }
    return static_cast<MetadataValue*>(heap.calloc(1, sizeof(MetadataValue)));
}

MetadataValue* copyToCaller(const Heap& h, const MetadataValue* src, int index) {
    auto* v = static_cast<MetadataValue*>(h.calloc(1, sizeof(MetadataValue)));
    if (!v) return nullptr;
    v->pszLabel = h.copy(labelOf(index));
    if (!src) return v;
    v->bPresent = src->bPresent;
    v->nPropTag = src->nPropTag;
    v->nType = src->nType;
    switch (src->nType) {
    case RQMETA_BOOL:
    case RQMETA_INT32: v->nValue = src->nValue; break;
    case RQMETA_BYTES:
    case RQMETA_STRING8:
    case RQMETA_STRING16:
        v->pValue = h.copy(src->pValue, src->nLength);
        v->nLength = src->nLength;
        break;
    case RQMETA_NONE: break;
    default: {
        size_t n = src->nType == RQMETA_FLOAT ? 4 : 8;
        void* b = h.alloc(int64_t(n));
        if (b && src->pValue) memcpy(b, src->pValue, n);
        v->pValue = b;
    }
    }
    return v;
}

bool requestKept(const tag_RQMetadataRequest* q) {
    if (!q || q->nKind != 0) return false;
    uint16_t id = uint16_t(q->nPropTag >> 16), type = uint16_t(q->nPropTag & 0xFFFF);
    if (id == 0 || id == 0xFFFF) return false;
    switch (type) {
    case 0x0000: case 0x0001: case 0x0002: case 0x0003: case 0x0004: case 0x0005: case 0x0006: case 0x0007:
    case 0x000A: case 0x000B: case 0x000D: case 0x0014: case 0x001E: case 0x001F: case 0x0040: case 0x0048:
    case 0x0102: return true;
    default: return false;
    }
}

}  // namespace

uint32_t tnefGetDefaultMetaData(TnefContext* c) {
    TnefAttachment* m = tnefRecord(c, 0);
    if (!m) return MAIL_OK;
    Heap heap = Heap::services(c->services);
    c->defaultMetadata = static_cast<MetadataValue**>(heap.calloc(kDefaultMetadataCount, sizeof(MetadataValue*)));
    if (!c->defaultMetadata) return MAIL_NO_MEMORY;
    c->defaultMetadataCount = kDefaultMetadataCount;
    c->defaultMetadata[META_FROM] = tnefGetSenderDefaultMetaData(c, m);
    c->defaultMetadata[META_SENT] = tnefGetOneDefaultMetaData(c, m, PR_CLIENT_SUBMIT_TIME, 0, META_SENT);
    if (m->recipientTableLength > 0) tnefGetRecipientDefaultMetaData(c, m);
    c->defaultMetadata[META_SUBJECT] = tnefGetOneDefaultMetaData(c, m, PR_SUBJECT_W, PR_SUBJECT_A, META_SUBJECT);
    c->defaultMetadata[META_PRIORITY] = tnefGetOneDefaultMetaData(c, m, PR_IMPORTANCE, 0, META_PRIORITY);
    return MAIL_OK;
}

uint32_t tnefGetSufFileMetadata(TnefContext* c, int32_t index, int32_t count, tag_RQMetadataRequest** requests,
                                tag_RQSubFileMetadata* result, tag_RQCTNHeap* heapRecord) {
    if (!c || !result || !callerHeapUsable(heapRecord) || count < 0) return MAIL_BAD_ARGUMENT;
    if (count == 0 && requests) return MAIL_OK;
    if (count > 0 && !requests) return MAIL_BAD_ARGUMENT;
    bool root = c->openFlags & RQINIT_FLAG_ROOT;
    if (root && index == 0) return MAIL_OK;
    int32_t total = c->recordCount + (root ? 1 : 0);
    if (index < 0 || index >= total) return MAIL_BAD_ARGUMENT;
    int32_t ri = root ? index - 1 : index;
    TnefAttachment* r = tnefRecord(c, ri);
    if (!r) return MAIL_NOT_FOUND;
    Heap h = Heap::caller(heapRecord);
    if (count == 0) {
        if (r->recordClass != kRecordMessage) return MAIL_OK;
        auto** items = static_cast<MetadataValue**>(h.calloc(kDefaultMetadataCount, sizeof(MetadataValue*)));
        if (!items) return MAIL_NO_MEMORY;
        for (int i = 0; i < kDefaultMetadataCount; ++i) {
            items[i] = copyToCaller(h, c->defaultMetadata ? c->defaultMetadata[i] : nullptr, i);
            if (!items[i]) {
                // Nothing half-made stays with the caller.
                for (int k = 0; k < i; ++k) tnefFreeOneMetadata(h, items[k]);
                h.free(items);
                return MAIL_NO_MEMORY;
            }
        }
        result->nCount = kDefaultMetadataCount;
        result->pItems = items;
        return MAIL_OK;
    }
    int kept = 0;
    for (int32_t i = 0; i < count; ++i) kept += requestKept(requests[i]) ? 1 : 0;
    if (kept == 0) return MAIL_OK;
    auto** items = static_cast<MetadataValue**>(h.calloc(kept, sizeof(MetadataValue*)));
    if (!items) return MAIL_NO_MEMORY;
    uint32_t found = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!requestKept(requests[i])) continue;
        MetadataValue* v = nullptr;
        uint32_t e = tnefGetOneMAPIProp(c, h, r, requests[i]->nPropTag, &v);
        if (e == MAIL_OK && v) items[found++] = v;
        else tnefFreeOneMetadata(h, v);
    }
    result->nCount = found;
    result->pItems = items;
    return MAIL_OK;
}

}  // namespace wrapsack
