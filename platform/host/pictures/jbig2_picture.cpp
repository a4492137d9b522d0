// JBIG2 pictures of texture objects: a stand-alone JBIG2 file (what a reader
// hands over inside a TIFF of compression 32324), decoded with jbig2dec. The
// first page becomes a 1-bit picture whose samples follow the convention of
// a PDF JBIG2 image: 0 is a black pixel, 1 a white one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/host/raster_picture.h"

// jbig2.h comes last: it needs the fixed-width types before it, and it
// defines "inline" away for old C compilers, which no C++ header may see.
#include <jbig2.h>
#undef inline

namespace gfhost {

namespace {

// jbig2dec's memory, counted: a file that asks for more than a picture of the
// largest size could need is refused instead of exhausting the machine.
constexpr size_t kJbig2Budget = size_t(kMaxPicturePixels) / 8 * 4 + (size_t(64) << 20);

struct Budget {
    Jbig2Allocator base;  // must stay first: jbig2dec passes this address back
    size_t used = 0;
};

struct BlockHead {
    size_t size;
    size_t pad;  // keeps the block 16-byte aligned
};

void* budgetAlloc(Jbig2Allocator* a, size_t size) {
    auto* b = reinterpret_cast<Budget*>(a);
    if (size > kJbig2Budget || b->used + size > kJbig2Budget) return nullptr;
    auto* h = static_cast<BlockHead*>(malloc(sizeof(BlockHead) + size));
    if (!h) return nullptr;
    h->size = size;
    b->used += size;
    return h + 1;
}
void budgetFree(Jbig2Allocator* a, void* p) {
    if (!p) return;
    auto* b = reinterpret_cast<Budget*>(a);
    BlockHead* h = static_cast<BlockHead*>(p) - 1;
    b->used -= h->size;
    free(h);
}
void* budgetRealloc(Jbig2Allocator* a, void* p, size_t size) {
    if (!p) return budgetAlloc(a, size);
    auto* b = reinterpret_cast<Budget*>(a);
    BlockHead* h = static_cast<BlockHead*>(p) - 1;
    const size_t old = h->size;
    if (size > kJbig2Budget || b->used - old + size > kJbig2Budget) return nullptr;
    auto* n = static_cast<BlockHead*>(realloc(h, sizeof(BlockHead) + size));
    if (!n) return nullptr;
    n->size = size;
    b->used = b->used - old + size;
    return n + 1;
}

// The first fatal message becomes the reason; warnings and information stay quiet.
void onMessage(void* data, const char* msg, Jbig2Severity severity, uint32_t) {
    auto* why = static_cast<std::string*>(data);
    if (severity == JBIG2_SEVERITY_FATAL && why && why->empty()) *why = std::string("jbig2: ") + (msg ? msg : "");
}

struct Decoder {
    Budget budget;
    Jbig2Ctx* ctx = nullptr;
    Jbig2Image* page = nullptr;
    ~Decoder() {
        if (page) jbig2_release_page(ctx, page);
        if (ctx) jbig2_ctx_free(ctx);
    }
};

}  // namespace

bool decodeJbig2(const uint8_t* data, size_t size, bool whiteIsZero, DecodedPixels* out, std::string* why) {
    why->clear();
    if (!data || size < 9) {
        *why = "too short for a JBIG2 file";
        return false;
    }
    Decoder d;
    d.budget.base = Jbig2Allocator{budgetAlloc, budgetFree, budgetRealloc};
    // File mode: jbig2dec reads the file header (organisation, page count).
    d.ctx = jbig2_ctx_new(&d.budget.base, Jbig2Options(0), nullptr, onMessage, why);
    if (!d.ctx) {
        if (why->empty()) *why = "out of memory";
        return false;
    }
    if (jbig2_data_in(d.ctx, data, size) < 0) {
        if (why->empty()) *why = "JBIG2 data cannot be decoded";
        return false;
    }
    jbig2_complete_page(d.ctx);  // a file cut short still shows what it holds
    d.page = jbig2_page_out(d.ctx);
    if (!d.page || d.page->width == 0 || d.page->height == 0) {
        if (why->empty()) *why = "JBIG2 file without a page";
        return false;
    }
    if (uint64_t(d.page->width) * d.page->height > kMaxPicturePixels) {
        *why = "picture of " + std::to_string(d.page->width) + " x " + std::to_string(d.page->height) +
               " pixels is too large";
        return false;
    }
    out->width = d.page->width;
    out->height = d.page->height;
    out->channels = 1;
    out->indexBits = 1;
    out->orientation = 1;
    out->palette.resize(6);
    for (int i = 0; i < 2; ++i) memset(&out->palette[size_t(i) * 3], (i == 1) != whiteIsZero ? 255 : 0, 3);
    try {
        out->data.assign(size_t(out->width) * out->height, 0);
    } catch (const std::bad_alloc&) {
        *why = "picture too large for memory";
        return false;
    }
    for (uint32_t y = 0; y < out->height; ++y) {
        const uint8_t* row = d.page->data + size_t(y) * d.page->stride;
        uint8_t* dst = &out->data[size_t(y) * out->width];
        for (uint32_t x = 0; x < out->width; ++x) dst[x] = ((row[x / 8] >> (7 - x % 8)) & 1) ? 0 : 1;
    }
    return true;
}

}  // namespace gfhost
