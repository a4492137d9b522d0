// One writer session for tests: a test host, a start record, the writer's
// handle, and the finished file walked back.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "emf/target.h"
#include "emf/testing/emf_walker.h"
#include "emf/testing/test_host.h"
#include "emf/writer.h"

namespace emftest {

struct Session {
    TestHost host;
    _GFTPprofile prof;
    _GFTPIOobj* out;
    void* handle = nullptr;
    std::vector<uint8_t> file;

    explicit Session(double w = 8.5, double h = 11.0, GFProgressFunc progress = nullptr) : prof(host.profile(w, h)) {
        out = host.output();
        handle = startTrgEMF(out, &prof, progress);
    }
    ~Session() {
        if (handle) shutDownEMFtrg(handle);
    }
    EMFtTarget* t() { return static_cast<EMFtTarget*>(handle); }
    int put(_GFTPobject* o) { return putEMFobject(handle, o); }
    // Ends the document and walks the file.
    emfwalk::Walk finish() {
        EXPECT_EQ(put(host.create(theEndObjID)), 2);
        file = host.bytes(out);
        return emfwalk::walk(file);
    }
    // The types written after the five default records, the end record left out.
    static std::vector<uint32_t> body(const emfwalk::Walk& w) {
        std::vector<uint32_t> v = w.types();
        if (v.size() < 7) return {};
        return std::vector<uint32_t>(v.begin() + 6, v.end() - 1);
    }
};

}  // namespace emftest
