/*
 * Loads a document stream into an object table, then answers names, dates, text and shape counts
 * from that table. Load has to succeed before the queries have a table to read. Names and text are
 * asked for twice, first with a null buffer for the length and then with storage of that size; a
 * missing name is replaced by one built from the object's id. The shape count is a recursive walk
 * whose calls share one counter and one limit in the object.
 */
#include "vsd/doc/vis_doc_ex.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/saturate.h"
#include "vsd/tree/loader.h"

namespace plancraft {

namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A name's bytes: UTF-16 units for version 11, else 8-bit text.
size_t NameUnits(const lstr& s, bool wide) {
    // The view spans the whole capacity because the length is not known yet: it is found by
    // looking for the terminator, and the view's end bounds that search.
    DataView d(s.data(), s.capacity());
    return wide ? d.unitStringLength(0) : d.byteStringLength(0);
}

// Writes the text with its terminator in the document's character width. "Sheet" takes 12 bytes as
// UTF-16 and 6 as 8-bit text.
void PutAscii(lstr& out, const char* text, bool wide) {
    const size_t n = std::strlen(text);
    out.reserve(wide ? 2 * n + 2 : n + 1);
    uint8_t* p = out.data();
    if (wide) {
        for (size_t i = 0; i < n; ++i) PutUnit(p + 2 * i, static_cast<unsigned char>(text[i]));
        PutUnit(p + 2 * n, 0);
    } else {
        std::memcpy(p, text, n + 1);
    }
}

}  // namespace

int CVisDocEx::Load(const uint8_t* stream, uint32_t length) {
    // The header is 54 bytes; a shorter stream has no trailer pointer.
    if (!stream || length < kHeaderSize) return 0;
    const uint32_t version = Le32(stream + 24);
    const uint32_t docSize = Le32(stream + 28);
    // The size stated in the header may be smaller than the stream given, but never larger.
    if (docSize > length) return 0;
    CVisList* list = nullptr;
    try {
        tagERRDESC err;
        list = InitAPI(stream, 0, &err);
        if (!list) return 0;
        if (!OpenVisioDocument(list, stream, nullptr, int(version), nullptr, length)) {
            ReleaseAPI(list);
            return 0;
        }
    } catch (...) {
        ReleaseAPI(list);
        return 0;
    }
    // Failed loads have returned by now, so the document held before stays in place until a new
    // table is fully opened.
    Close();
    SetDocVersion(int(version), list);
    return 1;
}

// Whole days and the fraction are converted apart, each truncated toward zero. For 25569.5 the
// days give 2209161600 and the half day 43200; less 2209176000 that leaves 28800. The day count
// saturates at 32 bits, which keeps the 64-bit product from overflowing.
int64_t DayValueToTime(double d) {
    const double whole = std::trunc(d);
    const double seconds = std::trunc((d - whole) * 60 * 60 * 24);
    return docsuite::SaturateCast<int64_t>(seconds) + docsuite::SaturateCast<int32_t>(whole) * int64_t(86400) -
           2209176000LL;
}

// The result is in the machine's local time zone. It stays all zero when no document is held, the
// date is absent or the conversion fails, so callers have to test for a zero date.
struct tm CVisDocEx::GetDocDateTime(eDocDateTime which) const {
    struct tm out;
    std::memset(&out, 0, sizeof out);
    VISUNIT v{};
    if (!list_ || !GetVisDocDateTime(which, &v)) return out;
    time_t t = time_t(DayValueToTime(v.value));
    struct tm local;
    if (localtime_r(&t, &local)) out = local;
    return out;
}

void CVisDocEx::GetPageName(const CVisObj* page, lstr& out) const {
    const bool wide = IsUnicode();
    uint64_t n = GetName(page, nullptr, 0);
    // Both 0 and 0xFFFFFFFF mean that there is no name to fetch. The upper bound rejects absurd
    // lengths before anything is reserved, and the 2 extra bytes hold a terminator of either
    // width.
    if (n != 0 && n != 0xFFFFFFFF && n < 0x7FFFFFF0) {
        out.reserve(size_t(n) + 2);
        GetName(page, out.data(), out.capacity());
        return;
    }
    out.reserve(130);
    char text[64];
    std::snprintf(text, sizeof text, "Page-%i", int(page->id));
    PutAscii(out, text, wide);
}

// Copies the name only if it fits whole, and returns its bytes without the terminator. "Page-7" in
// version 11 needs a buffer of 14 bytes and returns 12; in 8-bit text it needs 7 and returns 6. A
// buffer that is too small gets an empty string and the result 0.
uint64_t CVisDocEx::GetPageName(const CVisObj* page, unsigned char* buffer, int size) const {
    lstr name;
    GetPageName(page, name);
    const bool wide = IsUnicode();
    const size_t units = NameUnits(name, wide);
    if (size > 0) buffer[0] = 0;
    if (wide) {
        if (2 * uint64_t(units) + 2 <= uint64_t(std::max(size, 0))) {
            std::memcpy(buffer, name.data(), 2 * units + 2);
            return 2 * uint64_t(units);
        }
    } else if (uint64_t(units) < uint64_t(std::max(size, 0))) {
        std::memcpy(buffer, name.data(), units + 1);
        return units;
    }
    if (size > 1 && wide) buffer[1] = 0;
    return 0;
}

