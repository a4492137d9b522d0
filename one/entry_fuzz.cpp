// libFuzzer target of the notebook reader's entry points: bytes as a notebook
// through startSrcONE (every page drained) and through the container-reader
// interface (every sub-file listed and extracted to memory), with and without
// the root entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/container_reader.h"
#include "common/gf_objects.h"
#include "platform/host/host.h"

extern "C" {
void* startSrcONE(_GFTPIOobj* io, _GFTPprofile* profile);
void oneGetContainerReaderInterfaceEx(ContainerReaderInterface* table);
}

namespace {

// The caller's allocator: blocks kept until the run ends.
struct RunPool {
    tag_RQAllocator table{};
    tag_RQCTNHeap heap{};
    std::vector<void*> blocks;
    explicit RunPool(tag_TPZAPIServices* services) {
        table.fpAlloc = [](tag_RQAllocator* a, int32_t size) -> void* {
            if (size < 0) return nullptr;
            void* p = std::malloc(size_t(size) + 1);
            if (p) reinterpret_cast<RunPool*>(a)->blocks.push_back(p);
            return p;
        };
        heap.pServices = services;
        heap.pAllocator = &table;
    }
    ~RunPool() {
        for (void* p : blocks) std::free(p);
    }
};

void drainPages(gfhost::Host& host, const uint8_t* data, size_t size) {
    _GFTPIOobj* in = host.memoryStream(data, size);
    _GFTPprofile profile = host.makeProfile(0);
    auto* handle = static_cast<SourceHandle*>(startSrcONE(in, &profile));
    if (handle) {
        _GFTPgfifServices* objects = host.objServices();
        // The reader returns none after the last page's next-page object.
        for (size_t i = 0; i < 10000000; ++i) {
            _GFTPobject* o = handle->fpGetObject(handle);
            if (!o) break;
            objects->GFdestroyObject(objects, o);
        }
        handle->fpShutDown(handle);
    }
    gfhost::Host::releaseStream(in);
}

void extractAll(gfhost::Host& host, const ContainerReaderInterface& t, const uint8_t* data, size_t size,
                uint32_t flags) {
    _GFTPIOobj* in = host.memoryStream(data, size);
    uint32_t error = 0;
    void* ctx = t.fpInit(in, host.genServices(), flags, nullptr, nullptr, &error);
    if (ctx) {
        RunPool pool(host.genServices());
        tag_RQContainerInfo info{};
        info.header = {kRQRecordSignature, sizeof info, 0};
        if (t.fpGetContainerInfo(ctx, &info, &pool.heap) == 0) {
            for (int32_t i = 0; i < info.nSubFiles && i < 100000; ++i) {
                tag_RQSubFileInfo sub{};
                sub.header = {kRQRecordSignature, sizeof sub, 0};
                t.fpGetSubFileInfo(ctx, i, &sub, &pool.heap);
                tag_RQSubFileExtractInfo record{};
                record.header = {kRQRecordSignature, sizeof record, 0};
                _GFTPIOobj* out = host.outputMemoryStream();
                t.fpExtractSubFile(ctx, i, out, &record, &pool.heap, 0);
                gfhost::Host::releaseStream(out);
            }
        }
        t.fpShutdown(ctx);
    }
    gfhost::Host::releaseStream(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static gfhost::Host* host = new gfhost::Host(gfhost::HostOptions{});
    static ContainerReaderInterface table = [] {
        ContainerReaderInterface t{};
        oneGetContainerReaderInterfaceEx(&t);
        return t;
    }();
    drainPages(*host, data, size);
    extractAll(*host, table, data, size, 0);
    extractAll(*host, table, data, size, RQINIT_FLAG_ROOT);
    return 0;
}
