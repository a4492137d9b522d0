// libFuzzer target: bytes as a PDF file through the reader's entry points,
// every object of every page drained.
#include <cstddef>
#include <cstdint>

#include "pdf/testing/reader_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static gfhost::Host* host = new gfhost::Host(pdftest::TestHostOptions());
    _GFTPprofile profile = host->makeProfile(0);
    _GFTPIOobj* stream = host->memoryStream(data, size);
    void* handle = startSrcPDF(stream, &profile);
    if (handle != nullptr) {
        _GFTPgfifServices* t = host->objServices();
        // Every page ends with a next-page object; a bound keeps runaway
        // inputs from timing out the fuzzer.
        for (int i = 0; i < 1000000; ++i) {
            _GFTPobject* o = getPDFobject(handle);
            if (o == nullptr) break;
            t->GFdestroyObject(t, o);
        }
        shutDownPDFsrc(handle);
    }
    gfhost::Host::releaseStream(stream);
    return 0;
}
