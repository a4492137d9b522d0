// Characters of a composite font with an Identity encoding and an embedded
// TrueType descendant: its codes are CIDs, the CIDs glyph ids (through
// /CIDToGIDMap), and the font's own cmap gives the glyphs' characters. Used
// where /ToUnicode is absent or leaves a code without a character.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pdf/context.h"
#include "pdf/file/stream_decode.h"
#include "pdf/fonts/font_util.h"
#include "pdf/fonts/fonts.h"
#include "pdf/fonts/truetype_chars.h"

namespace {

// The stream of the reference key names in text, decoded into out: 1, 0
// fatal, another result when absent or unreadable.
int DecodeReferencedStream(PDFContext* ctx, const char* key, const PDFStringBuffer* text, PDFStringBuffer* out) {
    PDFTagValue v;
    int r = PDFFontTag(ctx, key, text, &v);
    if (r != 1) return r;
    if (!v.bIsRef) return PDF_MALFORMED;
    int64_t obj = PDFTokenToInt(v.szToken);
    if (obj < 1 || obj > INT32_MAX) return PDF_MALFORMED;
    return PDFDecodeStream(ctx, static_cast<int32_t>(obj), out, 0);
}

// The glyphs' characters of the descendant's FontFile2: 1, 0 fatal, another
// result when there are none.
int ReadEmbeddedChars(PDFContext* ctx, const PDFStringBuffer* descendant, std::vector<uint32_t>* chars) {
    PDFTagValue v;
    int r = PDFFontTag(ctx, "/FontDescriptor", descendant, &v);
    if (r != 1) return r;
    if (!v.bIsRef) return PDF_MALFORMED;
    PDFWorkBuffer desc(ctx);
    PDFWorkBuffer file(ctx);
    if (!desc.ok() || !file.ok()) return 0;
    r = PDFLoadObjText(ctx, static_cast<int32_t>(PDFTokenToInt(v.szToken)), &desc.buf);
    if (r != 1) return r;
    r = DecodeReferencedStream(ctx, "/FontFile2", &desc.buf, &file.buf);
    if (r != 1) return r;
    const auto* data = reinterpret_cast<const uint8_t*>(file.buf.pData);
    return PDFTrueTypeGlyphChars(data, static_cast<size_t>(file.buf.nLength), chars) ? 1 : PDF_NOT_FOUND;
}

// Grows the current font's map to hold count entries; 1 or 0.
int ReserveMap(PDFContext* ctx, PDFFontRecord& f, int64_t count) {
    if (count <= f.nUniMapCap) return 1;
    auto* grown = static_cast<PDFUniMapEntry*>(PDFRealloc(ctx, f.pUniMap, PDFCheckedSize(count, sizeof(PDFUniMapEntry))));
    if (grown == nullptr) return 0;
    f.pUniMap = grown;
    f.nUniMapCap = static_cast<int32_t>(count);
    return 1;
}

}  // namespace

int PDFEmbeddedGlyphChars(PDFContext* ctx, const PDFStringBuffer* fontText, const PDFStringBuffer* descendant) {
    PDFFontState& fs = ctx->fonts;
    PDFFontRecord& f = fs.curFont;
    // Without a map the codes would pass as they stand; a two-byte map may leave codes out.
    bool merge = f.nCodeKind == PDF_KIND_MAP2 && f.nUniMapCount > 0;
    if (!merge && f.nCodeKind != PDF_KIND_PREDEFINED) return 1;
    if (descendant == nullptr || descendant->nLength <= 0) return 1;
    PDFTagValue v;
    // A /ToUnicode that gives no map at all (empty targets only, say) leaves
    // the codes as they are, as it does in other readers.
    int r = merge ? PDF_NOT_FOUND : PDFFontTag(ctx, "/ToUnicode", fontText, &v);
    if (r == 0) return 0;
    if (r == 1) return 1;
    r = PDFFontTag(ctx, "/Encoding", fontText, &v);
    if (r == 0) return 0;
    if (r != 1 || (std::strcmp(v.szToken, "/Identity-H") != 0 && std::strcmp(v.szToken, "/Identity-V") != 0)) return 1;
    std::vector<uint32_t> chars;
    r = ReadEmbeddedChars(ctx, descendant, &chars);
    if (r == 0) return 0;
    if (r != 1) return 1;
    // CID to glyph id: a stream of big-endian 16-bit glyph ids, else the same number.
    PDFWorkBuffer gidMap(ctx);
    if (!gidMap.ok()) return 0;
    r = DecodeReferencedStream(ctx, "/CIDToGIDMap", descendant, &gidMap.buf);
    if (r == 0) return 0;
    bool mapped = r == 1;
    const auto* gids = reinterpret_cast<const uint8_t*>(gidMap.buf.pData);
    uint32_t cids = mapped ? static_cast<uint32_t>(gidMap.buf.nLength / 2) : static_cast<uint32_t>(chars.size());
    if (cids > PDF_MAX_GLYPHS) cids = PDF_MAX_GLYPHS;
    int32_t count = merge ? f.nUniMapCount : 0;
    for (uint32_t cid = 0; cid < cids; ++cid) {
        uint32_t gid = mapped ? static_cast<uint32_t>(gids[cid * 2] << 8 | gids[cid * 2 + 1]) : cid;
        uint32_t ch = gid < chars.size() ? chars[gid] : 0;
        if (ch == 0) continue;
        if (merge) {
            // Codes the map lists keep what it gives them, an empty target
            // too; the one-byte codes it does not name hold U+003F.
            PDFUniMapEntry* e = const_cast<PDFUniMapEntry*>(PDFFindUniMap(&f, cid));
            if (e != nullptr) {
                if (e->nChar == PDF_NO_CHAR && e->nMultiRow == 0) e->nChar = ch;
                continue;
            }
        }
        if (ReserveMap(ctx, f, static_cast<int64_t>(count) + 1 + (count >> 1)) == 0) return 0;
        f.pUniMap[count] = PDFUniMapEntry{cid, ch, 0, static_cast<uint32_t>(count)};
        ++count;
        if (ch == 0x20 && fs.nSpaceCode == 0) fs.nSpaceCode = static_cast<int32_t>(cid);
    }
    if (count == 0) return 1;
    if (merge && count > f.nUniMapCount)
        std::qsort(f.pUniMap, count, sizeof(PDFUniMapEntry), CPDFCmpUnicodeMap);
    f.nUniMapCount = count;
    f.nCodeKind = PDF_KIND_MAP2;
    f.nFontCharSet = PDF_CS_UTF16;
    return 1;
}
