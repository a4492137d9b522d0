// The header-variables walk, item by item in the order of the published
// layout; values are discarded unless kept in the context or the summary.
#include "dwg/file/header_vars.h"

#include "dwg/bits/bitstream.h"
#include "dwg/file/summary.h"

namespace draftmoor {
namespace {

// A reader over the walk that stops at the first failure.
class Walk {
public:
    explicit Walk(GFTPDWGsGlobal* g) : g_(g), v_(g->nVersion) {}
    int status() const { return s_; }
    bool ok() const { return s_ == kOk; }
    uint32_t v() const { return v_; }

    void B(int n = 1) { rep(n, [&] { return dwgBit(g_, nullptr); }); }
    void BS(int n = 1) { rep(n, [&] { return dwgBitShort(g_, nullptr); }); }
    void BL(int n = 1) { rep(n, [&] { return dwgBitLong(g_, nullptr); }); }
    void BD(int n = 1) { rep(n, [&] { return dwgBitDouble(g_, nullptr); }); }
    void RC(int n = 1) { rep(n, [&] { return dwgRawChar(g_, nullptr); }); }
    void RL(int n = 1) { rep(n, [&] { return dwgRawLong(g_, nullptr); }); }
    void RS(int n = 1) { rep(n, [&] { return dwgRawShort(g_, nullptr); }); }
    // From R2007 on the texts are in the section's string stream, not here.
    void TV(int n = 1) {
        if (v_ < kVerR2007) rep(n, [&] { return dwgVariableText(g_, nullptr, nullptr, nullptr, nullptr); });
    }
    void BLL(int n = 1) { rep(n, [&] { return dwgBitLongLong(g_, nullptr); }); }
    void H(int n = 1) { rep(n, [&] { return dwgHandle(g_, nullptr); }); }
    void CMC(int n = 1) { rep(n, [&] { return dwgCmColor(g_, nullptr, nullptr, nullptr); }); }
    void BD3(int n = 1) { rep(n, [&] { return dwg3BitDouble(g_, nullptr, nullptr, nullptr); }); }
    void RD2(int n = 1) { rep(n, [&] { return dwg2RawDouble(g_, nullptr, nullptr); }); }

