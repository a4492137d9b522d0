// The loading sequence of the file structure and the classic chain of
// cross-reference tables and trailers, newest first.
#include <cstdlib>
#include <cstring>

#include "pdf/context.h"
#include "pdf/file/encrypt_setup.h"
#include "pdf/file/file_io.h"
#include "pdf/file/objects.h"
#include "pdf/file/recover.h"
#include "pdf/file/xref.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/string_values.h"

// Loads the file structure: finds the newest cross-reference section, walks the /Prev chain behind
// it and collects table records, stream entries and trailer values in ctx->xref.
// CPDFInitTrailerInfo runs the whole sequence, with LoadSections for the normal way and
// PDFRecoverFileStructure when that fails; encryption and the producer's platform follow once
// objects can be looked up. CPDFGetTrailerInfo is the loop over classic sections, and
// CPDFSetTrailerInfo stores one trailer's values. Results are 1, 0 for fatal, or a negative code.
// PDFMaxObjects bounds object counts by file size, so a small file cannot ask for a huge table.
int64_t PDFMaxObjects(const PDFContext* ctx) {
    int64_t bySize = ctx->nFileSize + 1024;
    return bySize < PDF_MAX_OBJECTS ? bySize : PDF_MAX_OBJECTS;
}

// Makes room for count records and raises nSize to at least count; neither is ever lowered here. A
// count below 1 or above PDFMaxObjects gives 0, which callers treat like lack of memory.
int PDFGrowXrefTable(PDFContext* ctx, int64_t count) {
    PDFXrefState& x = ctx->xref;
    if (count > PDFMaxObjects(ctx) || count < 1) return 0;
    int64_t old = x.pXrefTable ? x.nXrefRecords : 0;
    if (x.pXrefTable == nullptr || count > old) {
        auto* grown = static_cast<PDFXrefRecord*>(PDFRealloc(ctx, x.pXrefTable, count * sizeof(PDFXrefRecord)));
        if (grown == nullptr) return 0;
        // New records start with offset and generation -1, the mark for "not known" that the file
        // scan tests before it fills one in.
        for (int64_t i = old; i < count; ++i) grown[i] = PDFXrefRecord{-1, -1, 0};
        x.pXrefTable = grown;
        x.nXrefRecords = static_cast<int32_t>(count);
    }
    if (count > x.nSize) x.nSize = static_cast<int32_t>(count);
    return 1;
}

// The pointer leads into the table itself, which PDFGrowXrefTable may move, so it must not be kept
// across a call that can grow it.
PDFXrefRecord* PDFXrefEntry(PDFContext* ctx, int64_t objnum) {
    PDFXrefState& x = ctx->xref;
    if (x.pXrefTable == nullptr || objnum < 0 || objnum >= x.nXrefRecords) return nullptr;
    return &x.pXrefTable[objnum];
}

// Returns 0 both for an offset already noted and for a full list. Either way the caller stops,
// which bounds the chain even when its offsets never repeat.
int PDFMarkSectionRead(PDFContext* ctx, int64_t offset) {
    PDFXrefState& x = ctx->xref;
    for (int32_t i = 0; i < x.nChainSeen; ++i)
        if (x.aChainSeen[i] == offset) return 0;
    if (x.nChainSeen >= PDF_MAX_XREF_SECTIONS) return 0;
    x.aChainSeen[x.nChainSeen++] = offset;
    return 1;
}

