// Metadata of the message and its sub-files: the seven default values built
// at opening (From, Sent, To, Cc, Bcc, Subject, Priority) and requested MAPI
// properties.
#pragma once
#include <cstdint>

#include "mail/tnef/heap.h"
#include "mail/tnef/tnef_types.h"

namespace wrapsack {

enum DefaultMetadataIndex {
    META_FROM = 0,
    META_SENT = 1,
    META_TO = 2,
    META_CC = 3,
    META_BCC = 4,
    META_SUBJECT = 5,
    META_PRIORITY = 6,
};

// The label of a default metadata entry ("From", "Sent", ...).
const char* defaultMetadataLabel(int index);

// Builds the context's default metadata list: 0, or 2 when the list cannot be
// allocated (entries that fail stay empty).
uint32_t tnefGetDefaultMetaData(TnefContext* c);

uint32_t tnefGetSufFileMetadata(TnefContext* c, int32_t index, int32_t count, tag_RQMetadataRequest** requests,
                                tag_RQSubFileMetadata* result, tag_RQCTNHeap* heap);

}  // namespace wrapsack
