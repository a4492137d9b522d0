// rqxExportConfig: one configuration item per call, chosen by the first item
// bit set in the order of the table below.
#include <cstring>

#include "export/context/export_api.h"
#include "export/config/config.h"

namespace outfitter {

namespace {

// Settings arrive as an item mask, a number and an untyped pointer, and are spread over three
// places: the services table, the host options and the stream options of the context. The
// dispatcher tests item bits in a fixed order and returns after the first match. Small helpers
// change flag words and text fields, while revision marks get a record of their own on the
// services heap. Refused values give kErrInternal and failed allocations kErrMemory.
constexpr size_t kConfigText = 1024;
constexpr size_t kPassword = 256;

// Any value other than 0 switches on. The mask may hold several bits, which then change together.
void onOff(uint32_t* word, uint32_t bit, uint32_t value) {
    if (value)
        *word |= bit;
    else
        *word &= ~bit;
}

// The field must be 1024 bytes long. Null or empty text clears it, and text that is too long
// leaves the old contents in place.
int64_t setText1024(char* field, const char* text) {
    if (!text || !*text) {
        memset(field, 0, kConfigText);
        return 0;
    }
    size_t n = strlen(text);
    // One byte is kept for the terminator: 1023 characters fit and 1024 are refused. The clearing
    // below supplies that terminator, since the copy leaves it out.
    if (n > kConfigText - 1) return kErrInternal;
    memset(field, 0, kConfigText);
    memcpy(field, text, n);
    return 0;
}

// All three host option items also switch on bit 0x1 of option 1, whatever their value is. The
// current options are read first so that the bits not concerned here survive the write.
int64_t hostOptions(ExportContext* c, uint32_t item, uint32_t value) {
    tag_TPZAPIServices* g = c->pServices;
    if (!g->fpSetHostOption || !g->fpGetHostOption) return kErrInternal;
    HostOption one{1, 1, 0, {}};
    if (g->fpGetHostOption(g, &one)) g->fpSetHostOption(g, &one);
    one.nValue |= 0x1;
    g->fpSetHostOption(g, &one);
    HostOption three{3, 1, 0, {}};
    if (g->fpGetHostOption(g, &three)) g->fpSetHostOption(g, &three);
    if (item & 0x10000) {
        onOff(&three.nValue, 0x1, value);
    } else if (item & 0x20000) {
        onOff(&three.nValue, 0x8, value);
    } else if (value == 1) {
        // The bits 0x2 and 0x4 exclude each other. With value 2, an old 0x3 becomes 0x7 and then
        // 0x5; a value other than 1 or 2 clears both, leaving 0x1.
        three.nValue = (three.nValue | 0x2) & ~0x4u;
    } else if (value == 2) {
        three.nValue = (three.nValue | 0x4) & ~0x2u;
    } else {
        three.nValue &= ~0x6u;
    }
    g->fpSetHostOption(g, &three);
    return 0;
}

}  // namespace

// The texts go before the record that holds their pointers. bRevisionMarks is left alone, so a
// caller that keeps the services in use has to set it, as setRevisionMarks does.
void freeRevisionMarks(ExportContext* c) {
    tag_TPZAPIServices* g = c->pServices;
    RevisionMarkRecord* r = g->pRevisionMarks;
    if (!r) return;
    xFree(c, r->pszInsertedLabel);
    xFree(c, r->pszDeletedLabel);
    if (r->ppAuthorStyles) {
        for (uint32_t i = 0; i < r->nAuthorStyles; ++i) xFree(c, r->ppAuthorStyles[i]);
        xFree(c, r->ppAuthorStyles);
    }
    xFree(c, r->pszRevisionHeadTemplate);
    xFree(c, r->pszRevisionTailTemplate);
    xFree(c, r);
    g->pRevisionMarks = nullptr;
}

// Each call replaces the whole record. The old one is freed before data is read, so data must not
// point to the record in use.
int64_t setRevisionMarks(ExportContext* c, uint32_t value, const RevisionMarkRecord* d) {
    tag_TPZAPIServices* g = c->pServices;
    freeRevisionMarks(c);
    if (value == 0) {
        g->bRevisionMarks = 0;
        return 0;
    }
    auto* r = static_cast<RevisionMarkRecord*>(xCalloc(c, 1, sizeof(RevisionMarkRecord)));
    if (!r) {
        g->bRevisionMarks = 0;
        return kErrMemory;
    }
    g->bRevisionMarks = 1;
    // The record is installed before it is filled. If a later copy fails, the part already built
    // stays reachable and the next freeRevisionMarks releases it.
    g->pRevisionMarks = r;
    if (!d) {
        r->nRecTag = RQ_RECORD_TAG;
        r->nRecSize = sizeof(RevisionMarkRecord);
        r->nInsertedTitle = 3;
        r->nDeletedTitle = 3;
        // The 16 zeroed bytes hold the 9 or 8 characters of the default label and its terminator;
        // the lengths below do not count the terminator.
        r->pszInsertedLabel = static_cast<char*>(xCalloc(c, 1, 16));
        r->pszDeletedLabel = static_cast<char*>(xCalloc(c, 1, 16));
        if (!r->pszInsertedLabel || !r->pszDeletedLabel) return kErrMemory;
        memcpy(r->pszInsertedLabel, "Inserted:", 9);
        memcpy(r->pszDeletedLabel, "Deleted:", 8);
        r->nInsertedLabelLen = 9;
        r->nDeletedLabelLen = 8;
        return 0;
    }
    // The leading 16 bytes are taken over as they are. Texts are duplicated further down, so the
    // client may release its own after the call.
    memcpy(r, d, 16);
    r->bRevisionSummary = d->bRevisionSummary;
    r->nDeletedTitle = d->nDeletedTitle;
    r->nDeletedLabelCharSet = d->nDeletedLabelCharSet;
    r->nInsertedTitle = d->nInsertedTitle;
    r->nInsertedLabelCharSet = d->nInsertedLabelCharSet;
    // A label needs both a length and a pointer; otherwise the zeroed record keeps null and 0.
    if (d->nDeletedLabelLen && d->pszDeletedLabel) {
        r->pszDeletedLabel = xStrNDup(c, d->pszDeletedLabel, d->nDeletedLabelLen);
        if (!r->pszDeletedLabel) return kErrMemory;
        r->nDeletedLabelLen = d->nDeletedLabelLen;
    }
    if (d->nInsertedLabelLen && d->pszInsertedLabel) {
        r->pszInsertedLabel = xStrNDup(c, d->pszInsertedLabel, d->nInsertedLabelLen);
        if (!r->pszInsertedLabel) return kErrMemory;
        r->nInsertedLabelLen = d->nInsertedLabelLen;
    }
    if (d->nAuthorStyles && d->ppAuthorStyles) {
        r->ppAuthorStyles = static_cast<char**>(xCalloc(c, d->nAuthorStyles, sizeof(char*)));
        if (!r->ppAuthorStyles) return kErrMemory;
        r->nAuthorStyles = d->nAuthorStyles;
        for (uint32_t i = 0; i < d->nAuthorStyles; ++i) {
            const char* n = d->ppAuthorStyles[i];
            // An empty style keeps its place as a null slot, so later authors do not move: the
            // styles a, empty, c fill slots 0 and 2 with a count of 3.
            if (!n || !*n) continue;
            r->ppAuthorStyles[i] = xStrDup(c, n);
            if (!r->ppAuthorStyles[i]) return kErrMemory;
        }
    }
    if (d->pszRevisionHeadTemplate && *d->pszRevisionHeadTemplate) {
        r->pszRevisionHeadTemplate = xStrDup(c, d->pszRevisionHeadTemplate);
        if (!r->pszRevisionHeadTemplate) return kErrMemory;
    }
    if (d->pszRevisionTailTemplate && *d->pszRevisionTailTemplate) {
        r->pszRevisionTailTemplate = xStrDup(c, d->pszRevisionTailTemplate);
        if (!r->pszRevisionTailTemplate) return kErrMemory;
    }
    return 0;
}

}  // namespace outfitter

