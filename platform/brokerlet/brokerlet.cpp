// adGetADservices: a format detector over libmagic. Detection reads the
// start of the reader object's stream and answers with a result word: 1 text,
// 2 another known kind of data, 0 when libmagic cannot tell, 0xFFFFFFFF on
// failure.
#include <magic.h>

#include <cstring>
#include <new>

#include "common/export_records.h"
#include "platform/testing/standin_log.h"

namespace {

struct Detector {
    void (*fpRelease)(Detector* self);
    uint32_t (*fpDetect)(Detector* self, RQReaderObject* reader, uint32_t* result);
    magic_t magic;
};

void release(Detector* d) {
    standinLog("brokerlet release");
    if (!d) return;
    if (d->magic) magic_close(d->magic);
    delete d;
}

uint32_t detect(Detector* d, RQReaderObject* reader, uint32_t* result) {
    *result = 0;
    _GFTPIOobj* s = reader ? reader->pStream : nullptr;
    if (!d->magic || !s || !s->qnReadFunc || !s->qnSeekFunc) return 0xFFFFFFFFu;
    if (s->qnOpenFunc) s->qnOpenFunc(s);
    s->qnSeekFunc(s, 0, GFSEEK_SET);
    char buf[8192];
    int n = s->qnReadFunc(s, buf, sizeof buf);
    s->qnSeekFunc(s, 0, GFSEEK_SET);
    if (n <= 0) return 0;
    const char* type = magic_buffer(d->magic, buf, size_t(n));
    standinLog("brokerlet detect %s", type ? type : "(none)");
    if (!type || strcmp(type, "application/octet-stream") == 0) return 0;
    *result = strncmp(type, "text/", 5) == 0 ? 1 : 2;
    return 1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* adGetADservices(tag_TPZAPIServices*) {
    standinLog("brokerlet adGetADservices");
    auto* d = new (std::nothrow) Detector{release, detect, magic_open(MAGIC_MIME_TYPE)};
    if (!d) return nullptr;
    if (d->magic && magic_load(d->magic, nullptr) != 0) {
        magic_close(d->magic);
        d->magic = nullptr;
    }
    return d;
}
