// Composite fonts (descendant font, character collection, predefined
// encodings and CJK CMaps, maps shared by subsets) and the test that marks a
// font's codes as unreliable characters.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "pdf/context.h"
#include "pdf/fonts/font_util.h"
#include "pdf/fonts/fonts.h"
#include "pdf/syntax/string_values.h"

// Fills the current font record for a composite font. CPDFGetDescendant fetches the descendant's
// dictionary text, from which CPDFCheckDecendantEmbeddedFont looks for an earlier subset's maps to
// reuse and CPDFCidCMap picks the code kind, character set and CMap. CPDFDetectEmbededFont then
// decides whether the codes can be taken as characters. It reads bGlyphMapFlag and bRegistryFlag,
// which the two before it set in the font state and nothing here clears, so it has to run after
// them. The character map loaded last is shared by all fonts and known by szLoadedCMap.
int CPDFGetDescendant(PDFContext* ctx, PDFStringBuffer* out, int32_t* objOut, const PDFStringBuffer* fontText) {
    PDFStringClear(out);
    *objOut = 0;
    PDFTagValue v;
    int r = PDFFontTag(ctx, "/DescendantFonts", fontText, &v);
    // Without /DescendantFonts the result is still 1, with out empty and the object number 0. The
    // functions that take this text answer an empty one with PDF_NOT_FOUND.
    if (r == PDF_NOT_FOUND) return 1;
    if (r != 1) return r;
    int64_t first = 0;
    char token[PDF_TOKEN_BUF];
    const char* next = nullptr;
    const char* end = v.pText + v.nLength;
    if (v.szToken[0] == '[') {
        CPDFGetNextToken(v.pText, &next, token, v.nLength);
        // Kept because the next call moves past the "<<", while CPDFGetDictContent has to start in
        // front of it.
        const char* element = next;
        if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(end - next)) != 1) return PDF_MALFORMED;
        if (std::strcmp(token, "<<") == 0) {
            // A descendant written in place inside the array.
            r = CPDFGetDictContent(ctx, out, PDFMakeRequest("", element, end - element));
            return r == 0 ? 0 : r == 1 ? 1 : PDF_MALFORMED;
        }
        // For "[12 0 R]" the token is 12; the generation number is not read, and further elements
        // of the array are ignored.
        if (!CPDFIsNumericString(token)) return PDF_MALFORMED;
        first = PDFTokenToInt(token);
    } else if (v.bIsRef) {
        r = CPDFGetObjInfo(ctx, static_cast<int32_t>(PDFTokenToInt(v.szToken)));
        if (r != 1) return r == 0 ? 0 : PDF_MALFORMED;
        const PDFStringBuffer& o = ctx->objs.strObject;
        // The array is an object of its own, as in "7 0 obj [12 0 R]". The search for the bracket
        // skips the header, whose 7 would otherwise be taken for the descendant. A dictionary
        // written inside such an array is refused, as its first token is not a number.
        const char* open = PDFStrStrText("[", 0, o.pData, o.nLength);
        if (open == nullptr) return PDF_MALFORMED;
        const char* oend = o.pData + o.nLength;
        CPDFGetNextToken(open, &next, token, static_cast<int32_t>(oend - open));
        if (CPDFGetNextToken(next, &next, token, static_cast<int32_t>(oend - next)) != 1 || !CPDFIsNumericString(token))
            return PDF_MALFORMED;
        first = PDFTokenToInt(token);
    } else {
        return PDF_MALFORMED;
    }
    // Tested in 64 bits first, so that the cast below cannot change the number.
    if (first < 1 || first > INT32_MAX) return PDF_MALFORMED;
    *objOut = static_cast<int32_t>(first);
    r = CPDFGetObjInfo(ctx, *objOut);
    if (r == 0) return 0;
    if (r != 1) return PDF_MALFORMED;
    r = PDFDictOf(ctx, &ctx->objs.strObject, out);
    if (r == PDF_MALFORMED || r == 0) return r;
    return 1;
}

