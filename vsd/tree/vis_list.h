// The object table of a loaded document. Entries name their parent by index,
// so the table is also the object tree; children always follow their parent.
// Each parent's children are indexed by type and by id (first-match order
// kept) in sorted arrays made on the first search after the table changed,
// so child searches do not scan the table.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "vsd/tree/vis_obj.h"

namespace plancraft {

struct tagVisObjList {
    uint32_t initFlag = 0;
    CVisObj* object = nullptr;
    uint32_t parent = kNoIndex;
    long lParam = 0;
};

class CVisList {
public:
    CVisList(uint32_t capacity, int version);
    ~CVisList();
    CVisList(const CVisList&) = delete;
    CVisList& operator=(const CVisList&) = delete;

    void clearList();
    // Appends {not initialised, object, parent, parameter} and returns its
    // index; throws int 0 when the table cannot grow. The table owns obj.
    uint32_t add(CVisObj* obj, uint32_t parent, long lParam);
    int setInitFlag(uint32_t index);
    CVisObj* getFirstUninitObject(uint32_t* index);
    int getListEntry(uint32_t index, tagVisObjList* out) const;
    uint32_t getParentIndex(uint32_t index) const;
    CVisObj* getParent(uint32_t index) const;
    long getLParam(uint32_t index) const;
    // The first child of the parent index from start on that matches: a
    // given id (not 0 or 0xFFFF) alone, else a given type (not 0xFFFF), else any.
    int findObject(CVisObj*& found, uint32_t parent, uint16_t type, uint32_t id, uint32_t start) const;
    void preScanList();

    // The indexes of the parent's children in table order.
    std::span<const uint32_t> childrenOf(uint32_t parent) const;
    uint32_t count() const { return uint32_t(entries_.size()); }
    uint32_t capacity() const { return capacity_; }
    int version() const { return version_; }

    CVisObj* document = nullptr;
    CVisObj* pages = nullptr;
    CVisObj* names = nullptr;
    CVisObj* styles = nullptr;
    CVisObj* fonts = nullptr;
    CVisObj* masters = nullptr;
    CVisObj* windows = nullptr;

private:
    // (parent, type or id) and the entry's index, sorted.
    struct Keyed {
        uint64_t key;
        uint32_t index;
        bool operator<(const Keyed& o) const { return key != o.key ? key < o.key : index < o.index; }
    };
    static uint64_t Key(uint32_t parent, uint32_t value) { return uint64_t(parent) << 32 | value; }
    void Index() const;
    uint32_t capacity_ = 0;
    uint32_t cursor_ = 0;
    int version_ = 0;
    std::vector<tagVisObjList> entries_;
    mutable size_t indexed_ = SIZE_MAX;
    mutable std::vector<uint32_t> childParent_, childIndex_;
    mutable std::vector<Keyed> byType_, byId_;
};

// findObject among the parent's children from index 0 (the type as u16, the
// whole id; 0xFFFFFFFF names none).
CVisObj* GetVisioObject(const CVisList* list, const CVisObj* parent, uint32_t type, uint32_t id);

}  // namespace plancraft
