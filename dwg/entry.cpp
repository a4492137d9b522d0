// The reader's entry point and the operations behind its context header:
// version sniffing, the choice of graphics or text-only output, page driving,
// page names, summary information and release.
#include <cstring>

#include "dwg/bits/bitstream.h"
#include "dwg/context.h"
#include "dwg/entry.h"
#include "dwg/file/containers.h"
#include "dwg/file/r15_file.h"
#include "dwg/file/summary.h"
#include "dwg/graphics/graphics.h"
#include "dwg/objects/object_record.h"
#include "dwg/text/text_emit.h"

namespace draftmoor {
namespace {

// Turns a host stream into a context whose header carries the reader's operations. startSrcDWG
// builds the context; startDocument checks the signature, picks the mode and opens the container.
// Text mode cuts its page lists up front, while graphics mode builds a page when gotoPage asks for
// it. readObject drains pMainObjList and asks for the next page once it is empty. Statuses from
// these steps reach the host through nLastError beside a null or 0 result. shutDownDWG releases
// the context's storage and then the context itself.
constexpr uint32_t kFormatIdDwg = 49;
constexpr uint32_t kSignatureBytes = 25;
constexpr size_t kGraphicsOptionOffset = 0x130;
// The longer side takes 32767 units and the other keeps the 11 by 8.5 proportion: 32767 * 8.5 / 11
// is 25319.95, cut to 25319.
constexpr int32_t kLandscape[4] = {0, 0, 32767, 25319};
constexpr int32_t kPortrait[4] = {0, 0, 25319, 32767};

// Several tags can share one code: AC1015 and AC1500 both give kVerR2000. startDocument compares
// the codes with < and <=, so their order has to follow the age of the formats.
uint32_t versionCode(int16_t digits) {
    switch (digits) {
        case 1004: return 1;
        case 1005: case 1006: return 2;
        case 1007: case 1008: case 1009: return 3;
        case 1010: case 1011: case 1012: return kVerR13;
        case 1013: case 1014: return kVerR14;
        case 1015: case 1500: return kVerR2000;
        case 1018: case 1800: return kVerR2004;
        case 1021: case 2100: return kVerR2007;
        case 1024: case 2400: return kVerR2010;
        case 1027: case 2700: return kVerR2013;
        default: return kVerUnknown;
    }
}

bool servicesPresent(GFTPDWGsGlobal* g) {
    return g != nullptr && g->pGen != nullptr && g->pObj != nullptr && g->header.pIOobj != nullptr;
}

void setError(GFTPDWGsGlobal* g, int status) { g->pGen->nLastError = uint32_t(status); }

int openStructure(GFTPDWGsGlobal* g) {
    // R2010 and R2013 take the R2004 route and R2007 has its own. summaryInfo groups the versions
    // the same way, so a new version belongs in both switches.
    switch (g->nVersion) {
        case kVerR13: case kVerR14: case kVerR2000: return dwgR15Init(g);
        case kVerR2004: case kVerR2010: case kVerR2013: return dwgR18Init(g);
        case kVerR2007: return dwgR21Init(g);
        default: return kUnsupported;
    }
}

// Checks the file's first bytes; the version code through *version.
int checkSignature(GFTPDWGsGlobal* g, uint32_t* version) {
    const uint8_t* b = g->pBuf;
    // The length test comes first because the checks below, and the code page read in
    // startDocument, index as far as byte 0x14.
    if (g->nEnd < kSignatureBytes || b[0] != 'A' || b[1] != 'C') return kMalformed;
    for (int i = 2; i < 6; ++i)
        if (b[i] < '0' || b[i] > '9') return kMalformed;
    for (int i = 6; i <= 10; ++i)
        if (b[i] != 0) return kMalformed;
    if (b[12] != 0 && b[12] != 1 && b[12] != 3) return kMalformed;
    int digits = (b[2] - '0') * 1000 + (b[3] - '0') * 100 + (b[4] - '0') * 10 + (b[5] - '0');
    *version = versionCode(int16_t(digits));
    return kOk;
}

void fillProfile(GFTPDWGsGlobal* g, _GFTPprofile* p) {
    p->nFormatID = kFormatIdDwg;
    p->nSrcFlags = 1;
    p->nColorFormat = 4;
    p->nPages = 0;
    p->llHostReserved = 0;
    p->bBigEndianUnicode = 0;
    const int32_t* rc = g->bGraphics ? kLandscape : kPortrait;
    p->dPageWidth = g->bGraphics ? 11.0 : 8.5;
    p->dPageHeight = g->bGraphics ? 8.5 : 11.0;
    memcpy(p->rcPage, rc, sizeof p->rcPage);
    // The header came zeroed, so in text mode this pointer stays null.
    if (g->bGraphics) g->header.fpGetPageNames = getPageNamesDWG;
    g->dUnitsPerInch = kUnitsPerInch;
}

int startDocument(GFTPDWGsGlobal* g, _GFTPprofile* profile) {
    _GFTPIOobj* io = g->header.pIOobj;
    if (io->qnOpenFunc == nullptr || io->qnOpenFunc(io) == 0) {
        ErrorLog("startSrcDWG(): qnOpenFunc() failed");
        return kMalformed;
    }
    int s = dwgReadBuf(g, 0, kSignatureBytes);
    if (s != kOk) return s;
    uint32_t version = 0;
    s = checkSignature(g, &version);
    if (s != kOk) return s;
    g->nVersion = version;
    g->nCodePage = int16_t(uint16_t(g->pBuf[0x13] | (g->pBuf[0x14] << 8)));
    g->nDocCharSet = dwgCharSet(nullptr, g->nCodePage);
    profile->nCharSet = g->nDocCharSet;
    uint32_t option = 0;
    if (profile->pOptions != nullptr)
        memcpy(&option, static_cast<const uint8_t*>(profile->pOptions) + kGraphicsOptionOffset, 4);
    // Graphics needs both a nonzero option and a version up to R2004; later drawings are read as
    // text whatever the option says. fillProfile takes the page shape from this choice, so it must
    // be settled first.
    g->bGraphics = (option != 0 && g->nVersion <= kVerR2004) ? 1 : 0;
    fillProfile(g, profile);
    if (g->nVersion < kVerR13) return kUnsupported;
    s = openStructure(g);
    if (s != kOk) return s;
    if (g->bGraphics) {
        s = dwgInitGraphics(g);
        if (s != kOk) return s;
        if (profile->nPages < 1) {
            ErrorLog("startSrcDWG(): No pages found");
            return kNothingFound;
        }
    } else {
        // The text path is the same for each container once openStructure has run. dwgPageText
        // must move the objects out of pMainObjList into the page lists, as gotoPage refuses to
        // load page 1 over a list that still holds objects.
        s = dwgR15Text(g);
        if (s != kOk) return s;
        s = dwgPageText(profile, &g->pMainObjList, &g->rgpObjListPages, &g->nPageLists);
        if (s != kOk) return s;
    }
    g->nCurPage = 0;
    // A single page is loaded now, so its failure fails the start, and a count below 1 fails here
    // too. With more pages, the first readObject asks for page nCurPage + 1, which is 1.
    if (profile->nPages <= 1 && gotoPageDWG(g, 1) == 0) return int(g->pGen->nLastError);
    return kOk;
}

_GFTPobject* readObject(void* context) {
    GFTPDWGsGlobal* g = ctxOf(context);
    if (!servicesPresent(g)) return nullptr;
    for (;;) {
        while (g->pMainObjList != nullptr) {
            _GFTPobject* o = g->pObj->GFremoveObjList(g->pObj, &g->pMainObjList, 0);
            if (o != nullptr) return o;
        }
        // Past the last page this fails with kBadArgument, so a normal read ends here as well. The
        // guarded form is called, so a failed allocation comes back as 0 instead of unwinding
        // through the loop.
        if (gotoPageDWG(g, g->nCurPage + 1) == 0) {
            ErrorLog("\ngetObjectDWG(): gotoPageDWG() failed on file...");
            return nullptr;
        }
    }
}

int gotoPage(void* context, int32_t page) {
    GFTPDWGsGlobal* g = ctxOf(context);
    if (g == nullptr || g->header.pProfile == nullptr || g->pGen == nullptr) return 0;
    _GFTPprofile* p = g->header.pProfile;
    if (page < 1 || page > p->nPages) {
        setError(g, kBadArgument);
        return 0;
    }
    if (g->bGraphics) {
        int s = dwgPageGraphics(g, page);
        if (s != kOk) {
            setError(g, s);
            return 0;
        }
    } else {
        if (g->rgpObjListPages == nullptr || uint32_t(page) > g->nPageLists) {
            ErrorLog("gotoPageDWG(): No page object list array");
            setError(g, kBadArgument);
            return 0;
        }
        if (g->pMainObjList != nullptr) {
            // Asking again for the page already loaded succeeds while it still has unread objects;
            // its empty slot shows that the list was moved out.
            if (page == g->nCurPage && g->rgpObjListPages[page - 1] == nullptr) return 1;
            ErrorLog("gotoPageDWG(): Main object list not empty");
            setError(g, kBadArgument);
            return 0;
        }
        // Ownership moves from the slot to pMainObjList. Clearing the slot keeps shutDown from
        // freeing the list twice and lets a page be read once only: a second request finds null
        // and fails below.
        g->pMainObjList = g->rgpObjListPages[page - 1];
        g->rgpObjListPages[page - 1] = nullptr;
        g->nCurPage = page;
    }
    if (g->pMainObjList == nullptr) {
        setError(g, kBadArgument);
        return 0;
    }
    return 1;
}

int summaryInfo(void* context, tag_RQSummaryInfoEx* record, int32_t release) {
    GFTPDWGsGlobal* g = ctxOf(context);
    if (g == nullptr || g->pGen == nullptr) return 0;
    // A release call succeeds before the record is looked at.
    if (release != 0) return 1;
    int s;
    switch (g->nVersion) {
        case kVerR13: case kVerR14: case kVerR2000: s = dwgR15SumInfo(g, record); break;
        case kVerR2004: case kVerR2010: case kVerR2013: s = dwgR18SumInfo(g, record); break;
        case kVerR2007: s = dwgR21SumInfo(g, record); break;
        default: s = kUnsupported; break;
    }
    if (s == kOk) return 1;
    setError(g, s);
    ErrorLog("\ngetSummaryInfoExDWG(): dwgRXXSumInfo() failed on file...");
    return 0;
}

// Skips null names, so a partly built list can be released, and resets both fields, so a repeated
// call finds nothing left and pageNames can build afresh.
void freePageNames(GFTPDWGsGlobal* g) {
    tag_TPZAPIServices* gen = g->pGen;
    if (g->rgpbPageNames != nullptr) {
        for (uint32_t i = 0; i < g->nPageNames; ++i)
            if (g->rgpbPageNames[i]) gen->fpFree(gen->pHeapCtx, g->rgpbPageNames[i]);
        gen->fpFree(gen->pHeapCtx, g->rgpbPageNames);
    }
    g->rgpbPageNames = nullptr;
    g->nPageNames = 0;
}

int pageNames(void* context, uint32_t* count, char*** names) {
    GFTPDWGsGlobal* g = ctxOf(context);
    if (g == nullptr || count == nullptr || names == nullptr || g->header.pProfile == nullptr || g->pGen == nullptr)
        return 0;
    *count = 0;
    *names = nullptr;
    const int32_t pages = g->header.pProfile->nPages;
    if (pages <= 0) return 1;
    // The list is built once and later calls hand out the same pointers. The context keeps
    // ownership, so they last until shutDown.
    if (g->rgpbPageNames == nullptr) {
        int s = dwgBuildPageNames(g);
        if (s != kOk) {
            // A list built part of the way is not handed out later as if whole.
            freePageNames(g);
            setError(g, s);
            return 0;
        }
    }
    *count = g->nPageNames;
    *names = g->rgpbPageNames;
    return 1;
}

void shutDown(void* context) {
    GFTPDWGsGlobal* g = ctxOf(context);
    if (g == nullptr || g->header.pProfile == nullptr || g->pGen == nullptr || g->pObj == nullptr) return;
    _GFTPgfifServices* t = g->pObj;
    freePageNames(g);
    dwgFree(g, g->pBuf);
    if (g->pClasses != nullptr) {
        for (uint32_t i = 0; i < g->nClasses; ++i) dwgFree(g, g->pClasses[i].pName);
        dwgFree(g, g->pClasses);
    }
    dwgFree(g, g->pObjectMap);
    dwgFree(g, g->pMapByHandle);
    dwgFreeContainers(g);
    dwgFree(g, g->obj.pHandles);
    dwgFreeGraphics(g);
    if (g->pMainObjList != nullptr) t->GFfreeObjList(t, &g->pMainObjList);
    if (g->rgpObjListPages != nullptr) {
        for (uint32_t i = 0; i < g->nPageLists; ++i)
            if (g->rgpObjListPages[i]) t->GFfreeObjList(t, &g->rgpObjListPages[i]);
        dwgFree(g, g->rgpObjListPages);
    }
    // Last, since the releases above work through g.
    t->GFfree(t, g);
}

}  // namespace

// The operations reached through the handle. No exception leaves them: a
// failed allocation fails the operation with error 2.
template <class R, class F>
R guarded(void* context, R failed, F&& operation) noexcept {
    try {
        return operation();
    } catch (...) {
        GFTPDWGsGlobal* g = ctxOf(context);
        if (g != nullptr && g->pGen != nullptr) setError(g, kNoMemory);
        ErrorLog("draftmoor: allocation failed");
        return failed;
    }
}

_GFTPobject* getObjectDWG(void* context) {
    // The result type is spelled out because nullptr alone would make R std::nullptr_t.
    return guarded<_GFTPobject*>(context, nullptr, [&] { return readObject(context); });
}
int gotoPageDWG(void* context, int32_t page) {
    return guarded(context, 0, [&] { return gotoPage(context, page); });
}
int getSummaryInfoExDWG(void* context, tag_RQSummaryInfoEx* record, int32_t release) {
    return guarded(context, 0, [&] { return summaryInfo(context, record, release); });
}
int getPageNamesDWG(void* context, uint32_t* count, char*** names) {
    return guarded(context, 0, [&] { return pageNames(context, count, names); });
}
void shutDownDWG(void* context) {
    guarded(context, 0, [&] {
        shutDown(context);
        return 0;
    });
}

}  // namespace draftmoor

