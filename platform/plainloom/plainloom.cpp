// Stand-in for the outside plain-text converter: the converter interface of
// the markup converters, turning the token stream into plain text. Text runs
// are written through the host callback's code 2 (converted into the host's
// character set when the run's differs and the services can convert),
// paragraph and line breaks as CR LF, tabs and cell ends as tabs; every other
// token is passed over. At start it asks the host for the text's character
// set (code 25; a charset token overrides it) and whether to write a header
// (code 23; none is ever written). Text goes out in the services' output
// character set.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/cnv_interface.h"
#include "common/i18n.h"

namespace {

constexpr uint32_t kAskHeader = 23;
constexpr uint32_t kAskCharSet = 25;
constexpr uint32_t kCharSetUtf16 = 51;

struct PlainContext {
    void* host;
    CnvCallback callback;
    tag_TPZAPIServices* services;
    uint32_t textCharSet;  // the host's answer, then the last charset token's
};

bool write(PlainContext* c, const void* bytes, size_t n) {
    return n == 0 || c->callback(c->host, cbWrite, const_cast<void*>(bytes), n) != 0;
}

// Text in another 8-bit character set than the host's, through the services'
// two-call conversion into nOutCharSet.
bool writeConverted(PlainContext* c, const uint8_t* text, uint32_t n) {
    tag_TPZAPIServices* s = c->services;
    if (!s->fpYtoX || c->textCharSet == kCharSetUtf16 || s->nOutCharSet == kCharSetUtf16 || n > INT32_MAX / 4)
        return write(c, text, n);
    tag_RQ_I18NSTR in{reinterpret_cast<char*>(const_cast<uint8_t*>(text)), int32_t(n), 0};
    tag_RQ_I18NSTR out{nullptr, 0, 0};
    bool ok = false;
    if (s->fpYtoX(s, c->textCharSet, &in, &out, '?') && out.nLength > 0) {
        std::vector<char> buf(size_t(out.nLength) + 2);
        out.pcString = buf.data();
        if (s->fpYtoX(s, c->textCharSet, &in, &out, '?')) ok = write(c, buf.data(), size_t(out.nLength));
    }
    return ok || write(c, text, n);
}

uint32_t tokenSize(const uint8_t* t) { return cnvU32(t + 1); }

uint32_t onText(void* ctx, const uint8_t* t) {
    auto* c = static_cast<PlainContext*>(ctx);
    uint32_t size = tokenSize(t);
    if (size < 9) return CNV_TOKEN_FAILED;
    uint32_t n = cnvU32(t + 5);
    if (n > size - 9) return CNV_TOKEN_FAILED;
    uint32_t target = c->services ? c->services->nOutCharSet : 0;
    bool convert = c->textCharSet && target && c->textCharSet != target;
    bool ok = convert ? writeConverted(c, t + 9, n) : write(c, t + 9, n);
    return ok ? size : CNV_TOKEN_FAILED;
}

uint32_t onCharSet(void* ctx, const uint8_t* t) {
    uint32_t size = tokenSize(t);
    if (size < 9) return CNV_TOKEN_FAILED;
    static_cast<PlainContext*>(ctx)->textCharSet = cnvU32(t + 5);
    return size;
}

uint32_t onBreak(void* ctx, const uint8_t* t) {
    return write(static_cast<PlainContext*>(ctx), "\r\n", 2) ? tokenSize(t) : CNV_TOKEN_FAILED;
}

uint32_t onTab(void* ctx, const uint8_t* t) {
    return write(static_cast<PlainContext*>(ctx), "\t", 1) ? tokenSize(t) : CNV_TOKEN_FAILED;
}

const CnvTokenHandler* handlers() {
    static CnvTokenHandler table[CNV_HANDLER_SLOTS] = {};
    table[textTokenID] = onText;
    table[charSetTokenID] = onCharSet;
    table[paraBreakTokenID] = onBreak;
    table[lineBreakTokenID] = onBreak;
    table[pageBreakTokenID] = onBreak;
    table[tabTokenID] = onTab;
    table[nextCellTokenID] = onTab;
    return table;
}

void* initCnv(void* host, CnvCallback callback, void*, CnvStreamState*, tag_TPZAPIServices* services, uint32_t,
              tag_RQXSAOpenStreamOptions*, uint32_t) {
    if (!callback) return nullptr;
    auto* c = new (std::nothrow) PlainContext{host, callback, services, 0};
    if (!c) return nullptr;
    uint32_t charset = 0;
    if (callback(host, kAskCharSet, &charset, sizeof charset) == 0) c->textCharSet = charset;
    callback(host, kAskHeader, nullptr, 0);
    return c;
}

int doneCnv(void* ctx, int) {
    delete static_cast<PlainContext*>(ctx);
    return 1;
}

int initChunk(void*, uint32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) { return 1; }
int doneChunk(void*) { return 1; }
int endPage(void*) { return 1; }

}  // namespace

extern "C" __attribute__((visibility("default"))) void GetClpbrdCnvInterface(ClpbrdCnvInterface* record) {
    if (!record) return;
    record->fpDoneCnv = doneCnv;
    record->afpTokenHandlers = handlers();
    record->fpInitCnv = initCnv;
    record->fpInitChunk = initChunk;
    record->fpDoneChunk = doneChunk;
    record->fpEndPage = endPage;
    record->pReserved = nullptr;
    record->nTokenIds = CNV_TOKEN_IDS;
}
