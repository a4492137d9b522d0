// startSrcVSD opens the input as a compound file through the OLE storage
// library, reads its "VisioDocument" stream whole, loads the document and
// its page table, and then hands out the pages' objects one per call.
#include "vsd/reader/entry.h"

#include <cstring>
#include <new>

#include "vsd/reader/context.h"
#include "vsd/reader/header_footer.h"
#include "vsd/reader/objects.h"
#include "vsd/reader/page_builder.h"

namespace plancraft {

namespace {

const char kOleLibrary[] = "Cellarfile.dll";
// These are the first four of the eight bytes that open a compound file.
const uint8_t kOleSignature[4] = {0xD0, 0xCF, 0x11, 0xE0};

void SetError(VsdContext* g, int status) { g->zapi->nLastError = uint32_t(status); }

// The document stream's header, size and bytes; then the model and pages.
int vsdInitPages(VsdContext* g) {
    // The page table gets foreground pages only. Five pages of which two are backgrounds give
    // three entries, and that count goes both to the context and to the reader's fields. The model
    // reports a failed count as 0xFFFFFFFF, which is taken as zero here.
    VsdDocument* doc = g->doc;
    ReaderFields& f = doc->fields;
    const uint32_t all = doc->cPages(), backgrounds = doc->cBackgroundPages();
    // The subtraction is done in 64 bits, so more backgrounds than pages gives a negative number,
    // which the next line turns into 0 rather than a huge count.
    const int64_t count = all == 0xFFFFFFFF ? 0 : int64_t(all) - int64_t(backgrounds == 0xFFFFFFFF ? 0 : backgrounds);
    g->pageCount = int32_t(count > 0 ? count : 0);
    f.pageCount = g->pageCount;
    // At least one entry is asked for, so a null result means that memory ran out and not that the
    // drawing has no pages.
    f.pages = static_cast<VSDPage*>(g->gfif->GFcalloc(g->gfif, f.pageCount ? f.pageCount : 1, sizeof(VSDPage)));
    if (!f.pages) return kVsdMemory;
    for (int32_t i = 0; i < f.pageCount; ++i) {
        // An id of 0xFFFFFFFF marks an entry without a page. If the walk below finds fewer
        // foreground pages than were counted, the last entries stay marked this way.
        f.pages[i] = VSDPage{};
        f.pages[i].pageId = f.pages[i].backgroundId = 0xFFFFFFFF;
    }
    int32_t filled = 0;
    // `index` walks all pages while `filled` moves only on a foreground page, so the order
    // foreground, background, foreground fills entries 0 and 1 from indices 0 and 2. The bound on
    // `filled` keeps the writes inside the table.
    for (uint32_t index = 0; all != 0xFFFFFFFF && index < all && filled < f.pageCount; ++index) {
        const uint32_t id = doc->GetPageID(int(index), 0);
        if (id == 0xFFFFFFFF || doc->IsBackgroundPage(id)) continue;
        f.pages[filled].pageId = id;
        f.pages[filled].backgroundId = doc->GetBackgroundPageID(id);
        ++filled;
    }
    return kVsdOk;
}

// Expects `header.pIOobj` to be the document stream already, positioned at its start. On failure
// it returns a status and leaves what it has allocated in the context, where the caller's
// ReleaseContext finds it.
int vsdStartSrc(VsdContext* g) {
    _GFTPIOobj* s = g->header.pIOobj;
    char head[28];
    if (s->qnReadFunc(s, head, 28) != 28) return kVsdBadInput;
    // The text is exactly 20 characters with its line end, so the literal's own terminator takes
    // no part in the comparison.
    if (std::memcmp(head, "Visio (TM) Drawing\r\n", 20) != 0) return kVsdBadInput;
    // The version is stored low byte first at offset 24. Going through uint8_t stops a char above
    // 0x7F from being sign-extended into the higher bytes.
    const uint32_t version = uint32_t(uint8_t(head[24])) | uint32_t(uint8_t(head[25])) << 8 |
                             uint32_t(uint8_t(head[26])) << 16 | uint32_t(uint8_t(head[27])) << 24;
    if (version != kVersion11) return kVsdVersion;
    // A stream that does not know its size is measured by seeking to its end. The seek back to 0
    // further down is needed in either case, because the header has been read by then.
    if (s->llSize <= 0) {
        if (!s->qnSeekFunc(s, 0, GFSEEK_END)) return kVsdBadInput;
        s->llSize = s->qnTellFunc(s);
    }
    // The model reads a 32-bit size.
    if (s->llSize <= 0 || s->llSize > int64_t(UINT32_MAX) || s->llSize > int64_t(INT32_MAX)) return kVsdBadInput;
    g->bufferSize = s->llSize;
    g->buffer = static_cast<uint8_t*>(g->gfif->GFmalloc(g->gfif, g->bufferSize));
    if (!g->buffer) return kVsdMemory;
    if (!s->qnSeekFunc(s, 0, GFSEEK_SET)) return kVsdBadInput;
    int64_t got = 0;
    // The read function counts in int, so requests are capped at 1 GiB. A short read is continued
    // from where it stopped, and only a result of zero or less ends the loop early, which then
    // counts as bad input.
    while (got < g->bufferSize) {
        const int want = int(std::min<int64_t>(g->bufferSize - got, 1 << 30));
        const int n = s->qnReadFunc(s, g->buffer + got, want);
        if (n <= 0) break;
        got += n;
    }
    if (got < g->bufferSize) return kVsdBadInput;
    // The reader's fields contain a std::vector, so the document needs its constructor and
    // destructor: it is made with new and removed with delete, unlike the blocks from the host's
    // allocator.
    g->doc = new (std::nothrow) VsdDocument();
    if (!g->doc) return kVsdMemory;
    try {
        if (!g->doc->Load(g->buffer, uint32_t(g->bufferSize))) return kVsdBadInput;
    } catch (...) {
        return kVsdBadInput;
    }
    if (!g->doc->IsDocValid()) return kVsdBadInput;
    if (!g->doc->IsUnicode()) return kVsdVersion;
    // A document without a readable locale is still converted; the failure is only logged.
    if (!g->doc->GetDocLocale(&g->doc->fields.locale)) ErrorLog("vsdStartSrc(): GetDocLocale() failed");
    if (int r = vsdInitPages(g)) return r;
    // Each drawing page is followed by a comments page, so 3 drawing pages become 6 for the host,
    // while `fields.pageCount` stays 3 and keeps bounding the page table. This must precede
    // vsdInitHeaderFooter, which writes `g->pageCount` into the header and footer texts.
    if (g->zapi->nPGFlags & kFlagCommentsPages) g->pageCount *= 2;
    return vsdInitHeaderFooter(g);
}

// Copes with a context that was only partly set up, and clears the pointers it has released so
// that a second call finds nothing left to free.
void vsdShutDown(VsdContext* g) {
    if (VsdDocument* doc = g->doc) {
        try {
            // A failed or throwing Close() is logged and the release carries on, otherwise the
            // blocks below would leak.
            if (!doc->Close()) ErrorLog("vsdShutDown(): Close() failed");
        } catch (...) {
            ErrorLog("vsdShutDown(): Close() raised");
        }
        // The fields live inside the document object, so the blocks they point to are freed before
        // the document is deleted.
        ReaderFields& f = doc->fields;
        for (HeaderFooterText& t : f.texts) {
            if (t.text) g->gfif->GFfree(g->gfif, t.text);
            t = {};
        }
        if (f.pages) g->gfif->GFfree(g->gfif, f.pages);
        if (f.layers) g->gfif->GFfree(g->gfif, f.layers);
        delete doc;
        g->doc = nullptr;
    }
    // The model was loaded from this buffer, so it goes only after the document is closed and
    // deleted.
    if (g->buffer) g->gfif->GFfree(g->gfif, g->buffer);
    g->buffer = nullptr;
    if (g->pageNames) {
        for (uint32_t i = 0; i < g->pageNameCount; ++i)
            if (g->pageNames[i]) g->gfif->GFfree(g->gfif, g->pageNames[i]);
        g->gfif->GFfree(g->gfif, g->pageNames);
        g->pageNames = nullptr;
    }
}

// Can run after a failure at any stage of startSrcVSD, because the context starts out zeroed and
// each part is tested before it is released. The context itself is freed last, so the caller's
// pointer is dead afterwards.
void ReleaseContext(VsdContext* g) {
    vsdShutDown(g);
    if (g->oleLibrary && g->oleDocument) {
        if (g->ole.fpReleaseStreamIOobj) g->ole.fpReleaseStreamIOobj(g->oleDocument);
        if (g->ole.fpResetStorage) g->ole.fpResetStorage(g->oleDocument, 0);
        if (g->ole.fpCloseStorage) g->ole.fpCloseStorage(g->oleDocument);
    }
    g->oleDocument = nullptr;
    g->header.nSignature = 0;
    FreeList(g, &g->pending);
    FreeList(g, &g->comments);
    FreeList(g, &g->shapeList);
    FreeList(g, &g->shadowList);
    FreeList(g, &g->textList);
    // The storage functions called above come from this library, so it may be unloaded only after
    // the last of them has run.
    if (g->oleLibrary) g->zapi->fpFreeLibrary(g->zapi, g->oleLibrary);
    g->oleLibrary = nullptr;
    _GFTPgfifServices* gfif = g->gfif;
    gfif->GFfree(gfif, g);
}

// The array is kept in the context, so a later call hands out the same pointers. An entry is null
// where the page is missing, has no name or cannot be converted, and callers have to allow for
// that.
int vsdGetPageNames(VsdContext* g, uint32_t* count, char*** names) {
    *count = 0;
    *names = nullptr;
    ReaderFields& f = g->doc->fields;
    // Names match the host's page numbers only while the two counts agree. With comments pages, 3
    // drawing pages make 6 host pages and the call ends with kVsdInternal.
    if (g->pageCount != f.pageCount) return kVsdInternal;
    if (!g->pageNames) {
        const int64_t bytes = int64_t(f.pageCount) * int64_t(sizeof(char*));
        g->pageNames = static_cast<char**>(g->gfif->GFmalloc(g->gfif, bytes > 0 ? bytes : 1));
        if (!g->pageNames) return kVsdMemory;
        g->pageNameCount = uint32_t(f.pageCount);
        for (int32_t i = 0; i < f.pageCount; ++i) {
            g->pageNames[i] = nullptr;
            CVisObj* page = g->doc->GetPage(f.pages[i].pageId, nullptr);
            if (!page) continue;
            unsigned char name[100];
            const uint64_t n = g->doc->GetPageName(page, name, sizeof name);
            if (n == 0) continue;
            tag_RQ_I18NSTR in{};
            in.pcString = reinterpret_cast<char*>(name);
            in.nLength = int32_t(n + 2);
            tag_RQ_I18NSTR out{};
            // The conversion runs twice: this first call has no output buffer and only yields the
            // length, and the second one writes into a block of that length.
            if (!g->zapi->fpUNICODEtoX(g->zapi, &in, &out, 63, 0) || out.nLength <= 0) continue;
            char* s = static_cast<char*>(g->gfif->GFmalloc(g->gfif, out.nLength));
            if (!s) return kVsdMemory;
            out.pcString = s;
            if (!g->zapi->fpUNICODEtoX(g->zapi, &in, &out, 63, 0)) {
                g->gfif->GFfree(g->gfif, s);
                continue;
            }
            g->pageNames[i] = s;
        }
    }
    *count = g->pageNameCount;
    *names = g->pageNames;
    return kVsdOk;
}

}  // namespace

// Pages are built on demand: when the pending list runs empty, the next page is queued and its
// objects are then handed out one per call. After the last page, gotoPageVSD queues another
// theEndObjID object without moving `currentPage`, so further calls yield end objects. Null comes
// back when nothing can be queued beyond the last page, or after an exception.
_GFTPobject* getObjectVSD(void* context) {
    auto* g = static_cast<VsdContext*>(context);
    if (!g || !g->zapi || !g->gfif || !g->header.pIOobj) return nullptr;
    try {
        while (true) {
            while (!g->pending) {
                const int32_t next = g->currentPage + 1;
                const int ok = gotoPageVSD(g, next);
                // A page in range that fails has still advanced `currentPage`, so the loop goes on
                // to the following page instead of trying the same one again.
                if (!g->pending && !ok && next > g->pageCount) return nullptr;
            }
            while (g->pending) {
                if (_GFTPobject* o = g->gfif->GFremoveObjList(g->gfif, &g->pending, 0)) return o;
            }
        }
    } catch (...) {
        SetError(g, kVsdInternal);
        return nullptr;
    }
}

// Pages count from 1. Of three pages, the first two are closed with nxtPageObjID and the third
// with theEndObjID. A number outside the range builds nothing, leaves `currentPage` and the error
// word alone, and queues just the end object. The result is 1 if the page was built, or none was
// due, and its closing object was queued.
int gotoPageVSD(void* context, int32_t page) {
    auto* g = static_cast<VsdContext*>(context);
    if (!g || !g->zapi || !g->gfif) return 0;
    try {
        bool built = false;
        if (page >= 1 && page <= g->pageCount) {
            g->currentPage = page;
            const int r = vsdGotoPage(g);
            SetError(g, r);
            built = r == 0;
            if (!built) {
                // A page that failed still ends here, so that the next page's
                // objects do not join its own.
                AddPendingEmpty(g, page < g->pageCount ? nxtPageObjID : theEndObjID);
                return 0;
            }
        }
        const bool more = built && page < g->pageCount;
        _GFTPobject* end = NewObject(g, more ? nxtPageObjID : theEndObjID);
        if (!end) {
            SetError(g, kVsdMemory);
            return 0;
        }
        if (AddPending(g, end) != kVsdOk) {
            SetError(g, kVsdInternal);
            return 0;
        }
        return 1;
    } catch (...) {
        SetError(g, kVsdInternal);
        return 0;
    }
}

// The error word is written only on failure; a successful call leaves the previous one standing.
int getPageNamesVSD(void* context, uint32_t* count, char*** names) {
    auto* g = static_cast<VsdContext*>(context);
    if (!g || !count || !names || !g->doc) return 0;
    try {
        const int r = vsdGetPageNames(g, count, names);
        if (r) SetError(g, r);
        return r == 0 ? 1 : 0;
    } catch (...) {
        SetError(g, kVsdInternal);
        return 0;
    }
}

// The host calls this through a function pointer in the header, so no exception is let out.
void shutDownVSD(void* context) {
    auto* g = static_cast<VsdContext*>(context);
    if (!g || !g->gfif) return;
    try {
        ReleaseContext(g);
    } catch (...) {
    }
}

}  // namespace plancraft