// Orders by object number and then by nSequence, lowest first. The sequences are compared and not
// subtracted, since a difference of two unsigned values may not fit an int.
static int CmpEntryThenSequence(const void* a, const void* b) {
    int c = CPDFCmpObj(a, b);
    if (c != 0) return c;
    uint32_t x = static_cast<const PDFStmXrefRecord*>(a)->nSequence;
    uint32_t y = static_cast<const PDFStmXrefRecord*>(b)->nSequence;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Sorts the stream entries and leaves one per object number. With (5, seq 0), (5, seq 1) and (9,
// seq 0), the entries for 5 with sequence 0 and for 9 stay, and nStmXrefUsed becomes 2. The binary
// searches over the entries depend on this order.
int PDFSortStreamEntries(PDFContext* ctx) {
    PDFXrefState& x = ctx->xref;
    if (x.pStmXref == nullptr || x.nStmXrefUsed < 1) return 1;
    // The whole capacity is sorted, not just the used part; unused records are known by object
    // number UINT32_MAX and skipped below.
    qsort(x.pStmXref, x.nStmXrefCap, sizeof(PDFStmXrefRecord), CmpEntryThenSequence);
    int32_t kept = 0;
    for (int32_t i = 0; i < x.nStmXrefCap; ++i) {
        PDFStmXrefRecord& e = x.pStmXref[i];
        if (e.nObjNum == UINT32_MAX) continue;
        // Duplicates are neighbours after the sort, so comparing with the last kept entry is
        // enough.
        if (kept > 0 && x.pStmXref[kept - 1].nObjNum == e.nObjNum) continue;  // older section
        x.pStmXref[kept++] = e;
    }
    // Filling the rest with 0xFF gives those records object number UINT32_MAX, the unused mark, so
    // sorting again later does no harm.
    for (int32_t i = kept; i < x.nStmXrefCap; ++i) memset(&x.pStmXref[i], 0xFF, sizeof(PDFStmXrefRecord));
    x.nStmXrefUsed = kept;
    return 1;
}

// Reads the trailer dictionary that starts at the keyword at `pos` into out:
// windows double until the dictionary's end is inside or the file ends.
static int ReadTrailerText(PDFContext* ctx, int64_t pos, PDFStringBuffer* out) {
    int64_t want = 1024;
    for (;;) {
        int64_t got = PDFReadAt(ctx, pos, out, want);
        if (got == PDF_READ_NO_MEMORY) {
            ctx->pGenServices->nLastError = GFERR_NO_MEMORY;
            return 0;
        }
        if (got <= 0) return PDF_MALFORMED;
        const char* end = nullptr;
        int r = CPDFGetDictEnd(ctx, &end, out);
        if (r == 0) return 0;
        // A read shorter than asked means the file has ended. The text is then accepted without a
        // proper dictionary end, as a larger window would bring nothing new.
        if (r == 1 || got < want) return 1;
        // Windows go 1024, 2048 and so on up to 536870912 bytes. A full window of that size
        // without the dictionary's end is fatal.
        if (want >= INT32_MAX / 4) {
            ctx->pGenServices->nLastError = GFERR_MALFORMED;
            return 0;
        }
        want *= 2;
    }
}

// Position of the first "trailer" at or after start, in overlapping windows.
static int64_t FindTrailerKeyword(PDFContext* ctx, int64_t start) {
    PDFStringBuffer& r = ctx->text.strRead;
    // The step is 1024 less the seven letters of "trailer". A keyword at 1020 is cut by the first
    // window but lies whole in the second, which starts at 1017.
    for (int64_t at = start;; at += 1017) {
        int64_t got = PDFReadAt(ctx, at, &r, 1024);
        if (got == PDF_READ_NO_MEMORY) return 0;
        if (got <= 0) return PDF_MALFORMED;
        char* hit = CPDFStrStr("trailer", 0, &r);
        if (hit != nullptr) return at + (hit - r.pData);
        if (at + got >= ctx->nFileSize) return PDF_NOT_FOUND;  // the window reached the end
    }
}

// Each pass handles one section: check its offset, find and read its trailer, read the table, then
// move to /Prev. Newer sections come first, and the trailer values are taken from the first
// trailer that has usable ones.
int CPDFGetTrailerInfo(PDFContext* ctx) {
    PDFXrefState& x = ctx->xref;
    PDFStringBuffer dict{};
    if (CPDFStringMemAlloc(ctx, &dict, 1024) == 0) return 0;
    // Returns after the allocation go through done, which frees dict.
    auto done = [&](int r) {
        CPDFStringMemFree(ctx, &dict);
        return r;
    };
    bool followedPrev = false;
    int64_t lastTrailer = -1;
    for (int pass = 0; pass < PDF_MAX_XREF_SECTIONS; ++pass) {
        // After a scan the offsets in the file no longer count, so no section is checked or
        // repaired.
        if (x.nRebuildState >= 0) {
            int r = CPDFGetPrev(ctx, x.nXrefKind);
            if (r == 0) return done(0);
            // Once a /Prev link has been followed, the newer sections are already loaded, so a
            // broken older one ends the chain with success. On the first pass it is an error. The
            // missing trailer below is handled in the same way.
            if (r != 1) return done(followedPrev ? 1 : PDF_MALFORMED);
        }
        int64_t sectionOffset = x.nXrefOffset;
        // A /Prev chain that comes back to a section already read ends here.
        if (PDFMarkSectionRead(ctx, sectionOffset) == 0) return done(1);
        int64_t start;
        if (x.nRebuildState == -1) {
            // In a scanned file the trailers are taken in file order: from the start, then from
            // just behind the previous keyword, which has seven letters.
            start = lastTrailer < 0 ? 0 : lastTrailer + 7;
        } else {
            start = sectionOffset;
            if (start > ctx->nFileSize) {
                x.nXrefOverrun = start - ctx->nFileSize;
                // The same clamp as in CPDFGetPrev, which leaves an offset beyond the end
                // unchanged in nXrefOffset when it finds "xref" at the clamped place.
                start = ctx->nFileSize - 50;
                if (start < 0) start = 0;
            }
        }
        int64_t trailerPos = FindTrailerKeyword(ctx, start);
        if (trailerPos == 0) return done(0);
        if (trailerPos < 0) return done(followedPrev ? 1 : PDF_MALFORMED);
        lastTrailer = trailerPos;
        PDFStringBuffer& rd = ctx->text.strRead;
        int r = ReadTrailerText(ctx, trailerPos, &rd);
        if (r != 1) return done(r == 0 ? 0 : PDF_MALFORMED);
        int32_t tlen = rd.nLength;
        if (char* sx = CPDFStrStr("startxref", 0, &rd)) tlen = static_cast<int32_t>(sx - rd.pData);
        bool readTable = true;
        if (x.bNeedTrailer) {
            r = CPDFSetTrailerInfo(ctx, PDFMakeRequest("", rd.pData, tlen));
            if (r == 0) return done(0);
            if (r != 1) {
                // A trailer without usable values does not stop the chain; its table is skipped
                // and just its /Prev is followed.
                readTable = false;
            } else {
                x.bNeedTrailer = 0;
                // The first table is made as large as the trailer's /Size, which has been cut to
                // the file's bound.
                if (x.pXrefTable == nullptr && PDFGrowXrefTable(ctx, x.nSize) == 0) return done(0);
            }
        }
        int64_t sectionTrailer = trailerPos;
        if (readTable) {
            // Re-read: the trailer values may have used the work buffers.
            r = ReadTrailerText(ctx, trailerPos, &rd);
            if (r != 1) return done(r == 0 ? 0 : PDF_MALFORMED);
            tlen = rd.nLength;
            if (char* sx = CPDFStrStr("startxref", 0, &rd)) tlen = static_cast<int32_t>(sx - rd.pData);
            int64_t stm = 0;
            r = PDFGetIntValue(ctx, "/XRefStm", rd.pData, tlen, &stm);
            if (r == 0) return done(0);
            if (r == 1) {
                if (x.nXrefKind == 0 || x.nXrefKind == 1) {
                    // The first /XRefStm makes the file a hybrid one (kind 3), with both table
                    // records and stream entries, and the stream's dictionary is asked for trailer
                    // values too.
                    x.bNeedTrailer = 1;
                    x.nXrefKind = 3;
                }
                // Only a fatal result counts. If the stream cannot be read, the classic table of
                // the section is still used.
                if (CPDFGetCrossStm(ctx, stm) == 0) return done(0);
            } else if (x.nXrefKind == 0) {
                x.nXrefKind = 1;
            }
            // The section's own offset and the cleared flag are set again, since reading the
            // stream works on the same shared state.
            x.nXrefOffset = sectionOffset;
            x.bNeedTrailer = 0;
            if (x.pXrefTable == nullptr && x.nSize > 0 && PDFGrowXrefTable(ctx, x.nSize) == 0) return done(0);
            // A positive result is the position of this section's trailer, from which /Prev is
            // read below. Without a table to fill, the section counts as unreadable.
            int64_t t = x.pXrefTable ? CPDFSetCrossRefTb(ctx, sectionOffset) : PDF_MALFORMED;
            if (t == 0) return done(0);
            if (t < 0) {
                int64_t found = CPDFSearchDownTag(ctx, "trailer", sectionOffset, 1);
                if (found <= 0) {
                    // No trailer follows the unreadable table, so the chain is given up and the
                    // whole file scanned for objects instead.
                    if (CPDFCreateCrossRef(ctx) != 1) return done(PDF_MALFORMED);
                    x.nRebuildState = -1;
                    return done(1);
                }
                t = found;
            }
            sectionTrailer = t;
        }
        // /Prev of this section's trailer.
        r = ReadTrailerText(ctx, sectionTrailer, &rd);
        if (r == 0) return done(0);
        if (r == 1) {
            int dr = CPDFGetDictContent(ctx, &dict, PDFMakeRequest("", rd));
            if (dr == 0) return done(0);
        }
        int64_t prev = 0;
        r = PDFGetIntValue(ctx, "/Prev", dict.pData, dict.nLength, &prev);
        if (r == 0) return done(0);
        // A missing or non-positive /Prev, or one that names this same section, marks the oldest
        // section.
        if (r != 1 || prev <= 0 || prev == sectionOffset) {
            x.nXrefOffset = 0;
            return done(1);
        }
        // The next pass starts from this offset, which CPDFGetPrev first checks and corrects if
        // needed.
        x.nXrefOffset = prev;
        followedPrev = true;
    }
    return done(1);
}

// Decodes the first string of the /ID array (text starts at the key).
static int ReadDocumentId(PDFContext* ctx, const char* text, int32_t length) {
    PDFXrefState& x = ctx->xref;
    const char* id = PDFStrStrText("/ID", 1, text, length);
    if (id == nullptr) return 1;
    const char* end = text + length;
    const char* p = id + 3;
    while (p < end && PDFIsWhite(static_cast<unsigned char>(*p)) && *p != 0) ++p;
    // No array or no string in it is not an error: the document then just has no ID from this
    // trailer.
    if (p >= end) return 1;
    if (*p == 0) return PDF_MALFORMED;
    if (*p != '[') return 1;
    while (p < end && *p != '(' && *p != '<') ++p;
    if (p >= end) return 1;
    if (*p == '(') {
        const char* q = p + 1;
        // Moves q to just behind the closing parenthesis. For "(ab)" with p at 0, q becomes 4 and
        // the content length 4 - 1 - 1 = 2.
        if (CPDFGetParentheseContent(ctx, &q, end - 1) != 1) return PDF_MALFORMED;
        // This buffer only borrows the bytes of the trailer text and must not be freed. The
        // decoded string is read from strWork afterwards.
        PDFStringBuffer raw{const_cast<char*>(p + 1), const_cast<char*>(p + 1), static_cast<int32_t>(q - 1 - (p + 1)),
                            static_cast<int32_t>(q - 1 - (p + 1))};
        if (raw.nLength == 0) {
            x.nDocIDLen = 0;
            return 1;
        }
        int r = CPDFPrepareString(ctx, &raw);
        if (r == 0) return 0;
        if (r != 1) return PDF_MALFORMED;
        PDFStringBuffer& w = ctx->text.strWork;
        // Both forms of the ID are limited to 500 bytes, and a longer one is fatal.
        if (w.nLength > 500) return 0;
        memcpy(x.abDocID, w.pData, w.nLength);
        x.nDocIDLen = w.nLength;
        return 1;
    }
    int32_t n = 0;
    // hi holds the first digit of a pair, or -1 when none is waiting. For <4A F>, 4 and A give
    // 0x4A, the space is skipped, and the F left over becomes 0xF0 after the loop.
    int hi = -1;
    for (const char* q = p + 1;; ++q) {
        if (q >= end) return PDF_MALFORMED;
        char c = *q;
        if (c == '>') break;
        int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (v < 0) continue;
        if (hi < 0) {
            hi = v;
        } else {
            if (n >= 500) return 0;
            x.abDocID[n++] = static_cast<uint8_t>(hi * 16 + v);
            hi = -1;
        }
    }
    // As the PDF format lays down, a missing last digit counts as 0.
    if (hi >= 0) {
        if (n >= 500) return 0;
        x.abDocID[n++] = static_cast<uint8_t>(hi * 16);
    }
    x.nDocIDLen = n;
    return 1;
}

// Sets the security handler up from the /Encrypt dictionary that the request
// holds (written in place or loaded from its object). A dictionary that
// cannot be read refuses the document, as no key can be made from it.
// 1, or 0 (fatal).
static int SetUpEncryptionFrom(PDFContext* ctx, const PDFTagRequest& request) {
    PDFStringBuffer enc{};
    int dr = CPDFGetDictContent(ctx, &enc, request);
    if (dr == 0) return 0;
    int er = 1;
    if (dr == 1) er = PDFSetUpEncryption(ctx, enc.pData, enc.nLength);
    else ctx->sec.bEncryptionRefused = 1;
    CPDFStringMemFree(ctx, &enc);
    return er == 0 ? 0 : 1;
}

// Stores /Root, /Info, /ID, /Encrypt and /Size in that order, each as soon as it is read, so a
// failure leaves the earlier values in place. /ID has to come before /Encrypt, because the
// standard security handler uses it to make the key.
int CPDFSetTrailerInfo(PDFContext* ctx, const PDFTagRequest& request) {
    PDFXrefState& x = ctx->xref;
    PDFTagValue v;
    int r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Root", request.pText, request.nLength));
    if (r == 0) return 0;
    // For a reference such as "12 0 R" the first token is the object number, so a number is wanted
    // here; a root written in place is refused.
    if (r != 1 || v.szToken[0] == '\0' || !CPDFIsNumericString(v.szToken)) return PDF_MALFORMED;
    int64_t root = PDFTokenToInt(v.szToken);
    if (root < 1 || root > INT32_MAX) return PDF_MALFORMED;
    x.nRootObj = static_cast<int32_t>(root);
    r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Info", request.pText, request.nLength));
    if (r == 0) return 0;
    if (r == PDF_MALFORMED) return PDF_MALFORMED;
    if (r == 1) {
        if (v.szToken[0] != '\0' && CPDFIsNumericString(v.szToken)) {
            int64_t info = PDFTokenToInt(v.szToken);
            x.nInfoObj = (info > 0 && info <= INT32_MAX) ? static_cast<int32_t>(info) : 0;
        } else if (strcmp(v.szToken, "<<") == 0) {
            // -1 stands for an /Info dictionary written in the trailer itself, whose text is kept
            // in strInfoDict; CPDFInitTrailerInfo tells the cases apart by it.
            x.nInfoObj = -1;
            int dr = CPDFGetDictContent(ctx, &x.strInfoDict, PDFMakeRequest("", v.pText, v.nLength));
            if (dr == 0) return 0;
            if (dr != 1) return PDF_MALFORMED;
        } else {
            return PDF_MALFORMED;
        }
    }
    r = ReadDocumentId(ctx, request.pText, request.nLength);
    if (r != 1) return r;
    r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Encrypt", request.pText, request.nLength));
    if (r == 0) return 0;
    if (r == PDF_MALFORMED) return PDF_MALFORMED;
    if (r == 1) {
        if (strcmp(v.szToken, "<<") == 0) {
            if (SetUpEncryptionFrom(ctx, PDFMakeRequest("", v.pText, v.nLength)) == 0) return 0;
        } else if (v.szToken[0] != '\0' && CPDFIsNumericString(v.szToken)) {
            int64_t e = PDFTokenToInt(v.szToken);
            // Just the number is kept. The object cannot be loaded until the cross-reference data
            // are complete, so CPDFInitTrailerInfo does the setup later.
            x.nEncryptObj = (e > 0 && e <= INT32_MAX) ? static_cast<int32_t>(e) : 0;
        }
    }
    r = CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Size", request.pText, request.nLength));
    // /Size is required: a trailer without it does not give 1, and callers then treat it as
    // unusable.
    if (r != 1) return r;
    if (v.szToken[0] == '\0' || !CPDFIsNumericString(v.szToken)) return PDF_MALFORMED;
    int64_t size = PDFTokenToInt(v.szToken);
    if (size < 1) return PDF_MALFORMED;
    // A /Size beyond what the file can hold is cut to that bound.
    if (size > PDFMaxObjects(ctx)) size = PDFMaxObjects(ctx);
    x.nSize = static_cast<int32_t>(size);
    return 1;
}

// Steps 1 to 4: the newest section and the chain behind it.
static int LoadSections(PDFContext* ctx) {
    PDFXrefState& x = ctx->xref;
    x.nXrefKind = 0;
    int r = CPDFFindLatestTrailer(ctx);
    if (r == 0) return 0;
    if (r != 1) return PDF_MALFORMED;
    // Mode 0 lets the check accept a cross-reference stream, in which case it sets nXrefKind to 2.
    r = CPDFGetPrev(ctx, 0);
    if (r == 0) return 0;
    bool rebuilt = false;
    if (r != 1) {
        int rb = CPDFCreateCrossRef(ctx);
        // Set before CPDFGetTrailerInfo runs, so that it collects trailers by keyword and not by
        // offset.
        x.nRebuildState = -1;
        if (rb != 1) return PDF_MALFORMED;
        rebuilt = true;
    }
    if (x.nXrefKind != 2) {
        // Remembers the size the scan arrived at, since the trailer's /Size overwrites nSize.
        const int32_t scanned = x.nSize;
        r = CPDFGetTrailerInfo(ctx);
        if (r == 0) {
            ctx->pGenServices->nLastError = GFERR_MALFORMED;
            return 0;
        }
        if (r != 1) return PDF_MALFORMED;
        // A rebuilt table holds every object the scan found: a /Size that
        // is too small does not hide the ones above it.
        if (rebuilt && x.nSize < scanned) x.nSize = scanned;
        // A chain whose sections all lacked usable trailers still leaves a
        // classic table behind.
        if (x.nXrefKind == 0 && x.pXrefTable != nullptr) x.nXrefKind = 1;
    }
    // Kind 2 means the newest section is a stream; kind 0 means that no classic table came out of
    // the chain, so the offset is tried as a stream as well.
    if (x.nXrefKind == 0 || x.nXrefKind == 2) {
        x.bNeedTrailer = 1;
        x.nXrefKind = 2;
        r = CPDFGetCrossStm(ctx, x.nXrefOffset);
        if (r == 0) return 0;
        if (r != 1) return PDF_MALFORMED;
    }
    return 1;
}

// The order matters: sections first, then slots and sorted entries, then the encryption object and
// last the /Info object, whose strings may need the key to be read.
int CPDFInitTrailerInfo(PDFContext* ctx) {
    PDFXrefState& x = ctx->xref;
    int r = LoadSections(ctx);
    if (r == 0) return 0;
    if (r != 1) {
        // Nothing readable: scan the file for what it still holds.
        r = PDFRecoverFileStructure(ctx);
        if (r != 1) return r;
    }
    // The slots must have their buffers before objects are loaded, as the objects asked for below
    // may live in object streams.
    if ((x.nXrefKind == 2 || x.nXrefKind == 3) && PDFAllocObjStmCache(ctx) == 0) return 0;
    if (PDFSortStreamEntries(ctx) == 0) return 0;
    if (x.nEncryptObj != 0) {
        r = CPDFGetObjInfo(ctx, x.nEncryptObj);
        if (r == 0) return 0;
        if (r != 1) return PDF_MALFORMED;
        if (SetUpEncryptionFrom(ctx, PDFMakeRequest("", ctx->objs.strObject)) == 0) return 0;
    }
    // The producer's platform.
    const char* text = nullptr;
    int32_t len = 0;
    if (x.nInfoObj > 0) {
        r = CPDFGetObjInfo(ctx, x.nInfoObj);
        if (r == 0) return 0;
        if (r != 1) {
            // An unreadable /Info object is not a reason to refuse the document; the platform
            // falls back to 1, the value for Windows.
            x.nProducerPlatform = 1;
            return 1;
        }
        text = ctx->objs.strObject.pData;
        len = ctx->objs.strObject.nLength;
    } else if (x.nInfoObj == -1) {
        text = x.strInfoDict.pData;
        len = x.strInfoDict.nLength;
    } else {
        // Without any /Info the platform value is left as it was.
        return 1;
    }
    x.nProducerPlatform = 0;
    if (len < 1) {
        x.nProducerPlatform = 1;
        return 1;
    }
    // The object number goes along with the text, or 0 when the dictionary stood in the trailer.
    // The string found ends up in strWork.
    r = CPDFGetContentString(ctx, x.nInfoObj > 0 ? x.nInfoObj : 0, PDFMakeRequest("/Producer", text, len));
    if (r == 0) return 0;
    if (r != 1) {
        x.nProducerPlatform = 1;
        return 1;
    }
    PDFStringBuffer& w = ctx->text.strWork;
    // Sets 1 for "Windows" and 2 for "Macintosh"; a producer that names neither keeps the 0 set
    // above.
    if (PDFStrStrText("Windows", 0, w.pData, w.nLength)) x.nProducerPlatform = 1;
    else if (PDFStrStrText("Macintosh", 0, w.pData, w.nLength)) x.nProducerPlatform = 2;
    return 1;
}
