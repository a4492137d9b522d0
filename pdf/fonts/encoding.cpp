// The characters of a simple font's codes: /BaseFont with the standard fonts
// and the normalisation of their names, the base encodings, the default
// encoding of the document and the default widths.
#include <cstdlib>
#include <cstring>

#include "pdf/context.h"
#include "pdf/fonts/font_util.h"
#include "pdf/fonts/fonts.h"

// Gives each of the current font's 256 one-byte codes a character and a width, in curFont.aCodes.
// CPDFProcEncoding drives the work in layers: it reads /Encoding, matches /BaseFont to a standard
// font and takes that font's metrics, lays a base encoding over the codes, and ends with
// PDFApplyDifferences for single codes. Later layers overwrite earlier ones, so their order
// decides the result. The flags bStandardFont, bArial and bTimes in the font state are reset on
// entry, set from the name, and steer the later steps.
int PDFApplyDifferences(PDFContext* ctx, const PDFStringBuffer* encodingText, const PDFBase14Entry* entry);

// The column is 0 for Standard, 1 for MacRoman, 2 for WinAnsi and 3 for PDFDoc, the order of
// kNames in CPDFProcEncoding. Widths are left as they are, so a caller has to settle them itself.
void PDFApplyBaseColumn(PDFContext* ctx, int column) {
    PDFFontRecord& f = ctx->fonts.curFont;
    for (int c = 0; c < 256; ++c) {
        uint32_t v = kBaseEncodings[c][column];
        // Code 63 is the question mark in ASCII and takes its cell as it stands; at other codes a
        // cell without a character becomes the replacement character.
        f.aCodes[c].nUnicode = (v == PDF_NO_CHAR && c != 63) ? PDFReplacementChar(ctx) : v;
        f.aCodes[c].nMultiRow = 0;
    }
}

int CPDFAssignDefaultEncoding(PDFContext* ctx) {
    int platform = ctx->xref.nProducerPlatform;
    // Platform and column numbers cross over: platform 1 takes column 2 (WinAnsi), platform 2
    // takes column 1 (MacRoman), and other values take PDFDoc.
    PDFApplyBaseColumn(ctx, platform == 1 ? 2 : platform == 2 ? 1 : 3);
    return 1;
}

// Changes just the codes listed in the named encoding's difference rows, over metrics already in
// the current font. encodingText must end in a NUL. Names are matched by prefix, and one outside
// the three leaves count at 0, so nothing changes.
int CPDFGetDiffEncoding(PDFContext* ctx, const char* encodingText, const PDFBase14Entry* entry) {
    const PDFDiffRow* rows = nullptr;
    int count = 0;
    if (PDFStartsWith(encodingText, "/MacRomanEncoding")) rows = kMacRomanDiffs, count = kMacRomanDiffCount;
    else if (PDFStartsWith(encodingText, "/WinAnsiEncoding")) rows = kWinAnsiDiffs, count = kWinAnsiDiffCount;
    else if (PDFStartsWith(encodingText, "/PDFDocEncoding")) rows = kPDFDocDiffs, count = kPDFDocDiffCount;
    PDFFontRecord& f = ctx->fonts.curFont;
    for (int i = 0; i < count; ++i) {
        const PDFGlyphMetric* m = nullptr;
        // The glyph is sought by name in the font's own set, so character and width change
        // together. A glyph the set lacks leaves its code untouched.
        if (CPDFLookup(entry->pSet, &m, rows[i].szGlyph, static_cast<int32_t>(std::strlen(rows[i].szGlyph)))) {
            f.aCodes[rows[i].nCode].nUnicode = m->nUnicode;
            f.aCodes[rows[i].nCode].nMultiRow = 0;
            f.aCodes[rows[i].nCode].fWidth = static_cast<float>(m->nWidth);
        }
    }
    return 1;
}

