// Summary-information elements, DWG dates and the code-page table.
#include "dwg/file/summary.h"

#include <cmath>
#include <cstring>
#include <ctime>

namespace draftmoor {
namespace {

// Character sets of the DWG code pages 0 to 44.
constexpr uint32_t kCodePageCharSets[45] = {
    0, 7, 14, 15, 16, 17, 18, 19, 20, 21, 22,  // undefined, ASCII, ISO 8859-1..9
    25, 28, 30, 31, 32, 33, 34, 36, 37, 38, 40,  // DOS 437 .. DOS 869
    1, 59, 3, 60, 0, 39,                         // DOS 932, Macintosh, Big5, KSC 5601, Johab, DOS 866
    5, 6, 7, 61, 8, 9, 10, 11, 12, 41,           // ANSI 1250 .. ANSI 874
    1, 2, 4, 3, 0, 0, 13,                        // ANSI 932, 936, 949, 950, 1361, 1200, 1258
};

// dwgFileTime compares the year it computes with these two, and both ends are accepted.
constexpr int kFirstYear = 1801;
constexpr int kLastYear = 2099;
// In bytes: how far dwgSumInfo looks for the terminator of a UTF-16 string given without a length.
constexpr int64_t kUtf16ScanLimit = 65536;

}  // namespace

// Numbers outside the table give 0, the same as an undefined code page. Code page 30, ANSI 1252,
// gives 7.
uint32_t dwgCharSet(const void*, int32_t codePage) {
    if (codePage < 0 || codePage > 44) return 0;
    return kCodePageCharSets[codePage];
}

// Converts a day number and milliseconds to ticks of 100 ns, either as a plain duration or as a
// calendar date. Spans are computed here and need no services, so gen may be null for them; dates
// go through mktime and the host's converter. Once out is known to be valid it is zeroed, so the
// refusals below leave 0 in it.
int dwgFileTime(tag_TPZAPIServices* gen, int64_t julianDay, int64_t milliseconds, uint8_t isSpan, uint64_t* out) {
    if (out == nullptr) return kBadArgument;
    *out = 0;
    if (isSpan) {
        // Counted in integers: a double loses the last tick of long spans.
        // Negative spans count as none; spans beyond the 64-bit range saturate.
        constexpr uint64_t kTicksPerDay = 864000000000ull, kTicksPerMs = 10000;
        if (julianDay < 0 || milliseconds < 0 || (julianDay == 0 && milliseconds == 0)) {
            *out = 0;
            return kOk;
        }
        const uint64_t day = uint64_t(julianDay), ms = uint64_t(milliseconds);
        // Dividing the limit first keeps the products from wrapping, and the sum is compared in
        // rearranged form for the same reason. 2^40 days exceed the quotient of about 21 million
        // and saturate.
        if (day > UINT64_MAX / kTicksPerDay || ms > UINT64_MAX / kTicksPerMs ||
            day * kTicksPerDay > UINT64_MAX - ms * kTicksPerMs) {
            *out = UINT64_MAX;
        } else {
            *out = day * kTicksPerDay + ms * kTicksPerMs;
        }
        return kOk;
    }
    if (julianDay < 0 || julianDay > 0xFFFFFFFFLL || milliseconds < 0 || milliseconds > 0xFFFFFFFFLL) {
        ErrorLog("dwgFileTime(): dwgJulianDay() failed");
        return kBadArgument;
    }
    // Integer conversion from Julian day number to Gregorian date; the truncating divisions are
    // part of the method, so the order of operations matters. For 2451545: n = 68, l = 36465, i =
    // 99, l = 337, j = 11, which gives day 1, month 1 and year 100 * 19 + 99 + 1 = 2000.
    int64_t l = julianDay + 68569;
    int64_t n = 4 * l / 146097;
    l = l - (146097 * n + 3) / 4;
    int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    int64_t j = 80 * l / 2447;
    int64_t day = l - 2447 * j / 80;
    l = j / 11;
    int64_t month = j + 2 - 12 * l;
    int16_t year = int16_t(100 * (n - 49) + i + l);
    if (year < kFirstYear || year > kLastYear) {
        ErrorLog("dwgFileTime(): dwgJulianDay() failed");
        return kBadArgument;
    }
    int64_t ms = milliseconds;
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_year = year - 1900;
    t.tm_mon = int(month - 1);
    t.tm_mday = int(day);
    // 43200000 ms become 12:00:00, and a remainder below one second is dropped. More than a day's
    // worth gives an hour above 23, which mktime carries into the date.
    t.tm_hour = int(ms / 3600000);
    ms %= 3600000;
    t.tm_min = int(ms / 60000);
    ms %= 60000;
    t.tm_sec = int(ms / 1000);
    // Leaves it to mktime to decide on daylight saving. The fields are taken as local time, so the
    // result depends on the process's time zone.
    t.tm_isdst = -1;
    time_t value = mktime(&t);
    if (value == time_t(-1)) {
        ErrorLog("dwgFileTime(): mktime() failed");
        return kBadArgument;
    }
    if (gen == nullptr || gen->fpTimeToFileTime == nullptr) return kBadArgument;
    gen->fpTimeToFileTime(int64_t(value), out);
    return kOk;
}

// Stores one summary value in the growing element array. The target element is chosen first, then
// the value is checked and copied, and the element is filled in last, so a refused value or failed
// copy leaves it unset. The array, value blocks and name copies come from the object-services heap
// and belong to pInfo afterwards.
int dwgSumInfo(_GFTPgfifServices* obj, tag_RQSummaryInfoEx* pInfo, int32_t slot, const char* name, uint32_t type,
               const uint8_t* value, int32_t length) {
    if (pInfo == nullptr) {
        ErrorLog("dwgSumInfo(): pInfo NULL");
        return kBadArgument;
    }
    // A slot equal to kRQSumFixedSlots is allowed and means an extra element after the fixed ones.
    if (slot < 0 || slot > kRQSumFixedSlots) return kBadArgument;
    RQSumInfoElemEx* target = nullptr;
    if (pInfo->pElems == nullptr || pInfo->nElems <= 0) {
        int32_t count = slot == kRQSumFixedSlots ? kRQSumFixedSlots + 1 : kRQSumFixedSlots;
        auto* elems = static_cast<RQSumInfoElemEx*>(obj->GFcalloc(obj, count, sizeof(RQSumInfoElemEx)));
        if (elems == nullptr) {
            pInfo->nElems = 0;
            ErrorLog("dwgSumInfo(): GFIF.fpCalloc() failed on RQSumInfoElemEx");
            return kNoMemory;
        }
        for (int32_t k = 0; k < count; ++k) elems[k].nType = RQSUM_UNSET;
        pInfo->pElems = elems;
        pInfo->nElems = count;
        target = &elems[slot];
    } else if (slot < kRQSumFixedSlots && slot < pInfo->nElems && !pInfo->pElems[slot].bSet &&
               pInfo->pElems[slot].uValue == 0) {
        // A fixed slot still free is used in place; a taken one falls through to appending, so the
        // earlier value survives.
        target = &pInfo->pElems[slot];
    } else {
        if (pInfo->nElems >= 0x7FFFFFFF) return kNoMemory;
        int32_t count = pInfo->nElems + 1;
        auto* elems = static_cast<RQSumInfoElemEx*>(obj->GFcalloc(obj, count, sizeof(RQSumInfoElemEx)));
        if (elems == nullptr) {
            ErrorLog("dwgSumInfo(): GFIF.fpCalloc() failed on RQSumInfoElemEx");
            return kNoMemory;
        }
        // Copying the bytes moves the value and name pointers to the new array, so only the old
        // array itself is freed. Pointers to elements taken before this call are invalid
        // afterwards.
        memcpy(elems, pInfo->pElems, sizeof(RQSumInfoElemEx) * size_t(pInfo->nElems));
        obj->GFfree(obj, pInfo->pElems);
        pInfo->pElems = elems;
        pInfo->nElems = count;
        target = &elems[count - 1];
        target->nType = RQSUM_UNSET;
    }

    if (type < RQSUM_STRING8 || type > RQSUM_VALUE64 || type == RQSUM_REFUSED) return kBadArgument;
    uint64_t inlineValue = 0;
    int64_t kept = 0;
    switch (type) {
        case RQSUM_STRING8:
            if (value == nullptr) return kBadArgument;
            // Without a positive length the string must end in a zero byte, which is kept too:
            // "Title" takes 6 bytes. A given length is copied as it stands, with no terminator
            // added.
            kept = length > 0 ? length : int64_t(strlen(reinterpret_cast<const char*>(value))) + 1;
            break;
        case RQSUM_INTEGER:
            if (value == nullptr) return kBadArgument;
            if (length == 2) {
                // Two bytes are sign-extended, four are not: FF FF gives -1, while FF FF 00 00
                // gives 65535.
                inlineValue = uint64_t(int64_t(int16_t(uint16_t(value[0] | (value[1] << 8)))));
            } else if (length == 4) {
                inlineValue = uint64_t(value[0]) | (uint64_t(value[1]) << 8) | (uint64_t(value[2]) << 16) |
                              (uint64_t(value[3]) << 24);
            } else {
                return kBadArgument;
            }
            break;
        case RQSUM_FILETIME:
        case RQSUM_VALUE64:
            if (value == nullptr || length != 8) return kBadArgument;
            kept = 8;
            break;
        case RQSUM_BOOLEAN:
            if (value == nullptr || length != 1) return kBadArgument;
            inlineValue = value[0] != 0 ? 1 : 0;
            break;
        case RQSUM_UTF16:
            if (value == nullptr) return kBadArgument;
            if (length > 0) {
                kept = length;
            } else {
                kept = 0;
                // Steps by whole 16-bit units, so a zero byte inside a character does not end the
                // string. "Hi" keeps 6 bytes, terminator included; with none found, the scan stops
                // at the limit.
                while (kept + 2 <= kUtf16ScanLimit) {
                    kept += 2;
                    if (value[kept - 2] == 0 && value[kept - 1] == 0) break;
                }
            }
            break;
        default:
            return kBadArgument;
    }
    void* block = nullptr;
    if (kept > 0) {
        block = obj->GFmalloc(obj, kept);
        if (block == nullptr) return kNoMemory;
        memcpy(block, value, size_t(kept));
        // uValue holds the address of the copy for strings and 8-byte values, but the number
        // itself for integers and booleans. Code that frees elements has to look at the type
        // first.
        inlineValue = uint64_t(reinterpret_cast<uintptr_t>(block));
    }
    if (name != nullptr) {
        size_t n = strlen(name) + 1;
        char* copy = static_cast<char*>(obj->GFmalloc(obj, int64_t(n)));
        if (copy == nullptr) {
            ErrorLog("dwgSumInfo(): GFIF.fpMalloc() failed on pcType");
            // The value copy is not attached to the element yet, so it would leak here.
            if (block) obj->GFfree(obj, block);
            return kNoMemory;
        }
        memcpy(copy, name, n);
        target->pcType = copy;
    }
    target->uValue = inlineValue;
    target->nType = type;
    target->bSet = 1;
    return kOk;
}

}  // namespace draftmoor
