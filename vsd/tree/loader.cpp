#include "vsd/tree/loader.h"

#include <cstring>
#include <memory>
#include <vector>

#include "vsd/tree/chunk_index.h"
#include "vsd/tree/type_table.h"

namespace plancraft {

namespace {

inline constexpr uint32_t kChunk3HeaderSize = 12;
// Version 3-5 chunks nest at most this deep.
inline constexpr int kMaxChunk3Depth = 256;

bool KnownVersion(uint32_t v) {
    return v == kVersion3 || v == kVersion4 || v == kVersion5 || v == kVersion6 || v == kVersion11;
}

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The collection slot of a well-known type, or null.
CVisObj** SlotOf(CVisList* list, uint32_t type) {
    switch (type) {
        case kTypeDocument: return &list->document;
        case kTypeFonts: return &list->fonts;
        case kTypeStyles: return &list->styles;
        case kTypeMasters: return &list->masters;
        case kTypePages: return &list->pages;
        case kTypeWindows: return &list->windows;
        case kTypeNames: return &list->names;
        default: return nullptr;
    }
}

// True when a pointer to (offset, length, format) is already on the chain of
// objects from parentIndex up to the root: loading it would repeat the walk
// of that ancestor without end.
bool OnAncestorChain(const CVisList* list, uint32_t parentIndex, uint32_t off, uint32_t len, uint16_t fmt) {
    tagVisObjList e;
    uint32_t i = parentIndex;
    while (list->getListEntry(i, &e)) {
        const CVisObj* o = e.object;
        if (o && o->kind != kKind6Root && o->kind != kKindRoot && o->offset == off && o->length == len &&
            o->format == fmt)
            return true;
        if (e.parent >= i) break;  // parents precede their children
        i = e.parent;
    }
    return false;
}

}  // namespace

CVisList* InitAPI(const unsigned char* header, long param, tagERRDESC* error) {
    if (std::strcmp(reinterpret_cast<const char*>(header), kSignature) != 0 || header[20] != 0) {
        if (error) error->code = 768;
        return nullptr;
    }
    const uint32_t version = Le32(header + 24);
    if (!KnownVersion(version)) {
        if (error) error->code = 1024;
        return nullptr;
    }
    auto list = std::make_unique<CVisList>(50, int(version));
    std::unique_ptr<CVisObj> root;
    if (version == kVersion6 || version == kVersion11) {
        root = std::make_unique<CVis6Root>(header, int(version));
    } else {
        root = std::make_unique<CVisRoot>(header, int(version));
    }
    CVisObj* r = root.release();
    try {
        r->tableIndex = list->add(r, kNoIndex, param);
    } catch (...) {
        delete r;
        throw;
    }
    return list.release();
}

void ReleaseAPI(void* list) { delete static_cast<CVisList*>(list); }

CVisObj* CreateChildVisObject(CVisObj* parent, int index, int version) {
    if (!parent) return nullptr;
    uint32_t size = 0;
    const uint8_t* rec = parent->GetChildStruct(index, &size);
    if (!rec) return nullptr;
    if (uint32_t(version) > kVersion5) {
        if (Le32(rec + 12) == 0) return nullptr;
        return new CVis6Obj(rec, index, version);
    }
    // Version 3-5 record {u16 type; u16 format; u32 id; u32 offset; u32 length}.
    if (Le32(rec + 12) == 0) return nullptr;
    auto* o = new CVisObj(version);
    o->kind = kKindObj;
    o->type = uint16_t(rec[0] | rec[1] << 8);
    o->format = uint16_t(rec[2] | rec[3] << 8);
    o->pointerId = Le32(rec + 4);
    o->offset = Le32(rec + 8);
    o->length = Le32(rec + 12);
    o->id = uint32_t(index);
    o->SetObjectTypeName(o->type);
    return o;
}

void BindObject(CVisList* list, CVisObj* obj) {
    if (!list || !obj) return;
    if (CVisObj** slot = SlotOf(list, obj->type)) *slot = obj;
}

uint32_t DeliveryObject(CVisList* list, CVisObj* obj, uint32_t parentIndex) {
    obj->tableIndex = list->add(obj, parentIndex, 0);
    return obj->tableIndex;
}

// Adds the chunks below parent depth first, with an explicit stack: chunk
// levels nest up to 65535 deep.
void OpenVisExObj(CVisList* list, CVis6Obj* stream, CVisObj* parent, uint32_t parentIndex, int count,
                  uint32_t docSize) {
    struct Frame {
        CVisObj* parent;
        uint32_t parentIndex;
        int count;
        int next;
    };
    std::vector<Frame> stack{{parent ? parent : stream, parentIndex, count, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next >= f.count) {
            stack.pop_back();
            continue;
        }
        const int i = f.next++;
        uint32_t size = 0;
        const uint8_t* h = f.parent->GetChildStruct(i, &size);
        if (!h) continue;
        auto* chunk = new CVis6CollObj(stream, h, docSize, int(stream->version));
        uint32_t index;
        try {
            index = list->add(chunk, f.parentIndex, 0);
        } catch (...) {
            delete chunk;
            throw;
        }
        chunk->tableIndex = index;
        const uint32_t n = chunk->cChildren();
        list->setInitFlag(index);
        if (n >= 1) stack.push_back({chunk, index, int(n), 0});
    }
}

const uint8_t* OpenVis3Obj(CVisList* list, CVisObj* obj, unsigned short count, const uint8_t* end,
                           uint32_t parentIndex, uint32_t docSize) {
    uint32_t size = 0;
    const uint8_t* base = obj->GetObjData(&size);
    if (!base) return nullptr;
    // A chunk stream's chunks are read only when its own header's id is 0xFFFF.
    if (obj->kind == kKindObj && DataView(obj->data, obj->dataSize).u16(2).value_or(0) != 0xFFFF) return base;
    const uint8_t* stop = base + size;
    if (!end || end < base || end > stop) end = stop;
    struct Frame {
        uint32_t parentIndex;
        unsigned count;
        unsigned done;
    };
    std::vector<Frame> stack{{parentIndex, count, 0}};
    const uint8_t* p = base;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.done >= f.count || end - p < ptrdiff_t(kChunk3HeaderSize) || p[11] >= 0x80) {
            if (f.done < f.count) {
                // The chunks have run out: nothing further at any level.
                stack.clear();
                break;
            }
            stack.pop_back();
            continue;
        }
        ++f.done;
        auto* chunk = new CVis3ObjEx(p, end, docSize, int(obj->version));
        uint32_t index;
        try {
            index = list->add(chunk, f.parentIndex, 0);
        } catch (...) {
            delete chunk;
            throw;
        }
        chunk->tableIndex = index;
        list->setInitFlag(index);
        uint64_t step = kChunk3HeaderSize + uint64_t(Le32(p + 8));
        p = uint64_t(end - p) > step ? p + step : end;
        if (chunk->childCount && stack.size() < size_t(kMaxChunk3Depth)) stack.push_back({index, chunk->childCount, 0});
    }
    return p;
}

