// The library's exported table: a storage opened from a stream object, one
// selected stream at a time, and a stream object over the selected stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/ole_interface.h"
#include "platform/cellarfile/compound_file.h"

namespace cellarfile {
namespace {

// Input larger than this is refused rather than read into memory.
constexpr int64_t kMaxStorageBytes = int64_t(1) << 31;
constexpr int kReadChunk = 1 << 16;

// The selected stream: where its bytes lie in the storage's file. The bytes
// are read in place, not copied out; the file outlives every stream object.
using Selection = std::shared_ptr<const StreamPlace>;

// The stream object handed out: the public record first, then our state. It
// keeps its own reference to the selection, so a later selection cannot pull
// it away from under a reader.
struct StreamObject {
    _GFTPIOobj io{};
    Selection data;
    size_t pos = 0;
    size_t run = 0;  // the run that held the last byte read
};
static_assert(offsetof(StreamObject, io) == 0);

struct Storage {
    CompoundFile file;
    Selection selected;  // or null
    std::unique_ptr<StreamObject> stream;
};

StreamObject* self(_GFTPIOobj* io) { return reinterpret_cast<StreamObject*>(io); }
const StreamPlace& placeOf(_GFTPIOobj* io) { return *self(io)->data; }

int streamOpen(_GFTPIOobj* io) {
    if (!io) return 0;
    self(io)->pos = 0;
    return 1;
}
int streamRead(_GFTPIOobj* io, void* buffer, int count) {
    if (!io || !buffer || count <= 0) return 0;
    StreamObject* o = self(io);
    const StreamPlace& d = placeOf(io);
    if (o->pos >= d.size) return 0;
    // The run holding pos: the one read last or one after it for a reader
    // going forward, else found by its start.
    const auto& runs = d.runs;
    if (o->run >= runs.size() || runs[o->run].at > o->pos || runs[o->run].at + runs[o->run].length <= o->pos) {
        auto after = std::upper_bound(runs.begin(), runs.end(), uint64_t(o->pos),
                                      [](uint64_t p, const StreamRun& r) { return p < r.at; });
        o->run = size_t(after - runs.begin()) - 1;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    size_t n = std::min(size_t(count), size_t(d.size - o->pos));
    size_t done = 0;
    while (done < n) {
        const StreamRun& r = runs[o->run];
        const size_t inRun = size_t(o->pos - r.at);
        const size_t k = std::min(n - done, size_t(r.length) - inRun);
        memcpy(out + done, d.source->data() + r.offset + inRun, k);
        done += k;
        o->pos += k;
        if (inRun + k == r.length && o->run + 1 < runs.size()) ++o->run;
    }
    return int(n);
}
int streamSeek(_GFTPIOobj* io, int64_t offset, int origin) {
    if (!io) return 0;
    int64_t base = origin == GFSEEK_END ? int64_t(placeOf(io).size) : origin == 1 ? int64_t(self(io)->pos) : 0;
    if ((offset > 0 && base > INT64_MAX - offset)) return 0;
    int64_t p = base + offset;
    if (p < 0) return 0;
    self(io)->pos = size_t(p);
    return 1;
}
int64_t streamTell(_GFTPIOobj* io) { return io ? int64_t(self(io)->pos) : -1; }
int streamClose(_GFTPIOobj* io) { return io ? 1 : 0; }
int streamWrite(_GFTPIOobj*, const void*, int) { return 0; }  // read-only

// Reads the caller's stream whole from offset 0. A stream that can already be
// seeked is open and is left open; otherwise it is opened here and closed again.
bool readWhole(_GFTPIOobj* in, std::vector<uint8_t>* out) {
    if (!in || !in->qnReadFunc || !in->qnSeekFunc) return false;
    bool openedHere = false;
    if (!in->qnSeekFunc(in, 0, GFSEEK_SET)) {
        if (!in->qnOpenFunc || !in->qnOpenFunc(in)) return false;
        openedHere = true;
        if (!in->qnSeekFunc(in, 0, GFSEEK_SET)) {
            if (in->qnCloseFunc) in->qnCloseFunc(in);
            return false;
        }
    }
    bool ok = true;
    if (in->llSize > 0 && in->llSize <= kMaxStorageBytes) out->reserve(size_t(in->llSize));
    std::vector<uint8_t> chunk(kReadChunk);
    while (true) {
        int n = in->qnReadFunc(in, chunk.data(), kReadChunk);
        if (n <= 0) break;
        if (n > kReadChunk || int64_t(out->size()) + n > kMaxStorageBytes) {
            ok = false;
            break;
        }
        out->insert(out->end(), chunk.begin(), chunk.begin() + n);
    }
    if (openedHere && in->qnCloseFunc) in->qnCloseFunc(in);
    return ok;
}

void* openStorage(_GFTPIOobj* stream, void* /*allocator*/) {
    try {
        std::vector<uint8_t> bytes;
        if (!readWhole(stream, &bytes)) return nullptr;
        auto s = std::make_unique<Storage>();
        if (s->file.parse(std::move(bytes)) != CompoundStatus::Ok) return nullptr;
        return s.release();
    } catch (...) {
        return nullptr;
    }
}

void resetStorage(void* storage, int32_t) {
    auto* s = static_cast<Storage*>(storage);
    if (s) s->selected.reset();
}

int findStream(void* storage, const char* name) {
    auto* s = static_cast<Storage*>(storage);
    if (!s || !name) return 0;
    try {
        int64_t e = s->file.findRootStream(name);
        if (e < 0) return 0;
        auto data = std::make_shared<StreamPlace>();
        if (!s->file.placeStream(uint32_t(e), data.get())) return 0;
        s->selected = std::move(data);
        return 1;
    } catch (...) {
        return 0;
    }
}

_GFTPIOobj* getStreamIOobj(void* storage) {
    auto* s = static_cast<Storage*>(storage);
    if (!s || !s->selected) return nullptr;
    // One stream object at a time: asked again for the same stream, the same
    // object; for another stream, a new one replaces the previous one.
    if (s->stream && s->stream->data == s->selected) return &s->stream->io;
    auto* o = new (std::nothrow) StreamObject;
    if (!o) return nullptr;
    o->data = s->selected;
    o->io.llSize = int64_t(o->data->size);
    o->io.qnOpenFunc = streamOpen;
    o->io.qnReadFunc = streamRead;
    o->io.qnWriteFunc = streamWrite;
    o->io.qnSeekFunc = streamSeek;
    o->io.qnTellFunc = streamTell;
    o->io.qnCloseFunc = streamClose;
    s->stream.reset(o);
    return &o->io;
}

void releaseStreamIOobj(void* storage) {
    auto* s = static_cast<Storage*>(storage);
    if (s) s->stream.reset();
}

void closeStorage(void* storage) { delete static_cast<Storage*>(storage); }

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The first section of a property set: the byte order mark, 28 header bytes
// and the first section's FMTID and offset; then the section's size, count
// and (id, offset) pairs, each value a u32 type and its data. Every offset
// and count is checked against the stream.
int getSummaryCodePage(void* storage, uint32_t* codePage, uint32_t* locale) {
    auto* s = static_cast<Storage*>(storage);
    if (codePage) *codePage = 0;
    if (locale) *locale = 0;
    if (!s) return 0;
    try {
        int64_t e = s->file.findRootStream("\005SummaryInformation");
        std::vector<uint8_t> b;
        if (e < 0 || !s->file.readStream(uint32_t(e), &b) || b.size() < 48) return 0;
        if (b[0] != 0xFE || b[1] != 0xFF) return 0;
        const uint64_t section = le32(b, 44);
        if (section + 8 > b.size()) return 0;
        const uint64_t count = le32(b, size_t(section) + 4);
        bool found = false;
        for (uint64_t i = 0; i < count && section + 8 + 8 * (i + 1) <= b.size(); ++i) {
            const size_t at = size_t(section + 8 + 8 * i);
            const uint32_t id = le32(b, at);
            const uint64_t value = section + le32(b, at + 4);
            if (value + 8 > b.size()) continue;
            const uint32_t type = le32(b, size_t(value)) & 0xFFFF;
            if (id == 1 && (type == 2 || type == 18)) {
                if (codePage) *codePage = uint32_t(b[size_t(value) + 4] | b[size_t(value) + 5] << 8);
                found = true;
            } else if (id == 0x80000000u && (type == 19 || type == 3)) {
                if (locale) *locale = le32(b, size_t(value) + 4);
            }
        }
        return found ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace
}  // namespace cellarfile

extern "C" __attribute__((visibility("default"))) void GetOLEInterface(OLEInterface* table) {
    if (!table) return;
    memset(static_cast<void*>(table), 0, sizeof(*table));
    table->fpOpenStorage = cellarfile::openStorage;
    table->fpFindStream = cellarfile::findStream;
    table->fpCloseStorage = cellarfile::closeStorage;
    table->fpResetStorage = cellarfile::resetStorage;
    table->fpGetStreamIOobj = cellarfile::getStreamIOobj;
    table->fpReleaseStreamIOobj = cellarfile::releaseStreamIOobj;
    table->fpGetSummaryCodePage = cellarfile::getSummaryCodePage;
}
