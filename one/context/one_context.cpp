// Opening and reading the stream, and what the file nodes hand on: object
// spaces, revisions, global IDs, objects and file data.
#include "one/context/one_context.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/gf_services.h"
#include "one/util/status.h"

namespace jotbinder {

COneContext::~COneContext() {
    // Page walkers free their pending lists through the object services;
    // objects of the revisions go with their sets.
    pages_.clear();
    revisions_.clear();
}

uint32_t COneContext::openStream(_GFTPIOobj* io) {
    if (io == nullptr || io->qnOpenFunc == nullptr || io->qnOpenFunc(io) != 1) return kMalformed;
    return kOk;
}

uint32_t COneContext::Init(_GFTPIOobj* io, _GFTPgfifServices* objServices, tag_TPZAPIServices* genServices) {
    objServices_ = objServices;
    genServices_ = genServices;
    if (io == nullptr) return kMalformed;
    io_ = io;
    return openStream(io);
}

uint64_t COneContext::GetFileSize() {
    if (fileSizeKnown_) return fileSize_;
    _GFTPIOobj* s = stream();
    fileSizeKnown_ = true;
    fileSize_ = 0;
    if (s == nullptr) return 0;
    if (s->qnSeekFunc && s->qnTellFunc && s->qnSeekFunc(s, 0, GFSEEK_END)) {
        int64_t end = s->qnTellFunc(s);
        s->qnSeekFunc(s, 0, GFSEEK_SET);
        if (end > 0) fileSize_ = uint64_t(end);
    } else if (s->llSize > 0) {
        fileSize_ = uint64_t(s->llSize);
    }
    return fileSize_;
}

uint32_t COneContext::readAt(uint64_t position, uint64_t count, void* buffer) {
    _GFTPIOobj* s = stream();
    if (s == nullptr || s->qnSeekFunc == nullptr || s->qnReadFunc == nullptr) return 0;
    // Positions are signed 32-bit values in the file's reach: anything from
    // 2 GiB on would silently read other bytes, so it reads nothing.
    if (position >= kMaxFilePosition || count > kMaxFilePosition - position) return 0;
    if (!s->qnSeekFunc(s, int64_t(position), GFSEEK_SET)) return 0;
    uint64_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        int n = s->qnReadFunc(s, out + done, int(std::min<uint64_t>(count - done, INT32_MAX)));
        if (n <= 0) break;
        done += uint64_t(n);
    }
    return uint32_t(done);
}

uint32_t COneContext::ReadBlock(const CFileChunkReference* reference, void* buffer) {
    return readAt(reference->GetStp(), reference->GetCb(), buffer);
}

uint32_t COneContext::ReadBlock(uint64_t size, void* buffer) {
    _GFTPIOobj* s = stream();
    if (s == nullptr || s->qnReadFunc == nullptr || size >= kMaxFilePosition) return 0;
    uint64_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < size) {
        int n = s->qnReadFunc(s, out + done, int(size - done));
        if (n <= 0) break;
        done += uint64_t(n);
    }
    return uint32_t(done);
}

uint32_t COneContext::SetCurrentObjectSpace(const uint8_t guid[16], uint32_t n) {
    std::memcpy(objectSpace_.guid, guid, 16);
    objectSpace_.n = n;
    return kOk;
}

uint32_t COneContext::AddObjectSet(const ExtendedGUID& rid, const ExtendedGUID& ridDependent) {
    std::unique_ptr<CObjectSet> set(new (std::nothrow)
                                        CObjectSet(genServices_, int32_t(revisionListCount_), rid, ridDependent));
    if (!set) return kNoMemory;
    set->SetObjectSpace(objectSpace_.guid, objectSpace_.n);
    std::array<uint8_t, 16> key;
    std::memcpy(key.data(), rid.guid, 16);
    setByRidGuid_.emplace(key, revisions_.size());
    revisions_.push_back(std::move(set));
    return kOk;
}

uint32_t COneContext::AddGlobalId(uint32_t index, const uint8_t guid[16]) {
    TGlobalID g{index, {}};
    std::memcpy(g.guid.data(), guid, 16);
    auto [it, added] = globalIndex_.emplace(g.guid, uint32_t(globalIds_.size()));
    uint32_t position = it->second;
    if (added) globalIds_.push_back(g);
    if (current() == nullptr) return kMalformed;
    current()->AddIndexMap(index, position);
    return kOk;
}

