// The one place that creates drawing objects, writes their payloads and
// queues them on the reader's lists.
#pragma once
#include <cstdint>
#include <cstring>

#include "vsd/reader/context.h"

namespace plancraft {

// Writes a value at a byte offset of an object.
template <typename T>
void Put(_GFTPobject* o, size_t offset, T value) {
    std::memcpy(reinterpret_cast<uint8_t*>(o) + offset, &value, sizeof value);
}
inline void PutColour(_GFTPobject* o, size_t offset, uint32_t colour) {
    uint8_t* p = reinterpret_cast<uint8_t*>(o) + offset;
    p[0] = uint8_t(colour), p[1] = uint8_t(colour >> 8), p[2] = uint8_t(colour >> 16);
}
inline _GFTPcolor Rgb(uint32_t colour) {
    return _GFTPcolor{uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 0};
}
inline void Zero(_GFTPobject* o, size_t from, size_t to) {
    std::memset(reinterpret_cast<uint8_t*>(o) + from, 0, to - from);
}

// A new object, or null.
_GFTPobject* NewObject(VsdContext* g, uint32_t id);
// Adds the object at pos (-1 appends); 0, or 6 after destroying the object.
int AddObject(VsdContext* g, _GFTPobjList** list, _GFTPobject* o, int32_t pos = -1);
// A new object of the id added to the list: 0, 2 or 6.
int AddEmpty(VsdContext* g, _GFTPobjList** list, uint32_t id, int32_t pos = -1);
// Moves the whole source list to the end (-1) or the front (0) of dest;
// 6 (and the source freed) when it cannot.
int SpliceList(VsdContext* g, _GFTPobjList** dest, _GFTPobjList** source, int32_t pos = -1);
void FreeList(VsdContext* g, _GFTPobjList** list);
// Appends to the pending list at its remembered end, so that a page of many
// shapes is queued in linear time.
int AddPending(VsdContext* g, _GFTPobject* o);
int AddPendingEmpty(VsdContext* g, uint32_t id);
int SplicePending(VsdContext* g, _GFTPobjList** source);

// Inches to the page's logical units, truncated and saturated.
int32_t Logical(double dpi, double v);

}  // namespace plancraft