// A shape without a name of its own is called after its master: shape 12 of a master "Desk"
// becomes "Desk.12", and without a named master "Sheet.12".
void CVisDocEx::GetShapeName(const CVisObj* shape, lstr& out) const {
    const bool wide = IsUnicode();
    uint64_t n = GetName(shape, nullptr, 0);
    if (n != 0 && n != 0xFFFFFFFF && n < 0x7FFFFFF0) {
        out.reserve(size_t(n) + 2);
        GetName(shape, out.data(), out.capacity());
        return;
    }
    // The master's name (or "Sheet"), a full stop and the shape's id.
    lstr base;
    const CVisObj* master = GetShapeMaster(shape);
    uint64_t m = master ? GetName(master, nullptr, 0) : 0;
    if (m != 0 && m != 0xFFFFFFFF && m < 0x7FFFFFF0) {
        base.reserve(size_t(m) + 2);
        GetName(master, base.data(), base.capacity());
    } else {
        PutAscii(base, "Sheet", wide);
    }
    const size_t units = NameUnits(base, wide);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%i", int(shape->id));
    const size_t sn = std::strlen(suffix);
    if (wide) {
        out.reserve(2 * units + 258);
        std::memcpy(out.data(), base.data(), 2 * units);
        // The loop runs up to and including sn, so the suffix brings the terminator; the base is
        // copied without one.
        for (size_t i = 0; i <= sn; ++i) PutUnit(out.data() + 2 * (units + i), static_cast<unsigned char>(suffix[i]));
    } else {
        out.reserve(units + 130);
        std::memcpy(out.data(), base.data(), units);
        std::memcpy(out.data() + units, suffix, sn + 1);
    }
}

// Returns the size needed, and writes to the buffer only when the text fits. The text is first
// produced in a work area of at least 256 bytes, because the second call may report another length
// than the first; that length is checked again before the copy.
uint32_t CVisDocEx::GetShapeTextBytes(const CVisObj* shape, unsigned long* flags, uint8_t* buffer, int size) const {
    const uint64_t n = GetShapeText(shape, flags, 1, nullptr, 0);
    if (n == 0xFFFFFFFF) return 0xFFFFFFFF;
    if (n == 0 || !buffer || size <= 0 || n > uint64_t(size)) return uint32_t(n);
    std::vector<uint8_t> work(std::max<size_t>(size_t(n) + 2, 256), 0);
    const uint64_t r = GetShapeText(shape, flags, 1, work.data(), work.size());
    if (r == 0) return 0xFFFFFFFF;
    if (r <= uint64_t(size)) {
        std::memcpy(buffer, work.data(), size_t(r));
        return uint32_t(r);
    }
    return uint32_t(n);
}

// Counts groups as well as their members. Both counter and limit are reset here, so
// CountPageSubShapesR should be entered through this method.
int32_t CVisDocEx::CountPageShapes(const CVisObj* page) {
    shapeLimit_ = kShapeLimit;
    shapeCounter_ = 0;
    const uint32_t n = cShapes(page);
    for (uint32_t i = 0; i < n && n != 0xFFFFFFFF; ++i) {
        const CVisObj* shape = GetShape(page, GetShapeID(page, int(i)));
        if (!shape) continue;
        ++shapeCounter_;
        CountPageSubShapesR(page, shape);
        if (shapeCounter_ < 0) break;
    }
    return shapeCounter_;
}

// The counter doubles as the stop signal: -1 makes every level return. As it grows before each
// descent, the limit also ends the walk of a group that lists itself as a member.
void CVisDocEx::CountPageSubShapesR(const CVisObj* page, const CVisObj* group) {
    if (shapeCounter_ < 0) return;
    if (uint32_t(shapeCounter_) >= shapeLimit_) {
        shapeCounter_ = -1;
        return;
    }
    if (GetType(group) != kVisGroup) return;
    const uint32_t n = cShapes(group);
    for (uint32_t i = 0; i < n && n != 0xFFFFFFFF; ++i) {
        // A group holds just the ids of its members; the shapes themselves are looked up on the
        // page.
        const CVisObj* member = GetShape(page, GetShapeID(group, int(i)));
        if (!member) continue;
        ++shapeCounter_;
        const eVisObjType t = GetType(member);
        if (t == kVisShape || t == kVisGroup) CountPageSubShapesR(page, member);
        if (shapeCounter_ < 0) return;
    }
}

}  // namespace plancraft
