// Output streams of the export API over files, and input stream objects over
// files.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/open_for_writing.h"
#include "platform/hubcore/hubcore.h"
#include "platform/testing/standin_log.h"

namespace hubcore {

namespace {

// The state behind an output stream: outputCreate puts it in pPrivate, the callbacks reach it
// through fo(), and outputFree deletes it. A null file means the stream is not open, and each
// callback that uses the handle tests for that first.
struct FileOut {
    std::string path;
    FILE* file = nullptr;
};

FileOut* fo(OutputStream* s) { return static_cast<FileOut*>(s->pPrivate); }

int outOpen(OutputStream* s, const char* mode) {
    FileOut* f = fo(s);
    if (!f) return 0;
    // Opening an open stream again would otherwise leak the earlier handle.
    if (f->file) fclose(f->file);
    f->file = docsuite::OpenForWriting(f->path.c_str(), mode && *mode ? mode : "wb");
    return f->file ? 1 : 0;
}
uint32_t outWrite(OutputStream* s, const void* bytes, uint32_t n) {
    FileOut* f = fo(s);
    if (!f || !f->file || (!bytes && n)) return 0;
    if (n == 0) return 0;
    // The item size is 1, so the result counts bytes: a disk that fills after 300 of 1000 bytes
    // gives 300, not 0.
    return uint32_t(fwrite(bytes, 1, n, f->file));
}
int outSeek(OutputStream* s, int64_t off, int origin) {
    FileOut* f = fo(s);
    if (!f || !f->file) return 0;
    // An origin other than 1 or 2 counts from the start. Origin 2 with off -4 lands four bytes
    // before the end.
    return fseeko(f->file, off_t(off), origin == 2 ? SEEK_END : origin == 1 ? SEEK_CUR : SEEK_SET) == 0 ? 1 : 0;
}
int64_t outTell(OutputStream* s) {
    FileOut* f = fo(s);
    return f && f->file ? int64_t(ftello(f->file)) : -1;
}
int outClose(OutputStream* s) {
    FileOut* f = fo(s);
    if (!f || !f->file) return 0;
    int r = fclose(f->file) == 0 ? 1 : 0;
    // fclose ends the handle even when it fails, so the pointer is cleared either way and
    // outputFree cannot close it twice.
    f->file = nullptr;
    return r;
}

// Success says nothing about the path being writable, since no file is touched until outOpen runs.
int outputCreate(tag_TPZAPIServices*, const char* path, OutputStream* s) {
    standinLog("hubcore fpFileToOutputStreamCreate %s", path ? path : "(null)");
    if (!path || !*path || !s) return 0;
    auto* f = new FileOut;
    f->path = path;
    *s = OutputStream{f, outOpen, outWrite, outSeek, outTell, outClose};
    return 1;
}

int outputFree(tag_TPZAPIServices*, OutputStream* s) {
    if (!s || !s->pPrivate) return 0;
    FileOut* f = fo(s);
    // The last buffered bytes reach the file only here: a failing close is
    // a failed output.
    const bool closed = !f->file || fclose(f->file) == 0;
    delete f;
    *s = OutputStream{};
    // The state is gone and the record blank even after a failed close, so a second call returns
    // 0.
    return closed ? 1 : 0;
}

int inputCreate(tag_TPZAPIServices* g, const char* path, void* record) {
    standinLog("hubcore fpFileToInputStreamCreate %s", path ? path : "(null)");
    auto** out = static_cast<_GFTPIOobj**>(record);
    if (!path || !out || !g->fpCreateIOObjFromPath) return 0;
    _GFTPIOobj* s = g->fpCreateIOObjFromPath(g, path, "rb");
    if (!s) return 0;
    // Unlike an output stream, an input stream is handed over already open. One that fails to open
    // is released here and *record stays as it was.
    if (!s->qnOpenFunc || !s->qnOpenFunc(s)) {
        s->qnReleaseFunc(s);
        return 0;
    }
    *out = s;
    return 1;
}

int inputFree(tag_TPZAPIServices*, void* record) {
    auto** in = static_cast<_GFTPIOobj**>(record);
    if (!in || !*in) return 0;
    if ((*in)->qnCloseFunc) (*in)->qnCloseFunc(*in);
    if ((*in)->qnReleaseFunc) (*in)->qnReleaseFunc(*in);
    *in = nullptr;
    return 1;
}

}  // namespace

void installFileStreams(tag_TPZAPIServices* g) {
    g->fpFileToOutputStreamCreate = outputCreate;
    g->fpFileToOutputStreamFree = outputFree;
    g->fpFileToInputStreamCreate = inputCreate;
    g->fpFileToInputStreamFree = inputFree;
}

}  // namespace hubcore