using namespace outfitter;

// What data must point to depends on the item: a RevisionMarkRecord for 0x400, an RQXInfo for
// 0x80, and text for 0x40, 0x800000 and 0x1000000. The other items ignore it.
extern "C" int64_t rqxExportConfigUnguarded(void* context, uint32_t item, uint32_t value, void* data) {
    auto* c = static_cast<ExportContext*>(context);
    if (!c || !c->pServices) return kErrInternal;
    tag_TPZAPIServices* g = c->pServices;
    if (item & 0x800) {
        g->bPicturePlaceholders = value ? 1 : 0;
        return 0;
    }
    if (item & 0x400) return setRevisionMarks(c, value, static_cast<const RevisionMarkRecord*>(data));
    if (item & 0x80) return setElementMapEntry(c, static_cast<RQXInfo*>(data));
    if (item & 0x40) return setText1024(g->szConfigString, static_cast<const char*>(data));
    if (item & 0x100) {
        // The test comes before both assignments, so a refused mode leaves the earlier setting
        // valid.
        if (value > 3) return kErrInternal;
        g->nConfigMode = value;
        g->bConfigModeSet = 1;
        return 0;
    }
    struct Flag {
        uint32_t item;
        uint32_t* word;
        uint32_t bit;
    };
    // The rows hold addresses inside the services table, so they are built on each call. Their
    // order counts: item 0x3000 matches 0x1000 first and changes bit 0x8 alone.
    const Flag wp[] = {{0x1000, &g->nWPFlags, 0x8}, {0x2000, &g->nWPFlags, 0x1}, {0x4000, &g->nWPFlags, 0x4},
                       {0x8000, &g->nWPFlags, 0x2}};
    for (const Flag& f : wp)
        if (item & f.item) {
            onOff(f.word, f.bit, value);
            return 0;
        }
    if (item & (0x10000 | 0x20000 | 0x40000)) return hostOptions(c, item, value);
    const Flag pg[] = {{0x80000, &g->nPGFlags, 0x1}, {0x100000, &g->nPGFlags, 0x2}, {0x200000, &g->nPGFlags, 0x8},
                       {0x400000, &g->nPGFlags, 0x4}};
    for (const Flag& f : pg)
        if (item & f.item) {
            onOff(f.word, f.bit, value);
            return 0;
        }
    if (item & 0x800000) {
        const char* pw = static_cast<const char*>(data);
        // Up to 255 characters are accepted. Null is refused, but an empty string passes and
        // clears the password.
        if (!pw || strlen(pw) >= kPassword) return kErrInternal;
        memset(g->szPassword, 0, sizeof g->szPassword);
        memcpy(g->szPassword, pw, strlen(pw));
        return 0;
    }
    if (item & 0x1000000) return setText1024(g->szToggleLabel, static_cast<const char*>(data));
    if (item & 0x2000000) {
        // The value is read as signed, so 0xFFFFFFFB is -5 and becomes 0, while 250 is cut to 100.
        int32_t v = int32_t(value);
        g->nOpacity = v <= 0 ? 0 : v >= 100 ? 100 : uint32_t(v);
        return 0;
    }
    // No known item matched, so the whole mask is applied: item 0x9 with value 1 sets both bits
    // 0x1 and 0x8.
    onOff(&c->StreamOptions.nConfigBits, item, value);
    return 0;
}
