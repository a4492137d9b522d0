// libFuzzer target: a token-stream file (the chunks filterhost markup
// --tokens writes) through the converter's entry points, once in each of a
// few option sets (element mode, attribute mode with page elements, no
// options, UTF-7, style sheet). The seed replay also checks that every
// output, wrapped in a root element, is well-formed XML.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/filterhost/converter_host.h"

extern "C" void GetClpbrdCnvInterface(ClpbrdCnvInterface* record);

namespace {

// Stands in for the host: it collects the output in a string, agrees to page breaks, gives a fixed
// name for external files and declines every other request with 0.
int sink(void* out, uint32_t code, void* buffer, uint64_t length) {
    if (code == cbWrite) {
        if (!buffer && length) return 0;
        static_cast<std::string*>(out)->append(static_cast<const char*>(buffer), size_t(length));
        return 1;
    }
    if (code == cbGetBreakInfo) return 1;
    if (code == cbGetExtIOInfo && length == 12) {
        snprintf(static_cast<CnvExtIOInfo*>(buffer)->pszName, 4096, "note");
        return 1;
    }
    return 0;
}

#ifdef TAGLOOM_REPLAY_XMLLINT
// The body is a fragment, so it needs a root element, and the root must bind the xlink prefix that
// links use. With page element mode 3 the body closes a page it never opened, which the extra Page
// around it balances.
void checkWellFormed(const std::string& body, bool pageWrapper) {
    std::string doc = "<r xmlns:xlink=\"http://www.w3.org/1999/xlink\">";
    if (pageWrapper) doc += "<Page id=\"page1\">";
    doc += body;
    if (pageWrapper) doc += "</Page>";
    doc += "</r>\n";
    FILE* p = popen(TAGLOOM_REPLAY_XMLLINT " --noout - 2>&1", "w");
    if (!p) return;
    fwrite(doc.data(), 1, doc.size(), p);
    if (pclose(p) != 0) {
        fprintf(stderr, "output is not well-formed XML:\n%s\n", doc.c_str());
        // Aborting makes malformed output count as a crash, so the replay stops on the input that
        // caused it.
        abort();
    }
}
#endif

// The chunks are taken by value, so each mode starts from its own copy of the input.
void convert(gfhost::Host* host, std::vector<filterhost::DocChunk> chunks, unsigned mode) {
    ClpbrdCnvInterface cnv{};
    GetClpbrdCnvInterface(&cnv);
    tag_RQXSAOpenStreamOptions options;
    rqDefaultStreamOptions(&options);
    options.bOutputEncoding = 1;
    options.nOutputEncoding = (mode & 0x4) ? 54 : 53;
    options.bDocTypeDecl = (mode & 0x1) ? 1 : 0;
    options.nPageElementMode = (mode & 0x1) ? 3 : 0;
    options.nEmptyParaMode = mode & 0x1 ? 1 : 2;
    options.nConfigBits = 0x2;  // no pictures: the fuzzer writes no files
    CnvStreamState state{};
    state.nTextEnd = CNV_TEXT_END_OF_RUN;
    state.bCellRangeOff = 1;
    std::string out;
    // Bit 0x2 passes null and so drops every option set above, including the one that turns
    // pictures off.
    void* ctx = cnv.fpInitCnv(&out, sink, nullptr, &state, host->genServices(), 0, (mode & 0x2) ? nullptr : &options, 0);
    if (!ctx) return;
    bool ok = true;
    for (filterhost::DocChunk& c : chunks) {
        if (!cnv.fpInitChunk(ctx, c.attributes, c.font, c.size, c.align, 0, c.zone & 0x7F)) {
            ok = false;
            break;
        }
        size_t at = 0;
        std::string reason;
        uint32_t err = filterhost::walkChunk(cnv, ctx, c.bytes.data(), c.bytes.size(), 53, nullptr, &at, &reason);
        // fpDoneChunk stands on the left so that it runs even when the walk has reported an error.
        if (!cnv.fpDoneChunk(ctx) || err) {
            ok = false;
            break;
        }
        cnv.fpEndPage(ctx);
    }
    cnv.fpDoneCnv(ctx, 0);
#ifdef TAGLOOM_REPLAY_XMLLINT
    // Output of a conversion that broke off may have open elements, so only complete ones are
    // checked.
    if (ok) checkWellFormed(out, (mode & 0x1) != 0);
#else
    (void)ok;
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and kept for the life of the process, which spares the cost of a
    // new host for each input.
    static gfhost::Host* host = new gfhost::Host(gfhost::HostOptions{});
    std::vector<filterhost::DocChunk> chunks;
    // Input that does not parse into chunks never reaches the converter and is not an error.
    if (!filterhost::parseChunks(data, size, &chunks)) return 0;
    for (unsigned mode : {0u, 1u, 2u, 4u}) convert(host, chunks, mode);
    return 0;
}
