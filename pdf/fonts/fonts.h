// Fonts of the PDF reader: reading a font dictionary into the current font,
// the font cache, widths and metrics, encodings and glyph names, code-to-
// Unicode maps and the character-map file. Results: 1 success, 0 fatal,
// -3 not found, -4 malformed data skipped.
#pragma once
#include <cstdint>

#include "common/saturate.h"
#include "pdf/fonts/font_state.h"
#include "pdf/fonts/tables.h"
struct PDFStringBuffer;

struct PDFContext;

// --- Standard fonts ---------------------------------------------------------
struct PDFBase14Entry {
    const char* szName;
    const char* szEncoding;  // the font's built-in encoding scheme
    const PDFMetricSet* pSet;
    int32_t nAvgWidth;
};
// Finds a standard font by name (without slash): 1 and *entry, or 0.
int CPDFLookupBase14Font(PDFContext* ctx, PDFBase14Entry* entry, const char* name, int32_t length);
// A glyph of a metric set by name: 1 and *metric, or 0.
int CPDFLookup(const PDFMetricSet* set, const PDFGlyphMetric** metric, const char* name, int32_t length);
// Copies the set's code table into record->aCodes and its code-32 width into dSpaceWidth.
void PDFGetMetricTable(const PDFMetricSet* set, PDFFontRecord* record);

// --- Glyph names and encodings ----------------------------------------------
uint32_t CPDFHashGlyphTable(const char* name, int32_t length);
// Never null: a name not in the list gives the entry {"question", U+003F}.
const PDFGlyphName* CPDFLookupGlyphTable(const char* name, int32_t length);
// The characters of a glyph name by the list's naming rules: a suffix after
// "." is dropped, components joined by "_" are mapped in turn (through the
// list, or "uniXXXX" with groups of four hexadecimal digits, or "uXXXX" to
// "uXXXXXX"), a component that names nothing adding nothing. Gives the number
// of characters put into chars (at most max), 0 when no component names one.
constexpr int PDF_GLYPH_CHARS_MAX = 16;
int PDFGlyphNameChars(const char* name, uint32_t* chars, int max);
// The one character that stands for a sequence: the presentation form of a
// ligature of Latin letters ("f_i", whose letters the text output writes), or
// the sequence's first character.
uint32_t PDFLigatureOf(const uint32_t* chars, int count);
// The same rules for one character: PDFLigatureOf of the name's characters;
// false when the name names none.
bool PDFGlyphNameByRules(const char* name, uint32_t* value);
int CPDFProcEncoding(PDFContext* ctx, PDFStringBuffer* encodingOut, int32_t objnum, int32_t* plainEncodingOut,
                     const PDFStringBuffer* fontText, int32_t* knownFamilyOut);
int CPDFGetDiffEncoding(PDFContext* ctx, const char* encodingText, const PDFBase14Entry* entry);
int CPDFAssignDefaultEncoding(PDFContext* ctx);
// Copies a base-encoding column (0 Standard, 1 MacRoman, 2 WinAnsi, 3 PDFDoc)
// into the characters of the current font with the replacement rule.
void PDFApplyBaseColumn(PDFContext* ctx, int column);
int32_t CPDFGetSrcCode(PDFContext* ctx, const uint8_t* bytes, int32_t length, int32_t* position, int oneByte, int hex);
// Writes one character as UTF-16BE at out + *position (room for 6 bytes needed);
// returns the last unit written, or 0 when the character is dropped.
uint32_t CPDFReAssignUnicode(PDFContext* ctx, uint8_t* out, int32_t* position, uint32_t character);
// The same, with printable ASCII (most characters of most pages) written
// here and everything else handed to CPDFReAssignUnicode.
inline uint32_t PDFPutChar(PDFContext* ctx, uint8_t* out, int32_t* position, uint32_t character) {
    if (character >= 0x20 && character < 0x7F) {
        out[*position] = 0;
        out[*position + 1] = static_cast<uint8_t>(character);
        *position += 2;
        return character;
    }
    return CPDFReAssignUnicode(ctx, out, position, character);
}
void CPDFStrLwr(char* text);

