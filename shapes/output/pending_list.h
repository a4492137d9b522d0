// The one place where the reader creates drawing objects and queues them for
// the host: the pending list that getObjectSP empties.
#pragma once
#include <cstddef>
#include <cstdint>

#include "shapes/base/context.h"

namespace shapeforge {

// A point before it is stored: 64-bit, held within the 32-bit range on the way out.
struct Pt {
    int64_t x;
    int64_t y;
};

// Results of the converters and attribute steps.
constexpr int kDone = 0;
constexpr int kNoObject = GFERR_NO_MEMORY;    // an object or list could not be made
constexpr int kNotAppended = GFERR_INTERNAL;  // the list refused it

class PendingList {
public:
    explicit PendingList(_TPSPContext* context) : c_(context) {}
    PendingList(const PendingList&) = delete;
    PendingList& operator=(const PendingList&) = delete;
    ~PendingList();

    _GFTPgfifServices* gfif() const { return c_->pGfif; }
    _TPSPContext* context() const { return c_; }

    _GFTPobject* create(uint32_t id);
    // Appends the object; on failure destroys it (and what it owns) and returns false.
    bool append(_GFTPobject* object);
    bool empty() const { return head_ == nullptr; }
    // The first object, taken off the list; null when empty.
    _GFTPobject* take();
    _GFTPobjList** head() { return &head_; }
    // Moves every object of another list to the end, in one step.
    bool splice(_GFTPobjList** source);

    // A point list of n points from the host; null when it cannot be made.
    _GFTPptsList* points(const Pt* pts, size_t n);
    // A polygon over the points: kDone, or kNoObject / kNotAppended.
    int polygon(const Pt* pts, size_t n);
    // A polygon holding a list the caller made; the list is freed on failure.
    int polygon(_GFTPptsList* list);
    // A rectangle object x0, y0, x1, y1.
    int rectangle(uint32_t id, int64_t x0, int64_t y0, int64_t x1, int64_t y1);

private:
    _TPSPContext* c_;
    _GFTPobjList* head_ = nullptr;
};

}  // namespace shapeforge
