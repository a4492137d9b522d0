// rqxVolume: a series of documents into one output and one export database,
// continuing an existing database when the client names one.
#include <sys/stat.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/rqvos/rqvos.h"
#include "export/anchors/callback.h"
#include "export/context/export_api.h"
#include "export/context/file_list.h"
#include "export/config/config.h"
#include "export/convert/binding.h"
#include "export/convert/options.h"
#include "export/db/database.h"
#include "export/macros/process.h"
#include "export/templates/output.h"
#include "export/walk/run.h"
#include "export/templates/tokenize.h"

namespace outfitter {

namespace {

constexpr int64_t kCannotOpen = -100, kOutputFails = -101, kNoInput = -102, kShortRead = -106, kNoMemory = -3;
constexpr int64_t kOldTableBad = 1, kNoBinding = -22, kNoExporter = -30, kNoTokens = -20000, kNoDocument = -31,
                  kNoPages = -32;
constexpr size_t kHeaderEnd = 44;
constexpr size_t kEntryRecord = 52;
constexpr uint32_t kNoAuthor = 0xFFFFFFFFu;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

DbDocEntry decodeEntry(const uint8_t* r) {
    DbDocEntry e{};
    e.nPictureMark = be16(r);
    e.nIndexOffset = be32(r + 2);
    e.nTextOffset = be32(r + 6);
    e.nTextLength = be32(r + 10);
    e.nBookmarks = be32(r + 14);
    e.nPictureOffset = be32(r + 18);
    e.nPictures = be32(r + 22);
    e.nFirstBookmark = be32(r + 26);
    e.nLastBookmark = be32(r + 30);
    e.nAuthorOffset = be32(r + 34);
    e.nAuthorReserved = be32(r + 38);
    e.nTocStart = be32(r + 42);
    e.nDocEnd = be32(r + 46);
    e.nPictureValue = be16(r + 50);
    return e;
}

// The old database, read whole before the new one is opened, so that no
// check depends on a file that the new database may be overwriting.
struct OldDatabase {
    std::vector<uint8_t> bytes;
    int fd = -1;
    struct stat st {};
};

int64_t readOld(const char* path, OldDatabase* old) {
    old->fd = rqvos_fopen(path, "rb");
    if (old->fd < 0) return kCannotOpen;
    int64_t size = rqvos_filesize(old->fd);
    if (size < int64_t(kHeaderEnd) || size > int64_t(0xFFFFFFFFu) || rqvos_fstat(old->fd, &old->st) != 0)
        return kShortRead;
    try {
        old->bytes.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    size_t got = 0;
    while (got < old->bytes.size()) {
        ssize_t n = rqvos_read(old->fd, old->bytes.data() + got, old->bytes.size() - got);
        if (n <= 0) return kShortRead;
        got += size_t(n);
    }
    return 0;
}

// Takes the header, pre-block and entries of the old database over, each
// checked against the file's size; the documents' area is copied later.
int64_t takeOver(ExportContext* c, const VolumeArgs* a, const OldDatabase& old, uint32_t* areaStart, uint32_t* areaEnd) {
    const uint8_t* b = old.bytes.data();
    const uint64_t size = old.bytes.size();
    Database& d = c->Db;
    if (be32(b) != 0xFFFFFFFFu) return kShortRead;  // the older single-document layout is not taken over
    d.nVersion = be16(b + 4);
    d.nReserved = be16(b + 6);
    const uint32_t entries = be32(b + 8), table = be32(b + 12), blobOff = be32(b + 16), blobLen = be32(b + 20);
    const uint16_t pre = be16(b + 30);
    if (kHeaderEnd + uint64_t(pre) > size) return kShortRead;
    if (uint64_t(table) + uint64_t(entries) * kEntryRecord > size) return kOldTableBad;
    if (blobLen && uint64_t(blobOff) + blobLen > size) return kOldTableBad;
    if (!a->bDropPreBlock && pre) {
        d.pPreBlock = static_cast<uint8_t*>(xMalloc(c, size_t(pre) + 1));
        if (!d.pPreBlock) return kNoMemory;
        memcpy(d.pPreBlock, b + kHeaderEnd, pre);
        d.nPreBlockLength = pre;
    }
    const uint64_t total = uint64_t(entries) + uint64_t(a->nDocuments);
    if (total > 0x7FFFFFFF / sizeof(DbDocEntry)) return kNoMemory;
    d.pDocs = static_cast<DbDocEntry*>(xCalloc(c, size_t(total ? total : 1), sizeof(DbDocEntry)));
    if (!d.pDocs) return kNoMemory;
    d.nEntries = uint32_t(total);
    d.nDoc = int32_t(entries);
    *areaStart = *areaEnd = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        DbDocEntry e = decodeEntry(b + table + uint64_t(i) * kEntryRecord);
        if (e.nIndexOffset > table || e.nTextOffset > table || uint64_t(e.nTextOffset) + e.nTextLength > table ||
            e.nPictureOffset > table)
            return kOldTableBad;
        // The author texts move to the new blob area with their entries.
        if (e.nAuthorOffset != kNoAuthor) {
            if (!blobLen || e.nAuthorOffset >= blobLen) return kOldTableBad;
            const uint8_t* t = b + blobOff + e.nAuthorOffset;
            size_t room = blobLen - e.nAuthorOffset;
            size_t n = strnlen(reinterpret_cast<const char*>(t), room);
            if (n == room || n + 1 > 32767) return kOldTableBad;
            e.pszAuthor = xStrNDup(c, reinterpret_cast<const char*>(t), n);
            if (!e.pszAuthor) return kNoMemory;
            e.nAuthorLen = uint16_t(n + 1);
        }
        d.pDocs[i] = e;
    }
    if (entries) {
        *areaStart = d.pDocs[0].nIndexOffset;
        *areaEnd = table;
        c->nBookmarkCounter = d.pDocs[entries - 1].nLastBookmark + 1;
    }
    return 0;
}

// What one document of the run obtained, released before the next.
void releaseDocument(ExportContext* c, _GFTPIOobj** stream) {
    if (c->PageInfo.pPages && c->hExporter) c->Exporter.fpFreePageInfo(c->hExporter, &c->PageInfo);
    c->PageInfo.pPages = nullptr;
    c->PageInfo.nPages = 0;
    rqxFreeSections(c);
    if (c->nStateBits & kStateSummaryAny) rqxGetSummaryInfo(c, &c->Summary, 1);
    c->nStateBits &= ~kStateSummaryAny;
    if (c->hExporter) c->Exporter.fpCloseExporter(c->hExporter);
    c->hExporter = nullptr;
    if (c->pReader && c->pReader->fpRelease) c->pReader->fpRelease(c->pReader);
    c->pReader = nullptr;
    if (*stream && (*stream)->qnReleaseFunc) (*stream)->qnReleaseFunc(*stream);
    *stream = nullptr;
}

void freeBetweenDocuments(ExportContext* c) {
    c->Db.nTextOffset = 0;
    OutputStream* db = c->pDatabase;
    uint32_t own = c->bOwnDatabase;
    c->pDatabase = nullptr;  // the run's database is the client's: keep it out of the per-conversion frees
    char* stem = c->pszStem;
    c->pszStem = nullptr;
    OutputStream** aux = c->ppAuxBlocks;
    uint32_t auxBlocks = c->nAuxBlocks, auxUsed = c->nAuxUsed;
    c->ppAuxBlocks = nullptr;
    DbDocEntry* docs = c->Db.pDocs;
    uint8_t* pre = c->Db.pPreBlock;
    c->Db.pDocs = nullptr;
    c->Db.pPreBlock = nullptr;
    freePerConversion(c);
    c->Db.pDocs = docs;
    c->Db.pPreBlock = pre;
    c->ppAuxBlocks = aux;
    c->nAuxBlocks = auxBlocks;
    c->nAuxUsed = auxUsed;
    c->pszStem = stem;
    c->pDatabase = db;
    c->bOwnDatabase = own;
    if (c->hExporterLib) {
        c->pServices->fpFreeLibrary(c->pServices, c->hExporterLib);
        c->hExporterLib = nullptr;
        xFreeText(c, &c->pszStyleSheetLink);
        xFreeText(c, &c->pszStyleSheetPath);
    }
}

bool namesPdf(const VolumeDocument& doc) {
    const char* name = nullptr;
    memcpy(&name, doc.ClientData2 + 24, sizeof name);
    size_t n = name ? strlen(name) : 0;
    return n >= 4 && strcmp(name + n - 4, ".pdf") == 0;
}

int64_t runDocuments(ExportContext* c, VolumeArgs* a, uint32_t* runCharSet) {
    tag_TPZAPIServices* g = c->pServices;
    VolumeDocument* doc = static_cast<VolumeDocument*>(xCalloc(c, 1, sizeof(VolumeDocument)));
    if (!doc) return kNoMemory;
    int64_t result = 0;
    bool templateZeroDone = false;
    _GFTPIOobj* stream = nullptr;
    for (int32_t i = 0; i < a->nDocuments && result == 0; ++i) {
        uint32_t r = a->fpFetchDocument(a->pUserData, uint32_t(i), doc);
        if (r) {
            result = int64_t(r);
            break;
        }
        if (i > 0) freeBetweenDocuments(c);
        freeStyleMapping(c);
        c->pStyleMap = doc->pStyleMap;
        c->nStyleMap = doc->pStyleMap ? int32_t(doc->nStyleMap) : 0;
        c->pClientData1 = doc->ClientData1;
        c->pClientData2 = doc->ClientData2;
        c->pTemplateSet = &doc->Templates;
        if (DbDocEntry* e = currentDbEntry(c)) {
            e->nFirstBookmark = c->nBookmarkCounter;
            int64_t pos = tellOut(c->pDatabase);
            e->nIndexOffset = pos < 0 ? 0 : uint32_t(pos);
        }
        if (namesPdf(*doc)) {
            c->nStateBits |= kStateVolumePdf;
        } else {
            c->nStateBits &= ~kStateVolumePdf;
            stream = g->fpCreateIOObjFromPath ? g->fpCreateIOObjFromPath(g, doc->pszPath, "rb") : nullptr;
            if (stream && stream->qnOpenFunc && !stream->qnOpenFunc(stream)) {
                stream->qnReleaseFunc(stream);
                stream = nullptr;
            }
            c->pReader = stream && g->fpCreateReaderObject ? g->fpCreateReaderObject(g, stream) : nullptr;
            if (!c->pReader) {
                result = kNoInput;
                releaseDocument(c, &stream);
                break;
            }
        }
        auto fail = [&](int64_t code) {
            result = code;
            releaseDocument(c, &stream);
        };
        if (!rqxGetRQSALayer(c, stream, &a->nError)) {
            fail(kNoBinding);
            break;
        }
        c->hExporter = c->Exporter.fpOpenExporter(c, c, &a->nError, rqxCallBack);
        if (!c->hExporter) {
            fail(kNoExporter);
            break;
        }
        if (!rqxInitOptions(c, &doc->Options, doc->apStyles, 0)) {
            releaseDocument(c, &stream);
            continue;  // skipped: the next document reuses the entry
        }
        if (!rqxTokenize(c)) {
            fail(kNoTokens);
            break;
        }
        if (!c->Exporter.fpOpenDocument(c->hExporter, c->pReader, &c->FileInfo, 2, &c->StreamOptions, c->apStyles,
                                        &a->nError)) {
            fail(kNoDocument);
            break;
        }
        if (c->Exporter.fpGetCharSet &&
            (*runCharSet == 0 || !((c->nInitFlags & kInitVolumeReadOnly) || doc->Options.bOutputEncoding))) {
            *runCharSet = uint32_t(rqxCallBack(c, 3, 0, intptr_t(c->Exporter.fpGetCharSet(c->hExporter))));
            if (g->fpSetOutputCharSet) g->fpSetOutputCharSet(g, *runCharSet);
        }
        if (!c->Exporter.fpGetPageInfo(c->hExporter, &c->PageInfo, c)) {
            c->PageInfo.pPages = nullptr;
            fail(kNoPages);
            break;
        }
        if (!c->PageInfo.pPages || c->PageInfo.nPages == 0) {
            fail(kNoPages);
            break;
        }
        if (c->Exporter.fpSections) c->Exporter.fpSections(c->hExporter, &c->Sections, 0);
        if (rqxPrcAnchor(c)) {
            if (!templateZeroDone) {
                if (rqxProcess(c, 0, &a->nError)) {
                    templateZeroDone = true;
                    rqxPrcTOC(c);
                }
            } else {
                rqxPrcTOC(c);
            }
        }
        releaseDocument(c, &stream);
    }
    xFree(c, doc);
    return result;
}

}  // namespace

int64_t volumeRun(ExportContext* c, VolumeArgs* a) {
    tag_TPZAPIServices* g = c->pServices;
    resetContext(c);
    c->pVolume = &a->Volume;
    c->pDatabase = &a->Database;
    c->bOwnDatabase = 0;
    OldDatabase old;
    uint32_t areaStart = 0, areaEnd = 0;
    auto early = [&](int64_t code) {
        a->nError = kErrNoInput;
        if (old.fd >= 0) rqvos_fclose(old.fd);
        if (c->Db.bOpen) abandonDatabase(c);
        c->pDatabase = nullptr;
        c->pCurOutput = c->pClientOutput = nullptr;
        return code;
    };
    if (a->nDocuments < 0 || !a->fpFetchDocument) return early(kNoMemory);
    if (a->pszDatabasePath) {
        int64_t r = readOld(a->pszDatabasePath, &old);
        if (r == 0) r = takeOver(c, a, old, &areaStart, &areaEnd);
        if (r) return early(r);
    } else {
        size_t total = size_t(a->nDocuments);
        c->Db.pDocs = static_cast<DbDocEntry*>(xCalloc(c, total ? total : 1, sizeof(DbDocEntry)));
        if (!c->Db.pDocs) return early(kNoMemory);
        c->Db.nEntries = uint32_t(total);
        c->Db.nDoc = 0;
    }
    if (rqxOpenDBFile(c) != 0) return early(kOutputFails);
    if (old.fd >= 0) {
        // The new database must be another file: opening it for writing must
        // not have cut the old one.
        struct stat now {};
        if (rqvos_fstat(old.fd, &now) != 0 || now.st_size != old.st.st_size) {
            if (c->pDatabase->fpSeek && c->pDatabase->fpSeek(c->pDatabase, 0, 0))
                writeTo(c->pDatabase, old.bytes.data(), old.bytes.size());
            return early(kCannotOpen);
        }
        if (areaEnd > areaStart) {
            int64_t newStart = tellOut(c->pDatabase);
            if (!writeTo(c->pDatabase, old.bytes.data() + areaStart, areaEnd - areaStart)) return early(kShortRead);
            const int64_t shift = newStart - int64_t(areaStart);
            for (int32_t i = 0; i < c->Db.nDoc; ++i) {
                DbDocEntry& e = c->Db.pDocs[i];
                e.nIndexOffset = uint32_t(int64_t(e.nIndexOffset) + shift);
                e.nTextOffset = uint32_t(int64_t(e.nTextOffset) + shift);
                if (e.nPictureOffset) e.nPictureOffset = uint32_t(int64_t(e.nPictureOffset) + shift);
            }
        }
        rqvos_fclose(old.fd);
        old.fd = -1;
    }
    c->pCurOutput = c->pClientOutput = &a->Output;
    if (!openOut(&a->Output, "wb")) return early(kOutputFails);
    c->pUserData = a->pUserData;
    c->pCallbacks = &a->Callbacks;
    a->nError = 0;
    g->nOutCharSet = 0;
    uint32_t runCharSet = a->nCharSet >= 1 && a->nCharSet <= 22 ? a->nCharSet : 0;
    if (a->nOpenValue >= 1 && a->nOpenValue <= 27 && g->fpSetOpenValue) g->fpSetOpenValue(g, a->nOpenValue);
    if (a->nOpenFlag && g->fpSetOpenFlag) g->fpSetOpenFlag(g, a->nOpenFlag);
    if (g->fpSetOutputCharSet) g->fpSetOutputCharSet(g, runCharSet);
    int64_t result = runDocuments(c, a, &runCharSet);
    {
        VolumeDocument end{};
        a->fpFetchDocument(a->pUserData, 0xFFFFFFFFu, &end);
    }
    uint32_t closed = rqxCloseDBFile(c);
    closeOut(c->pCurOutput);
    c->pCurOutput = c->pClientOutput = nullptr;
    c->pDatabase = nullptr;
    // The run's pointers into its argument and document records end with the run
    // (the volume record stays, as if given with command 4099).
    c->pCallbacks = nullptr;
    c->pClientData1 = c->pClientData2 = nullptr;
    c->pTemplateSet = nullptr;
    c->pStyleMap = nullptr;
    c->nStyleMap = 0;
    if (result == 0 && closed) result = kOutputFails;
    return result;
}

}  // namespace outfitter

extern "C" int64_t rqxVolume(void* context, VolumeArgs* args) {
    auto* c = static_cast<outfitter::ExportContext*>(context);
    if (!c || !args) return 0;
    try {
        return outfitter::volumeRun(c, args);
    } catch (...) {
        return -3;
    }
}
