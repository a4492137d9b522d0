// Drives the reader plug-in through its exported table, as an extraction
// component does: a counting caller allocator, memory streams, and output
// streams that can be made to fail.
#pragma once
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/container_reader.h"
#include "platform/host/host.h"

namespace mailtest {

using Bytes = std::vector<uint8_t>;

// The caller's allocator: counts what is live so that tests can tell that
// every block handed out was freed by the caller, and nothing else.
struct CountingAllocator {
    tag_RQAllocator table{};
    int64_t live = 0;
    // The count runs down to 0 and rests there: with 2, two allocations succeed and the rest fail.
    // A negative value sets no limit.
    int64_t failAfter = -1;  // allocations that succeed before every later one fails
    CountingAllocator() {
        // The slots are plain function pointers, so these lambdas capture nothing and find their
        // state through the table pointer they are passed.
        table.fpAlloc = [](tag_RQAllocator* a, int32_t size) -> void* { return self(a)->alloc(size); };
        table.fpFree = [](tag_RQAllocator* a, void* p) {
            // Freeing null leaves the count alone; otherwise live would drop without a matching
            // allocation.
            if (p) {
                --self(a)->live;
                free(p);
            }
        };
        table.fpCalloc = [](tag_RQAllocator* a, int32_t n, int32_t size) -> void* {
            // Dividing first keeps n * size within int32_t: for size 4 the largest n let through
            // is 536870911. Requests refused here do not use up failAfter.
            if (n < 0 || size < 0 || (size && n > INT32_MAX / size)) return nullptr;
            void* p = self(a)->alloc(n * size);
            if (p) memset(p, 0, size_t(n) * size_t(size));
            return p;
        };
    }
    void* alloc(int32_t size) {
        if (size < 0) return nullptr;
        if (failAfter == 0) return nullptr;
        if (failAfter > 0) --failAfter;
        ++live;
        // The extra byte means a request for 0 bytes still asks malloc for a real block, so null
        // signals failure only.
        return malloc(size_t(size) + 1);
    }
    static CountingAllocator* self(tag_RQAllocator* a) { return reinterpret_cast<CountingAllocator*>(a); }
};
// self() casts the table's address to the whole object, which holds only while table is the first
// member.
static_assert(offsetof(CountingAllocator, table) == 0);

// An output stream whose slots can fail on purpose.
struct TestOutput {
    _GFTPIOobj io{};
    Bytes data;
    size_t pos = 0;
    bool open = false;
    // Counts down as the allocator's failAfter does; negative means writes are not limited.
    int failWriteAfter = -1;  // writes that succeed before every later one fails
    bool failSeek = false;
    bool failOpen = false;
    TestOutput() {
        io.qnOpenFunc = [](_GFTPIOobj* s) {
            auto* t = of(s);
            if (t->failOpen) return 0;
            t->open = true;
            return 1;
        };
        io.qnWriteFunc = [](_GFTPIOobj* s, const void* b, int n) {
            auto* t = of(s);
            // Writing needs an open stream, while reading, seeking and telling do not look at the
            // open flag.
            if (!t->open || n < 0) return 0;
            if (t->failWriteAfter == 0) return 0;
            if (t->failWriteAfter > 0) --t->failWriteAfter;
            // The data only grows. Writing 3 bytes at position 10 of a 4-byte stream makes 13
            // bytes, with 4 to 9 zero; a write inside the data overwrites it.
            if (t->pos + size_t(n) > t->data.size()) t->data.resize(t->pos + size_t(n));
            if (n) memcpy(t->data.data() + t->pos, b, size_t(n));
            t->pos += size_t(n);
            return n;
        };
        io.qnReadFunc = [](_GFTPIOobj* s, void* b, int n) {
            auto* t = of(s);
            if (n <= 0 || t->pos >= t->data.size()) return 0;
            size_t k = std::min(size_t(n), t->data.size() - t->pos);
            memcpy(b, t->data.data() + t->pos, k);
            t->pos += k;
            return int(k);
        };
        io.qnSeekFunc = [](_GFTPIOobj* s, int64_t off, int origin) {
            auto* t = of(s);
            if (t->failSeek) return 0;
            // GFSEEK_END counts from the end, 1 from the current position, and any other origin
            // from the start.
            int64_t base = origin == GFSEEK_END ? int64_t(t->data.size()) : origin == 1 ? int64_t(t->pos) : 0;
            // A target before the start fails and leaves the position as it was; one past the end
            // is accepted, and reads there return 0.
            if (base + off < 0) return 0;
            t->pos = size_t(base + off);
            return 1;
        };
        io.qnTellFunc = [](_GFTPIOobj* s) { return int64_t(of(s)->pos); };
        io.qnCloseFunc = [](_GFTPIOobj* s) {
            // Data and position survive closing, so a test can look at the output afterwards.
            of(s)->open = false;
            return 1;
        };
    }
    static TestOutput* of(_GFTPIOobj* s) { return reinterpret_cast<TestOutput*>(s); }
};
static_assert(offsetof(TestOutput, io) == 0);

// An input stream over bytes whose reads can be made short.
struct TestInput : TestOutput {
    int maxRead = 0;  // > 0: no read returns more than this
    explicit TestInput(const Bytes& bytes) {
        data = bytes;
        // Takes the place of the base's read slot. The downcast in it holds because only this
        // constructor installs it; the other slots are inherited.
        io.qnReadFunc = [](_GFTPIOobj* s, void* b, int n) {
            auto* t = static_cast<TestInput*>(of(s));
            if (t->maxRead > 0 && n > t->maxRead) n = t->maxRead;
            if (n <= 0 || t->pos >= t->data.size()) return 0;
            size_t k = std::min(size_t(n), t->data.size() - t->pos);
            memcpy(b, t->data.data() + t->pos, k);
            t->pos += k;
            return int(k);
        };
    }
};

// A copy of one sub-file's record that owns its strings and lists, so it stays valid after the
// reader's blocks are freed.
struct SubFile {
    int32_t status = 0;
    std::string name;
    uint32_t kind = 0;
    uint64_t size = 0;
    uint32_t flags = 0;
    int32_t parent = 0;
    std::vector<uint32_t> children;
    uint32_t charset = 0;
    uint32_t error = 0;  // the record's error word: 4 for a sub-file cut short
};

inline gfhost::HostOptions testHostOptions() {
    gfhost::HostOptions o;
    o.pluginDir = gfhost::executableDir();
    return o;
}

// The plug-in, loaded once by file name.
inline const ContainerReaderInterface& readerTable() {
    // Filled on first use and shared by all sessions. The table stays all null when the library or
    // its entry point is not found, and the library is never closed, so the pointers remain valid.
    static ContainerReaderInterface table = [] {
        ContainerReaderInterface t{};
        std::string path = gfhost::executableDir() + "/libwrapsack.so";
        void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) return t;
        auto fill = reinterpret_cast<GetContainerReaderInterfaceFunc>(dlsym(lib, "tnefGetContainerReaderInterfaceEx"));
        if (fill) fill(&t);
        return t;
    }();
    return table;
}

