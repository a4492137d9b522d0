// A converter context on the stand-in host whose output the test reads.
#pragma once
#include "common/markup/nesting.h"
#include <map>
#include <string>
#include <vector>

#include "html/operations.h"
#include "html/writer.h"
#include "platform/host/host.h"

namespace webloomtest {

// Lets a test run converter operations and read what they write. Fixture passes its Recorder to
// htmInitCnv as the host pointer, and the static callback casts it back, counts the request and
// answers it. Written text gathers in out until take() fetches and clears it. The context works on
// the fixture's own state and options, so options are set before open().
struct Recorder {
    std::string out;
    int failWriteAfter = -1;  // writes allowed before one fails; -1 never
    std::map<uint32_t, int> calls;
    CnvSummary summary{};
    std::string fileName, created;
    std::vector<std::string> links, bookmarks;

    static int callback(void* self, uint32_t code, void* buffer, uint64_t length) {
        auto* r = static_cast<Recorder*>(self);
        // Counted before the answer, so refused writes and unknown codes count too.
        ++r->calls[code];
        switch (code) {
        case cbWrite:
            // With a value of 2 two writes pass and count it down to 0; from then on each write is
            // refused and its text dropped.
            if (r->failWriteAfter == 0) return 0;
            if (r->failWriteAfter > 0) --r->failWriteAfter;
            r->out.append(static_cast<const char*>(buffer), size_t(length));
            return 1;
        case cbGetSummary: *static_cast<CnvSummary*>(buffer) = r->summary; return 1;
        case cbGetFileName: snprintf(static_cast<char*>(buffer), 260, "%s", r->fileName.c_str()); return 1;
        case cbGetCreationDate: {
            auto* d = static_cast<CnvDateRequest*>(buffer);
            snprintf(d->pszText, d->nCapacity, "%s", r->created.c_str());
            return 1;
        }
        // HTMLDoCell gives up when this request returns 0.
        case cbGetBreakInfo: return 1;
        default: return 0;
        }
    }
};

class Fixture {
public:
    gfhost::Host host{gfhost::HostOptions{}};
    // Members are initialised in the order of declaration, so this must stay below host.
    tag_TPZAPIServices* g = host.genServices();
    Recorder rec;
    CnvStreamState state{};
    tag_RQXSAOpenStreamOptions options{};
    TAG_HTMLCnv* ctx = nullptr;

    Fixture() {
        rqDefaultStreamOptions(&options);
        options.bOutputEncoding = 1;
        options.nOutputEncoding = 53;
        state.nTextEnd = CNV_TEXT_END_OF_RUN;
    }
    ~Fixture() {
        // The members are destroyed after this body, so the host and recorder still exist here.
        if (ctx) htmDoneCnv(ctx, 0);
    }
    TAG_HTMLCnv* open(bool head = false, bool withOptions = true, uint32_t flags = 0) {
        ctx = htmInitCnv(&rec, Recorder::callback, nullptr, &state, g, head ? 1 : 0, withOptions ? &options : nullptr, flags);
        // The operations are checked by what they write themselves, without
        // the nesting stage that mends whole outputs.
        if (ctx) {
            delete ctx->pNesting;
            // Cleared because htmDoneCnv still receives this context.
            ctx->pNesting = nullptr;
        }
        return ctx;
    }
    TAG_HTMLCnv* openChunk(uint32_t attributes = 0, int32_t align = 0) {
        if (!ctx && !open()) return nullptr;
        if (!htmInitChunk(ctx, attributes, 0, 12, align, 0, 0)) return nullptr;
        return ctx;
    }
    std::string take() {
        std::string r = rec.out;
        rec.out.clear();
        return r;
    }
};

}  // namespace webloomtest
