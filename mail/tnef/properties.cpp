// The MAPI property store of a record: parsing a property block into tags and
// value slots, and looking one property up as a metadata value.
#include <algorithm>
#include <cstring>

#include "mail/tnef/input.h"
#include "mail/tnef/tnef.h"

namespace wrapsack {
namespace {

constexpr uint32_t kMaxCount = 65535;
constexpr uint32_t kMaxValueBytes = 65535;

bool isNamedId(uint16_t id) { return id >= 0x8000 && id <= 0xFFFE; }

int fixedSize(uint16_t base) {
    switch (base) {
    case PT_I2:
    case PT_LONG:
    case PT_FLOAT:
    case PT_ERROR:
    case PT_BOOLEAN: return 4;
    case PT_DOUBLE:
    case PT_CURRENCY:
    case PT_APPTIME:
    case PT_I8:
    case PT_SYSTIME: return 8;
    case PT_CLSID: return 16;
    default: return 0;
    }
}

bool hasLengthPrefix(uint16_t base) { return base == PT_UNSPECIFIED || isVariableLengthBase(base); }

uint32_t pad4(uint32_t n) { return (n + 3u) & ~3u; }

void freeProps(const Heap& heap, TnefProperty* props, int32_t count) {
    if (!props) return;
    for (int32_t i = 0; i < count; ++i) heap.free(props[i].values);
    heap.free(props);
}

}  // namespace

bool isVariableLengthBase(uint16_t base) {
    return base == PT_OBJECT || base == PT_STRING8 || base == PT_UNICODE || base == PT_BINARY;
}

uint32_t codePageToCharset(uint32_t cp) {
    switch (cp) {
    case 874: return 41;
    case 932: return 1;
    case 936: return 2;
    case 949: return 4;
    case 950: return 3;
    default: return cp >= 1250 && cp <= 1258 ? cp - 1250 + 5 : 0;
    }
}

uint32_t tnefParseProperties(TnefContext* c, TnefAttachment* r, const uint8_t* b, int64_t n, int64_t streamPosition,
                             int64_t* consumed) {
    Heap heap = Heap::services(c->services);
    if (consumed) *consumed = n;
    if (n < 4) return MAIL_OK;
    uint32_t count = le32(b);
    if (count > kMaxCount) return MAIL_MALFORMED;
    auto* props = static_cast<TnefProperty*>(heap.calloc(std::max<uint32_t>(count, 1), sizeof(TnefProperty)));
    if (!props) return MAIL_NO_MEMORY;
    int64_t at = 4;
    auto fits = [&](int64_t k) { return k >= 0 && at <= n && k <= n - at; };
    uint32_t error = MAIL_OK;
    for (uint32_t i = 0; i < count && error == MAIL_OK; ++i) {
        if (!fits(4)) break;
        uint32_t tag = le32(b + at);
        at += 4;
        uint16_t type = uint16_t(tag & 0xFFFF), base = uint16_t(type & ~MV_FLAG);
        uint32_t namedId = tag >> 16;
        if (isNamedId(uint16_t(tag >> 16))) {
            if (!fits(20)) break;
            uint32_t kind = le32(b + at + 16);
            at += 20;
            if (!fits(4)) break;
            if (kind == 0) {
                namedId = le32(b + at);
                at += 4;
            } else {
                uint32_t len = le32(b + at);
                at += 4;
                if (!fits(pad4(len)) || len > UINT32_MAX - 3) break;
                at += pad4(len);
            }
        }
        props[i].tag = tag;
        if (c->trace && c->trace->property) c->trace->property(c->trace->user, tag, namedId);
        uint32_t values = 1;
        if ((type & MV_FLAG) || isVariableLengthBase(base)) {
            if (fits(4)) {
                values = le32(b + at);
                at += 4;
                if (values > kMaxCount) {
                    error = MAIL_MALFORMED;
                    break;
                }
            }
        }
        auto* slots = static_cast<TnefValue*>(heap.calloc(std::max<uint32_t>(values, 1), sizeof(TnefValue)));
        if (!slots) {
            error = MAIL_NO_MEMORY;
            break;
        }
        props[i].values = slots;
        props[i].valueCount = int32_t(values);
        bool ended = false;
        for (uint32_t k = 0; k < values; ++k) {
            if (hasLengthPrefix(base)) {
                if (!fits(4)) {
                    ended = true;
                    break;
                }
                uint32_t len = le32(b + at);
                if (len > UINT32_MAX - 3 || !fits(4 + int64_t(pad4(len)))) {
                    // The last value may be cut short by the end of the block
                    // without its padding: keep what is there.
                    if (fits(4 + int64_t(len))) {
                        slots[k].var.position = streamPosition + at + 4;
                        slots[k].var.length = len;
                    }
                    ended = true;
                    break;
                }
                slots[k].var.position = streamPosition + at + 4;
                slots[k].var.length = len;
                at += 4 + pad4(len);
            } else if (int size = fixedSize(base)) {
                int room = size < 4 ? 4 : size;
                if (!fits(room)) {
                    ended = true;
                    break;
                }
                memcpy(slots[k].bytes, b + at, size_t(size));
                at += room;
            }
        }
        if (ended) break;
    }
    if (error) {
        freeProps(heap, props, int32_t(std::max<uint32_t>(count, 1)));
        return error;
    }
    r->properties = props;
    r->propertyCount = int32_t(count);
    if (consumed) *consumed = std::min<int64_t>(at, n);
    return MAIL_OK;
}

namespace {

const TnefProperty* findProp(const TnefAttachment* r, uint32_t tag) {
    if (!r || !r->properties) return nullptr;
    for (int32_t i = 0; i < r->propertyCount; ++i)
        if (r->properties[i].tag == tag) return &r->properties[i];
    return nullptr;
}

// Long file names of attachments by value lose any path in front of them.
void stripPath(MetadataValue* v, bool wide) {
    auto* p = static_cast<uint8_t*>(v->pValue);
    uint32_t n = v->nLength;
    if (!p || n == 0) return;
    int64_t last = -1;
    if (wide) {
        for (uint32_t i = 0; i + 1 < n; i += 2)
            if ((p[i] == '/' || p[i] == '\\') && p[i + 1] == 0) last = i;
        if (last < 0 || last + 2 >= int64_t(n)) return;
        memmove(p, p + last + 2, n - size_t(last) - 2);
        v->nLength = n - uint32_t(last) - 2;
    } else {
        for (uint32_t i = 0; i < n; ++i)
            if (p[i] == '/' || p[i] == '\\') last = i;
        if (last < 0 || last + 1 >= int64_t(n)) return;
        memmove(p, p + last + 1, n - size_t(last) - 1);
        v->nLength = n - uint32_t(last) - 1;
    }
}

}  // namespace

uint32_t tnefGetOneMAPIProp(TnefContext* c, const Heap& heap, TnefAttachment* r, uint32_t tag, MetadataValue** out) {
    const TnefProperty* p = findProp(r, tag);
    if (!p || p->valueCount < 1 || !p->values) return 1;
    auto* v = static_cast<MetadataValue*>(heap.calloc(1, sizeof(MetadataValue)));
    if (!v) return MAIL_NO_MEMORY;
    v->nPropTag = tag;
    uint16_t type = uint16_t(tag & 0xFFFF);
    const TnefValue& s = p->values[0];
    auto block = [&](const void* bytes, size_t n, uint32_t code) {
        void* b = heap.alloc(int64_t(n));
        if (!b) return false;
        memcpy(b, bytes, n);
        v->pValue = b;
        v->nType = code;
        v->bPresent = 1;
        return true;
    };
    uint32_t result = MAIL_OK;
    switch (type) {
    case PT_UNSPECIFIED:
    case PT_OBJECT:
    case PT_STRING8:
    case PT_UNICODE:
    case PT_BINARY: {
        uint32_t len = s.var.length;
        if (len < 1 || len > kMaxValueBytes) {
            result = MAIL_NO_MEMORY;
            break;
        }
        // Two NULs after the bytes, so that a text value always ends.
        auto* b = static_cast<uint8_t*>(heap.alloc(int64_t(len) + 2));
        if (!b) {
            result = MAIL_NO_MEMORY;
            break;
        }
        int64_t got = readAt(c, s.var.position, b, len);
        if (got < 0) {
            heap.free(b);
            result = MAIL_MALFORMED;
            break;
        }
        b[got] = 0;
        b[got + 1] = 0;
        v->pValue = b;
        v->nLength = uint32_t(got);
        v->bPresent = 1;
        v->nType = type == PT_STRING8 ? RQMETA_STRING8 : type == PT_UNICODE ? RQMETA_STRING16 : RQMETA_BYTES;
        break;
    }
    case PT_BOOLEAN:
        v->nValue = uint64_t(int64_t(int32_t(le32(s.bytes))));
        v->nType = RQMETA_BOOL;
        v->bPresent = 1;
        break;
    case PT_I2:
        v->nValue = uint64_t(int64_t(int16_t(le16(s.bytes))));
        v->nType = RQMETA_INT32;
        v->bPresent = 1;
        break;
    case PT_LONG:
    case PT_ERROR:
        v->nValue = uint64_t(int64_t(int32_t(le32(s.bytes))));
        v->nType = RQMETA_INT32;
        v->bPresent = 1;
        break;
    case PT_CURRENCY:
    case PT_I8:
        if (!block(s.bytes, 8, RQMETA_INT64)) result = MAIL_NO_MEMORY;
        break;
    case PT_SYSTIME:
    case PT_APPTIME:
        if (!block(s.bytes, 8, RQMETA_TIME)) result = MAIL_NO_MEMORY;
        break;
    case PT_FLOAT:
        if (!block(s.bytes, 4, RQMETA_FLOAT)) result = MAIL_NO_MEMORY;
        break;
    case PT_DOUBLE:
        if (!block(s.bytes, 8, RQMETA_DOUBLE)) result = MAIL_NO_MEMORY;
        break;
    case PT_CLSID:
        if (!block(s.bytes, 16, RQMETA_BYTES)) result = MAIL_NO_MEMORY;
        else v->nLength = 16;
        break;
    case PT_NULL: break;
    default:
        *out = v;
        return MAIL_MALFORMED;
    }
    if (result) {
        tnefFreeOneMetadata(heap, v);
        return result;
    }
    if (r->kind == ATTACH_BY_VALUE && (tag == PR_ATTACH_LONG_FILENAME_A || tag == PR_ATTACH_LONG_FILENAME_W))
        stripPath(v, tag == PR_ATTACH_LONG_FILENAME_W);
    *out = v;
    return MAIL_OK;
}

uint32_t tnefGetOneVarLenMAPIPropPos(TnefAttachment* r, uint32_t tag, VarLenPos* out) {
    const TnefProperty* p = findProp(r, tag);
    if (!out || !p || p->valueCount < 1 || !p->values) return 1;
    uint16_t base = uint16_t(tag & 0xFFFF & ~MV_FLAG);
    if (!hasLengthPrefix(base)) return 1;
    out->position = p->values[0].var.position;
    out->length = p->values[0].var.length;
    return 0;
}

bool tnefGetInt(TnefContext*, TnefAttachment* r, uint32_t tag, int32_t* value) {
    const TnefProperty* p = findProp(r, tag);
    if (!p || p->valueCount < 1 || !p->values) return false;
    *value = int32_t(le32(p->values[0].bytes));
    return true;
}

uint32_t tnefFreeOneMetadata(const Heap& heap, MetadataValue* v) {
    if (!v) return 0;
    heap.free(v->pszLabel);
    if (v->nType != RQMETA_BOOL && v->nType != RQMETA_INT32) heap.free(v->pValue);
    heap.free(v);
    return 0;
}

uint32_t tnefFreeProps(TnefContext* c, TnefProperty* props, int32_t count) {
    if (c && props) freeProps(Heap::services(c->services), props, std::max<int32_t>(count, 1));
    return 0;
}

}  // namespace wrapsack