// --- Font dictionaries ------------------------------------------------------
int CPDFProcEncodingFont(PDFContext* ctx, PDFStringBuffer* fontText, int32_t objnum, const char* resName);
int CPDFCpyEncodingFontC2X(PDFContext* ctx, PDFFontRecord* record);
int CPDFCpyEncodingFontX2C(PDFContext* ctx, const PDFFontRecord* record);
// Takes the current font's facts and the colours in force into the text
// run's record of the previous font, which decides where runs break.
int XPDFRefreshState(PDFContext* ctx);
// The width of a code of the current font (the character it shows is
// unicode): a composite font's /W entry, else for one-byte mapped codes the
// code's width, or without /Widths the wider one of the code that shows the
// same character; the default width for anything else. Inline for the one-byte
// codes of simple fonts, which take most of the calls (PDFCodeWidth, of a
// given font).
int32_t CPDFGetWidth(PDFContext* ctx, int32_t code, uint32_t unicode);
// The parts of it that search: the /W entry of a code (1 and *width, or 0),
// and the width of the first code of the font that shows unicode (0 none).
int PDFCidWidthOf(const PDFFontRecord& f, int32_t code, int32_t* width);
int32_t PDFSameCharWidth(const PDFFontRecord& f, uint32_t unicode);
inline int32_t PDFCodeWidth(const PDFFontRecord& f, int32_t code, uint32_t unicode) {
    int32_t def = f.nDefaultWidth > 0 ? f.nDefaultWidth : 400;
    if (f.nCidWidthCount > 0 && f.pCidWidths != nullptr) {
        int32_t w;
        if (PDFCidWidthOf(f, code, &w) == 1) return w > 0 ? w : def;
    }
    if (f.nCodeKind != PDF_KIND_MAP1 || code < 0 || code > 255) return def;
    int32_t w = docsuite::SaturateCast<int32_t>(f.aCodes[code].fWidth);
    if (!f.bHasWidths && f.szFaceName[0] != '\0' && f.aCodes[code].nUnicode != unicode) {
        int32_t o = PDFSameCharWidth(f, unicode);
        if (o > w) w = o;
    }
    return w > 0 ? w : def;
}
int CPDFCmpDescendantWidth(const void* a, const void* b);
int CPDFGetBoundingBoxInfo(PDFContext* ctx, const PDFStringBuffer* descriptorText);
int CPDFGetDescendant(PDFContext* ctx, PDFStringBuffer* descendantOut, int32_t* descendantObjOut,
                      const PDFStringBuffer* fontText);
int CPDFAssignDescendantWidth(PDFContext* ctx, int direct, const PDFStringBuffer* descendantText);
int CPDFCheckDecendantEmbeddedFont(PDFContext* ctx, int32_t* gidMapOut, const PDFStringBuffer* descendantText);
int CPDFCidCMap(PDFContext* ctx, int32_t descendantObj, PDFStringBuffer* encodingOut, int32_t objnum,
                const PDFStringBuffer* fontText, const PDFStringBuffer* descendantText);
// A font with an Identity encoding whose descendant embeds a TrueType font
// (FontFile2): the characters of its CIDs from the font's cmap (or post
// names) become the code-to-Unicode map, or fill the codes /ToUnicode leaves
// out. 1 (also when nothing applies) or 0 fatal.
int PDFEmbeddedGlyphChars(PDFContext* ctx, const PDFStringBuffer* fontText, const PDFStringBuffer* descendantText);
// A simple font whose dictionary names no base encoding takes its embedded
// Type 1 or CFF program's encoding, or the standard encoding when it is not
// embedded; its /Differences apply on top. With programOnly (a font whose
// /ToUnicode gives the characters of the codes it lists), only an embedded
// program's encoding applies, for the codes the map leaves out. 1, or 0 on
// failure.
int PDFBuiltinEncoding(PDFContext* ctx, const PDFStringBuffer* fontText, const PDFStringBuffer* descriptor,
                       bool programOnly = false);
