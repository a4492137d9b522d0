// Stream objects over files and over memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/open_for_writing.h"
#include "platform/host/host_state.h"

namespace gfhost {
namespace {

struct StreamState {
    enum Kind { File, MemoryIn, MemoryOut, Empty, HeapBlock } kind = Empty;
    std::string path;
    std::string mode;
    FILE* file = nullptr;
    std::unique_ptr<char[]> buffer;  // the file's stdio buffer, outliving it
    std::vector<uint8_t> data;
    size_t pos = 0;
    bool removeOnRelease = false;  // a temporary file of the host
    int descriptor = -1;  // the caller's open file of path, for the first open
    uint8_t* block = nullptr;  // HeapBlock: the host heap block read from
    size_t blockSize = 0;
    int error = 0;  // errno of the first failed file operation
};

StreamState* st(_GFTPIOobj* s) { return static_cast<StreamState*>(s->pHostState); }

// Keeps the first failure's errno, so that the caller can name the cause.
int failed(StreamState* x) {
    if (!x->error) x->error = errno ? errno : EIO;
    return 0;
}

// Failed writes and closes of every file stream, for callers that hand a
// plug-in a path and never see the stream it makes.
std::atomic<uint64_t> gWriteFailures{0};
std::atomic<int> gLastWriteErrno{0};

int failedWrite(StreamState* x) {
    const int err = errno ? errno : EIO;
    failed(x);
    gLastWriteErrno = err;
    ++gWriteFailures;
    return 0;
}

// Files go through a buffer larger than stdio's 4 KiB: a sub-file of
// megabytes is copied in a sixteenth of the system calls, and a reader's short
// seeks back and forth stay inside what was read.
constexpr size_t kFileBuffer = 64 * 1024;

// The caller's descriptor for a "w" mode: a duplicate, which the FILE owns.
FILE* openDescriptor(int descriptor, const std::string& mode) {
    const int fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, mode.find('+') != std::string::npos ? "w+" : "w");
    if (!f) {
        const int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}

int fileOpen(_GFTPIOobj* s) {
    StreamState* x = st(s);
    if (x->file) return 1;
    if (x->descriptor >= 0 && x->mode[0] == 'w') {
        x->file = openDescriptor(x->descriptor, x->mode);
        x->descriptor = -1;  // opened again later, the stream opens the path
    } else {
        x->file = docsuite::OpenForWriting(x->path.c_str(), x->mode.c_str());
    }
    if (!x->file) return failed(x);
    if (!x->buffer) x->buffer.reset(new (std::nothrow) char[kFileBuffer]);
    if (x->buffer) setvbuf(x->file, x->buffer.get(), _IOFBF, kFileBuffer);
    return 1;
}
int fileRead(_GFTPIOobj* s, void* buf, int n) {
    StreamState* x = st(s);
    if (!x->file || n <= 0 || !buf) return 0;
    return int(fread(buf, 1, size_t(n), x->file));
}
int fileWrite(_GFTPIOobj* s, const void* buf, int n) {
    StreamState* x = st(s);
    if (!x->file || n < 0 || (!buf && n)) return 0;
    if (n == 0) return 1;
    return fwrite(buf, 1, size_t(n), x->file) == size_t(n) ? n : failedWrite(x);
}
bool readOnly(const StreamState* x) { return x->mode[0] == 'r' && x->mode.find('+') == std::string::npos; }

// Seeks return non-zero on success and 0 on failure. stdio pays a system call
// for every seek its buffer cannot serve, and for a position inside a block a
// read of the block, so two seeks that leave the position as it is are
// skipped: one to where a read-only stream already is, and one to the end of
// a written stream that is there already (its buffer flushed, as the seek
// would). A stream that met the end of its file is always seeked: the seek
// clears that.
int fileSeek(_GFTPIOobj* s, int64_t off, int origin) {
    StreamState* x = st(s);
    if (!x->file) return 0;
    if (origin == GFSEEK_SET && readOnly(x) && !feof(x->file) && ftello(x->file) == off_t(off)) return 1;
    if (origin == GFSEEK_END && off == 0 && !readOnly(x) && !feof(x->file)) {
        if (fflush(x->file) != 0) return failed(x);
        struct stat info;
        if (fstat(fileno(x->file), &info) == 0 && S_ISREG(info.st_mode) && ftello(x->file) == info.st_size) return 1;
    }
    return fseeko(x->file, off_t(off), origin == GFSEEK_END ? SEEK_END : origin == 1 ? SEEK_CUR : SEEK_SET) == 0 ? 1
                                                                                                         : failed(x);
}
int64_t fileTell(_GFTPIOobj* s) {
    StreamState* x = st(s);
    return x->file ? int64_t(ftello(x->file)) : -1;
}
int fileClose(_GFTPIOobj* s) {
    StreamState* x = st(s);
    int r = 0;
    if (x->file) r = fclose(x->file) == 0 ? 1 : failedWrite(x);
    x->file = nullptr;
    return r;
}

int memOpen(_GFTPIOobj* s) {
    st(s)->pos = 0;
    return 1;
}
int memRead(_GFTPIOobj* s, void* buf, int n) {
    StreamState* x = st(s);
    if (n <= 0 || !buf || x->pos >= x->data.size()) return 0;
    size_t k = std::min(size_t(n), x->data.size() - x->pos);
    memcpy(buf, x->data.data() + x->pos, k);
    x->pos += k;
    return int(k);
}
int blockRead(_GFTPIOobj* s, void* buf, int n) {
    StreamState* x = st(s);
    if (n <= 0 || !buf || x->pos >= x->blockSize) return 0;
    size_t k = std::min(size_t(n), x->blockSize - x->pos);
    memcpy(buf, x->block + x->pos, k);
    x->pos += k;
    return int(k);
}
int blockSeek(_GFTPIOobj* s, int64_t off, int origin) {
    StreamState* x = st(s);
    int64_t base = origin == GFSEEK_END ? int64_t(x->blockSize) : origin == 1 ? int64_t(x->pos) : 0;
    if ((off > 0 && base > INT64_MAX - off) || base + off < 0) return 0;
    x->pos = size_t(base + off);
    return 1;
}
int blockWrite(_GFTPIOobj*, const void*, int) { return 0; }
int memWrite(_GFTPIOobj* s, const void* buf, int n) {
    StreamState* x = st(s);
    if (n < 0 || (!buf && n)) return 0;
    if (n == 0) return 1;
    if (x->pos + size_t(n) > x->data.size()) x->data.resize(x->pos + size_t(n));
    memcpy(x->data.data() + x->pos, buf, size_t(n));
    x->pos += size_t(n);
    s->llSize = int64_t(x->data.size());
    return n;
}
int memSeek(_GFTPIOobj* s, int64_t off, int origin) {
    StreamState* x = st(s);
    int64_t base = origin == GFSEEK_END ? int64_t(x->data.size()) : origin == 1 ? int64_t(x->pos) : 0;
    int64_t p = base + off;
    if (p < 0) return 0;
    x->pos = size_t(p);
    return 1;
}
int64_t memTell(_GFTPIOobj* s) { return int64_t(st(s)->pos); }
int memClose(_GFTPIOobj*) { return 1; }

void release(_GFTPIOobj* s) {
    if (!s) return;
    StreamState* x = st(s);
    // The names of an empty stream are filled in, and owned, by whoever asked
    // for it (a plug-in names its picture streams from its own heap).
    bool ownNames = !x || x->kind != StreamState::Empty;
    if (x) {
        if (x->file) fclose(x->file);
        if (x->removeOnRelease) unlink(x->path.c_str());
        heapFreeAny(x->block);
        delete x;
    }
    if (ownNames) {
        free(s->pszName);
        free(s->pszFileName);
    }
    delete s;
}

_GFTPIOobj* makeStream(StreamState* x) {
    auto* s = new _GFTPIOobj{};
    // A first u32 of 3 tells a converter that a picture source is a stream
    // object and not a path.
    s->pHostReserved0 = reinterpret_cast<void*>(uintptr_t(GF_STREAM_MARK));
    s->pHostState = x;
    s->qnReleaseFunc = release;
    switch (x->kind) {
    case StreamState::File:
        s->qnOpenFunc = fileOpen;
        s->qnReadFunc = fileRead;
        s->qnWriteFunc = fileWrite;
        s->qnSeekFunc = fileSeek;
        s->qnTellFunc = fileTell;
        s->qnCloseFunc = fileClose;
        s->pszFileName = strdup(x->path.c_str());
        break;
    case StreamState::MemoryIn:
    case StreamState::MemoryOut:
        s->qnOpenFunc = memOpen;
        s->qnReadFunc = memRead;
        s->qnWriteFunc = memWrite;
        s->qnSeekFunc = memSeek;
        s->qnTellFunc = memTell;
        s->qnCloseFunc = memClose;
        s->llSize = int64_t(x->data.size());
        break;
    case StreamState::HeapBlock:
        s->qnOpenFunc = memOpen;
        s->qnReadFunc = blockRead;
        s->qnWriteFunc = blockWrite;
        s->qnSeekFunc = blockSeek;
        s->qnTellFunc = memTell;
        s->qnCloseFunc = memClose;
        s->llSize = int64_t(x->blockSize);
        break;
    case StreamState::Empty: break;
    }
    return s;
}

// A new empty file in the temporary directory whose name starts with prefix.
bool makeTempFile(const char* prefix, std::string* path) {
    const char* dir = getenv("TMPDIR");
    // The prefix comes from a plug-in: keep it to a plain file-name part.
    std::string stem = prefix && *prefix ? prefix : "gf";
    for (char& c : stem)
        if (c == '/' || c == '\\') c = '_';
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/" + stem + "XXXXXX";
    std::vector<char> buf(p.begin(), p.end());
    buf.push_back(0);
    int fd = mkstemp(buf.data());
    if (fd < 0) return false;
    close(fd);
    *path = buf.data();
    return true;
}

_GFTPIOobj* tempStream() {
    std::string path;
    if (!makeTempFile("gfio", &path)) return nullptr;
    auto* x = new StreamState;
    x->kind = StreamState::File;
    x->path = path;
    x->mode = "w+b";
    x->removeOnRelease = true;
    return makeStream(x);
}

_GFTPIOobj* createFromPath(const char* path, const char* mode) {
    if (!path && mode && strcmp(mode, "w+b") == 0) return tempStream();
    if (!path || !mode) return nullptr;
    auto* x = new StreamState;
    x->kind = StreamState::File;
    x->path = path;
    x->mode = mode;
    return makeStream(x);
}

_GFTPIOobj* createIOObjFromPath(tag_TPZAPIServices*, const char* path, const char* mode) {
    return createFromPath(path, mode);
}

// An empty stream object whose function slots the caller fills.
_GFTPIOobj* createEmpty(tag_TPZAPIServices*, int32_t, const char*) {
    auto* x = new StreamState;
    x->kind = StreamState::Empty;
    return makeStream(x);
}

int getTempFileName(tag_TPZAPIServices*, const char* prefix, char* out, uint32_t size) {
    std::string path;
    if (!out || size == 0 || !makeTempFile(prefix, &path) || path.size() >= size) return 0;
    memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

int isNameFree(tag_TPZAPIServices*, const char* path, uint32_t) { return path && access(path, F_OK) != 0 ? 1 : 0; }

_GFTPIOobj* createTempIOObj(tag_TPZAPIServices*, const char*, const char*) { return tempStream(); }

// A second stream object over the same data, opened and released on its own.
_GFTPIOobj* createIOObjFromIOObj(tag_TPZAPIServices*, _GFTPIOobj* s) {
    if (!s || !s->pHostState || s->qnReleaseFunc != release) return nullptr;
    StreamState* x = st(s);
    auto* y = new StreamState;
    y->kind = x->kind;
    if (x->kind == StreamState::File) {
        if (x->file) fflush(x->file);
        y->path = x->path;
        y->mode = "rb";
    } else if (x->kind == StreamState::HeapBlock) {
        // The block stays the first stream's: the second reads a copy.
        y->kind = StreamState::MemoryIn;
        y->data.assign(x->block, x->block + x->blockSize);
    } else {
        y->data = x->data;
    }
    return makeStream(y);
}

_GFTPIOobj* createExtIOObj(tag_TPZAPIServices*, void* record) {
    auto* r = static_cast<GFExtIORecord*>(record);
    if (!r || !r->pszPath || !*r->pszPath) return nullptr;
    return createFromPath(r->pszPath, "w+b");
}

// Recognises a stream by its first bytes. The formats are the host's own
// numbering; raster pictures are class 4.
bool identify(FileFormatInfo* info) {
    _GFTPIOobj* s = info ? info->pStream : nullptr;
    if (!s || !s->qnReadFunc || !s->qnSeekFunc) return false;
    uint8_t b[8] = {};
    if (!s->qnSeekFunc(s, 0, GFSEEK_SET)) return false;
    int n = s->qnReadFunc(s, b, sizeof b);
    s->qnSeekFunc(s, 0, GFSEEK_SET);
    if (n < 4) return false;
    struct Sig {
        const char* bytes;
        int len;
        uint32_t cls, format;
    };
    static const Sig sigs[] = {
        {"\x89PNG", 4, GF_CLASS_RASTER, GF_FORMAT_PNG}, {"\xFF\xD8\xFF", 3, GF_CLASS_RASTER, GF_FORMAT_JPEG},
        {"GIF8", 4, GF_CLASS_RASTER, GF_FORMAT_GIF},     {"BM", 2, GF_CLASS_RASTER, GF_FORMAT_BMP},
        {"II*\0", 4, GF_CLASS_RASTER, GF_FORMAT_TIFF},  {"MM\0*", 4, GF_CLASS_RASTER, GF_FORMAT_TIFF},
        {"%PDF", 4, GF_CLASS_DOCUMENT, GF_FORMAT_PDF},   {"\xD0\xCF\x11\xE0", 4, GF_CLASS_DOCUMENT, GF_FORMAT_OLE},
        {"\x01\0\0\0", 4, GF_CLASS_VECTOR, GF_FORMAT_EMF},
    };
    for (const Sig& g : sigs) {
        if (n >= g.len && memcmp(b, g.bytes, size_t(g.len)) == 0) {
            info->nClass = g.cls;
            info->nFormatID = g.format;
            if (g.format == GF_FORMAT_PDF) strcpy(info->szReaderName, "PDF");
            return true;
        }
    }
    return false;
}

int getFileInfo(tag_TPZAPIServices*, FileFormatInfo* info) { return identify(info) ? 1 : 0; }

int identifyIOObj(tag_TPZAPIServices*, FileFormatInfo* info, uint32_t out[2]) {
    if (!identify(info)) return 0;
    if (out) {
        out[0] = info->nClass;
        out[1] = info->nFormatID;
    }
    return 1;
}

// A read-only stream over a host heap block (from either table's heap slots);
// the stream frees the block when it is released.
_GFTPIOobj* createMemStream(tag_TPZAPIServices*, void* buffer, int64_t size) {
    if (!buffer || size < 0) return nullptr;
    auto* x = new StreamState;
    x->kind = StreamState::HeapBlock;
    x->block = static_cast<uint8_t*>(buffer);
    x->blockSize = size_t(size);
    return makeStream(x);
}

}  // namespace

_GFTPIOobj* Host::fileStream(const std::string& path, const char* mode) { return createFromPath(path.c_str(), mode); }

_GFTPIOobj* Host::fileStream(const std::string& path, const char* mode, int descriptor) {
    _GFTPIOobj* s = createFromPath(path.c_str(), mode);
    if (s) st(s)->descriptor = descriptor;
    return s;
}

_GFTPIOobj* Host::memoryStream(const void* data, size_t size) {
    auto* x = new StreamState;
    x->kind = StreamState::MemoryIn;
    const auto* p = static_cast<const uint8_t*>(data);
    x->data.assign(p, p + size);
    return makeStream(x);
}

_GFTPIOobj* Host::outputMemoryStream() {
    auto* x = new StreamState;
    x->kind = StreamState::MemoryOut;
    return makeStream(x);
}

std::vector<uint8_t> Host::streamBytes(_GFTPIOobj* s) {
    if (!s || !s->pHostState) return {};
    return st(s)->data;
}

uint64_t Host::fileWriteFailures(int* lastErrno) {
    if (lastErrno) *lastErrno = gLastWriteErrno;
    return gWriteFailures;
}

int Host::streamErrno(_GFTPIOobj* s) {
    if (!s || !s->pHostState || s->qnReleaseFunc != release) return 0;
    return st(s)->error;
}

void Host::releaseStream(_GFTPIOobj* s) {
    if (s && s->qnReleaseFunc) s->qnReleaseFunc(s);
}

void installStreamSlots(_GFTPgfifServices* t, tag_TPZAPIServices* g) {
    t->GFcreateIOobject = createEmpty;
    t->GFcreateMemIOobject = createMemStream;
    g->fpCreateIOObjFromPath = createIOObjFromPath;
    g->fpGetTempFileName = getTempFileName;
    g->fpIsNameFree = isNameFree;
    g->fpCreateTempIOObj = createTempIOObj;
    g->fpCreateIOObjFromIOObj = createIOObjFromIOObj;
    g->fpCreateExtIOObj = createExtIOObj;
    g->fpGetFileInfo = getFileInfo;
    g->fpIdentifyIOObj = identifyIOObj;
}

}  // namespace gfhost
