// Text strings (raw, TV, TU) and colour values (CMC).
#include <cstring>

#include "dwg/bits/bitstream.h"

namespace draftmoor {
namespace {

// Checks the count and the byte range; the byte length on success.
int textRange(GFTPDWGsGlobal* g, bool unicode, int32_t count, uint32_t* length) {
    // Callers pass 16-bit counts cast to int16_t, so 0x8000 and above arrive negative and are
    // refused.
    if (int16_t(count) < 0 || count < 0) return kBadArgument;
    uint32_t len = uint32_t(count) * (unicode ? 2u : 1u);
    // Checked before dwgText allocates, so a count larger than the remaining data costs no memory.
    if (g->nPos < g->nStart || uint64_t(g->nPos) + len > g->nEnd) return kMalformed;
    *length = len;
    return kOk;
}

}  // namespace

int dwgText(GFTPDWGsGlobal* g, bool unicode, int32_t count, uint8_t** text, uint32_t* size) {
    if (count < 0 || int16_t(count) < 0) return kBadArgument;
    // An empty string allocates nothing and leaves *text as it was, so a caller that passed in
    // null gets null back.
    if (count == 0) {
        if (size) *size = 0;
        return kOk;
    }
    uint32_t len;
    int s = textRange(g, unicode, count, &len);
    if (s != kOk) return s;
    // Skipping still checks the range and moves past the full byte length.
    if (text == nullptr) {
        s = dwgBufBytes(g, nullptr, len);
        if (s != kOk) return s;
        g->nPos += len;
        if (size) *size = len;
        return kOk;
    }
    if (*text != nullptr) return dwgTextInto(g, unicode, count, *text, size);
    // Two extra bytes leave room for a two-byte terminator, also when nothing gets trimmed.
    uint8_t* block = static_cast<uint8_t*>(g->pObj->GFmalloc(g->pObj, int64_t(len) + 2));
    if (block == nullptr) {
        ErrorLog("dwgText(): GFIF.GFmalloc() failed");
        return kNoMemory;
    }
    s = dwgBufBytes(g, block, len);
    if (s != kOk) {
        dwgFree(g, block);
        return s;
    }
    // The cursor passes the full stored length, whatever the trimming below removes.
    g->nPos += len;
    // Trailing zero characters are dropped from the reported size: A, B, 0, 0 in single bytes has
    // len 4 and kept 2.
    uint32_t kept = len;
    if (unicode) {
        while (kept >= 2 && block[kept - 1] == 0 && block[kept - 2] == 0) kept -= 2;
        block[kept] = 0;
        block[kept + 1] = 0;
    } else {
        while (kept >= 1 && block[kept - 1] == 0) kept -= 1;
        block[kept] = 0;
    }
    *text = block;
    if (size) *size = kept;
    return kOk;
}

// *size carries the buffer's capacity in and the text's byte length out, so it must be set again
// before each call.
int dwgTextInto(GFTPDWGsGlobal* g, bool unicode, int32_t count, uint8_t* buffer, uint32_t* size) {
    if (size == nullptr) {
        ErrorLog("dwgText(): No static text buffer size");
        return kBadArgument;
    }
    if (count == 0) {
        *size = 0;
        return kOk;
    }
    uint32_t len;
    int s = textRange(g, unicode, count, &len);
    if (s != kOk) return s;
    uint32_t capacity = *size;
    // A text that does not fit is refused whole, before the buffer is written or the cursor moved
    // past the text.
    if (capacity < len) return kBadArgument;
    s = dwgBufBytes(g, buffer, len);
    if (s != kOk) return s;
    g->nPos += len;
    if (capacity > len + 1) buffer[len] = 0;
    if (unicode && capacity > len + 2) buffer[len + 1] = 0;
    *size = len;
    return kOk;
}

// The file version decides the character width: two bytes from R2007 on, one before. The unicode
// and count outputs are set before the text is read, so they are filled even if that fails.
int dwgVariableText(GFTPDWGsGlobal* g, bool* unicode, uint16_t* count, uint8_t** text, uint32_t* size) {
    uint16_t n;
    int s = dwgBitShort(g, &n);
    if (s != kOk) return s;
    bool wide = g->nVersion >= kVerR2007;
    if (unicode) *unicode = wide;
    if (count) *count = n;
    return dwgText(g, wide, int16_t(n), text, size);
}

// Two-byte characters whatever the version.
int dwgUnicodeText(GFTPDWGsGlobal* g, uint16_t* count, uint8_t** text, uint32_t* size) {
    uint16_t n;
    int s = dwgBitShort(g, &n);
    if (s != kOk) return s;
    if (count) *count = n;
    return dwgText(g, true, int16_t(n), text, size);
}

// Before R2004 a colour is just its index, and rgb and flags are reported as 0. Later versions add
// both, then up to two names.
int dwgCmColor(GFTPDWGsGlobal* g, uint16_t* index, uint64_t* rgb, uint8_t* flags) {
    uint16_t i;
    int s = dwgBitShort(g, &i);
    if (s != kOk) return s;
    uint64_t value = 0;
    uint8_t f = 0;
    if (g->nVersion >= kVerR2004) {
        s = dwgBitLong(g, &value);
        if (s == kOk) s = dwgRawChar(g, &f);
        // Colour and book names are skipped whatever their length.
        if (s == kOk && (f & 0x01)) s = dwgVariableText(g, nullptr, nullptr, nullptr, nullptr);
        // The names must be consumed in this order and in full, or the next field would be read
        // from inside them.
        if (s == kOk && (f & 0x02)) s = dwgVariableText(g, nullptr, nullptr, nullptr, nullptr);
        if (s != kOk) {
            ErrorLog("dwgCmColor(): colour read failed");
            return s;
        }
    }
    // Outputs are written only once the whole colour was read, so a failure leaves them unchanged.
    if (index) *index = i;
    if (rgb) *rgb = value;
    if (flags) *flags = f;
    return kOk;
}

}  // namespace draftmoor