inline void* pluginSymbol(const char* name) {
    std::string path = gfhost::executableDir() + "/libwrapsack.so";
    // Opening the same path again yields the library already loaded, so the symbol belongs to the
    // instance that readerTable() uses.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return lib ? dlsym(lib, name) : nullptr;
}

// One message opened in the plug-in, with the host, input stream and allocator it works on. The
// heap record and the reader's context are set up with pointers to members, so the object must
// stay in place; the unique_ptr and the declared destructor rule out copying and moving.
class MailSession {
public:
    explicit MailSession(const Bytes& bytes, uint32_t flags = 0) : input_(bytes) {
        // The host comes first because both the heap record and fpInit take its services. When the
        // table is empty the context stays null.
        host_ = std::make_unique<gfhost::Host>(testHostOptions());
        heap_.pServices = host_->genServices();
        heap_.pAllocator = &alloc_.table;
        const auto& t = readerTable();
        if (t.fpInit) ctx_ = t.fpInit(&input_.io, host_->genServices(), flags, nullptr, nullptr, &error_);
    }
    ~MailSession() {
        // Runs before any member is destroyed, so the context is shut down while its host, stream
        // and allocator still exist.
        if (ctx_) readerTable().fpShutdown(ctx_);
    }
    void* context() { return ctx_; }
    uint32_t error() const { return error_; }
    TestInput& input() { return input_; }
    CountingAllocator& allocator() { return alloc_; }
    tag_RQCTNHeap* heap() { return &heap_; }
    gfhost::Host& host() { return *host_; }

