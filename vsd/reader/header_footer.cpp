/*
 * Turns the drawing's three header and three footer texts into text objects on each page. The
 * field codes in them are expanded in two passes: vsdInitHeaderFooter resolves those that are the
 * same for the whole document and keeps the results in the reader's fields, and
 * vsdPageHeaderFooter resolves the page number and page name just before it draws. The first pass
 * needs the loaded document and the final page count in the context; the second needs the page's
 * entry in the page table. The stored texts come from the host's allocator and are released with
 * the document.
 */
#include "vsd/reader/header_footer.h"

#include <cmath>
#include <cstdio>
#include <vector>
#include <cstring>

#include "common/saturate.h"
#include "vsd/reader/objects.h"
#include "vsd/reader/text_frame.h"

namespace plancraft {

namespace {

// Values longer than this are dropped.
inline constexpr size_t kMaxFieldBytes = 512;

// Strict decoding: a stray or missing continuation byte, a sequence cut off by the end, an
// overlong form, a surrogate or a value above 0x10FFFF makes the whole text fail. On failure `out`
// may hold the part decoded so far, so the caller has to clear it.
bool DecodeUtf8(const std::string& s, std::u16string* out) {
    out->clear();
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = uint8_t(s[i]);
        uint32_t cp;
        size_t n;
        if (c < 0x80) cp = c, n = 1;
        else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, n = 2;
        else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, n = 3;
        else if ((c & 0xF8) == 0xF0) cp = c & 0x07, n = 4;
        else return false;
        if (i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            const uint8_t t = uint8_t(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = cp << 6 | (t & 0x3F);
        }
        // Each length has a smallest value it may encode: C1 81 would give 0x41, which fits in one
        // byte, and is refused.
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp < 0xE000))
            return false;
        // Values beyond 16 bits become a surrogate pair. For 0x1F600 the remainder is 0xF600,
        // whose upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *out += char16_t(0xD800 + (cp >> 10));
            *out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            *out += char16_t(cp);
        }
        i += n;
    }
    return true;
}

// Reads units low byte first and stops at the first zero unit, so callers may pass a whole
// zero-filled buffer. An odd last byte is ignored.
std::u16string ToU16(const uint8_t* p, size_t bytes) {
    std::u16string s;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const char16_t u = char16_t(p[i] | p[i + 1] << 8);
        if (u == 0) break;
        s += u;
    }
    return s;
}

// Any failure gives an empty string, so the field vanishes from the text instead of stopping the
// page.
std::string FormatDate(VsdContext* g, uint32_t code) {
    tag_TPZAPIServices* z = g->zapi;
    if (!z->fpFormatDateTime) return {};
    char buffer[1024] = {};
    tag_RQ_I18NSTR out{};
    out.pcString = buffer;
    out.nLength = int32_t(sizeof buffer);
    // Formatted in UTF-8, and decoded as such.
    if (!z->fpFormatDateTime(z, &z->tmNow, code, 53, g->locale, &out)) return {};
    // The service reports the length itself, so it is checked against the buffer before it is used
    // to build the string.
    if (out.nLength < 0 || size_t(out.nLength) > sizeof buffer) return {};
    return std::string(buffer, size_t(out.nLength));
}

// A backslash wins over a slash, which is looked for only when there is no backslash. A null path
// gives an empty name.
std::string BaseName(const char* path) {
    std::string s = path ? path : "";
    size_t cut = s.rfind('\\');
    if (cut == std::string::npos) cut = s.rfind('/');
    return cut == std::string::npos ? s : s.substr(cut + 1);
}

}  // namespace

// Text that is not valid UTF-8 is widened byte by byte instead of being lost: a lone E9 byte fails
// to decode and becomes the unit 0x00E9.
std::u16string WidenText(const std::string& text) {
    std::u16string out;
    if (DecodeUtf8(text, &out)) return out;
    out.clear();
    for (char c : text) out += char16_t(uint8_t(c));
    return out;
}

