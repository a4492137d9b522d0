// A bare document context on the stand-in host, for tests of the text layer
// and the file structure functions.
#pragma once
#include <cstring>
#include <string>

#include "pdf/content/object_queue.h"
#include "pdf/context.h"
#include "pdf/document.h"
#include "platform/host/host.h"
#include "pdf/testing/reader_session.h"

namespace pdftest {

struct ContextFixture {
    gfhost::Host host{TestHostOptions()};
    _GFTPprofile profile{};
    PDFContext* ctx = nullptr;
    _GFTPIOobj* stream = nullptr;

    ContextFixture() {
        profile = host.makeProfile(0);
        ctx = new PDFContext;
        memset(static_cast<void*>(ctx), 0, sizeof *ctx);
        ctx->pObjServices = host.objServices();
        ctx->pGenServices = host.genServices();
        ctx->hdr.pProfile = &profile;
        PDFAllocContextBuffers(ctx);
    }
    ~ContextFixture() {
        // Objects the functions under test queued go back to the host.
        PDFDropPending(ctx);
        GFPDFFreeContext(ctx);
        delete ctx;
        if (stream) gfhost::Host::releaseStream(stream);
    }
    // Gives the context a file to read (no structure is loaded).
    void SetFile(const std::string& bytes) {
        stream = host.memoryStream(bytes.data(), bytes.size());
        stream->qnOpenFunc(stream);
        ctx->hdr.pIOobj = stream;
        ctx->nFileSize = static_cast<int64_t>(bytes.size());
        ctx->nSearchRange = ctx->nFileSize / 10 < 16384 ? ctx->nFileSize / 10 : 16384;
    }
    std::string Work() const { return std::string(ctx->text.strWork.pData, ctx->text.strWork.nLength); }
};

}  // namespace pdftest