    int32_t count() {
        tag_RQContainerInfo info{};
        info.header = {kRQRecordSignature, sizeof info, 0};
        // A missing context and a failed call both give -1, which list() turns into an empty list.
        if (!ctx_ || readerTable().fpGetContainerInfo(ctx_, &info, &heap_)) return -1;
        return info.nSubFiles;
    }
    SubFile info(int32_t index) {
        tag_RQSubFileInfo r{};
        r.header = {kRQRecordSignature, sizeof r, 0};
        SubFile s;
        // The context is not tested here, so call this only when context() is not null. list()
        // keeps to that, as its loop does not run after a count of -1.
        s.status = int32_t(readerTable().fpGetSubFileInfo(ctx_, index, &r, &heap_));
        if (r.pszName) s.name = r.pszName;
        s.kind = r.nKind;
        s.size = r.llSize;
        s.flags = r.nFlags;
        s.parent = r.nParent;
        s.charset = r.nCharSet;
        s.error = r.nError;
        for (uint32_t i = 0; r.pChildren && i < r.nChildren; ++i) s.children.push_back(r.pChildren[i]);
        // The name and children come from the caller's allocator and are freed whatever the status
        // was. The record starts zeroed, so fields left unset are freed as null, which is
        // harmless.
        alloc_.table.fpFree(&alloc_.table, r.pszName);
        alloc_.table.fpFree(&alloc_.table, r.pChildren);
        return s;
    }
    std::vector<SubFile> list() {
        std::vector<SubFile> all;
        int32_t n = count();
        for (int32_t i = 0; i < n; ++i) all.push_back(info(i));
        return all;
    }
    // Extracts a sub-file: its result, the bytes in *out.
    uint32_t extract(int32_t index, Bytes* out, uint32_t flags = 0, tag_RQSubFileExtractInfo* record = nullptr,
                     TestOutput* output = nullptr) {
        TestOutput local;
        TestOutput* o = output ? output : &local;
        tag_RQSubFileExtractInfo r{};
        r.header = {kRQRecordSignature, sizeof r, 0};
        // A caller that passes its own record prepares its header and frees its name and path;
        // only the local record is cleaned up here.
        tag_RQSubFileExtractInfo* rec = record ? record : &r;
        uint32_t e = readerTable().fpExtractSubFile(ctx_, index, &o->io, rec, &heap_, flags);
        // Copied whatever the result, so a test can see what was written before a failure. With a
        // stream passed in, this is its whole content, earlier data included.
        if (out) *out = o->data;
        if (!record) {
            alloc_.table.fpFree(&alloc_.table, r.pszName);
            alloc_.table.fpFree(&alloc_.table, r.pszPath);
        }
        return e;
    }

private:
    // Declared first and therefore destroyed last, after the members that use its services.
    std::unique_ptr<gfhost::Host> host_;
    TestInput input_;
    CountingAllocator alloc_;
    tag_RQCTNHeap heap_{};
    void* ctx_ = nullptr;
    uint32_t error_ = 0;
};

}  // namespace mailtest
