#include "export/db/database.h"

#include <cstring>
#include <string>

#include "export/macros/process.h"
#include "export/macros/strip.h"
#include "export/templates/output.h"

namespace outfitter {

namespace {

constexpr uint32_t kMarker = 0xFFFFFFFFu;
constexpr size_t kHeaderSize = 40;
constexpr size_t kIndexRecord = 34;
constexpr size_t kEntryRecord = 52;
constexpr size_t kMaxText = 32767;        // a page, heading, options or author text with its NUL
constexpr size_t kMaxName = 65535;        // a picture or source name
constexpr uint32_t kNoAuthor = 0xFFFFFFFFu;

void put16(std::string* b, uint32_t v) {
    b->push_back(char(v >> 8));
    b->push_back(char(v));
}
void put32(std::string* b, uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

bool dbWrite(ExportContext* c, const void* bytes, size_t n) {
    if (!writeTo(c->pDatabase, bytes, n)) c->Db.bFailed = 1;
    return !c->Db.bFailed;
}
bool dbWrite(ExportContext* c, const std::string& s) { return dbWrite(c, s.data(), s.size()); }

// The database position; positions must fit the file's 32-bit offsets.
uint32_t dbTell(ExportContext* c) {
    int64_t p = tellOut(c->pDatabase);
    if (p < 0 || p > int64_t(0xFFFFFFFFu)) {
        c->Db.bFailed = 1;
        return 0;
    }
    return uint32_t(p);
}

std::string entryRecord(const DbDocEntry& e) {
    std::string b;
    put16(&b, e.nPictureMark);
    put32(&b, e.nIndexOffset);
    put32(&b, e.nTextOffset);
    put32(&b, e.nTextLength);
    put32(&b, e.nBookmarks);
    put32(&b, e.nPictureOffset);
    put32(&b, e.nPictures);
    put32(&b, e.nFirstBookmark);
    put32(&b, e.nLastBookmark);
    put32(&b, e.nAuthorOffset);
    put32(&b, e.nAuthorReserved);
    put32(&b, e.nTocStart);
    put32(&b, e.nDocEnd);
    put16(&b, e.nPictureValue);
    return b;
}

}  // namespace

DbDocEntry* currentDbEntry(ExportContext* c) {
    if (!c->Db.pDocs || c->Db.nDoc < 0) return nullptr;
    if (c->Db.pDocs == &c->SingleEntry) return c->Db.nDoc == 0 ? &c->SingleEntry : nullptr;
    return uint32_t(c->Db.nDoc) < c->Db.nEntries ? &c->Db.pDocs[c->Db.nDoc] : nullptr;
}

uint32_t rqxStoreDNOptions(ExportContext* c) {
    const VolumeRecord* v = c->pVolume;
    std::string b;
    uint16_t lens[8] = {};
    for (int i = 0; v && i < 8; ++i) {
        if (!v->apszDNText[i]) continue;
        size_t n = strlen(v->apszDNText[i]) + 1;
        if (n > kMaxText) {
            c->Db.bFailed = 1;
            return kErrOutput;
        }
        lens[i] = uint16_t(n);
    }
    put16(&b, 34);
    put16(&b, 1);
    put16(&b, v ? v->nDNWord1 & 0xFFFF : 0);
    put16(&b, v ? v->nDNWord2 & 0xFFFF : 0);
    put16(&b, v ? v->nDNWord3 & 0xFFFF : 0);
    put16(&b, v ? v->nDNWord4 & 0xFFFF : 0);
    put32(&b, v ? uint32_t(v->nDNLong) : 0);
    for (uint16_t l : lens) put16(&b, l);
    b.push_back(0);
    b.push_back(char(v && v->bDNFlag ? 1 : 0));
    for (int i = 0; v && i < 8; ++i)
        if (lens[i]) b.append(v->apszDNText[i], lens[i]);
    if (b.size() > 0xFFFF) {
        c->Db.bFailed = 1;
        return kErrOutput;
    }
    return dbWrite(c, b) ? 0 : kErrOutput;
}

uint32_t rqxOpenDBFile(ExportContext* c) {
    Database& d = c->Db;
    d.bFailed = 0;
    if (!c->pDatabase || !openOut(c->pDatabase, "wb")) {
        d.bFailed = 1;
        return kErrOutput;
    }
    d.bOpen = 1;
    std::string head(44, '\0');
    head[0] = head[1] = head[2] = head[3] = char(0xFF);
    dbWrite(c, head);
    if (d.nPreBlockLength && d.pPreBlock) dbWrite(c, d.pPreBlock, d.nPreBlockLength);
    d.nOptions = dbTell(c);
    rqxStoreDNOptions(c);
    d.nVersion = 1;
    uint32_t end = dbTell(c);
    d.nOptionsLength = uint16_t(end - d.nOptions);
    if (d.nEntries == 0)
        if (DbDocEntry* e = currentDbEntry(c)) e->nIndexOffset = end;
    return d.bFailed ? kErrOutput : 0;
}

uint32_t rqxStoreDBEntry(ExportContext* c, RQXPage* page, uint32_t position) {
    uint32_t level, count, v1, v2;
    char* text;
    uint32_t* lenField;
    if (c->nCurHeading < 0 || !page->pHeadings || c->nCurHeading >= page->nHeadings) {
        level = 1;
        count = page->nHeadings > 0 ? uint32_t(page->nHeadings) : 0;
        v1 = uint32_t(page->nDbValue1);
        v2 = uint32_t(page->nDbValue2);
        text = page->pszTitle;
        lenField = &page->nTitleLen;
    } else {
        RQXHeading& h = page->pHeadings[c->nCurHeading];
        level = uint32_t(h.nLevel) & 0xFFFF;
        count = 0;
        for (int32_t k = c->nCurHeading + 1; k < page->nHeadings && page->pHeadings[k].nLevel > h.nLevel; ++k) ++count;
        v1 = uint32_t(h.nDbValue1);
        v2 = uint32_t(h.nDbValue2);
        text = h.pszTitle;
        lenField = &h.nTitleLen;
    }
    if (*lenField && text) {
        if (*lenField > kMaxText) {
            c->Db.bFailed = 1;
            return kErrOutput;
        }
        *lenField = rqxStrip(c, reinterpret_cast<uint8_t*>(text), int32_t(*lenField), 0, 1);
    } else {
        *lenField = 0;
    }
    const uint32_t textOffset = uint32_t(c->Db.nTextOffset);
    c->Db.nTextOffset += uint64_t(*lenField) + 1;
    int64_t now = tellOut(c->pCurOutput);
    if (now == -1) return kErrOutput;
    std::string b;
    put16(&b, level);
    put32(&b, count);
    put32(&b, position);
    put32(&b, uint32_t(now));
    b.append(8, '\0');
    put32(&b, v1);
    put32(&b, v2);
    put32(&b, textOffset);
    return dbWrite(c, b) ? 0 : kErrOutput;
}

uint32_t rqxStoreDBText(ExportContext* c) {
    DbDocEntry* e = currentDbEntry(c);
    if (!e) return kErrInternal;
    e->nTextOffset = dbTell(c);
    std::string b;
    auto add = [&](const char* t, uint32_t n) {
        if (t && n) b.append(t, n);
        b.push_back(0);
    };
    if ((c->nInitFlags & kInitVolumeHead)) {
        const char* vt = c->pVolume ? c->pVolume->pszVolumeText : nullptr;
        add(vt, vt ? uint32_t(strlen(vt)) : 0);
    }
    for (uint32_t p = 0; c->PageInfo.pPages && p < c->PageInfo.nPages; ++p) {
        const RQXPage& pg = c->PageInfo.pPages[p];
        add(pg.pszTitle, pg.nTitleLen);
        for (int32_t h = 0; pg.pHeadings && h < pg.nHeadings; ++h) add(pg.pHeadings[h].pszTitle, pg.pHeadings[h].nTitleLen);
    }
    dbWrite(c, b);
    e->nTextLength = dbTell(c) - e->nTextOffset;
    e->nLastBookmark = c->nBookmarkCounter - 1;
    e->nDocEnd = uint32_t(tellOut(c->pCurOutput));
    e->nBookmarks = e->nLastBookmark + 1 - e->nFirstBookmark;
    if (!(c->nStateBits & kStateSummaryAny)) rqxGetSummaryInfo(c, &c->Summary, 0);
    e->nAuthorOffset = kNoAuthor;
    e->nAuthorReserved = kNoAuthor;
    const tag_RQSummaryInfoEx& s = c->Summary;
    if (s.pElems && s.nElems >= 4 && s.pElems[3].nType == RQSUM_STRING8 && s.pElems[3].uValue) {
        const char* author = reinterpret_cast<const char*>(s.pElems[3].uValue);
        size_t n = strlen(author) + 1;
        if (n > kMaxText) {
            c->Db.bFailed = 1;
            return kErrOutput;
        }
        xFree(c, e->pszAuthor);
        e->pszAuthor = xStrNDup(c, author, n - 1);
        if (!e->pszAuthor) return kErrMemory;
        e->nAuthorLen = uint16_t(n);
    }
    if (c->Exporter.fpPictureInfo && c->hExporter) rqxStoreDBPic(c);
    c->Db.nDoc += 1;
    return 0;
}

int32_t rqxStoreDBPic(ExportContext* c) {
    DbDocEntry* e = currentDbEntry(c);
    RQXPictureInfo info{};
    c->Exporter.fpPictureInfo(c->hExporter, &info, 0);
    if (e) {
        e->nPictureMark = 1;
        e->nPictures = info.nPictures;
        e->nPictureOffset = dbTell(c);
        e->nPictureValue = 0;
        if (c->pClientData2) memcpy(&e->nPictureValue, static_cast<const uint8_t*>(c->pClientData2) + 16, 2);
    }
    std::string recs, names;
    uint64_t offset = 0;
    for (uint32_t i = 0; info.pItems && i < info.nPictures; ++i) {
        RQXPictureItem& it = info.pItems[i];
        size_t n = it.pszName ? strlen(it.pszName) : 0;
        if (n > kMaxName || offset > 0xFFFFFFFFu) {
            c->Db.bFailed = 1;
            break;
        }
        it.nNameOffset = offset;
        it.nNameLen = uint32_t(n);
        put16(&recs, it.nValue1);
        put16(&recs, it.nValue2);
        put16(&recs, uint32_t(n));
        put32(&recs, uint32_t(offset));
        if (n) names.append(it.pszName, n);
        offset += n;
    }
    dbWrite(c, recs);
    dbWrite(c, names);
    return c->Exporter.fpPictureInfo(c->hExporter, &info, 1);
}

int32_t rqxStoreSrcFileName(ExportContext* c) {
    const VolumeRecord* v = c->pVolume;
    Database& d = c->Db;
    if (!v || v->nSourceNames <= 0 || !v->ppszSourceNames) return 0;
    std::string lens, names;
    for (int32_t i = 0; i < v->nSourceNames; ++i) {
        const char* nm = v->ppszSourceNames[i];
        size_t n = nm ? strlen(nm) : 0;
        if (n > kMaxName) return -3;
        put16(&lens, uint32_t(n));
        if (n) names.append(nm, n);
    }
    if (names.size() > 0xFFFFFFFFu) return -3;
    d.nNameLengths = dbTell(c);
    dbWrite(c, lens);
    d.nNames = dbTell(c);
    d.nNamesLength = uint32_t(names.size());
    dbWrite(c, names);
    return 0;
}

uint32_t rqxCloseDBFile(ExportContext* c) {
    Database& d = c->Db;
    if (!c->pDatabase || !d.bOpen) return kErrOutput;
    d.nEntryTable = dbTell(c);
    uint32_t r = 0;
    const int32_t finished = d.nDoc;
    for (int32_t i = 0; i < finished; ++i) {
        DbDocEntry& e = d.pDocs == &c->SingleEntry ? c->SingleEntry : d.pDocs[i];
        if (e.pszAuthor) {
            e.nAuthorOffset = r;
            r += e.nAuthorLen;
        }
        dbWrite(c, entryRecord(e));
    }
    d.nBlobOffset = d.nBlobLength = 0;
    if (r) {
        d.nBlobOffset = dbTell(c);
        d.nBlobLength = r;
        for (int32_t i = 0; i < finished; ++i) {
            DbDocEntry& e = d.pDocs == &c->SingleEntry ? c->SingleEntry : d.pDocs[i];
            if (!e.pszAuthor) continue;
            dbWrite(c, e.pszAuthor, e.nAuthorLen);
            xFreeText(c, &e.pszAuthor);
        }
    }
    d.nNameLengths = d.nNames = d.nNamesLength = 0;
    if (c->pVolume && c->pVolume->nSourceNames > 0 && rqxStoreSrcFileName(c) != 0)
        d.nNameLengths = d.nNames = d.nNamesLength = 0;
    std::string h;
    put16(&h, d.nVersion);
    put16(&h, d.nReserved);
    put32(&h, uint32_t(finished));
    put32(&h, d.nEntryTable);
    put32(&h, d.nBlobOffset);
    put32(&h, d.nBlobLength);
    put32(&h, d.nOptions);
    put16(&h, d.nOptionsLength);
    put16(&h, d.nPreBlockLength);
    put32(&h, d.nNameLengths);
    put32(&h, d.nNames);
    put32(&h, d.nNamesLength);
    if (!c->pDatabase->fpSeek || !c->pDatabase->fpSeek(c->pDatabase, 4, 0)) d.bFailed = 1;
    dbWrite(c, h);
    const bool closed = !c->pDatabase->fpClose || c->pDatabase->fpClose(c->pDatabase);
    d.bOpen = 0;
    return d.bFailed || !closed ? kErrOutput : 0;
}

void abandonDatabase(ExportContext* c) {
    if (c->pDatabase && c->Db.bOpen) closeOut(c->pDatabase);
    c->Db.bOpen = 0;
}

}  // namespace outfitter