using namespace plancraft;

// Returns the context itself: its first member is the header, so the host uses the same pointer as
// a source handle and calls back through the functions set in it. Null means failure, with the
// reason in `nLastError` once the service tables are known to exist.
extern "C" void* startSrcVSD(_GFTPIOobj* io, _GFTPprofile* profile) {
    if (!io || !profile || !profile->pObjServices || !profile->pGenServices) return nullptr;
    _GFTPgfifServices* gfif = profile->pObjServices;
    tag_TPZAPIServices* zapi = profile->pGenServices;
    auto* g = static_cast<VsdContext*>(gfif->GFmalloc(gfif, sizeof(VsdContext)));
    if (!g) {
        zapi->nLastError = kVsdMemory;
        return nullptr;
    }
    // ReleaseContext relies on this zeroing to tell what has been acquired so far.
    std::memset(static_cast<void*>(g), 0, sizeof *g);
    g->header.pIOobj = io;
    g->header.pProfile = profile;
    g->gfif = gfif;
    g->zapi = zapi;
    g->fileName = io->pszFileName;
    // Writes the status through the local `zapi`, and every early exit goes through here so that
    // the context is not leaked. `g` must not be touched after the call.
    auto fail = [&](int status) -> void* {
        zapi->nLastError = uint32_t(status);
        ReleaseContext(g);
        return nullptr;
    };
    try {
        uint8_t sig[4];
        // The signature is checked before the library is loaded, so other files are turned away
        // early. The input is closed again because the storage library is given the same object to
        // open below.
        if (!io->qnOpenFunc || !io->qnOpenFunc(io)) return fail(kVsdBadInput);
        const int n = io->qnReadFunc(io, sig, 4);
        if (io->qnCloseFunc) io->qnCloseFunc(io);
        if (n != 4 || std::memcmp(sig, kOleSignature, 4) != 0) return fail(kVsdBadInput);
        if (!zapi->fpLoadLibrary || !zapi->fpLoadLibrary(zapi, kOleLibrary, &g->oleLibrary)) {
            // Reset so that ReleaseContext does not try to unload a library that never loaded.
            g->oleLibrary = nullptr;
            return fail(kVsdLibrary);
        }
        auto get = reinterpret_cast<GetOLEInterfaceFunc>(zapi->fpGetSymbol(zapi, g->oleLibrary, "GetOLEInterface"));
        if (!get) return fail(kVsdLibrary);
        get(&g->ole);
        if (!g->ole.fpOpenStorage || !(g->oleDocument = g->ole.fpOpenStorage(io, &zapi->pHeapCtx)))
            return fail(kVsdBadInput);
        g->charset = 0;
        g->locale = 0;
        // The code page is optional: without it, character set and locale fall back to 0 and the
        // start goes on.
        if (!zapi->fpGetOLEDocCodePage ||
            !zapi->fpGetOLEDocCodePage(zapi, &g->ole, g->oleDocument, &g->locale, &g->charset)) {
            g->charset = 0;
            g->locale = 0;
            ErrorLog("startSrcVSD(): fpGetOLEDocCodePage() failed");
        }
        profile->nCharSet = g->charset;
        profile->bBigEndianUnicode = 0;
        if (!g->ole.fpFindStream || !g->ole.fpFindStream(g->oleDocument, "VisioDocument")) return fail(kVsdBadInput);
        _GFTPIOobj* stream = g->ole.fpGetStreamIOobj ? g->ole.fpGetStreamIOobj(g->oleDocument) : nullptr;
        if (!stream) return fail(kVsdBadInput);
        // From here on the context reads the document stream instead of the host's file.
        // `fileName` was taken from the host's object beforehand, so the file name fields in
        // headers still see the real name.
        g->header.pIOobj = stream;
        g->header.nSignature = kVsdSignature;
        g->header.fpGetObject = getObjectVSD;
        g->header.fpShutDown = shutDownVSD;
        g->header.fpGotoPage = gotoPageVSD;
        g->header.fpGetSummaryInfoEx = nullptr;
        g->header.fpGetPageNames = getPageNamesVSD;
        profile->nFormatID = kVsdFormatId;
        profile->nSrcFlags = 1;
        profile->dPageWidth = 8.5;
        profile->dPageHeight = 11.0;
        // The same default page at 1000 units to the inch: 8.5 by 11 inches gives 8500 by 11000.
        profile->rcPage[0] = 0, profile->rcPage[1] = 0, profile->rcPage[2] = 8500, profile->rcPage[3] = 11000;
        profile->nColorFormat = 4;
        profile->nPages = 0;
        profile->llHostReserved = 0;
        const int r = vsdStartSrc(g);
        zapi->nLastError = uint32_t(r);
        if (r) return fail(r);
        profile->nPages = g->pageCount;
        if (g->pageCount >= 2) {
            // Page 1 is built on the first getObject, but the host starts its
            // first output page from the start record: a landscape page 1
            // sets its orientation now, as later pages do before theirs.
            g->doc->fields.pageIndex = 0;
            // A `dpi` of 0.0 means that the page has not been measured yet.
            if (VSDPage* first = CurrentPage(g); first && first->dpi == 0.0) vsdGetPageDPI(g, first);
        }
        // With fewer than two pages, page 1 is built at once, so a failure shows up here as a
        // failed start. A drawing without pages passes, since gotoPageVSD then queues only the end
        // object.
        if (g->pageCount < 2 && !gotoPageVSD(g, 1)) {
            // The page's error is saved first and written back, so the host sees it whatever the
            // release does to the error word.
            const uint32_t word = zapi->nLastError;
            ReleaseContext(g);
            zapi->nLastError = word;
            return nullptr;
        }
        if (profile->nRequest == 1 && gfif->GFvectorizeAvailable && gfif->GFvectorize) {
            // The host's vectoriser takes the context over; when it refuses,
            // the context, the OLE document and the library are released here.
            void* v = gfif->GFvectorize(gfif, g);
            if (!v) ReleaseContext(g);
            return v;
        }
        return g;
    } catch (...) {
        return fail(kVsdInternal);
    }
}