using namespace draftmoor;

extern "C" DWG_EXPORT void* startSrcDWG(_GFTPIOobj* io, _GFTPprofile* profile) {
    if (io == nullptr || profile == nullptr || profile->pObjServices == nullptr || profile->pGenServices == nullptr)
        return nullptr;
    _GFTPgfifServices* t = profile->pObjServices;
    tag_TPZAPIServices* gen = profile->pGenServices;
    gen->nLastError = 0;
    GFTPDWGsGlobal* g = nullptr;
    try {
        // Zeroed memory matters: shutDown tests pointers for null to learn what a start cut short
        // had built.
        g = static_cast<GFTPDWGsGlobal*>(t->GFcalloc(t, 1, sizeof(GFTPDWGsGlobal)));
        if (g == nullptr) {
            gen->nLastError = kNoMemory;
            return nullptr;
        }
        g->header.nSignature = GF_SIGNATURE_DWG;
        g->header.pIOobj = io;
        g->header.pProfile = profile;
        g->header.fpGetObject = getObjectDWG;
        g->header.fpShutDown = shutDownDWG;
        g->header.fpGotoPage = gotoPageDWG;
        g->header.fpGetSummaryInfoEx = [](void* h, void* info, int32_t release) {
            return getSummaryInfoExDWG(h, static_cast<tag_RQSummaryInfoEx*>(info), release);
        };
        g->pObj = t;
        g->pGen = gen;
        g->pBuf = static_cast<uint8_t*>(t->GFmalloc(t, kReadBufferStart));
        if (g->pBuf == nullptr) {
            g->nBufSize = 0;
            gen->nLastError = kNoMemory;
            t->GFfree(t, g);
            return nullptr;
        }
        g->nBufSize = kReadBufferStart;
        int s = startDocument(g, profile);
        if (s != kOk) {
            ErrorLog("\nstartSrcDWG(): Error initializing file...");
            shutDownDWG(g);
            // Written through the local gen, as g is gone by now, and after the shutdown so that
            // the reason for the failure is the status left behind.
            gen->nLastError = uint32_t(s);
            return nullptr;
        }
        // On request 1 the host gets the handle made by GFvectorize in place of the context,
        // provided both function pointers are there.
        if (profile->nRequest == 1 && t->GFvectorizeAvailable != nullptr && t->GFvectorize != nullptr) {
            void* v = t->GFvectorize(t, g);
            if (v == nullptr) ErrorLog("startSrcDWG(): GFvectorize() failed");
            return v;
        }
        return g;
    } catch (...) {
        // What the start had built goes with the context.
        if (g != nullptr && g->pGen != nullptr) shutDownDWG(g);
        gen->nLastError = kNoMemory;
        return nullptr;
    }
}
