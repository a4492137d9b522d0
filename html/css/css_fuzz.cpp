// libFuzzer target: bytes as an existing style sheet, read into the class
// table, then states captured against it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "html/operations.h"
#include "html/writer.h"
#include "platform/host/host.h"

namespace {
int sink(void*, uint32_t, void*, uint64_t) { return 1; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static gfhost::Host* host = new gfhost::Host(gfhost::HostOptions{});
    CnvStreamState state{};
    TAG_HTMLCnv* ctx = htmInitCnv(nullptr, sink, nullptr, &state, host->genServices(), 0, nullptr, 0);
    if (!ctx) return 0;
    if (HTM_CreateCSSHashTable(ctx)) {
        ctx->pCssText = htmDupBytes(ctx, reinterpret_cast<const char*>(data), size);
        if (ctx->pCssText && HTM_ParseExternalCSSFile(ctx)) {
            // A sheet stream of our own, so that new classes are written.
            ctx->pCssStream = host->outputMemoryStream();
            ctx->pCssStream->qnOpenFunc(ctx->pCssStream);
            for (int i = 0; i < 3; ++i) {
                ctx->ParaState.nLeftMargin = i * 720;
                HTM_CaptureSourceFileFontNames(ctx);
                HTM_CaptureState(ctx, i == 2 ? "div" : "p");
            }
        }
    }
    htmDoneCnv(ctx, 0);
    return 0;
}
