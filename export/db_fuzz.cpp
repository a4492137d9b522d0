// libFuzzer target: the first byte chooses what the rest is. Even: an old
// export database that a volume run continues (nothing converted, the new
// database written to memory). Odd: template texts, separated by NUL bytes,
// tokenized and processed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export/context/export_api.h"
#include "export/context/context.h"
#include "export/macros/process.h"
#include "export/templates/tokenize.h"
#include "platform/host/host.h"

namespace {

// An output file held in memory. The stream's pPrivate points to it, so the callbacks below share
// one buffer and one position. pos stays within bytes: a seek past the end is refused, and a write
// grows the buffer first.
struct Sink {
    std::string bytes;
    size_t pos = 0;
};

Sink* sink(OutputStream* s) { return static_cast<Sink*>(s->pPrivate); }
int sinkOpen(OutputStream* s, const char*) {
    sink(s)->bytes.clear();
    sink(s)->pos = 0;
    return 1;
}
uint32_t sinkWrite(OutputStream* s, const void* b, uint32_t n) {
    Sink* k = sink(s);
    // Only the part past the end grows the buffer, so a write after a seek back replaces bytes in
    // place: with 100 bytes held, 4 bytes at 98 leave 102, and 4 bytes at 0 leave 100.
    if (k->pos + n > k->bytes.size()) k->bytes.resize(k->pos + n);
    memcpy(&k->bytes[k->pos], b, n);
    k->pos += n;
    return n;
}
// The third argument is ignored: off counts from the start, and the end itself is a valid target.
int sinkSeek(OutputStream* s, int64_t off, int) {
    if (off < 0 || size_t(off) > sink(s)->bytes.size()) return 0;
    sink(s)->pos = size_t(off);
    return 1;
}
int64_t sinkTell(OutputStream* s) { return int64_t(sink(s)->pos); }
int sinkClose(OutputStream*) { return 1; }
OutputStream sinkStream(Sink* k) { return OutputStream{k, sinkOpen, sinkWrite, sinkSeek, sinkTell, sinkClose}; }

uint32_t noDocuments(void*, uint32_t, VolumeDocument*) { return 0; }

void* gContext = nullptr;

// One context for every input, shut down when the process ends.
void* context() {
    static bool made = [] {
        uint32_t err = 0;
        gContext = rqxInit(nullptr, gfhost::executableDir().c_str(), nullptr, &err, 0x2008);
        if (gContext == nullptr) {
            // Without the services library beside the target every input
            // would test nothing: stop at once and say why.
            fprintf(stderr, "outfitter fuzz target: the export driver cannot start in %s (error %u): "
                            "libhubcore.so must lie beside the target\n",
                    gfhost::executableDir().c_str(), err);
            abort();
        }
        // atexit takes a plain function pointer, so the lambda can capture nothing and reads the
        // context from the global.
        atexit([] { rqxShutdown(gContext); });
        return true;
    }();
    (void)made;
    return gContext;
}

void continueDatabase(const uint8_t* data, size_t size) {
    const char* tmp = getenv("TMPDIR");
    // mkstemp writes the chosen name over the X's, so path has to point into name's own buffer.
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/outfitter-fuzz-XXXXXX";
    char* path = name.data();
    int fd = mkstemp(path);
    if (fd < 0) return;
    bool ok = write(fd, data, size) == ssize_t(size);
    close(fd);
    if (ok) {
        // The streams hold bare pointers to these sinks, which therefore have to outlive the run.
        Sink out, db;
        VolumeArgs a{};
        a.pszDatabasePath = path;
        a.Output = sinkStream(&out);
        a.Database = sinkStream(&db);
        a.fpFetchDocument = noDocuments;
        rqxVolume(context(), &a);
    }
    unlink(path);
}

void processTemplates(const uint8_t* data, size_t size) {
    auto* c = static_cast<outfitter::ExportContext*>(context());
    std::vector<std::string> texts(1);
    // A NUL starts the next text, so the bytes a, 0, 0, b give "a", "" and "b". The loop stops
    // once there is one text more than there are slots; that last one is not used.
    for (size_t i = 0; i < size && texts.size() <= size_t(outfitter::kTemplateSlots); ++i) {
        if (data[i] == 0) texts.emplace_back();
        else texts.back().push_back(char(data[i]));
    }
    Sink out;
    OutputStream o = sinkStream(&out);
    c->pCurOutput = c->pClientOutput = &o;
    for (int i = 0; i < outfitter::kTemplateSlots; ++i)
        c->aTemplates[i].pszText = size_t(i) < texts.size() ? texts[size_t(i)].c_str() : nullptr;
    if (outfitter::rqxTokenize(c)) {
        uint32_t err = 0;
        for (int i = 0; i < outfitter::kTemplateSlots; ++i) outfitter::rqxProcess(c, uint32_t(i), &err);
    }
    // The context serves the next input too, so its pointers to texts and o are cleared before
    // these locals go.
    outfitter::resetContext(c);
    for (outfitter::TemplateSlot& s : c->aTemplates) s.pszText = nullptr;
    c->pCurOutput = c->pClientOutput = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || !context()) return 0;
    // The mode byte is cut off here, so offsets inside a database count from its own first byte.
    if (data[0] % 2 == 0) continueDatabase(data + 1, size - 1);
    else processTemplates(data + 1, size - 1);
    return 0;
}
