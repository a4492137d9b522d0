// After the lists are read: revisions resolved, then the pages of a section,
// the pages of a table of contents, or the embedded files.
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <unordered_map>

#include "one/context/one_context.h"
#include "one/page/schema.h"
#include "one/util/host_heap.h"
#include "one/util/status.h"
#include "one/util/util.h"

namespace jotbinder {

namespace {
constexpr uint64_t kRevisionGuidBytes = 16;
constexpr const char kFileDataMarker[] = "<ifndf>";
}  // namespace

uint32_t COneContext::CreateStructure(E_DOCTYPE docType) {
    uint32_t status = ResolveDependency();
    if (status != kOk) return status;
    if (docType == DOCTYPE_SECTION) return CreatePages(Mode::kPages);
    if (docType == DOCTYPE_TOC) return CreateTOC();
    return kOk;
}

uint32_t COneContextEx::CreateStructure(E_DOCTYPE) {
    uint32_t status = ResolveDependency();
    if (status != kOk) return status;
    return CreatePages(Mode::kEmbeddedFiles);
}

namespace {

using RidKey = std::array<uint8_t, ExtendedGUID::kSize>;
using GuidKey = std::array<uint8_t, 16>;

RidKey ridKey(const ExtendedGUID& rid) {
    RidKey k{};
    std::memcpy(k.data(), rid.guid, 16);
    std::memcpy(k.data() + 16, &rid.n, 4);
    return k;
}
RidKey ridKey(const uint8_t* stored) {
    RidKey k{};
    std::memcpy(k.data(), stored, k.size());
    return k;
}
GuidKey guidKey(const uint8_t* guid) {
    GuidKey k{};
    std::memcpy(k.data(), guid, 16);
    return k;
}

// GUIDs and rids are looked up by hash: a notebook of n pages has n revisions
// and n object spaces, and ordered maps of them cost n log n.
struct KeyHash {
    template <size_t N>
    size_t operator()(const std::array<uint8_t, N>& k) const {
        uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
        for (uint8_t b : k) h = (h ^ b) * 0x100000001b3ull;
        return size_t(h);
    }
};
template <class Key, class Value>
using KeyMap = std::unordered_map<Key, Value, KeyHash>;

}  // namespace

uint32_t COneContext::ResolveDependency() {
    // First pass: each dependent revision is merged into the first other set
    // that is or absorbed the revision it depends on. The set itself is never
    // its own parent, so a revision depending on itself, or two depending on
    // each other, merge nothing into themselves; each set is visited once.
    // holders maps each rid to the positions (in list order) of the sets not
    // yet merged that are that revision or absorbed it, so finding a parent
    // is a lookup instead of a scan of every set and its merged rids.
    KeyMap<RidKey, std::set<size_t>> holders;
    for (size_t i = 0; i < revisions_.size(); ++i) {
        holders[ridKey(revisions_[i]->GetRid())].insert(i);
        for (const uint8_t* rid : revisions_[i]->GetRidAdded()) holders[ridKey(rid)].insert(i);
    }
    for (size_t si = 0; si < revisions_.size(); ++si) {
        CObjectSet* s = revisions_[si].get();
        s->SetSatus(OBJSTATUS_NEW);
        if (s->GetStatus() != OBJSTATUS_DEPENDENT) continue;
        auto found = holders.find(ridKey(s->GetRidDependent()));
        if (found == holders.end()) continue;
        size_t pi = SIZE_MAX;
        for (size_t candidate : found->second)
            if (candidate != si) {
                pi = candidate;
                break;
            }
        if (pi == SIZE_MAX) continue;
        CObjectSet* parent = revisions_[pi].get();
        s->SetSatus(OBJSTATUS_MERGED);
        // An object the parent refuses (or that cannot be moved) stays with
        // S and goes with its map.
        for (auto& [key, object] : s->GetTintMap())
            if (parent->AddObject(key, object.get())) object.release();
        s->DeleteMap();
        // S's rids now lead to its parent.
        holders[ridKey(s->GetRid())].erase(si);
        if (parent->AddRid(s->GetRid())) holders[ridKey(s->GetRid())].insert(pi);
        for (const uint8_t* rid : s->GetRidAdded()) {
            holders[ridKey(rid)].erase(si);
            if (parent->AddRid(ExtendedGUID::Read(rid))) holders[ridKey(rid)].insert(pi);
        }
    }
    // Second pass: of independent revisions sharing the GUID of their metadata
    // root, only the last in file order stays (each earlier one finds a later
    // one still independent; the last finds only duplicates).
    auto revisionGuid = [](const CObjectSet& set) -> const uint8_t* {
        const CCompatID* root = set.GetRoot(kRoleMetadata);
        if (root == nullptr || root->GetValue() == 0) return nullptr;
        const COneObject* o = set.Find(root->GetValue());
        if (o == nullptr || o->GetDataLength(kPropRevisionGuid) < kRevisionGuidBytes) return nullptr;
        return o->GetData(kPropRevisionGuid);
    };
    KeyMap<GuidKey, std::vector<CObjectSet*>> byGuid;
    for (auto& a : revisions_) {
        if (a->GetStatus() != OBJSTATUS_INDEPENDENT) continue;
        if (const uint8_t* g = revisionGuid(*a)) byGuid[guidKey(g)].push_back(a.get());
    }
    for (auto& [guid, sets] : byGuid)
        for (size_t i = 0; i + 1 < sets.size(); ++i) sets[i]->SetSatus(OBJSTATUS_DUPLICATE);
    return kOk;
}

uint32_t COneContext::CreatePages(Mode mode) {
    // The page series of the first active revision whose section root has any.
    std::vector<const COneObject*> series;
    for (const auto& set : revisions_) {
        if (set->GetStatus() != OBJSTATUS_INDEPENDENT) continue;
        const CCompatID* root = set->GetRoot(kRoleContent);
        if (root == nullptr || root->GetValue() == 0) continue;
        const COneObject* section = set->Find(root->GetValue());
        if (section == nullptr || section->GetJCI() != kJciSection) continue;
        int32_t first = -1, end = -1;
        if (section->GetDataChildren(kPropElementChildren, &first, &end) != kOk || first < 0) continue;
        const CompactIDList& refs = section->GetChildObjects();
        for (int32_t i = first; i < end && size_t(i) < refs.size(); ++i) {
            const COneObject* child = set->Find(refs[size_t(i)].GetValue());
            if (child != nullptr && child->GetJCI() == kJciPageSeries) series.push_back(child);
        }
        if (!series.empty()) break;
    }
    // The active revisions of each object space, in list order.
    KeyMap<GuidKey, std::vector<CObjectSet*>> bySpace;
    if (!series.empty())
        for (const auto& set : revisions_)
            if (set->GetStatus() == OBJSTATUS_INDEPENDENT)
                bySpace[guidKey(set->GetObjectSpace().guid)].push_back(set.get());
    uint32_t status = kOk;
    for (const COneObject* s : series) {
        int32_t first = -1, end = -1;
        if (s->GetDataObjectSpace(kPropPageSeriesSpaces, &first, &end) != kOk || first < 0) continue;
        const CompactIDList& spaces = s->GetDataObjectSpaceObjects();
        for (int32_t i = first; i < end && size_t(i) < spaces.size(); ++i) {
            const uint8_t* guid = GetGlobalGuid(spaces[size_t(i)].GetValue() >> 8);
            if (guid == nullptr) continue;
            auto space = bySpace.find(guidKey(guid));
            if (space == bySpace.end()) continue;
            for (CObjectSet* set : space->second) {
                const CCompatID* root = set->GetRoot(kRoleContent);
                const COneObject* manifest = root ? set->Find(root->GetValue()) : nullptr;
                if (manifest == nullptr || manifest->GetJCI() != kJciPageManifest) continue;
                std::unique_ptr<CPage> page(new (std::nothrow) CPage(objServices_, genServices_, &pageNodeBudget_));
                if (!page) {
                    if (mode == Mode::kEmbeddedFiles) status = kNoMemory;
                    continue;  // that page is left out
                }
                page->Init(&set->GetTintMap(), *root);
                status = page->Process();
                // The files are the ones the page holds: its walk reaches them
                // from the page's root. A file node that a later revision took
                // off the page stays in the revision's objects, but is no
                // longer the page's.
                if (mode == Mode::kEmbeddedFiles) {
                    status = ProcessEmbeddedFiles(page->GetEmbeddedFiles());
                    continue;
                }
                pages_.push_back(std::move(page));
            }
        }
    }
    return status;
}

uint32_t COneContext::CreateTOC() {
    for (const auto& set : revisions_) {
        if (set->GetStatus() != OBJSTATUS_INDEPENDENT) continue;
        const CCompatID* root = set->GetRoot(kRoleContent);
        if (root == nullptr || root->GetValue() == 0) continue;
        const COneObject* o = set->Find(root->GetValue());
        if (o == nullptr || o->GetJCI() != kJciTocContainer) continue;
        std::unique_ptr<CPage> page(new (std::nothrow) CPage(objServices_, genServices_, &pageNodeBudget_));
        if (!page) continue;
        page->Init(&set->GetTintMap(), *root);
        page->ProcessTOC();
        pages_.push_back(std::move(page));
    }
    return kOk;
}

uint32_t COneContext::ParseSubfileGuids(size_t i, uint8_t guid[16], bool* found) const {
    *found = false;
    const std::string& text = fileDataRefs_[i].text;
    size_t marker = text.find(kFileDataMarker);
    if (marker == std::string::npos) return kOk;
    size_t open = text.find('{', marker + 1);
    if (open == std::string::npos || text.find('}', marker + 1) == std::string::npos) return kOk;
    uint32_t status = Util::convertStringToGuid(text.c_str() + open, guid);
    *found = status == kOk;
    return status;
}

// A node passed over (no data reference, a malformed GUID text, no matching
// file data object) never fails the open: the pass fails only for memory.
uint32_t COneContext::ProcessEmbeddedFiles(const std::vector<const COneObject*>& nodes) {
    // The file data references by the compact ID of the object that declared
    // them (in file order), and each file data object's GUID to the first
    // object with it, made once, so that each embedded file node is matched
    // by lookups.
    if (!fileIndex_.built) {
        for (size_t i = 0; i < fileDataRefs_.size(); ++i)
            fileIndex_.refsByDeclaring.emplace(fileDataRefs_[i].id.GetValue(), i);
        for (size_t i = 0; i < fileDataObjects_.size(); ++i) fileIndex_.dataByGuid.emplace(fileDataObjects_[i].guid, i);
        fileIndex_.built = true;
    }
    for (const COneObject* object : nodes) {
        if (object->GetJCI() != kJciEmbeddedFile) continue;
        int32_t first = -1, end = -1;
        if (object->GetDataChildren(kPropEmbeddedFileData, &first, &end) != kOk || first < 0) continue;
        const CompactIDList& refs = object->GetChildObjects();
        if (size_t(first) >= refs.size()) continue;
        const uint32_t declaring = refs[size_t(first)].GetValue();
        // The last matching reference wins.
        const CSubFile* found = nullptr;
        auto [from, to] = fileIndex_.refsByDeclaring.equal_range(declaring);
        for (auto it = from; it != to; ++it) {
            uint8_t guid[16];
            bool parsed = false;
            ParseSubfileGuids(it->second, guid, &parsed);
            if (!parsed) continue;
            auto data = fileIndex_.dataByGuid.find(guidKey(guid));
            if (data != fileIndex_.dataByGuid.end()) found = &fileDataObjects_[data->second];
        }
        if (!found) continue;
        std::unique_ptr<CSubFileEx> file(new (std::nothrow) CSubFileEx{std::string(), found->reference});
        if (!file) return kNoMemory;
        const uint8_t* name = object->GetData(kPropEmbeddedFileName);
        uint64_t size = object->GetDataSize(kPropEmbeddedFileName);
        if (name != nullptr && size > 4 && (size - 4) / 2 > 0 && (size - 4) / 2 <= UINT32_MAX) {
            HostText utf8(genServices_);
            if (Util::convertString(genServices_, utf8.out(), nullptr, kCharsetUtf8, name, uint32_t((size - 4) / 2),
                                    kCharsetUtf16) == kOk && utf8.get() != nullptr)
                file->name = utf8.get();
        }
        embeddedFiles_.push_back(std::move(*file));
    }
    return kOk;
}

}  // namespace jotbinder