// The standard-font name that a base-font name stands for, or null.
static const char* NormaliseName(const char* n, bool* arial) {
    // These are substring tests, so subset tags and vendor suffixes do not matter:
    // ABCDEF+TimesNewRomanPS-BoldItalicMT contains Times, Bold and Italic and gives
    // Times-BoldItalic. The combined style is tested before the single ones, which would match it
    // too.
    bool bold = PDFContains(n, "Bold"), italic = PDFContains(n, "Italic"), oblique = PDFContains(n, "Oblique");
    bool boldOblique = PDFContains(n, "BoldOblique");
    if (PDFContains(n, "Times")) {
        if (boldOblique || (bold && italic)) return "Times-BoldItalic";
        if (bold) return "Times-Bold";
        if (italic || oblique) return "Times-Italic";
        return "Times-Roman";
    }
    if (PDFContains(n, "Helvetica")) {
        if (boldOblique || (bold && italic)) return "Helvetica-BoldOblique";
        if (bold) return "Helvetica-Bold";
        if (italic || oblique) return "Helvetica-Oblique";
        return "Helvetica";
    }
    if (PDFContains(n, "Courier")) {
        if (boldOblique || (bold && italic)) return "Courier-BoldOblique";
        if (bold) return "Courier-Bold";
        if (italic || oblique) return "Courier-Oblique";
        return "Courier";
    }
    if (PDFContains(n, "Symbol")) return "Symbol";
    if (PDFContains(n, "ZapfDingbats")) return "ZapfDingbats";
    if (PDFContains(n, "Arial")) {
        *arial = true;
        return "Arial";
    }
    if (PDFContains(n, "Verdana")) return bold ? "Verdana Bold" : "Verdana";
    if (PDFContains(n, "Calibri")) return bold ? "Calibri Bold" : "Calibri";
    return nullptr;
}

// The /BaseFont name (with its slash) into name; empty when there is none.
static int ReadBaseFont(PDFContext* ctx, const PDFStringBuffer* fontText, char* name) {
    name[0] = '\0';
    PDFTagValue v;
    int r = PDFFontTag(ctx, "/BaseFont", fontText, &v);
    // A missing /BaseFont is no failure: the name stays empty and the caller goes on without a
    // face.
    if (r == PDF_NOT_FOUND) return 1;
    if (r != 1) return r;
    if (!v.bIsRef) {
        PDFCopyName(name, v.szToken, PDF_NAME_LEN);
        return 1;
    }
    int32_t obj = static_cast<int32_t>(PDFTokenToInt(v.szToken));
    r = CPDFGetObjInfo(ctx, obj);
    if (r == 0) return 0;
    // An object that cannot be read counts as no name; just the fatal 0 is passed on.
    if (r != 1) return 1;
    const PDFStringBuffer& o = ctx->objs.strObject;
    const char* at = o.pData;
    const char* end = o.pData + o.nLength;
    // Steps over the object header, so that in "12 0 obj /Helvetica" the first token read is
    // /Helvetica and not 12.
    if (const char* k = PDFStrStrText("obj", 1, o.pData, o.nLength)) at = k + 3;
    char token[PDF_TOKEN_BUF];
    const char* next = nullptr;
    if (CPDFGetNextToken(at, &next, token, static_cast<int32_t>(end - at)) == 1) PDFCopyName(name, token, PDF_NAME_LEN);
    return 1;
}

// Widths of a font whose dictionary gives none yet (steps 10 and 12).
static void DefaultWidths(PDFContext* ctx, bool keepNonZero) {
    PDFFontState& fs = ctx->fonts;
    for (int c = 0; c < 256; ++c) {
        PDFCodeEntry& e = fs.curFont.aCodes[c];
        // For Arial keepNonZero has no effect: widths already present are replaced from the
        // Helvetica table, with 400 where the table has no positive value.
        if (fs.bArial) {
            e.fWidth = static_cast<float>(kHelveticaDefaultWidths[c] > 0 ? kHelveticaDefaultWidths[c] : 400);
        } else if (!keepNonZero || e.fWidth == 0) {
            int32_t t = kTimesRomanDefaultWidths[c];
            // With keepNonZero this point is reached just for zero widths: a Times font takes its
            // table's value if that is at least 1, other fonts 400. Without it the width is 400
            // for Times as well.
            e.fWidth = static_cast<float>((keepNonZero && fs.bTimes && t >= 1) ? t : 400);
        }
    }
}

