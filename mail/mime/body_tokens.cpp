#include "mail/mime/body_tokens.h"

#include "common/cnv_interface.h"
#include "mail/tnef/heap.h"

namespace wrapsack {

namespace {

constexpr uint32_t kTokenChunk = 4096;
constexpr uint32_t kTokenBuffer = 8192;
constexpr uint32_t kModeFirst = 3, kModeNext = 2;
constexpr int32_t kBodyComplete = 99;
constexpr uint32_t kAskHeader = 23, kAskCharSet = 25;

// The services' output character set and byte order for the conversion,
// restored whichever way it ends.
class ServicesCharSet {
public:
    ServicesCharSet(tag_TPZAPIServices* s, uint32_t charset, uint32_t bigEndian)
        : s_(s), charset_(s->nOutCharSet), bigEndian_(s->bUnicodeBigEndian) {
        s->nOutCharSet = charset;
        s->bUnicodeBigEndian = bigEndian;
    }
    ~ServicesCharSet() {
        s_->nOutCharSet = charset_;
        s_->bUnicodeBigEndian = bigEndian_;
    }
    ServicesCharSet(const ServicesCharSet&) = delete;
    ServicesCharSet& operator=(const ServicesCharSet&) = delete;

private:
    tag_TPZAPIServices* s_;
    uint32_t charset_, bigEndian_;
};

class Library {
public:
    explicit Library(tag_TPZAPIServices* s) : s_(s) {}
    ~Library() {
        if (handle_ && s_->fpFreeLibrary) s_->fpFreeLibrary(s_, handle_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool load(const char* name) { return s_->fpLoadLibrary && s_->fpLoadLibrary(s_, name, &handle_) && handle_; }
    void* symbol(const char* name) const { return s_->fpGetSymbol ? s_->fpGetSymbol(s_, handle_, name) : nullptr; }

private:
    tag_TPZAPIServices* s_;
    void* handle_ = nullptr;
};

bool write(_GFTPIOobj64* out, const uint8_t* p, uint32_t n) {
    return n == 0 || (out->qnWriteFunc && out->qnWriteFunc(out, p, int(n)) == int(n));
}

// One chunk of tokens through the converter's handlers. A token 27 of value 0
// gets the part's character set; pass-through payloads go to the output as
// they are; tokens without a handler are stepped over by their size.
uint32_t walkTokens(const ClpbrdCnvInterface& cnv, void* ctx, uint8_t* t, uint32_t n, uint32_t partCharSet,
                    _GFTPIOobj64* out) {
    uint32_t at = 0;
    while (at < n) {
        uint8_t* token = t + at;
        const uint32_t left = n - at;
        const uint8_t id = token[0];
        if (id == singleByteTokenID) {
            ++at;
            continue;
        }
        if (left < CNV_HEADER_SIZE) return MAIL_MALFORMED;
        const uint32_t size = cnvU32(token + 1);
        if (id == passThroughTokenID) {
            if (left < 9 || cnvU32(token + 5) > left - 9) return MAIL_MALFORMED;
            uint32_t bytes = cnvU32(token + 5);
            if (!write(out, token + 9, bytes)) return MAIL_STREAM;
            at += 9 + bytes;
            continue;
        }
        if (size == 0 || size < CNV_HEADER_SIZE || size > left) return MAIL_MALFORMED;
        CnvTokenHandler h = id < cnv.nTokenIds && cnv.afpTokenHandlers ? cnv.afpTokenHandlers[id] : nullptr;
        if (!h) {
            at += size;
            continue;
        }
        if (id == charSetTokenID && size >= 9 && cnvU32(token + 5) == 0 && partCharSet) cnvPutU32(token + 5, partCharSet);
        uint32_t step = h(ctx, token);
        if (step == CNV_TOKEN_FAILED || step == 0 || step > left) return MAIL_MALFORMED;
        at += step;
    }
    return MAIL_OK;
}

}  // namespace

int plainCallback(void* host, uint32_t code, void* buffer, uint64_t length) {
    auto* h = static_cast<PlainHost*>(host);
    switch (code) {
        case cbWrite:
            if (!h || !h->output || !h->output->qnWriteFunc) return 1;
            if (length > uint64_t(INT32_MAX)) return 0;
            return h->output->qnWriteFunc(h->output, buffer, int(length));
        case kAskHeader:
            return 0;
        case kAskCharSet:
            if (h && buffer) *static_cast<uint32_t*>(buffer) = h->charset;
            return 0;
        default:
            return 1;
    }
}

uint32_t convertBodyTokens(tag_TPZAPIServices* s, void* container, ReadBodyTokensFunc read, const BodyPart& part,
                           int32_t charset, _GFTPIOobj64* output) {
    Library lib(s);
    if (!lib.load("plainloom.dll")) return MAIL_NO_LIBRARY;
    Heap heap = Heap::services(s);
    auto* state = static_cast<CnvStreamState*>(heap.calloc(1, sizeof(CnvStreamState)));
    auto* tokens = static_cast<uint8_t*>(heap.calloc(1, kTokenBuffer));
    struct Blocks {
        Heap& heap;
        void* a;
        void* b;
        ~Blocks() {
            heap.free(a);
            heap.free(b);
        }
    } blocks{heap, state, tokens};
    if (!state || !tokens) return MAIL_NO_MEMORY;
    ServicesCharSet charsets(s, charset ? uint32_t(charset) : part.charset, part.bigEndian);
    auto get = reinterpret_cast<GetClpbrdCnvInterfaceFunc>(lib.symbol("GetClpbrdCnvInterface"));
    if (!get) return MAIL_NO_ENTRY;
    ClpbrdCnvInterface cnv{};
    get(&cnv);
    PlainHost host{part.charset, output};
    void* ctx = cnv.fpInitCnv ? cnv.fpInitCnv(&host, plainCallback, nullptr, state, s, 1, nullptr, 1) : nullptr;
    if (!ctx) return MAIL_STREAM;
    uint32_t result = MAIL_OK;
    for (uint32_t mode = kModeFirst;; mode = kModeNext) {
        uint32_t length = 0;
        int32_t progress = 0;
        result = read(container, 0, tokens, &length, &progress, kTokenChunk, mode);
        if (result) break;
        if (length > kTokenBuffer) {
            result = MAIL_MALFORMED;
            break;
        }
        result = walkTokens(cnv, ctx, tokens, length, part.charset, output);
        if (result || progress > kBodyComplete) break;
        // A reader that gives nothing and never completes would loop forever.
        if (length == 0) {
            result = MAIL_MALFORMED;
            break;
        }
    }
    if (cnv.fpDoneCnv) cnv.fpDoneCnv(ctx, 0);
    return result;
}

}  // namespace wrapsack
