/*
 * Restores a usable file structure after normal loading has failed. PDFRecoverFileStructure scans
 * the file into a fresh classic table, adds a readable cross-reference stream or else the last
 * trailer's values, and then checks that the root object is a catalog, searching the table for one
 * if it is not. The helpers share ctx->xref, and loading an object for the check replaces
 * ctx->objs.strObject. A result of 0 is fatal and ends the recovery at once, while other failures
 * lead on to the next source.
 */
#include "pdf/file/recover.h"

#include <cstring>

#include "pdf/context.h"
#include "pdf/file/file_io.h"
#include "pdf/file/objects.h"
#include "pdf/file/xref.h"
#include "pdf/syntax/dict_access.h"
#include "pdf/syntax/lexer.h"

namespace {

// Searches the whole file upward from `from` for a keyword (token mode).
int64_t SearchWholeFileUp(PDFContext* ctx, const char* keyword, int64_t from) {
    // The search range is a setting of the context, so it is widened for this one call and put
    // back for other searches.
    int64_t saved = ctx->nSearchRange;
    ctx->nSearchRange = ctx->nFileSize;
    int64_t hit = CPDFSearchUpTag(ctx, keyword, from, 1);
    ctx->nSearchRange = saved;
    return hit;
}

void DropStreamEntries(PDFContext* ctx) {
    PDFXrefState& x = ctx->xref;
    PDFFree(ctx, x.pStmXref);
    x.pStmXref = nullptr;
    x.nStmXrefUsed = x.nStmXrefCap = 0;
    // This empties the list PDFMarkSectionRead checks; otherwise offsets noted by an earlier
    // attempt would count as already read.
    x.nChainSeen = 0;
}

// The newest cross-reference stream that decodes: its entries join the
// scanned table (the file is then read as a hybrid one).
int TryStreams(PDFContext* ctx) {
    PDFXrefState& x = ctx->xref;
    int64_t from = ctx->nFileSize;
    // Goes from the end of the file towards its start through at most eight "/XRef" hits, so a
    // file full of broken ones cannot hold up loading for long.
    for (int attempt = 0; attempt < 8 && from > 0; ++attempt) {
        int64_t hit = SearchWholeFileUp(ctx, "/XRef", from);
        if (hit <= 0) return PDF_NOT_FOUND;
        DropStreamEntries(ctx);
        int32_t rootBefore = x.nRootObj;
        // Asks for the trailer values to be taken from this stream's dictionary, as no trailer has
        // supplied them yet.
        x.bNeedTrailer = 1;
        x.nXrefKind = 2;
        int r = CPDFGetCrossStm(ctx, hit);
        if (r == 0) return 0;
        if (r == 1 && x.pStmXref != nullptr && x.nStmXrefUsed > 0) {
            x.nXrefKind = 3;
            return PDFAllocObjStmCache(ctx) ? 1 : 0;
        }
        // A failed attempt may have left no root, so the earlier one returns; its entries are
        // dropped before the next hit is tried.
        if (x.nRootObj == 0) x.nRootObj = rootBefore;
        DropStreamEntries(ctx);
        from = hit - 1;
    }
    return PDF_NOT_FOUND;
}

// Trailer values from the last "trailer" keyword of the file.
int TryTrailer(PDFContext* ctx) {
    int64_t hit = SearchWholeFileUp(ctx, "trailer", ctx->nFileSize);
    if (hit <= 0) return PDF_NOT_FOUND;
    PDFStringBuffer& rd = ctx->text.strRead;
    int64_t got = PDFReadAt(ctx, hit, &rd, 4096);
    if (got == PDF_READ_NO_MEMORY) return 0;
    if (got <= 0) return PDF_NOT_FOUND;
    int32_t len = rd.nLength;
    // The text is cut at "startxref", so that what follows the dictionary is not taken for part of
    // it.
    if (char* sx = CPDFStrStr("startxref", 0, &rd)) len = static_cast<int32_t>(sx - rd.pData);
    int32_t size = ctx->xref.nSize;
    int r = CPDFSetTrailerInfo(ctx, PDFMakeRequest("", rd.pData, len));
    // The scanned table already has the records; keep its size.
    if (ctx->xref.nSize < size) ctx->xref.nSize = size;
    return r;
}

// Loads the object and wants both /Type /Catalog and a /Pages key. A root number of 0, meaning
// none known, is simply not a catalog.
bool IsCatalog(PDFContext* ctx, int32_t num) {
    if (num <= 0 || CPDFGetObjInfo(ctx, num) != 1) return false;
    PDFTagValue v;
    PDFStringBuffer& obj = ctx->objs.strObject;
    return CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Type", obj)) == 1 && strcmp(v.szToken, "/Catalog") == 0 &&
           CPDFGetTagContent(ctx, &v, PDFMakeRequest("/Pages", obj)) == 1;
}

// The last object of the scanned table that is a catalog.
int FindCatalog(PDFContext* ctx) {
    PDFXrefState& x = ctx->xref;
    for (int32_t n = x.nXrefRecords - 1; n > 0; --n) {
        // Records without a positive offset were not found by the scan and have nothing to load.
        if (x.pXrefTable[n].nOffset <= 0) continue;
        if (IsCatalog(ctx, n)) {
            x.nRootObj = n;
            return 1;
        }
    }
    return PDF_MALFORMED;
}

}  // namespace

int PDFRecoverFileStructure(PDFContext* ctx) {
    PDFXrefState& x = ctx->xref;
    int32_t root = x.nRootObj;
    DropStreamEntries(ctx);
    x.nXrefKind = 0;
    if (CPDFCreateCrossRef(ctx) != 1) return 0;
    // Tells CPDFGetTrailerInfo that the table comes from a scan, so it no longer follows section
    // offsets.
    x.nRebuildState = -1;
    x.nXrefKind = 1;
    int r = TryStreams(ctx);
    if (r == 0) return 0;
    if (r != 1) {
        x.nXrefKind = 1;
        // A malformed trailer does not end the recovery: CPDFSetTrailerInfo stores /Root before it
        // looks at the other keys, so the root may be usable all the same.
        r = TryTrailer(ctx);
        if (r == 0) return 0;
    }
    if (x.nRootObj == 0) x.nRootObj = root;
    if (IsCatalog(ctx, x.nRootObj)) return 1;
    return FindCatalog(ctx);
}
