// A document stream built in code and loaded into an object table, for the
// query tests.
#pragma once
#include "vsd/testing/stream_builder.h"
#include "vsd/tree/loader.h"

namespace plancraft::testing {

// The table's objects of a type, in table order.
inline std::vector<CVisObj*> ObjectsOfType(const CVisList* list, uint32_t type) {
    std::vector<CVisObj*> out;
    for (uint32_t i = 0; list && i < list->count(); ++i) {
        tagVisObjList e;
        list->getListEntry(i, &e);
        if (e.object && e.object->type == type) out.push_back(e.object);
    }
    return out;
}

struct LoadedDocument {
    Bytes stream;
    CVisList* list = nullptr;
    explicit LoadedDocument(Bytes s) : stream(std::move(s)) {
        tagERRDESC e;
        list = InitAPI(stream.data(), 0, &e);
        if (list && !OpenVisioDocument(list, stream.data(), nullptr, list->version(), nullptr, stream.size())) {
            ReleaseAPI(list);
            list = nullptr;
        }
    }
    explicit LoadedDocument(const DocumentSpec& spec) : LoadedDocument(BuildDocument(spec)) {}
    ~LoadedDocument() { ReleaseAPI(list); }
    LoadedDocument(const LoadedDocument&) = delete;
    LoadedDocument& operator=(const LoadedDocument&) = delete;
};

}  // namespace plancraft::testing
