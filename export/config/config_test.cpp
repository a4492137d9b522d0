// rqxExportConfig: one table of items and the values they leave behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "export/testing/driver_fixture.h"

namespace outfitter::testing {
namespace {

// The table drives one live context through a sequence of configuration calls and inspects the
// context and its services after them. Rows build on one another: the element map counts, the kept
// config string and the revision marks all depend on what earlier rows did. Reordering or
// inserting rows can therefore change what later ones must expect. The host options are not
// visible in the context, so they are read back through the services once the loop has ended.
struct Item {
    const char* what;
    uint32_t item, value;
    // Produces the data argument at the time the row runs.
    std::function<void*()> data;
    int64_t result;
    // Null when the returned value is all that the row checks.
    std::function<bool(ExportContext*, tag_TPZAPIServices*)> after;
};

TEST(ExportConfig, ItemsTakeEffect) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    uint32_t err = 0;
    // 0x2000 is kInitHtml. The context starts with the seven default element map entries, on which
    // the counts below rest.
    void* ctx = d.init(nullptr, binDir().c_str(), nullptr, &err, 0x2000);
    ASSERT_NE(ctx, nullptr);
    // The two lengths lie on either side of the limit of a 1024-byte field with its terminator.
    // They are static so that the lambdas can use them without a capture.
    static std::string s1023(1023, 'a'), s1024(1024, 'b');
    // The first text is null, as in the default entry of id 0, so the two match. The record cannot
    // be const because the call rewrites its id from 291 to 0.
    static RQXInfo e291{291, 0, {nullptr, const_cast<char*>("x"), nullptr, nullptr, nullptr, nullptr}};
    static RQXInfo e349{349, 0, {nullptr, const_cast<char*>("Replaced"), nullptr, nullptr, nullptr, nullptr}};
    // None of these ids is among the defaults, so each one is appended: the count goes from 7 to
    // 10, and the fourth makes it 11.
    static RQXInfo extra[4] = {{900, 0, {}}, {901, 0, {}}, {902, 0, {}}, {903, 0, {}}};
    // In the first row 0x880 combines 0x800 and 0x80. If the element map item were reached with
    // its null data, the result would be 6 and not 0.
    const Item items[] = {
        {"several bits: the first row only", 0x880, 1, [] { return nullptr; }, 0,
         [](ExportContext* c, tag_TPZAPIServices* g) { return g->bPicturePlaceholders == 1 && c->nElementMap == 7; }},
        {"config mode 4 refused", 0x100, 4, [] { return nullptr; }, 6,
         [](ExportContext*, tag_TPZAPIServices* g) { return g->bConfigModeSet == 0; }},
        {"config mode 3", 0x100, 3, [] { return nullptr; }, 0,
         [](ExportContext*, tag_TPZAPIServices* g) { return g->nConfigMode == 3 && g->bConfigModeSet == 1; }},
        {"1023 characters fit", 0x40, 0, [] { return s1023.data(); }, 0,
         [](ExportContext*, tag_TPZAPIServices* g) { return std::string(g->szConfigString) == s1023; }},
        {"1024 characters do not", 0x40, 0, [] { return s1024.data(); }, 6,
         [](ExportContext*, tag_TPZAPIServices* g) { return std::string(g->szConfigString) == s1023; }},
        {"opacity -5", 0x2000000, uint32_t(-5), [] { return nullptr; }, 0,
         [](ExportContext*, tag_TPZAPIServices* g) { return g->nOpacity == 0; }},
        {"opacity 50", 0x2000000, 50, [] { return nullptr; }, 0,
         [](ExportContext*, tag_TPZAPIServices* g) { return g->nOpacity == 50; }},
        {"opacity 250", 0x2000000, 250, [] { return nullptr; }, 0,
         [](ExportContext*, tag_TPZAPIServices* g) { return g->nOpacity == 100; }},
        {"id 291 is id 0, which replaces the entry of id 0 without a first text", 0x80, 0, [] { return &e291; }, 0,
         [](ExportContext* c, tag_TPZAPIServices*) {
             // A count still at 7 shows that the entry was replaced in slot 0 and not added.
             return e291.nId == 0 && c->nElementMap == 7 && std::string(c->apElementMap[0]->apszText[1]) == "x";
         }},
        {"an id present is replaced", 0x80, 0, [] { return &e349; }, 0,
         [](ExportContext* c, tag_TPZAPIServices*) {
             // Slot 1 holds id 349, the second row of the defaults.
             return c->nElementMap == 7 && std::string(c->apElementMap[1]->apszText[1]) == "Replaced";
         }},
        {"element map without data", 0x80, 0, [] { return nullptr; }, 6, nullptr},
        {"three more entries fill the first ten slots", 0x80, 0, [] { return &extra[0]; }, 0, nullptr},
        {"", 0x80, 0, [] { return &extra[1]; }, 0, nullptr},
        {"", 0x80, 0, [] { return &extra[2]; }, 0,
         [](ExportContext* c, tag_TPZAPIServices* g) { return c->nElementMap == 10 && g->pElementMap == c->apElementMap; }},
        {"the eleventh grows the array", 0x80, 0, [] { return &extra[3]; }, 0,
         [](ExportContext* c, tag_TPZAPIServices* g) {
             // Growing may move the array, so the pointer in the services must follow it. The
             // count is read there through a pointer and needs no update of its own.
             return c->nElementMap == 11 && g->pElementMap == c->apElementMap && *g->pElementMapCount == 11;
         }},
        {"revision marks without data", 0x400, 1, [] { return nullptr; }, 0,
         [](ExportContext*, tag_TPZAPIServices* g) {
             return g->bRevisionMarks == 1 && std::string(g->pRevisionMarks->pszInsertedLabel) == "Inserted:" &&
                    std::string(g->pRevisionMarks->pszDeletedLabel) == "Deleted:";
         }},
        {"revision marks off", 0x400, 0, [] { return nullptr; }, 0,
         [](ExportContext*, tag_TPZAPIServices* g) { return g->bRevisionMarks == 0 && g->pRevisionMarks == nullptr; }},
        {"password of 256 characters", 0x800000, 0, [] { return s1023.data(); }, 6, nullptr},
        {"show hidden text", 0x2000, 1, [] { return nullptr; }, 0,
         [](ExportContext*, tag_TPZAPIServices* g) { return (g->nWPFlags & 0x1) != 0; }},
        {"host option 3, value 2", 0x40000, 2, [] { return nullptr; }, 0, nullptr},
        {"unassigned bits go to the options record", 0x9, 1, [] { return nullptr; }, 0,
         [](ExportContext* c, tag_TPZAPIServices*) { return c->StreamOptions.nConfigBits == 0x9; }},
    };
    // A failed row does not stop the loop, so one wrong result early on can bring further failures
    // in rows that depend on it.
    for (const Item& it : items) {
        EXPECT_EQ(d.config(ctx, it.item, it.value, it.data()), it.result) << it.what;
        if (it.after) {
            EXPECT_TRUE(it.after(ctxOf(ctx), ctxOf(ctx)->pServices)) << it.what;
        }
    }
    HostOption three{3, 1, 0, {}};
    tag_TPZAPIServices* g = ctxOf(ctx)->pServices;
    ASSERT_TRUE(g->fpGetHostOption(g, &three));
    // The row with value 2 must have set 0x4 and cleared 0x2; other bits of the option are masked
    // out because the host may have set them.
    EXPECT_EQ(three.nValue & 0x6, 0x4u);
    HostOption one{1, 1, 0, {}};
    ASSERT_TRUE(g->fpGetHostOption(g, &one));
    // No row asks for this bit by itself: it is a side effect of the host option item.
    EXPECT_EQ(one.nValue & 0x1, 0x1u);
    d.shutdown(ctx);
}

}  // namespace
}  // namespace outfitter::testing
