// A minimal host for the writer's tests: an object-services table with a
// counting heap that can be told to refuse, drawing objects built in code,
// memory output streams that can be told to fail, and the host's drawing
// context.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/gf_services.h"

namespace emftest {

struct MemStream;

class TestHost {
public:
    TestHost();
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    _GFTPgfifServices* obj() { return &obj_; }
    tag_TPZAPIServices* gen() { return &gen_; }

    // A start record with request 36, a page of w x h inches and rcPage (0, 0, w x 1440, h x 1440).
    _GFTPprofile profile(double widthIn = 8.5, double heightIn = 11.0);

    // Memory output stream, owned by the host. failAfterWrites: that many
    // writes succeed, later ones fail (-1 never).
    _GFTPIOobj* output(int failAfterWrites = -1);
    std::vector<uint8_t> bytes(_GFTPIOobj* s) const;
    int opens(_GFTPIOobj* s) const;
    int closes(_GFTPIOobj* s) const;
    int writes(_GFTPIOobj* s) const;

    // Heap: refuse the allocation after `allowed` more succeed (-1 never).
    void refuseAfter(int64_t allowed) { refuseAfter_ = allowed; }
    int64_t liveBlocks() const { return int64_t(blocks_.size()); }
    int64_t liveObjects() const { return liveObjects_; }
    int64_t destroyed() const { return destroyed_; }
    // Next-page objects destroyed while still carrying a stream (a host
    // would release that stream with the object).
    int64_t streamsDestroyed() const { return streamsDestroyed_; }

    // Drawing objects (created through the table, so that the writer destroys them).
    _GFTPobject* create(uint32_t id);
    _GFTPptsList* points(const std::vector<_GFTPpoint>& pts);
    _GFTPobject* polyline(uint32_t mode, const std::vector<_GFTPpoint>& pts);
    _GFTPobject* polygon(const std::vector<_GFTPpoint>& pts);
    _GFTPobject* rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    _GFTPobject* roundRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t cw, int32_t ch);
    _GFTPobject* ellipse(_GFTPpoint c, _GFTPpoint a1, _GFTPpoint a2);
    _GFTPobject* lineAtt(uint32_t style, uint32_t width, uint32_t rgb, uint32_t mix = 0);
    _GFTPobject* fillAtt(uint32_t kind, uint32_t fillRgb, uint32_t edgeStyle = 1, bool opaque = false);
    _GFTPobject* clip(uint32_t mode, _GFTPobject* shape);
    _GFTPobject* nextPage(_GFTPIOobj* next);
    _GFTPobject* colorTable(int32_t first, int32_t count);

    static _GFTPcolor rgb(uint32_t v) { return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 0}; }

    // Heap used by the table's slots.
    void* alloc(int64_t size, bool zero);
    void* resize(void* block, int64_t size);
    void release(void* block);
    void destroyObject(_GFTPobject* o);
    _GFTPobject* copyObject(_GFTPobject* o);

private:
    _GFTPgfifServices obj_{};
    tag_TPZAPIServices gen_{};
    std::map<void*, int64_t> blocks_;
    int64_t refuseAfter_ = -1;
    int64_t liveObjects_ = 0;
    int64_t destroyed_ = 0;
    int64_t streamsDestroyed_ = 0;
    std::vector<std::unique_ptr<MemStream>> streams_;
};

}  // namespace emftest