uint32_t COneContext::AddIndexMapDependency(uint32_t from, uint32_t to) {
    return AddIndexMapDependencyRange(from, 1, to);
}

uint32_t COneContext::AddIndexMapDependencyRange(uint32_t fromStart, uint32_t count, uint32_t toStart) {
    CObjectSet* cur = current();
    if (cur == nullptr) return kMalformed;
    if (cur->GetRidDependent().GuidIsZero()) return kOk;
    std::array<uint8_t, 16> key;
    std::memcpy(key.data(), cur->GetRidDependent().guid, 16);
    auto found = setByRidGuid_.find(key);
    if (found != setByRidGuid_.end()) {
        const CObjectSet* set = revisions_[found->second].get();
        // Only the source map's entries in the range are visited: a count of
        // 2^32 - 1 costs no more than the map holds. An index the source does
        // not hold maps to the unknown index, as a lookup of it would. The
        // entries are taken before any is added, as the source may be the
        // current revision itself (a revision naming its own rid), whose map
        // would otherwise grow under the walk for as long as the range lasts.
        const IndexMap& source = set->GetTIndexMap();
        const uint64_t end = uint64_t(fromStart) + count;
        if (count == 1) {
            cur->AddIndexMap(toStart, set->GetIndex(fromStart));
            return kOk;
        }
        std::vector<std::pair<uint32_t, uint32_t>> mapped;
        for (auto it = source.lower_bound(fromStart); it != source.end() && it->first < end; ++it) {
            uint64_t to = uint64_t(toStart) + (it->first - fromStart);
            if (to > UINT32_MAX) break;
            mapped.emplace_back(uint32_t(to), it->second);
        }
        for (const auto& [to, value] : mapped) cur->AddIndexMap(to, value);
    }
    return kOk;
}

uint32_t COneContext::ModifyID(CCompatID* id) { return current() ? current()->ModifyID(id) : kOk; }

uint32_t COneContext::GetModifiedID(const uint8_t guid[16]) {
    std::array<uint8_t, 16> key;
    std::memcpy(key.data(), guid, 16);
    auto it = globalIndex_.find(key);
    return it == globalIndex_.end() ? 0 : it->second;
}

const uint8_t* COneContext::GetGlobalGuid(uint32_t index) const {
    return index < globalIds_.size() ? globalIds_[index].guid.data() : nullptr;
}

void COneContext::SetContentRoot(const CCompatID& id, uint32_t role) {
    if (current()) current()->SetRoot(id, role);
}

const IndexMap* COneContext::GetTIndexMap() { return current() ? &current()->GetTIndexMap() : nullptr; }

uint32_t COneContext::AddObject(const CCompatID& id, COneObject* object, int* added) {
    if (object == nullptr || current() == nullptr) return kOk;
    *added = current()->AddObject(id.GetValue(), object);
    return kOk;
}

uint32_t COneContext::AddSubFile(const CFileChunkReference& reference, const uint8_t guid[16]) {
    CSubFile f{reference, {}};
    std::memcpy(f.guid.data(), guid, 16);
    fileDataObjects_.push_back(f);
    return kOk;
}

uint32_t COneContext::AddSubFileGuid(const char* text, const CCompatID& id) {
    fileDataRefs_.push_back(CSubFileGuid{text ? text : "", id});
    return kOk;
}

void COneContext::GetPageSize(float* w, float* h) const {
    *w = *h = 0;
    for (const auto& p : pages_) {
        float pw, ph;
        p->GetPageSize(&pw, &ph);
        *w = std::max(*w, pw);
        *h = std::max(*h, ph);
    }
}

_GFTPobject* COneContext::GetObject(int32_t page) {
    const int32_t count = GetPageNum();
    if (count == 0) {
        if (page < 1 || emptyDocumentPageGiven_ || objServices_ == nullptr) return nullptr;
        emptyDocumentPageGiven_ = true;
        return objServices_->GFcreateObject(objServices_, nxtPageObjID);
    }
    if (page < 1 || page > count) return nullptr;
    return pages_[size_t(page - 1)]->GetObjFromList();
}

uint32_t COneContextEx::Init(_GFTPIOobj64* io64, tag_TPZAPIServices* genServices) {
    genServices_ = genServices;
    if (io64 == nullptr) return kMalformed;
    io64_ = io64;
    return openStream(io64);
}

}  // namespace jotbinder