// gidMapOut is written only when a glyph map other than /Identity is found, so the caller must
// initialise it. Finding no earlier subset is no failure: the result is 1 and the font keeps its
// own maps.
int CPDFCheckDecendantEmbeddedFont(PDFContext* ctx, int32_t* gidMapOut, const PDFStringBuffer* text) {
    if (text == nullptr || text->nLength <= 0) return PDF_NOT_FOUND;
    PDFFontState& fs = ctx->fonts;
    PDFFontRecord& f = fs.curFont;
    PDFTagValue v;
    int r = PDFFontTag(ctx, "/CIDToGIDMap", text, &v);
    if (r == 0) return 0;
    // A reference to a map stream does not start with /Identity, so it sets the flag as well.
    if (r == 1 && !PDFStartsWith(v.szToken, "/Identity")) *gidMapOut = fs.bGlyphMapFlag = 1;
    r = PDFFontTag(ctx, "/FontDescriptor", text, &v);
    if (r == 0) return 0;
    if (r != 1 || !v.bIsRef) return 1;
    PDFWorkBuffer desc(ctx);
    if (!desc.ok()) return 0;
    r = PDFLoadObjText(ctx, static_cast<int32_t>(PDFTokenToInt(v.szToken)), &desc.buf);
    if (r == 0 || r == PDF_MALFORMED) return r;
    if (r != 1) return PDF_MALFORMED;
    r = PDFFontTag(ctx, "/FontName", &desc.buf, &v);
    if (r != 1) return r;
    const char* name = v.szToken[0] == '/' ? v.szToken + 1 : v.szToken;
    // The slot at nFontCacheLast is left out, as CPDFGetFontInfo opens it for the font now being
    // read. With nFontCacheLast at 4, slots 0 to 3 are searched.
    int32_t current = fs.nFontCacheLast > 0 ? fs.nFontCacheLast : 0;
    for (int32_t i = 0; i < current && i < fs.nFontCacheCap; ++i) {
        const PDFFontRecord& c = fs.pFontCache[i];
        if (c.nObjNum == 0) break;
        // Only a name with a subset tag is matched, and as a whole: /ABCDEF+Gothic finds a cached
        // ABCDEF+Gothic, while a plain Gothic shares nothing. Cached face names carry no slash,
        // hence the stripped name here.
        if (std::strcmp(c.szFaceName, name) != 0 || std::strchr(v.szToken, '+') == nullptr) continue;
        PDFCopyName(f.szCMapName, c.szCMapName, PDF_NAME_LEN);
        // The entries are copied, not the pointer, since PDFFreeFontRecord frees each record's
        // buffers and a shared one would be freed twice. The count is set only after its copy has
        // succeeded.
        if (PDFCopyEntries(ctx, &f.pUniMap, &f.nUniMapCap, c.pUniMap, c.nUniMapCount, true) == 0) return 0;
        f.nUniMapCount = c.nUniMapCount;
        if (PDFCopyEntries(ctx, &f.pMultiMap, &f.nMultiCap, c.pMultiMap, c.nMultiCount, true) == 0) return 0;
        f.nMultiCount = c.nMultiCount;
        std::memcpy(f.aCodes, c.aCodes, sizeof f.aCodes);
        f.nCodeKind = c.nCodeKind;
        f.bEmbedded = c.bEmbedded;
        f.bHasWidths = c.bHasWidths;
        f.nSharedMapFrom = i;
        break;
    }
    return 1;
}

