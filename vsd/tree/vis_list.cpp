#include "vsd/tree/vis_list.h"

#include <algorithm>
#include <new>

#include "vsd/tree/type_table.h"

namespace plancraft {

namespace {

// The entry array's size limit (2^31 bytes, as the 64 spare bytes allow).
inline constexpr uint64_t kMaxEntries = ((uint64_t(1) << 31) - 64) / 32;

}  // namespace

CVisList::CVisList(uint32_t capacity, int version) : version_(version) {
    try {
        entries_.reserve(capacity);
        capacity_ = capacity;
    } catch (const std::bad_alloc&) {
        capacity_ = 0;
    }
}

CVisList::~CVisList() { clearList(); }

void CVisList::clearList() {
    for (auto& e : entries_) delete e.object;
    entries_.clear();
    indexed_ = SIZE_MAX;
    childParent_.clear();
    childIndex_.clear();
    byType_.clear();
    byId_.clear();
    cursor_ = 0;
}

uint32_t CVisList::add(CVisObj* obj, uint32_t parent, long lParam) {
    if (entries_.size() + 2 > kMaxEntries) throw 0;
    try {
        // The array grows geometrically; the capacity field follows it.
        entries_.push_back({0, obj, parent, lParam});
        capacity_ = uint32_t(std::max<size_t>(entries_.capacity(), capacity_));
        return uint32_t(entries_.size() - 1);
    } catch (const std::bad_alloc&) {
        throw 0;
    }
}

int CVisList::setInitFlag(uint32_t index) {
    if (index >= entries_.size()) return 0;
    entries_[index].initFlag = 1;
    return 1;
}

CVisObj* CVisList::getFirstUninitObject(uint32_t* index) {
    for (uint32_t i = cursor_; i < entries_.size(); ++i) {
        if (!entries_[i].object) return nullptr;
        if (entries_[i].initFlag == 0) {
            cursor_ = i;
            if (index) *index = i;
            return entries_[i].object;
        }
    }
    return nullptr;
}

int CVisList::getListEntry(uint32_t index, tagVisObjList* out) const {
    if (index >= entries_.size()) return 0;
    if (out) *out = entries_[index];
    return 1;
}

uint32_t CVisList::getParentIndex(uint32_t index) const {
    return index < entries_.size() ? entries_[index].parent : kNoIndex;
}

CVisObj* CVisList::getParent(uint32_t index) const {
    uint32_t p = getParentIndex(index);
    return p < entries_.size() ? entries_[p].object : nullptr;
}

long CVisList::getLParam(uint32_t index) const { return index < entries_.size() ? entries_[index].lParam : 0; }

void CVisList::Index() const {
    if (indexed_ == entries_.size()) return;
    // The children grouped by parent in table order: a counting sort, as the
    // table is walked in index order. Within each parent the type and id keys
    // are sorted only where they are not in order already (a page's shapes
    // usually come by rising id), so a large page costs linear time.
    const size_t n = entries_.size();
    std::vector<uint32_t> start(n + 1, 0);
    size_t total = 0;
    for (const tagVisObjList& e : entries_) {
        if (!e.object || e.parent >= n) continue;
        ++start[e.parent + 1];
        ++total;
    }
    for (size_t p = 0; p < n; ++p) start[p + 1] += start[p];
    childParent_.assign(total, 0);
    childIndex_.assign(total, 0);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (uint32_t i = 0; i < n; ++i) {
        const tagVisObjList& e = entries_[i];
        if (!e.object || e.parent >= n) continue;
        const uint32_t at = fill[e.parent]++;
        childParent_[at] = e.parent;
        childIndex_[at] = i;
    }
    byType_.resize(total);
    byId_.resize(total);
    for (size_t k = 0; k < total; ++k) {
        const CVisObj* o = entries_[childIndex_[k]].object;
        byType_[k] = {Key(childParent_[k], o->type), childIndex_[k]};
        byId_[k] = {Key(childParent_[k], o->id), childIndex_[k]};
    }
    for (size_t p = 0; p < n; ++p) {
        if (start[p + 1] - start[p] < 2) continue;
        for (std::vector<Keyed>* v : {&byType_, &byId_}) {
            auto lo = v->begin() + start[p], hi = v->begin() + start[p + 1];
            if (!std::is_sorted(lo, hi)) std::sort(lo, hi);
        }
    }
    indexed_ = n;
}

std::span<const uint32_t> CVisList::childrenOf(uint32_t parent) const {
    Index();
    auto lo = std::lower_bound(childParent_.begin(), childParent_.end(), parent);
    auto hi = std::upper_bound(lo, childParent_.end(), parent);
    return std::span<const uint32_t>(childIndex_.data() + (lo - childParent_.begin()), size_t(hi - lo));
}

int CVisList::findObject(CVisObj*& found, uint32_t parent, uint16_t type, uint32_t id, uint32_t start) const {
    found = nullptr;
    Index();
    uint32_t index = kNoIndex;
    auto first = [&](const std::vector<Keyed>& v, uint64_t key) {
        auto it = std::lower_bound(v.begin(), v.end(), Keyed{key, start});
        if (it != v.end() && it->key == key) index = it->index;
    };
    if (id != 0 && id != 0xFFFF) {
        first(byId_, Key(parent, id));
    } else if (type != 0xFFFF) {
        first(byType_, Key(parent, type));
    } else {
        std::span<const uint32_t> kids = childrenOf(parent);
        auto it = std::lower_bound(kids.begin(), kids.end(), start);
        if (it != kids.end()) index = *it;
    }
    if (index == kNoIndex) return 0;
    found = entries_[index].object;
    return 1;
}

void CVisList::preScanList() {
    for (const auto& e : entries_) {
        if (!e.object || e.parent >= entries_.size()) continue;
        CVisObj* parent = entries_[e.parent].object;
        if (!parent) continue;
        const uint32_t t = e.object->type, pt = parent->type;
        const bool v5 = uint32_t(version_) == kVersion5;
        if (t == kTypeShapeText && pt == kTypeShape) parent->SetObjAttrib(0x1);
        if (t == kTypeTransform && pt == kTypeShape && v5 && e.object->FindFirstProp(156, nullptr, nullptr))
            parent->SetObjAttrib(0x20000);
        if ((t == kTypeFontFormat || t == kTypeParaFormat) && (pt == kTypeShape || pt == kTypeStyle)) {
            parent->SetObjAttrib(t == kTypeFontFormat ? 0x8 : 0x10);
            if (v5 && e.object->cProp() >= 2) parent->SetObjAttrib(0x10000);
        }
    }
}

CVisObj* GetVisioObject(const CVisList* list, const CVisObj* parent, uint32_t type, uint32_t id) {
    // Chunk ids are 32 bits wide, and a shape's id may pass 16 bits: the
    // whole id is compared. The 0xFFFFFFFF of a failed lookup names no child.
    if (!list || !parent || id == 0xFFFFFFFF) return nullptr;
    CVisObj* found = nullptr;
    list->findObject(found, parent->tableIndex, uint16_t(type), id, 0);
    return found;
}

}  // namespace plancraft
