/*
 * Joins and reverses point lists in place or in memory from the host, with the first list used up
 * by each join.
 */
#include "shapes/output/point_lists.h"

#include <algorithm>
#include <cstring>

namespace shapeforge {

_GFTPptsList* addPtsList(_GFTPgfifServices* t, _GFTPptsList* first, const _GFTPptsList* second) {
    if (!second) {
        if (first) t->GFfreePtsList(t, first);
        return nullptr;
    }
    if (!first) return t->GFappendPtsList(t, second);
    // Summed in 64 bits so that two large counts cannot wrap before the size is worked out.
    int64_t count = int64_t(first->nCount) + second->nCount;
    auto* joined = static_cast<_GFTPptsList*>(t->GFcalloc(t, 1, count * int64_t(sizeof(_GFTPpoint)) + 12));
    if (joined) {
        joined->nCount = uint32_t(count);
        memcpy(joined->pts, first->pts, first->nCount * sizeof(_GFTPpoint));
        memcpy(joined->pts + first->nCount, second->pts, second->nCount * sizeof(_GFTPpoint));
    }
    // Freed only after its points are copied, and also when the allocation failed.
    t->GFfreePtsList(t, first);
    return joined;
}

void reversePtsList(_GFTPptsList* list) {
    if (!list || list->nCount < 2) return;
    std::reverse(list->pts, list->pts + list->nCount);
}

}  // namespace shapeforge
