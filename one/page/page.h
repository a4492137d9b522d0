// One page of a notebook turned into the host's drawing objects: text frames,
// character attributes, text runs and separators, ended by a next-page object.
#pragma once
#include <cstdint>
#include <set>
#include <vector>

#include "one/store/compact_id.h"
#include "one/store/object_set.h"

struct _GFTPgfifServices;
struct tag_TPZAPIServices;
struct _GFTPobject;
struct _GFTPobjList;

namespace jotbinder {

// A walk descends at most this many levels.
constexpr int32_t kMaxWalkDepth = 1000;
// Nodes the walks of all pages of one notebook visit at most: a tree that
// lists children many times over is cut off here instead of costing
// exponential work, and many pages (revisions) sharing such a tree cannot
// multiply the objects kept for the host.
constexpr uint32_t kMaxNodesPerNotebook = 200000;
// Logical units per inch of everything handed to the host; sizes in the file
// are half-inches.
constexpr double kUnitsPerHalfInch = 0.5 * 96;

class CPage {
public:
    // nodeBudget: the nodes the notebook's walks may still visit, shared by
    // its pages and lowered by each walk.
    CPage(_GFTPgfifServices* objServices, tag_TPZAPIServices* genServices, uint32_t* nodeBudget)
        : objServices_(objServices), genServices_(genServices), nodeBudget_(nodeBudget) {}
    CPage(const CPage&) = delete;
    CPage& operator=(const CPage&) = delete;
    virtual ~CPage();

    uint32_t Init(const ObjectMap* objects, const CCompatID& root);
    uint32_t Process();
    uint32_t ProcessTOC();
    _GFTPobject* GetObjFromList();
    // The embedded file nodes the walk reached, in page order.
    const std::vector<const COneObject*>& GetEmbeddedFiles() const { return embeddedFiles_; }
    void GetPageSize(float* width, float* height) const {
        *width = width_;
        *height = height_;
    }

private:
    uint32_t CalculateSize(const COneObject* node);
    uint32_t GetText(const COneObject* node);
    void GetTextFromNode(const COneObject* node);
    uint32_t GetTextTOC(const COneObject* node);
    void GetTextFromNodeTOC(const COneObject* node);
    void TextStartObject(float x, float y);
    void OutputText(const uint8_t* bytes, uint64_t length, uint32_t charset);

    // Enters a node: false (and nothing walked) when too deep, already on
    // the path, or past the notebook's node budget.
    bool enter(const COneObject* node);
    void leave(const COneObject* node);
    template <class F>
    void forEachChild(const COneObject* node, uint32_t property, F&& f);
    const COneObject* find(uint32_t value) const;
    _GFTPobject* append(uint32_t id);
    float floatProperty(const COneObject* node, uint32_t property) const;

    const ObjectMap* objects_ = nullptr;
    _GFTPgfifServices* objServices_;
    tag_TPZAPIServices* genServices_;
    _GFTPobjList* pending_ = nullptr;
    CCompatID root_;
    uint32_t processed_ = 0;
    float width_ = 0;
    float height_ = 0;
    uint32_t inTitle_ = 0;
    uint32_t inTable_ = 0;
    int32_t depth_ = 0;
    uint32_t* nodeBudget_;
    uint32_t separators_ = 0;  // separators that text runs (or empty paragraphs) have ended with
    std::set<const COneObject*> onPath_;
    std::vector<const COneObject*> embeddedFiles_;
};

}  // namespace jotbinder
