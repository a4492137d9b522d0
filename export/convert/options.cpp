/*
 * Turns the client's options record and template set into the stream options, template table and
 * styles that the context holds for one conversion. rqxInitOptions drives it: with a client record
 * it copies the fields, derives the stem and may name a style sheet; without one it writes fixed
 * defaults. Both ways then meet for the callbacks, styles and templates. Some texts are only
 * borrowed from the client, so its record must outlive the conversion, while the context's own
 * copies are replaced on the next call. A result of 0 can leave the context partly filled.
 */
#include "export/convert/options.h"

#include <cstring>
#include <string>

#include "export/anchors/callback.h"
#include "export/context/file_list.h"

namespace outfitter {

namespace {

// A colon counts as well, so a bare drive such as "C:" gets no slash added. Null and empty texts
// give false.
bool endsInSeparator(const char* s) {
    size_t n = s ? strlen(s) : 0;
    return n && (s[n - 1] == '/' || s[n - 1] == ':' || s[n - 1] == '\\');
}

// An own copy of a directory-like text that ends in "/".
bool copyWithSlash(ExportContext* c, const char* text, char** out) {
    *out = nullptr;
    // A missing text is no error: the copy stays null and the call succeeds.
    if (!text) return true;
    size_t n = strlen(text);
    // Only "/" counts here, unlike in endsInSeparator. The two spare bytes hold the slash and the
    // terminator: "pics" takes 6 bytes and becomes "pics/", and an empty text becomes "/".
    bool slash = n && text[n - 1] == '/';
    *out = static_cast<char*>(xMalloc(c, n + 2));
    if (!*out) return false;
    memcpy(*out, text, n);
    if (!slash) (*out)[n++] = '/';
    (*out)[n] = 0;
    return true;
}

// Copies field by field and does not touch nConfigBits, which therefore keeps bits set before the
// conversion. Two corrections are written back into the client's record: an encoding above 100 and
// an output limit of 0.
void fillFromClient(ExportContext* c, ExportOptions* o) {
    tag_RQXSAOpenStreamOptions& r = c->StreamOptions;
    r.bDocTypeDecl = 0;
    // The pointer itself is stored as a number, so the client's text has to stay alive.
    r.nFrame256 = reinterpret_cast<uint64_t>(o->pszDtdPrefix);
    r.nExporter236 = o->bKindStyleSheet;
    if (o->nOutputEncoding > 100) o->nOutputEncoding = 0;  // counts as not given
    r.nOutputEncoding = o->nOutputEncoding;
    r.bOutputEncoding = o->bOutputEncoding;
    r.nDocCharSet = o->nDocCharSet;
    r.bDocCharSet = o->bDocCharSet;
    r.bNoColours = o->bColours == 0;
    r.bNoFontMarkup = o->bFontMarkup == 0;
    r.bFontFace = o->bFontFace;
    static const int32_t kSizes[7] = {8, 10, 12, 14, 18, 24, 36};
    for (int i = 0; i < 7; ++i) r.anFontSizes[i] = o->bFontSizes ? o->anFontSizes[i] : kSizes[i];
    r.bRelativeFontSizes = o->bRelativeFontSizes;
    r.nExporter24 = o->nExporterValue1;
    r.bFillEmptyCells = o->bFillEmptyCells;
    r.nTableBorderMode = o->nTableBorderMode;
    // In other modes the width keeps the value the record had before. A width below 1 is raised to
    // 1.
    if (o->nTableBorderMode == 0 || o->nTableBorderMode == 2) r.nTableBorderWidth = o->nTableBorderWidth < 1 ? 1 : o->nTableBorderWidth;
    r.pszOutputDir = o->pszOutputDir;
    r.pszPicDir = o->pszPicDir;
    r.nPictureFormat = o->nPictureFormat;
    r.nVectorMode = o->nVectorMode;
    if (c->nDocKind == 3) {
        r.nRasterWidth = o->nRasterWidth;
        r.nRasterHeight = o->nRasterHeight;
    }
    r.nPictureConversion304 = o->nExporterValue3;
    r.bEmailLinks = o->bEmailLinks;
    if (o->nMaxOutput == 0) o->nMaxOutput = 0x7FFFFFFFFFFFFFFFull;
    r.nMaxOutput = o->nMaxOutput;
    r.cHiddenChar = o->cHiddenChar;
    r.nEmptyParaMode = o->nExporterValue4;
    r.nPageElementMode = o->nXmlPageMode;
    r.bKeepTabText = o->bKeepTabText;
    // The size is that of the target, so the client's array must be at least as large.
    memcpy(r.anExporter32, o->anExporterValues, sizeof r.anExporter32);
    r.anExporter48[0] = o->nExporterValue5;
    r.anExporter48[1] = o->nExporterValue6;
    r.anExporter48[2] = o->nExporterValue7;
    r.nExporter152 = (o->nExporterValue8 || (c->nInitFlags & kInitForce152)) ? 1 : 0;
    r.nExporter224 = o->nExporterValue9;
}

// Settles path and link of the style sheet, using the client's reference or, failing that, the
// name that rqxAnchorCallBack gives for id 10. With bKindStyleSheet set and no reference, both are
// left as they are.
bool nameStyleSheet(ExportContext* c, ExportOptions* o) {
    const char* name = o->pszStyleSheetHref;
    char buf[4096] = {};
    if (!name) {
        if (o->bKindStyleSheet) return true;
        if (!rqxAnchorCallBack(c, 10, buf, sizeof buf, nullptr, 0)) return false;
        buf[sizeof buf - 1] = 0;
        name = buf;
    }
    std::string path;
    if (o->pszOutputDir && *o->pszOutputDir) {
        path = o->pszOutputDir;
        // The bit is set by rqxInitOptions from the same folder, so that has to happen before this
        // call. Folder "out" and name "doc00.css" give "out/doc00.css".
        if (!(c->nStateBits & kStateOutDirSep)) path += '/';
        path += name;
    } else {
        path = name;
    }
    // Both copies are made before the old ones are freed, so when memory runs out the context
    // keeps its former pair.
    char* p = xStrDup(c, path.c_str());
    char* l = xStrDup(c, name);
    if (!p || !l) {
        xFree(c, p);
        xFree(c, l);
        return false;
    }
    xFree(c, c->pszStyleSheetPath);
    xFree(c, c->pszStyleSheetLink);
    c->pszStyleSheetPath = p;
    c->pszStyleSheetLink = l;
    return rqxFileRefList(c, p) != nullptr;
}

}  // namespace

// Maps the flat slot numbers to the fields of the set: 0 to 31 are the main array and 38 to 43 are
// apszLeaf 0 to 5. Higher slots give null; rqxInitOptions fills 44 to 47 from elsewhere.
const char* templateText(const TemplateSet* t, int slot) {
    if (!t) return nullptr;
    if (slot < 32) return t->apszTemplates[slot];
    switch (slot) {
    case 32: return t->pszTemplate32;
    case 33: return t->apszPageFile[0];
    case 34: return t->apszPageFile[1];
    case 35: return t->pszTemplate35;
    case 36: return t->apszExtra[0];
    case 37: return t->apszExtra[1];
    default: return slot >= 38 && slot <= 43 ? t->apszLeaf[slot - 38] : nullptr;
    }
}

// Needs room for at least one byte, since the terminator is written first. A backslash separates
// folders only when there is no slash at all, so "a/b\c.doc" gives "b\c". Returns false when
// nothing is left.
bool stemOf(const char* src, bool noBlanks, char* out, size_t cap) {
    out[0] = 0;
    if (!src) return false;
    const char* name = strrchr(src, '/');
    if (!name) name = strrchr(src, '\\');
    name = name ? name + 1 : src;
    // Searched in the bare name, so dots in folders do not count. The last one cuts: "a.b.doc"
    // gives "a.b".
    const char* dot = strrchr(name, '.');
    size_t n = dot ? size_t(dot - name) : strlen(name);
    size_t k = 0;
    // One byte is kept for the terminator; a longer stem is cut to cap - 1 characters.
    for (size_t i = 0; i < n && k + 1 < cap; ++i) {
        if (noBlanks && name[i] == ' ') continue;
        out[k++] = name[i];
    }
    out[k] = 0;
    return k > 0;
}

uint32_t rqxInitOptions(ExportContext* c, ExportOptions* o, void** styles, uint32_t mode) {
    if (!o) {
        // Allocated once per context and reused by later conversions without client options.
        if (!c->pOwnOptions) c->pOwnOptions = static_cast<ExportOptions*>(xCalloc(c, 1, sizeof(ExportOptions)));
        if (!c->pOwnOptions) return 0;
        c->pExportOptions = c->pOwnOptions;
    } else {
        c->pExportOptions = o;
    }
    memset(c->anTocMarks, 0, sizeof c->anTocMarks);
    TemplateSet* t = c->pTemplateSet;
    // Splitting by size or value needs both bSplit and pszTemplate32. Without them the size is
    // zeroed in the caller's own template set, and the value is withheld further down.
    if (t && (!t->bSplit || !t->pszTemplate32) && (t->nSplitValue || t->nSplitSize)) t->nSplitSize = 0;
    c->bSplitting = t && t->bSplit ? 1 : 0;
    tag_RQXSAOpenStreamOptions& r = c->StreamOptions;
    if (o) {
        fillFromClient(c, o);
        r.bSplitOutput = t ? t->bSplit : 0;
        r.nSplitValue = t && t->bSplit && t->pszTemplate32 ? t->nSplitValue : 0;
        r.bClientOptions144 = 1;
        r.bClientOptions148 = 1;
        r.bFontSizeTable = 1;
        // The built-in map serves only when the context has none. Its last field has one bit per
        // level, 0x2 for Heading 1 up to 0x40 for Heading 6. The table is static and shared, so it
        // is marked as not owned.
        if (!c->pStyleMap) {
            static StyleMapping kHeadings[6] = {
                {const_cast<char*>("Heading 1"), 9, 0, nullptr, 0, 0, nullptr, 0, 0, 0x2},
                {const_cast<char*>("Heading 2"), 9, 0, nullptr, 0, 0, nullptr, 0, 0, 0x4},
                {const_cast<char*>("Heading 3"), 9, 0, nullptr, 0, 0, nullptr, 0, 0, 0x8},
                {const_cast<char*>("Heading 4"), 9, 0, nullptr, 0, 0, nullptr, 0, 0, 0x10},
                {const_cast<char*>("Heading 5"), 9, 0, nullptr, 0, 0, nullptr, 0, 0, 0x20},
                {const_cast<char*>("Heading 6"), 9, 0, nullptr, 0, 0, nullptr, 0, 0, 0x40},
            };
            c->pStyleMap = kHeadings;
            c->nStyleMap = 6;
            c->bStyleMapOwned = 0;
        }
        r.pStyleMap = c->pStyleMap;
        r.nStyleMapCount = uint32_t(c->nStyleMap);
        char stem[4096];
        xFreeText(c, &c->pszStem);
        if (stemOf(o->pszSourceName, o->bStemNoBlanks != 0, stem, sizeof stem)) {
            c->pszStem = xStrDup(c, stem);
            if (!c->pszStem) return 0;
        }
        r.pszStem = c->pszStem;
        // The old copies go first, because the assignments below overwrite their pointers.
        freeOptionCopies(c);
        if (!copyWithSlash(c, o->pszPicUrlPrefix, &r.pszPicUrlPrefix)) return 0;
        if (!copyWithSlash(c, o->pszAppletCodeBase, &r.pszAppletCodeBase)) return 0;
        if (o->pszAppletArchive && !(r.pszAppletArchive = xStrDup(c, o->pszAppletArchive))) return 0;
        // Has to come before nameStyleSheet, which reads this bit to decide about the separator.
        if (endsInSeparator(o->pszOutputDir)) c->nStateBits |= kStateOutDirSep;
        if (endsInSeparator(o->pszPicDir)) c->nStateBits |= kStatePicDirSep;
    } else {
        uint32_t keepBits = 0;  // a conversion without options clears the configuration bits too
        // Must precede the memset, which would wipe the only pointers to these copies.
        freeOptionCopies(c);
        memset(&r, 0, sizeof r);
        r.nConfigBits = keepBits;
        r.nMaxOutput = 0x7FFFFFFFFFFFFFFFull;
        r.bFontFace = 1;
        r.nExporter24 = 1;
        r.bFillEmptyCells = 1;
        r.anExporter32[2] = 1;
        r.anExporter32[3] = 1;
        r.nPictureFormat = 1;
        r.nVectorMode = 1;
        r.nTableBorderWidth = 1;
        r.bFontSizeTable = 1;
        static const int32_t kSizes[7] = {8, 10, 12, 14, 18, 24, 36};
        memcpy(r.anFontSizes, kSizes, sizeof kSizes);
        if (mode == 0) r.nExporter60 = 1;
    }
    if (mode == 0 && o) {
        r.nStyleSheetKind = o->nStyleSheetKind;
        r.nExporter60 = o->nExporterValue2;
        if ((o->nStyleSheetKind == 2 || o->nStyleSheetKind == 3) && c->FileInfo.nClass == 1 && !c->bStyleSheetSet) {
            if (!nameStyleSheet(c, o)) return 0;
        }
        // Read after nameStyleSheet, which frees the former texts and puts new ones in their
        // place. The record and the kept fields share these pointers with the context.
        r.pszStyleSheetLink = c->pszStyleSheetLink;
        r.pszCssLink = c->pszStyleSheetLink;
        r.pszStyleSheetPath = c->pszStyleSheetPath;
        r.pszCssPath = c->pszStyleSheetPath;
        c->pszKeptSheetLink = c->pszStyleSheetLink;
        c->pszKeptSheetPath = c->pszStyleSheetPath;
    } else if (mode != 0 && o) {
        o->bNoStyleSheetPI = mode;
    }
    // A container's body is read in the set its message declares, unless the
    // client names the document's set itself.
    if (!r.bDocCharSet && c->nBodyCharSet) {
        // Depends on rqxExtract having run before, since that is where the set is noted.
        r.nDocCharSet = c->nBodyCharSet;
        r.bDocCharSet = 1;
    }
    r.nMode = mode;
    r.fpAnchorCallBack = reinterpret_cast<void*>(rqxAnchorCallBack);
    r.fpAuxOutputCallBack = reinterpret_cast<void*>(rqxAuxOutputCallBack);
    r.fpGetBookmark = reinterpret_cast<void*>(rqxGetBookmark);
    if (t) {
        r.nExporter104 = t->nOption104;
        r.nExporter112 = t->nOption112;
    }
    r.nDriverFlags = c->nInitFlags;

    if (styles) {
        // The size is that of the context's array, so the caller must pass at least as many
        // entries. Only the pointers are copied, not the records behind them.
        memcpy(c->apStyles, styles, sizeof c->apStyles);
    } else {
        // Cleared before the block is freed, so no entry points into freed memory if the new
        // allocation fails.
        memset(c->apStyles, 0, sizeof c->apStyles);
        xFree(c, c->pDefaultStyles);
        constexpr size_t kRecordWords = 16;
        // One zeroed block holds three records of 16 words, starting at words 0, 16 and 32. Only
        // the first six words of each are filled, and entry 0 of apStyles stays null.
        c->pDefaultStyles = static_cast<uint32_t*>(xCalloc(c, 3 * kRecordWords, sizeof(uint32_t)));
        if (!c->pDefaultStyles) return 0;
        const uint32_t rec[3][6] = {{3, 80, 14, 20, 1, 0}, {3, 80, 12, 14, 1, 1}, {3, 80, 12, 14, 1, 0}};
        for (int i = 0; i < 3; ++i) {
            memcpy(c->pDefaultStyles + i * kRecordWords, rec[i], sizeof rec[i]);
            c->apStyles[i + 1] = c->pDefaultStyles + i * kRecordWords;
        }
    }
    // The table takes pointers and no copies, so the template set must stay alive as long as the
    // table is used.
    for (int i = 0; i < kTemplateSlots; ++i) c->aTemplates[i].pszText = templateText(t, i);
    if ((c->nInitFlags & kInitVolumeHead) && c->pVolume) {
        c->aTemplates[44].pszText = c->pVolume->pszTemplate44;
        c->aTemplates[45].pszText = c->pVolume->pszTemplate45;
    }
    tag_TPZAPIServices* g = c->pServices;
    if (g->bRevisionMarks && g->pRevisionMarks) {
        c->aTemplates[46].pszText = g->pRevisionMarks->pszRevisionHeadTemplate;
        c->aTemplates[47].pszText = g->pRevisionMarks->pszRevisionTailTemplate;
    }
    return 1;
}

}  // namespace outfitter