// Returns 0 when fatal and PDF_MALFORMED for broken input. PDF_NOT_FOUND can also come back after
// the encoding has been set up, when the descendant has no /CIDSystemInfo, so it does not mean
// that the record is unchanged.
int CPDFCidCMap(PDFContext* ctx, int32_t, PDFStringBuffer* encodingOut, int32_t, const PDFStringBuffer* fontText,
                const PDFStringBuffer* descendantText) {
    if (descendantText == nullptr || descendantText->nLength <= 0) return PDF_NOT_FOUND;
    PDFFontState& fs = ctx->fonts;
    PDFFontRecord& f = fs.curFont;
    PDFStringClear(encodingOut);
    int32_t encObj = 0;
    int r = CPDFStoreTagContent(ctx, encodingOut, &encObj, PDFMakeRequest("/Encoding", *fontText));
    if (r != 1) return r;
    if (encodingOut->nLength > 0 && encodingOut->pData[encodingOut->nLength - 1] == '\0') --encodingOut->nLength;
    int result = 1;
    bool cjk = false;
    const char* collection = nullptr;  // an Adobe character collection the font's CIDs belong to
    // /CIDSystemInfo of the descendant.
    PDFWorkBuffer info(ctx);
    if (!info.ok()) return 0;
    int32_t infoObj = 0;
    r = CPDFStoreTagContent(ctx, &info.buf, &infoObj, PDFMakeRequest("/CIDSystemInfo", *descendantText));
    if (r == PDF_MALFORMED || r == 0) return r;
    if (r == 1 && infoObj > 0) {
        int rr = PDFLoadObjText(ctx, infoObj, &info.buf);
        if (rr == 0) return 0;
        if (rr == 1) {
            // The dictionary goes through a second buffer because PDFDictOf reads from info.buf.
            // An object that is no dictionary empties info.buf, and the collection is then
            // skipped.
            PDFWorkBuffer d(ctx);
            if (!d.ok()) return 0;
            rr = PDFDictOf(ctx, &info.buf, &d.buf);
            if (rr == 0) return 0;
            PDFStringAssign(ctx, &info.buf, d.buf.pData, rr == 1 ? d.buf.nLength : 0);
        }
    }
    bool skipToEncoding = (r == PDF_NOT_FOUND) || info.buf.nLength == 0;
    if (r == PDF_NOT_FOUND) result = PDF_NOT_FOUND;
    if (!skipToEncoding) {
        // Copies the string out of the shared work buffer at once, since the next read puts its
        // own result there. Strings longer than PDF_NAME_LEN - 1 bytes are cut.
        auto readString = [&](const char* key, char* out) -> int {
            out[0] = '\0';
            int s = CPDFGetContentString(ctx, 0, PDFMakeRequest(key, info.buf));
            if (s == 1) {
                const PDFStringBuffer& w = ctx->text.strWork;
                int32_t n = w.nLength < PDF_NAME_LEN - 1 ? w.nLength : PDF_NAME_LEN - 1;
                if (n > 0) std::memcpy(out, w.pData, n);
                out[n > 0 ? n : 0] = '\0';
            }
            return s;
        };
        char registry[PDF_NAME_LEN], ordering[PDF_NAME_LEN];
        int s = readString("/Registry", registry);
        if (s == 0 || s == PDF_MALFORMED) return s;
        // A registry other than Adobe rules out the Adobe table below and later makes
        // CPDFDetectEmbededFont mark a font that has a font file.
        if (s == 1 && !PDFStartsWith(registry, "Adobe")) fs.bRegistryFlag = 1;
        s = readString("/Ordering", ordering);
        if (s == 0 || s == PDF_MALFORMED) return s;
        static const struct {
            const char* name;
            uint32_t charset;
        } kOrderings[] = {{"Japan1", PDF_CS_JAPAN1}, {"Korea1", PDF_CS_KOREA1}, {"GB1", PDF_CS_GB1}, {"CNS1", PDF_CS_CNS1}};
        if (s != 1) {
            // An absent /Ordering does not stop the work; the encoding is still handled and this
            // result is returned at the end.
            result = s;
        } else {
            bool matched = false;
            for (const auto& o : kOrderings)
                if (PDFStartsWith(ordering, o.name)) {
                    cjk = matched = true;
                    f.nFontCharSet = o.charset;
                    // The collection is kept only under the Adobe registry, as the table name
                    // built from it below starts with Adobe.
                    if (!fs.bRegistryFlag) collection = o.name;
                }
            if (!matched) {
                bool identity = encodingOut->nLength > 0 &&
                                (std::strncmp(encodingOut->pData, "/Identity-H", 11) == 0 ||
                                 std::strncmp(encodingOut->pData, "/Identity-V", 11) == 0);
                if (PDFContains(f.szFaceName, "Wingdings") || PDFContains(f.szFaceName, "Webdings")) {
                    f.nFontCharSet = PDF_CS_UTF16;
                } else if (f.nCodeKind == PDF_KIND_SIMPLE && identity &&
                           std::strncmp("Identity", ordering, std::strlen(ordering)) == 0) {
                    // The comparison runs over the length of ordering, so a leading part of
                    // "Identity" passes too, and so does an empty string.
                    cjk = true;
                } else {
                    // Another ordering ends here with the code kind unchanged: neither a
                    // referenced encoding nor a map file is loaded for it.
                    fs.bCJKFlag = 0;
                    return 1;
                }
            }
        }
    }
    fs.bCJKFlag = cjk;
    // An encoding given by reference (an embedded CMap stream).
    if (encObj > 0) {
        r = PDFLoadObjText(ctx, encObj, encodingOut);
        if (r == 0 || r == PDF_MALFORMED) return r;
        PDFWorkBuffer d(ctx);
        if (!d.ok()) return 0;
        r = PDFDictOf(ctx, encodingOut, &d.buf);
        if (r == 0) return 0;
        // An object that is no dictionary leaves the text empty, and the function then returns
        // before the code kind is set.
        PDFStringAssign(ctx, encodingOut, d.buf.pData, r == 1 ? d.buf.nLength : 0);
    }
    if (encodingOut->nLength == 0) return result;
    // Provisional: it becomes PDF_KIND_CMAP below if a character map is to be used. Fonts that
    // stay at this kind are the ones PDFEmbeddedGlyphChars can give a map of their own.
    f.nCodeKind = PDF_KIND_PREDEFINED;
    char name[PDF_NAME_LEN];
    int32_t n = encodingOut->nLength;
    if (n >= PDF_NAME_LEN) return result;  // a dictionary: nothing further to load
    std::memcpy(name, encodingOut->pData, n);
    name[n] = '\0';
    static const char* const kPredefined[] = {"/StandardEncoding", "/WinAnsiEncoding", "/PDFDocEncoding",
                                              "/MacRomanEncoding", "/MacExpertEncoding", "/Identity-H", "/Identity-V"};
    bool identity = std::strcmp(name, "/Identity-H") == 0 || std::strcmp(name, "/Identity-V") == 0;
    if (identity && collection != nullptr) {
        // The codes are CIDs of the collection: its table of the character-map
        // file gives their characters.
        char table[PDF_NAME_LEN];
        std::snprintf(table, sizeof table, "/Adobe-%s-Identity", collection);
        // For Japan1 the table is /Adobe-Japan1-Identity. The file is loaded without the slash,
        // while the stored names keep it. If the table is already loaded the file is not read
        // again; if loading fails, the font falls through and stays PDF_KIND_PREDEFINED.
        if (std::strcmp(table, fs.szLoadedCMap) == 0 || CPDFLoadMapFile(ctx, table + 1) == 1) {
            PDFCopyName(fs.szLoadedCMap, table, PDF_NAME_LEN);
            PDFCopyName(f.szCMapName, table, PDF_NAME_LEN);
            f.nCodeKind = PDF_KIND_CMAP;
            f.nFontCharSet = PDF_CS_UTF16;
            return result;
        }
    }
    for (const char* p : kPredefined)
        if (std::strcmp(name, p) == 0) return result;
    if (name[0] != '/') return result;
    if (std::strcmp(name, fs.szLoadedCMap) != 0 && CPDFLoadMapFile(ctx, name + 1) == 1) {
        // szLoadedCMap has to name what is really in the shared map, so it changes only after a
        // successful load. CPDFGetFontInfo compares it with the font's szCMapName to reload the
        // map when a cached font becomes current again.
        PDFCopyName(fs.szLoadedCMap, name, PDF_NAME_LEN);
        PDFCopyName(f.szCMapName, name, PDF_NAME_LEN);
    } else if (std::strcmp(name, fs.szLoadedCMap) == 0) {
        PDFCopyName(f.szCMapName, name, PDF_NAME_LEN);
    }
    f.nCodeKind = PDF_KIND_CMAP;
    // The character-map file holds Unicode characters: the text of such a
    // font is UTF-16 whatever its character collection.
    f.nFontCharSet = PDF_CS_UTF16;
    return result;
}