    uint16_t bs() {
        uint16_t x = 0;
        if (ok()) s_ = dwgBitShort(g_, &x);
        return x;
    }
    uint64_t bl() {
        uint64_t x = 0;
        if (ok()) s_ = dwgBitLong(g_, &x);
        return x;
    }
    uint64_t h() {
        uint64_t x = 0;
        if (ok()) s_ = dwgHandle(g_, &x);
        return x;
    }
    void bd3(double* x, double* y) {
        if (ok()) s_ = dwg3BitDouble(g_, x, y, nullptr);
    }
    void rd2(double* x, double* y) {
        if (ok()) s_ = dwg2RawDouble(g_, x, y);
    }

private:
    template <class F>
    void rep(int n, F f) {
        for (int i = 0; i < n && s_ == kOk; ++i) s_ = f();
    }
    GFTPDWGsGlobal* g_;
    uint32_t v_;
    int s_ = kOk;
};

void storeDate(GFTPDWGsGlobal* g, tag_RQSummaryInfoEx* summary, int32_t slot, const char* name, uint64_t day,
               uint64_t ms, bool span) {
    if (summary == nullptr) return;
    uint64_t ft = 0;
    if (dwgFileTime(g->pGen, int64_t(day), int64_t(ms), span ? 1 : 0, &ft) != kOk) return;
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(ft >> (8 * i));
    dwgSumInfo(g->pObj, summary, slot, name, RQSUM_FILETIME, bytes, 8);
}

// One space's block of variables (paper or model).
void spaceVariables(Walk& w, DwgWindow* extents, DwgWindow* limits, uint64_t* ucs) {
    double ex0 = 0, ey0 = 0, ex1 = 0, ey1 = 0, lx0 = 0, ly0 = 0, lx1 = 0, ly1 = 0;
    w.BD3();                // insertion base
    w.bd3(&ex0, &ey0);      // extents minimum
    w.bd3(&ex1, &ey1);      // extents maximum
    w.rd2(&lx0, &ly0);      // limits minimum
    w.rd2(&lx1, &ly1);      // limits maximum
    w.BD();                 // elevation
    w.BD3(3);               // UCS origin, x and y directions
    uint64_t u = w.h();
    if (!w.ok()) return;
    dwgSetWindow(extents, ex0, ey0, ex1, ey1);
    dwgSetWindow(limits, lx0, ly0, lx1, ly1);
    *ucs = u;
    if (w.v() >= kVerR2000) {
        w.H();
        w.BS();
        w.H();
        w.BD3(6);
    }
}

}  // namespace

int dwgHeaderVariables(GFTPDWGsGlobal* g, tag_RQSummaryInfoEx* summary) {
    Walk w(g);
    const uint32_t v = g->nVersion;
    const bool r13r14 = v <= kVerR14;
    // 1, 2: from R2007 on the data's size in bits; R2013 adds REQUIREDVERSIONS.
    if (v >= kVerR2007) w.RL();
    if (v >= kVerR2013) w.BLL();
    w.BD(4);
    w.TV(4);
    w.BL(2);
    if (r13r14) w.BS();
    if (v <= kVerR2000) w.H();
    // 3: mode flags
    w.B(2);
    if (r13r14) w.B();
    w.B(6);
    w.B();
    if (r13r14) w.B();
    if (v >= kVerR2004) w.B();
    w.B(4);
    if (r13r14) w.B(2);
    w.B(2);
    if (r13r14) w.B();
    w.B(3);
    if (r13r14) w.B();
    w.B(2);
    // 4
    w.BS();
    if (r13r14) w.BS();
    w.BS(5);
    if (r13r14) w.BS();
    w.BS();
    if (r13r14) w.BS();
    w.BS();
    if (r13r14) w.BS();
    if (v >= kVerR2004) w.BL(3);
    // 5
    w.BS(19);
    w.BD(21);
    if (v <= kVerR2004) w.TV();
    // 6 to 8: dates
    uint64_t cDay = w.bl(), cMs = w.bl();
    if (w.ok()) storeDate(g, summary, RQSLOT_CREATED, "TDCREATE", cDay, cMs, false);
    uint64_t uDay = w.bl(), uMs = w.bl();
    if (w.ok()) storeDate(g, summary, RQSLOT_SAVED, "TDUPDATE", uDay, uMs, false);
    if (v >= kVerR2004) w.BL(3);
    uint64_t eDay = w.bl(), eMs = w.bl();
    if (w.ok()) storeDate(g, summary, RQSLOT_EDIT_TIME, "TDINDWG", eDay, eMs, true);
    w.BL(2);
    // 9
    if (!w.ok() || !g->bGraphics) return w.status();
    // 10
    w.CMC();
    w.H(v >= kVerR2007 ? 7 : 6);
    if (v >= kVerR2000) w.BD();
    // 11, 12
    spaceVariables(w, &g->winPaperExtents, &g->winPaperLimits, &g->hPaperUcs);
    spaceVariables(w, &g->winModelExtents, &g->winModelLimits, &g->hModelUcs);
    if (v >= kVerR2000) w.TV(2);
    // 13
    if (r13r14) {
        w.B(11);
        w.RC(2);
        w.B(2);
        w.RC(3);
        w.B();
        w.RC(4);
        w.BS(6);
        w.H();
    }
    // 14
    w.BD(9);
    if (v >= kVerR2007) {
        w.BD(2);
        w.BS();
        w.CMC();
    }
    if (v >= kVerR2000) {
        w.B(6);
        w.BS(3);
        if (v >= kVerR2007) w.BS();
    }
    // 15
    w.BD(8);
    if (r13r14) w.TV(5);
    if (v >= kVerR2000) {
        w.BD();
        w.B();
        w.BS();
        w.B(4);
    }
    // 16
    w.CMC(3);
    if (v >= kVerR2000) {
        w.BS(11);
        w.B(2);
        w.BS(4);
        w.B();
        w.BS();
    }
    if (v >= kVerR2007) w.B();
    if (v >= kVerR2010) {
        w.B();
        w.BD();
        w.TV();
        w.BD();
        w.TV();
    }
    // 17
    if (v >= kVerR2000) w.H(5);
    if (v >= kVerR2007) w.H(3);
    if (v >= kVerR2000) w.BS(2);
    // 18: table controls and dictionaries
    uint64_t* controls[9] = {&g->hBlockControl, &g->hLayerControl, &g->hStyleControl,
                             &g->hLinetypeControl, &g->hViewControl, &g->hUcsControl,
                             &g->hVportControl, &g->hAppIdControl, &g->hDimStyleControl};
    for (uint64_t* c : controls) {
        uint64_t x = w.h();
        if (w.ok()) *c = x;
    }
    if (v <= kVerR2000) {
        uint64_t x = w.h();
        if (w.ok()) g->hViewportHeaderControl = x;
    }
    {
        uint64_t a = w.h(), b = w.h(), c = w.h();
        if (w.ok()) {
            g->hGroupDict = a;
            g->hMlineStyleDict = b;
            g->hNamedObjectsDict = c;
        }
    }
    // 19
    if (v >= kVerR2000) {
        w.BS(2);
        w.TV(2);
        uint64_t a = w.h(), b = w.h(), c = w.h();
        if (w.ok()) {
            g->hLayoutDict = a;
            g->hPlotSettingsDict = b;
            g->hPlotStyleDict = c;
        }
    }
    if (v >= kVerR2004) {
        uint64_t a = w.h(), b = w.h();
        if (w.ok()) {
            g->hMaterialDict = a;
            g->hColorDict = b;
        }
    }
    if (v >= kVerR2007) {
        uint64_t a = w.h();
        if (w.ok()) g->hVisualStyleDict = a;
    }
    if (v >= kVerR2000) {
        w.BL();
        w.BS();
        uint16_t p = w.bs();
        if (p == 3) w.H();
        w.TV(2);
    }
    if (v >= kVerR2004) {
        w.RC(6);
        w.BS(2);
        w.RC(2);
        w.TV();
    }
    // 20
    {
        uint64_t* blocks[5] = {&g->hPaperSpaceBlock, &g->hModelSpaceBlock, &g->hLtypeByLayer, &g->hLtypeByBlock,
                               &g->hLtypeContinuous};
        for (uint64_t* b : blocks) {
            uint64_t x = w.h();
            if (w.ok()) *b = x;
        }
    }
    // 21
    if (v >= kVerR2007) {
        w.B();
        w.BL(2);
        w.BD(6);
        w.RC(2);
        w.BD(6);
        w.BS();
        w.RC();
        w.BD(3);
        w.BL();
        w.RC(4);
        w.B();
        w.CMC();
        w.H(3);
        w.RC();
        w.BD();
    }
    // 22
    if (v >= kVerR14) w.BS(4);
    w.RS();
    return w.status();
}

}  // namespace draftmoor
