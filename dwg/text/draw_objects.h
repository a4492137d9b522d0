// The one place where the reader creates drawing objects and fills their
// payload fields, at the byte offsets of the host's layout.
#pragma once
#include <cstdint>
#include <cstring>

#include "common/gf_services.h"

namespace draftmoor {

// Payload offsets counted from the start of the drawing object.
namespace off {
constexpr size_t kTextStartBox = 24;        // i32 left, top, right, bottom
constexpr size_t kTextStartRotation = 40;   // i32 tenths of a degree
constexpr size_t kTextStartAlign = 44;      // u32 3 x vertical + horizontal
constexpr size_t kTextStartKind = 56;       // u32 10
constexpr size_t kParaAttMarker = 24 + 4 * 10;  // u32 2, after the alignment
constexpr size_t kCharAttColor = 24;        // r, g, b
constexpr size_t kCharAttHeight = 28;       // LOGFONT height
constexpr size_t kCharAttWeight = 44;       // LOGFONT weight
constexpr size_t kCharAttCharSet = 51;      // LOGFONT character set byte
constexpr size_t kStringCount = 24;         // i64
constexpr size_t kStringText = 32;          // pointer, owned by the object
constexpr size_t kStringBytes = 40;         // i64
constexpr size_t kStringCharSet = 48;       // u32
constexpr size_t kFillEdgeStyle = 24;
constexpr size_t kFillKind = 40;
constexpr size_t kFillColor = 44;
constexpr size_t kFillBackUsed = 52;
constexpr size_t kRectBox = 24;
constexpr size_t kPolylineMode = 24;
constexpr size_t kPolylinePoints = 32;
constexpr size_t kCircle = 24;
}  // namespace off

// Values the text frames write.
constexpr uint32_t kTextStartKindValue = 10;
constexpr uint32_t kParaMarkerValue = 2;
constexpr int32_t kNormalWeight = 400;
constexpr uint8_t kAnsiFontCharSet = 1;

template <class T>
inline void setField(_GFTPobject* o, size_t offset, T value) {
    memcpy(reinterpret_cast<uint8_t*>(o) + offset, &value, sizeof(T));
}
template <class T>
inline T getField(const _GFTPobject* o, size_t offset) {
    T v;
    memcpy(&v, reinterpret_cast<const uint8_t*>(o) + offset, sizeof(T));
    return v;
}

// A list built by the reader and handed to the host's lists in one splice.
class ObjectQueue {
public:
    explicit ObjectQueue(_GFTPgfifServices* t) : t_(t) {}
    ObjectQueue(const ObjectQueue&) = delete;
    ObjectQueue& operator=(const ObjectQueue&) = delete;
    ~ObjectQueue() { clear(); }

    // Creates an object and appends it; null when the host refused either.
    _GFTPobject* add(uint32_t id, int* status);
    // Appends an object made elsewhere; on failure the object is destroyed.
    bool append(_GFTPobject* o, int* status);
    // Appends a node without an object, which consumers pass over.
    bool addEmptyNode(int* status);
    // Appends the queue to the end of *dest; the queue is empty afterwards.
    int spliceInto(_GFTPobjList** dest);
    void clear();
    _GFTPobjList** head() { return &head_; }

private:
    _GFTPgfifServices* t_;
    _GFTPobjList* head_ = nullptr;
    _GFTPobjList* last_ = nullptr;  // the last node appended
};

// A text start with its box (left, top, right, bottom), then the paragraph
// and character attributes of the reader's text frames.
_GFTPobject* addTextFrameStart(ObjectQueue& q, const int32_t box[4], int32_t fontHeight, int* status);

}  // namespace draftmoor