// The answer is in bEmbedded, not in the result: 1 is returned whether the font is marked or not.
// The flag is only set here, so it must be cleared before a new font is read.
int CPDFDetectEmbededFont(PDFContext* ctx, const PDFStringBuffer* fontText, const PDFStringBuffer* descriptor) {
    if (fontText == nullptr || fontText->nLength <= 0) return PDF_MALFORMED;
    PDFFontState& fs = ctx->fonts;
    PDFFontRecord& f = fs.curFont;
    PDFTagValue v;
    int r = PDFFontTag(ctx, "/CharProcs", fontText, &v);
    if (r == 0 || r == PDF_MALFORMED) return r;
    // Glyphs drawn by /CharProcs are procedures of the font itself, so a code need not stand for
    // any character.
    if (r == 1) return f.bEmbedded = 1;
    if (descriptor == nullptr || descriptor->nLength <= 0) return 1;
    r = PDFFontTag(ctx, "/CharSet", descriptor, &v);
    if (r == 0 || r == PDF_MALFORMED) return r;
    if (r == 1) return f.bEmbedded = 1;
    bool file = false;
    for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"}) {
        r = PDFFontTag(ctx, key, descriptor, &v);
        if (r == 0) return 0;
        // An unreadable key counts as absent here, and the other keys are still tried.
        if (r == 1) file = true;
    }
    if (!file) return 1;
    int64_t flags = 0;
    r = PDFGetIntValue(ctx, "/Flags", descriptor->pData, descriptor->nLength, &flags);
    if (r == 0) return 0;
    // The value 4 is the Symbolic flag: 6 has it set and marks the font, 34 does not.
    if (r == 1 && (flags & 4)) return f.bEmbedded = 1;
    bool known = fs.bStandardFont || PDFContains(f.szFaceName, "Times") || fs.bArial;
    // A font file in a family not known here is enough to mark the font; a known family is marked
    // as well if its registry or glyph map is unusual.
    if (!known || fs.bRegistryFlag || fs.bGlyphMapFlag) return f.bEmbedded = 1;
    // A known family whose codes start at neither 0 nor 32 may be a renumbered subset, so its name
    // is tested for a subset tag.
    if (fs.nFirstChar != 0 && fs.nFirstChar != 32) {
        r = PDFFontTag(ctx, "/FontName", descriptor, &v);
        if (r == 0) return 0;
        const char* n = v.szToken;
        // The token still has its slash: in /ABCDEF+Arial the letters are at 1 to 6 and the plus
        // at 7. The length test keeps n[7] inside the string.
        if (r == 1 && std::strlen(n) >= 8 && n[7] == '+') {
            bool upper = true;
            for (int i = 1; i < 7; ++i) upper = upper && n[i] >= 'A' && n[i] <= 'Z';
            if (upper) return f.bEmbedded = 1;
        }
    }
    return 1;
}
