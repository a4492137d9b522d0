// The summary-information record that readers fill and the export driver
// reads: fixed slots numbered after the OLE property identifiers, followed by
// appended elements that carry their property's name.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

struct RQSumInfoElemEx {
    uint32_t bSet;    // 1 when the element holds a value
    uint32_t nType;   // RQSumInfoType
    uint64_t uValue;  // the value (types 2 and 5) or a pointer to a heap block holding it
    char* pcType;     // the property's name, a zero-terminated 8-bit string in its own block
};

struct tag_RQSummaryInfoEx {
    int32_t nElems;
    RQSumInfoElemEx* pElems;
};

}  // extern "C"

// The records cross plug-in boundaries: their layout is fixed.
static_assert(sizeof(RQSumInfoElemEx) == 24);
static_assert(offsetof(RQSumInfoElemEx, bSet) == 0);
static_assert(offsetof(RQSumInfoElemEx, nType) == 4);
static_assert(offsetof(RQSumInfoElemEx, uValue) == 8);
static_assert(offsetof(RQSumInfoElemEx, pcType) == 16);
static_assert(sizeof(tag_RQSummaryInfoEx) == 16);
static_assert(offsetof(tag_RQSummaryInfoEx, pElems) == 8);

enum RQSumInfoType : uint32_t {
    RQSUM_STRING8 = 1,    // 8-bit string block
    RQSUM_INTEGER = 2,    // integer in uValue
    RQSUM_FILETIME = 3,   // 8-byte block: FILETIME, or a span of 100-ns ticks
    RQSUM_REFUSED = 4,
    RQSUM_BOOLEAN = 5,    // 0 or 1 in uValue
    RQSUM_UTF16 = 6,      // UTF-16 string block
    RQSUM_VALUE64 = 7,    // another 8-byte block
    RQSUM_UNSET = 8,
};

// Fixed slots: identifier - 1 for the summary-information set, identifier + 17
// for the document-summary-information set; appended elements from here on.
constexpr int32_t kRQSumFixedSlots = 43;

// The slots the readers fill.
enum RQSumInfoSlot : int32_t {
    RQSLOT_CODEPAGE = 0,
    RQSLOT_TITLE = 1,
    RQSLOT_SUBJECT = 2,
    RQSLOT_AUTHOR = 3,
    RQSLOT_KEYWORDS = 4,
    RQSLOT_COMMENTS = 5,
    RQSLOT_LAST_SAVED_BY = 7,
    RQSLOT_EDIT_TIME = 9,
    RQSLOT_CREATED = 11,
    RQSLOT_SAVED = 12,
    RQSLOT_APPLICATION = 17,
    RQSLOT_COMPANY = 32,
    RQSLOT_APPEND = 43,
};
