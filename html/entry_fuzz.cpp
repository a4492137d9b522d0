// libFuzzer target: a token-stream file (the chunks filterhost markup
// --tokens writes) through the converter's entry points, once in each of a
// few option sets (plain, inline CSS, no options, UTF-7, kept tab text).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/filterhost/converter_host.h"

// Feeds arbitrary bytes to the converter through the same interface record a host would use. The
// input is parsed into chunks, and input that does not parse is dropped. Each mode then runs a
// complete conversion: start, then for each chunk its tokens, chunk end and page end, then the
// trailer. Output goes to a callback that discards it, so a run shows only crashes and sanitizer
// reports.
extern "C" void GetClpbrdCnvInterface(ClpbrdCnvInterface* record);

namespace {
int sink(void*, uint32_t code, void* buffer, uint64_t length) {
    if (code == cbWrite) return buffer || !length ? 1 : 0;
    if (code == cbGetBreakInfo || code == cbGetPageInfo) return 1;
    if (code == cbGetSummary || code == cbGetFileName) return 1;
    if (code == cbGetCreationDate) return 1;
    return 0;
}

// The chunks come by value, so each mode starts from its own copy. Mode is a bit set: 1 selects
// the style-sheet kind and turns the cell range off, 2 drops the options, 4 selects encoding 54, 8
// keeps tab text. Mode 5 is therefore 1 and 4 together.
void convert(gfhost::Host* host, std::vector<filterhost::DocChunk> chunks, unsigned mode) {
    ClpbrdCnvInterface cnv{};
    GetClpbrdCnvInterface(&cnv);
    tag_RQXSAOpenStreamOptions options;
    rqDefaultStreamOptions(&options);
    options.bOutputEncoding = 1;
    options.nOutputEncoding = (mode & 0x4) ? 54 : 53;
    options.nStyleSheetKind = mode & 0x1;
    options.bKeepTabText = (mode >> 3) & 1;
    CnvStreamState state{};
    state.nTextEnd = CNV_TEXT_END_OF_RUN;
    state.bCellRangeOff = mode & 1;
    void* ctx = cnv.fpInitCnv(nullptr, sink, nullptr, &state, host->genServices(), 1, (mode & 0x2) ? nullptr : &options, 0);
    if (!ctx) return;
    for (filterhost::DocChunk& c : chunks) {
        // The zone word carries two values: bit 0x100 goes in as the sub-chunk, the low three bits
        // as the zone.
        if (!cnv.fpInitChunk(ctx, c.attributes, c.font, c.size, c.align, int32_t(c.zone & 0x100), c.zone & 7)) break;
        size_t at = 0;
        std::string reason;
        uint32_t err = filterhost::walkChunk(cnv, ctx, c.bytes.data(), c.bytes.size(), 53, nullptr, &at, &reason);
        cnv.fpDoneChunk(ctx);
        if (err) break;
        cnv.fpEndPage(ctx);
    }
    // Runs after a failed chunk too, so the context is always finished.
    cnv.fpDoneCnv(ctx, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once and shared by all inputs of the process.
    static gfhost::Host* host = new gfhost::Host(gfhost::HostOptions{});
    std::vector<filterhost::DocChunk> chunks;
    if (!filterhost::parseChunks(data, size, &chunks)) return 0;
    for (unsigned mode : {0u, 1u, 2u, 5u, 9u}) convert(host, chunks, mode);
    return 0;
}