int CPDFDetectEmbededFont(PDFContext* ctx, const PDFStringBuffer* fontText, const PDFStringBuffer* descriptorText);
double CPDFGetFontAspectVal(PDFContext* ctx);
double CPDFGetCharAspectVal(PDFContext* ctx, int32_t code, uint32_t unicode, double referenceWidth);
// The font used when Tf finds no font list or no such font: StandardEncoding,
// every glyph 400 units wide.
void PDFMakeDefaultFont(PDFContext* ctx);

// --- Code-to-Unicode maps and the character-map file ------------------------
int CPDFToUnicodeMapping(PDFContext* ctx, int32_t* hasMapOut, int32_t* privateOut, int32_t* usecmapOut,
                         const PDFStringBuffer* fontText);
int CPDFInitToUnicodeMap(PDFContext* ctx, int32_t* oneByteInOut, const char* text, int32_t length);
int CPDFParseToUnicodeMap(PDFContext* ctx, const char* text, int32_t length, int32_t* privateOut);
int CPDFIdenticalMap(PDFContext* ctx, const char* text, int32_t length);
int CPDFCmpUnicodeMap(const void* a, const void* b);
int CPDFCmpUnicodeMap2(const void* a, const void* b);
// The map entry of a code of the current font, or null, by a halving search
// over the map's sorted codes.
const PDFUniMapEntry* PDFSearchUniMap(const PDFFontRecord* font, uint32_t code);
// The same, run once per shown character. The maps hold every one-byte code
// at its own index (and many two-byte maps their codes from 0 on), so the
// entry at index code is taken at once when it carries that code alone;
// otherwise the search decides.
inline const PDFUniMapEntry* PDFFindUniMap(const PDFFontRecord* font, uint32_t code) {
    const PDFUniMapEntry* map = font->pUniMap;
    const int32_t count = font->nUniMapCount;
    if (map != nullptr && count > 0 && code < static_cast<uint32_t>(count) && map[code].nCode == code &&
        (code == 0 || map[code - 1].nCode != code) &&
        (code + 1 == static_cast<uint32_t>(count) || map[code + 1].nCode != code))
        return &map[code];
    return PDFSearchUniMap(font, code);
}
int CPDFLoadMapFile(PDFContext* ctx, const char* cmapName);
int32_t CPDFGetCmapLen(PDFContext* ctx, uint32_t firstByte);
uint32_t CPDFConvertCmap(PDFContext* ctx, uint32_t code);
// The CID of a code of the loaded CMap, for its width; -1 when the
// character-map file gives none.
int32_t PDFCmapCid(PDFContext* ctx, uint32_t code);

// Makes the font of object objnum (or, for a font written in place, of
// resource name `name`) current, reading it into the cache when needed.
int CPDFGetFontInfo(PDFContext* ctx, int32_t objnum, const char* name);

// Converts the string bytes in strWork (hex digits when isHex) through the
// current font into the pending run and advances the text position. 1, or 0
// when memory fails.
int XPDFConvertString(PDFContext* ctx, int isHex);
// The same for n bytes at s, which must not lie in the pending run.
int PDFConvertCodes(PDFContext* ctx, const uint8_t* s, int32_t n, int isHex);
// Appends n bytes of text already in UTF-16BE (which must not lie in the
// pending run) and advances the text position by the current font's widths
// of its characters. 1, or 0 when memory fails.
int PDFAppendUnicodeText(PDFContext* ctx, const uint8_t* text, int32_t n);
// Moves the text position by a along the baseline of the text matrix's
// rotation, the position before it kept as the previous one.
void PDFAdvanceText(PDFContext* ctx, double a);
// The same move with the previous position left as it was: blanks that end a
// string move the text on without becoming part of the run's last step.
void PDFAdvanceTextOnly(PDFContext* ctx, double a);

// The document's replacement character as a Unicode value (the context keeps
// the host's replacement byte in the high byte of a 16-bit unit).
uint32_t PDFReplacementChar(const PDFContext* ctx);