// Returns 0 when fatal, PDF_MALFORMED for a broken /Encoding, else what PDFApplyDifferences
// returns. encodingOut ends up holding the encoding's name or dictionary text. knownFamilyOut is
// only ever cleared here, so the caller has to set it beforehand.
int CPDFProcEncoding(PDFContext* ctx, PDFStringBuffer* encodingOut, int32_t objnum, int32_t* plainEncodingOut,
                     const PDFStringBuffer* fontText, int32_t* knownFamilyOut) {
    PDFFontState& fs = ctx->fonts;
    PDFFontRecord& f = fs.curFont;
    fs.bStandardFont = 0;
    fs.bArial = fs.bTimes = 0;
    // 1. /Encoding.
    PDFStringClear(encodingOut);
    int32_t encObj = 0;
    int r = CPDFStoreTagContent(ctx, encodingOut, &encObj, PDFMakeRequest("/Encoding", *fontText));
    if (r == PDF_MALFORMED || r == 0) return r;
    bool absent = (r == PDF_NOT_FOUND);
    if (absent) encObj = 0;
    // The text of a referenced encoding is fetched in step 8. Until then the buffer is empty, so
    // plainEncodingOut becomes 0 and step 7 applies no difference rows.
    if (encObj > 0) PDFStringClear(encodingOut);
    if (encodingOut->nLength > 0 && encodingOut->pData[encodingOut->nLength - 1] == '\0') --encodingOut->nLength;
    *plainEncodingOut = (absent || (encodingOut->nLength >= 9 && std::strncmp(encodingOut->pData, "/Identity", 9) == 0));
    // 2. - 6. /BaseFont.
    char name[PDF_NAME_LEN];
    r = ReadBaseFont(ctx, fontText, name);
    if (r != 1) return r;
    PDFBase14Entry entry{};
    // A lone slash is one character long and counts as no name.
    if (std::strlen(name) < 2) {
        f.szFaceName[0] = '\0';
    } else {
        PDFCopyName(ctx->textRun.szPrevBaseFont, f.szBaseFont, PDF_NAME_LEN);
        PDFCopyName(f.szBaseFont, name, PDF_NAME_LEN);
        const char* bare = name[0] == '/' ? name + 1 : name;
        const char* face = bare;
        // The exact name is tried first; it is normalised only on a miss. entry is filled by these
        // lookups and is used below only when bStandardFont is set.
        if (CPDFLookupBase14Font(ctx, &entry, bare, static_cast<int32_t>(std::strlen(bare)))) {
            fs.bStandardFont = 1;
        } else {
            bool arial = false;
            if (const char* n = NormaliseName(bare, &arial)) {
                // The face takes the normalised name even if the lookup below finds no metrics for
                // it, and bTimes is then tested on that face.
                face = n;
                fs.bArial = arial;
                fs.bStandardFont = CPDFLookupBase14Font(ctx, &entry, n, static_cast<int32_t>(std::strlen(n)));
            }
        }
        PDFCopyName(f.szFaceName, face, PDF_NAME_LEN);
        fs.bTimes = PDFContains(f.szFaceName, "Times");
    }
    // 7. Standard fonts take their metrics.
    if (fs.bStandardFont) {
        f.nObjNum = objnum;
        f.nFontCharSet = PDF_CS_UTF16;
        if (f.dAvgWidth == 0) f.dAvgWidth = entry.nAvgWidth;
        // Has to come before CPDFGetDiffEncoding, whose rows replace single codes of these
        // metrics.
        PDFGetMetricTable(entry.pSet, &f);
        if (encodingOut->nLength > 0 && !PDFStartsWith(encodingOut->pData, "/StandardEncoding")) {
            // The NUL goes one past nLength and is not counted, so the later length tests see the
            // same text.
            if (PDFStringReserve(ctx, encodingOut, encodingOut->nLength + 1) == 0) return 0;
            encodingOut->pData[encodingOut->nLength] = '\0';
            CPDFGetDiffEncoding(ctx, encodingOut->pData, &entry);
        }
    } else if (PDFContains(f.szFaceName, "+") || (!fs.bTimes && !fs.bArial)) {
        *knownFamilyOut = 0;
    }
    // 8. An encoding given by reference.
    if (encObj > 0) {
        r = CPDFGetObjInfo(ctx, encObj);
        if (r == PDF_MALFORMED || r == 0) return r;
        if (r == 1) {
            const PDFStringBuffer& o = ctx->objs.strObject;
            if (PDFStrStrText("<<", 0, o.pData, o.nLength) != nullptr) {
                r = PDFDictOf(ctx, &o, encodingOut);
                if (r == 0) return 0;
                if (r != 1) PDFStringClear(encodingOut);
            } else {
                int column = -1;
                if (PDFStrStrText("/MacRomanEncoding", 0, o.pData, o.nLength)) column = 1;
                else if (PDFStrStrText("/WinAnsiEncoding", 0, o.pData, o.nLength)) column = 2;
                else if (PDFStrStrText("/PDFDocEncoding", 0, o.pData, o.nLength)) column = 3;
                else if (PDFStrStrText("/StandardEncoding", 0, o.pData, o.nLength)) column = 0;
                if (column >= 0) PDFApplyBaseColumn(ctx, column);
            }
        }
    }
    // 9. - 12. The base encoding.
    if (encodingOut->nLength == 0) {
        // A standard font without an encoding text keeps the characters and widths it took in step
        // 7.
        if (!fs.bStandardFont) {
            CPDFAssignDefaultEncoding(ctx);
            DefaultWidths(ctx, false);
        }
    } else {
        char base[PDF_NAME_LEN];
        PDFTagValue v;
        r = PDFFontTag(ctx, "/BaseEncoding", encodingOut, &v);
        if (r == 0) return 0;
        if (r == 1) {
            PDFCopyName(base, v.szToken, PDF_NAME_LEN);
        } else if (encodingOut->nLength > 99) {
            // Text this long is a dictionary without /BaseEncoding. The substitute name matches no
            // entry of kNames, so the default encoding is chosen below.
            PDFCopyName(base, "/UnknownEncoding", PDF_NAME_LEN);
        } else {
            // At most 99 bytes and the NUL are written, so PDF_NAME_LEN must be at least 100. A
            // bare name such as /WinAnsiEncoding, 16 bytes, arrives here; a short dictionary does
            // too, and matches no name.
            std::memcpy(base, encodingOut->pData, encodingOut->nLength);
            base[encodingOut->nLength] = '\0';
        }
        const char* b = base[0] == '/' ? base + 1 : base;
        // A standard font already has the characters of its built-in encoding, so naming that same
        // encoding changes nothing.
        if (!(fs.bStandardFont && std::strcmp(b, entry.szEncoding) == 0)) {
            static const char* const kNames[] = {"StandardEncoding", "MacRomanEncoding", "WinAnsiEncoding",
                                                 "PDFDocEncoding"};
            int column = -1;
            for (int i = 0; i < 4; ++i)
                if (std::strcmp(b, kNames[i]) == 0) column = i;
            // A standard font with an unknown encoding name keeps its own characters; the document
            // default is for other fonts.
            if (column >= 0) PDFApplyBaseColumn(ctx, column);
            else if (!fs.bStandardFont) CPDFAssignDefaultEncoding(ctx);
            DefaultWidths(ctx, true);
        }
    }
    // 13. /Differences.
    return PDFApplyDifferences(ctx, encodingOut, fs.bStandardFont ? &entry : nullptr);
}
