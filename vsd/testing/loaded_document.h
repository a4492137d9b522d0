// A document stream built in code and loaded into an object table, for the
// query tests.
#pragma once
#include "vsd/testing/stream_builder.h"
#include "vsd/tree/loader.h"

namespace plancraft::testing {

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