// With a null `page`, the codes that depend on the page stay in the text for a later call. For a
// four-page document "Page &p of &P" first becomes "Page &p of 4", and on page 2 the second call
// gives "Page 2 of 4".
std::u16string vsdExpandHeaderFooterFields(VsdContext* g, const CVisObj* page, const std::u16string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // An ampersand at the very end has no code after it and is copied as it stands.
        if (c != u'&' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const char16_t code = text[i + 1];
        std::string value8;
        std::u16string value;
        bool known = true, wide = false;
        switch (code) {
            case u'p':
                if (!page) known = false;
                else value8 = std::to_string(g->currentPage);
                break;
            case u'P': value8 = std::to_string(g->pageCount); break;
            case u'n':
                if (!page) {
                    known = false;
                } else {
                    uint8_t name[1024] = {};
                    const uint64_t n = g->doc->GetPageName(page, name, sizeof name);
                    value = ToU16(name, size_t(n));
                    wide = true;
                }
                break;
            case u'f': {
                std::string base = BaseName(g->fileName);
                // Only the last dot splits the name: "plan.v2.vsd" gives "plan.v2" here and ".vsd"
                // for the extension code below. A name without a dot is kept whole here and has no
                // extension.
                const size_t dot = base.rfind('.');
                value8 = dot == std::string::npos ? base : base.substr(0, dot);
                break;
            }
            case u'e': {
                std::string base = BaseName(g->fileName);
                const size_t dot = base.rfind('.');
                value8 = dot == std::string::npos ? std::string() : base.substr(dot);
                break;
            }
            case u'D': value8 = FormatDate(g, 87); break;
            case u'd': value8 = FormatDate(g, 138); break;
            case u't': value8 = FormatDate(g, 7); break;
            case u'&':
                out += u'&';
                ++i;
                continue;
            default: known = false; break;
        }
        // Only the ampersand is copied and `i` is not moved past the code, so the next round
        // copies the letter as ordinary text and the pair survives unchanged.
        if (!known) {
            out += c;
            continue;
        }
        // The limit counts bytes before widening and does not apply to the page name. A value over
        // it is replaced by nothing, and its code is still consumed.
        if (!wide) value = value8.size() > kMaxFieldBytes ? std::u16string() : WidenText(value8);
        out += value;
        ++i;
    }
    return out;
}

// Reports success in every case: a text that is absent, too long or cannot be stored leaves its
// slot empty, and the drawing is converted without it.
int vsdInitHeaderFooter(VsdContext* g) {
    VsdDocument* doc = g->doc;
    ReaderFields& f = doc->fields;
    VISHEADERFOOTER hf{};
    if (doc->GetHeaderFooterFont(&hf)) {
        f.headerFooter = hf;
        f.headerFooterFont = true;
    } else {
        f.headerFooter = VISHEADERFOOTER{};
        f.headerFooter.font.height = -16;
        f.headerFooter.font.weight = 400;
        f.headerFooter.font.charSet = 1;
        f.headerFooter.headerMargin = f.headerFooter.footerMargin = 0.25;
    }
    for (int which = 0; which < 2; ++which) {
        for (int pos = 0; pos < 3; ++pos) {
            // Headers take slots 0 to 2 and footers 3 to 5, so the middle footer is 1 * 3 + 1 = 4.
            // vsdPageHeaderFooter derives the kind and position back from the slot number and
            // depends on this order.
            HeaderFooterText& slot = f.texts[which * 3 + pos];
            slot = {};
            const uint64_t size = which ? doc->GetFooter(ePosType(pos), nullptr, 0) : doc->GetHeader(ePosType(pos), nullptr, 0);
            // The first call passes no buffer and only asks for the size. 0 and 0xFFFFFFFF both
            // mean that there is no text, and anything above 1 MiB is dropped.
            if (size == 0 || size == 0xFFFFFFFF || size > (1u << 20)) continue;
            // The two extra zero bytes end the text even if the model fills the whole reported
            // size.
            std::vector<uint8_t> raw(size_t(size) + 2, 0);
            const uint64_t got = which ? doc->GetFooter(ePosType(pos), raw.data(), raw.size())
                                       : doc->GetHeader(ePosType(pos), raw.data(), raw.size());
            if (got == 0 || got == 0xFFFFFFFF) continue;
            const std::u16string text = vsdExpandHeaderFooterFields(g, nullptr, ToU16(raw.data(), raw.size()));
            // The stored size includes the terminator: "AB" takes 6 bytes, and the page pass gets
            // its 2 units back as 6 / 2 - 1.
            const int64_t bytes = int64_t(text.size()) * 2 + 2;
            auto* block = static_cast<uint16_t*>(g->gfif->GFmalloc(g->gfif, bytes));
            if (!block) continue;
            std::memcpy(block, text.data(), text.size() * 2);
            block[text.size()] = 0;
            slot.size = bytes;
            slot.text = block;
        }
    }
    return kVsdOk;
}

