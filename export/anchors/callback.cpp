// rqxCallBack: what the exporters ask of the driver while they write.
#include "export/anchors/callback.h"
#include "export/context/unguarded.h"
#include "export/anchors/split.h"
#include "export/context/file_list.h"

namespace outfitter {

namespace {

// Codes without a case of their own pass through unchanged below 74 and become 0 from 74 up: 41
// stays 41, 80 gives 0. Codes 51 to 54 read pServices, so it must be set by then.
uint32_t mapCharSet(ExportContext* c, uint32_t cs) {
    switch (cs) {
    case 25: case 28: case 33: case 34: case 36: case 38: case 50: return 7;
    case 26: case 29: case 40: return 8;
    case 27: return 12;
    case 30: return 5;
    case 31: case 39: return 6;
    case 32: return 9;
    case 35: return 10;
    case 37: return 11;
    case 51: case 52: case 53: case 54: return c->pServices->nOutCharSet;
    default: return cs >= 74 ? 0 : cs;
    }
}

// Here b is a percentage of the current block, scaled to the block's share of the whole. With a
// share of 40, 10 already done and b = 50, p is 20, so nProgress grows by 10. A repeated or
// smaller report returns 1 without asking the client, and the total stops at 99.
intptr_t progress(ExportContext* c, intptr_t b) {
    int64_t p = int64_t(b) * int64_t(c->nBlockShare) / 100;
    if (p > int64_t(c->nBlockDone) && p <= int64_t(c->nBlockShare)) {
        uint64_t v = uint64_t(c->nProgress) + uint64_t(p - int64_t(c->nBlockDone));
        c->nProgress = uint32_t(v > 99 ? 99 : v);
        c->nBlockDone = uint32_t(p);
        return intptr_t(rqxContinueCallBack(c, c->nProgress));
    }
    return 1;
}

}  // namespace

namespace {

// The id decides what b means: a percentage for 2, a character set for 3, a file name for 5.
intptr_t callBack(void* context, int32_t id, intptr_t b) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c) return 0;
    switch (id) {
    case 1: return reinterpret_cast<intptr_t>(splitPage(c));
    case 2: return progress(c, b);
    case 3: return intptr_t(mapCharSet(c, uint32_t(b)));
    case 4: return reinterpret_cast<intptr_t>(c->pClientData1);
    case 5: return rqxFileRefList(c, reinterpret_cast<const char*>(b)) ? 1 : 0;
    case 6: return reinterpret_cast<intptr_t>(c->pClientData2);
    default: return 0;
    }
}

}  // namespace

// The exporter's callback: nothing thrown gets out to the exporter.
intptr_t rqxCallBack(void* context, int32_t id, intptr_t, intptr_t b) {
    return Guarded(intptr_t(0), [&] { return callBack(context, id, b); });
}

}  // namespace outfitter