int OpenVisioDocument(void* handle, const uint8_t* stream, VisObjCallback callback, int version, void* context,
                      uint64_t streamSize) {
    auto* list = static_cast<CVisList*>(handle);
    tagVisObjList root;
    if (!list || !list->getListEntry(0, &root) || !root.object || root.object->length == 0) return 0;
    const uint32_t docSize = root.object->length;
    if (streamSize == 0) streamSize = docSize;
    LoadBudget budget;
    budget.remaining = kLoadBudgetFactor * streamSize;
    bool metDocument = false;
    uint32_t parentIndex = 0;
    while (CVisObj* parent = list->getFirstUninitObject(&parentIndex)) {
        const uint32_t n = parent->cChildren();
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t rsize = 0;
            const uint8_t* rec = parent->GetChildStruct(int(i), &rsize);
            if (!rec) continue;
            std::unique_ptr<CVisObj> child(CreateChildVisObject(parent, int(i), version));
            if (!child) continue;
            if (OnAncestorChain(list, parentIndex, child->offset, child->length, child->format)) continue;
            if (!child->LoadObject(stream, nullptr, docSize, &budget)) {
                list->setInitFlag(parentIndex);
                return 0;
            }
            const long param = callback ? callback(list, child.get(), list->getLParam(parentIndex), context) : 0;
            CVisObj* c = child.get();
            c->tableIndex = list->add(c, parentIndex, param);
            child.release();
            if (CVisObj** slot = SlotOf(list, c->type)) *slot = c;
            if (c->type == kTypeDocument) metDocument = true;
            if (c->HasVis3Obj()) {
                if (uint32_t(version) > kVersion5) {
                    auto* s = static_cast<CVis6Obj*>(c);
                    OpenVisExObj(list, s, s, c->tableIndex, int(s->cChildren(0, nullptr)), docSize);
                    // Chunks cut short by one that reaches past the data: the
                    // stream is damaged and its page would lose shapes unseen.
                    if (s->ChunksCut()) {
                        list->setInitFlag(parentIndex);
                        return 0;
                    }
                } else {
                    OpenVis3Obj(list, c, uint16_t(c->cChildren(0, nullptr)), nullptr, c->tableIndex, docSize);
                }
            }
        }
        list->setInitFlag(parentIndex);
    }
    if (!metDocument) return 0;
    list->preScanList();
    return 1;
}

}  // namespace plancraft