// Needs the current page's `dpi` and `frame` to be set already, since all positions are derived
// from them.
int vsdPageHeaderFooter(VsdContext* g, const CVisObj* page) {
    const VSDPage* entry = CurrentPage(g);
    if (!entry) return kVsdOk;
    const ReaderFields& f = g->doc->fields;
    const double dpi = entry->dpi;
    const tagPOSSIZE& frame = entry->frame;
    for (int k = 0; k < 6; ++k) {
        const HeaderFooterText& slot = f.texts[k];
        if (!slot.text || slot.size <= 2) continue;
        const std::u16string expanded = vsdExpandHeaderFooterFields(
            g, page, std::u16string(reinterpret_cast<const char16_t*>(slot.text), size_t(slot.size / 2 - 1)));
        if (expanded.empty()) continue;
        // The objects of one text are collected here and join the pending list together at the
        // end, so a failure halfway drops this text alone and leaves no text start without its end
        // on the page.
        _GFTPobjList* box = nullptr;
        auto failed = [&]() { FreeList(g, &box); };
        _GFTPobject* start = NewObject(g, textStartObjID);
        if (!start) continue;
        const bool header = k < 3;
        const int32_t left = Logical(dpi, frame.x);
        // The sum is formed as a double and then clamped, because two int32 values near the limit
        // would overflow.
        const int32_t right = docsuite::SaturateCast<int32_t>(double(Logical(dpi, frame.width)) + left);
        int32_t top, bottom;
        if (header) {
            // Page y grows upwards. On an 11 inch frame at y 0 with margins of 0.25, the header
            // box runs from 10.75 down to 10.25 inches and the footer box from 0.25 up to 0.75.
            top = Logical(dpi, frame.y + frame.height - f.headerFooter.headerMargin);
            bottom = docsuite::SaturateCast<int32_t>(double(top) - Logical(dpi, 0.5));
        } else {
            bottom = Logical(dpi, frame.y + f.headerFooter.footerMargin);
            top = docsuite::SaturateCast<int32_t>(double(bottom) + Logical(dpi, 0.5));
        }
        Put<int32_t>(start, 24, left);
        Put<int32_t>(start, 28, top);
        Put<int32_t>(start, 32, right);
        Put<int32_t>(start, 36, bottom);
        Put<int32_t>(start, 40, 0);
        // Positions 0, 1 and 2 give 1, 4 and 7, for headers and footers alike.
        Put<uint32_t>(start, 44, uint32_t(1 + 3 * (k % 3)));
        Put<uint64_t>(start, 48, 0);
        Put<uint32_t>(start, 56, 10);
        if (AddObject(g, &box, start)) continue;
        _GFTPobject* ca = NewObject(g, textCharAttObjID);
        if (!ca) {
            failed();
            continue;
        }
        const VISFONT& font = f.headerFooter.font;
        PutColour(ca, 24, f.headerFooter.colour);
        // The height is scaled from 72 to the inch to the page's `dpi` and its sign is turned: the
        // default of -16 at 900 dpi gives 200.
        Put<int32_t>(ca, 28, docsuite::SaturateCast<int32_t>(-(std::trunc(double(font.height) * dpi / 72))));
        Put<int32_t>(ca, 32, docsuite::SaturateCast<int32_t>(double(font.width)));
        Put<int32_t>(ca, 36, docsuite::SaturateCast<int32_t>(double(font.escapement)));
        Put<int32_t>(ca, 40, docsuite::SaturateCast<int32_t>(double(font.orientation)));
        Put<int32_t>(ca, 44, docsuite::SaturateCast<int32_t>(double(font.weight)));
        const uint8_t styles[8] = {font.italic, font.underline, font.strikeOut, font.charSet,
                                   font.outPrecision, font.clipPrecision, font.quality, font.pitchAndFamily};
        std::memcpy(reinterpret_cast<uint8_t*>(ca) + 48, styles, 8);
        char face[32] = {};
        // Only the low byte of each unit is kept, and at most 31 are copied, so the zeroed array
        // keeps its terminator.
        for (size_t i = 0; i < 31 && font.faceName[i]; ++i) face[i] = char(font.faceName[i] & 0xFF);
        std::memcpy(reinterpret_cast<uint8_t*>(ca) + 56, face, 32);
        Zero(ca, 88, 100);
        Zero(ca, 116, 124);
        if (AddObject(g, &box, ca)) {
            failed();
            continue;
        }
        // Unlike the stored size, this one leaves out the terminator: "AB" is 4 bytes.
        const int64_t bytes = int64_t(expanded.size()) * 2;
        auto* text = static_cast<uint16_t*>(g->gfif->GFmalloc(g->gfif, bytes));
        if (!text) {
            failed();
            continue;
        }
        std::memcpy(text, expanded.data(), size_t(bytes));
        if (vsdTextStringObj(g, text, bytes, &box, -1) || vsdTextObj(g, textEndObjID, &box, -1)) {
            failed();
            continue;
        }
        if (SplicePending(g, &box)) ErrorLog("vsdPageHeaderFooter(): splice failed");
    }
    return kVsdOk;
}

}  // namespace plancraft
