/*
 * Cleans titles and escapes text for markup. stripText walks the buffer once, gathers unchanged
 * runs, and passes each '&' to decodeEntity, whose code point appendCodePoint turns into the form
 * of the output character set. The result is either packed over the start of the same buffer or
 * collected in a string and written in one call at the end. appendEscaped works on its own and
 * also serves the style sheet link and the summary.
 */
#include "export/macros/strip.h"

#include <strings.h>

#include <cstring>

#include "common/markup/markup_text.h"
#include "export/templates/output.h"

namespace outfitter {

namespace {

// The longest names have six letters, which with the terminator fill the array.
struct Entity {
    char name[7];
    uint8_t value;
};

// Sorted; ISO 8859-1 codes, with nbsp a blank and trade 153.
constexpr Entity kSmall[40] = {
    {"aacute", 225}, {"acirc", 226}, {"aelig", 230}, {"agrave", 224}, {"amp", 38},    {"aring", 229},
    {"atilde", 227}, {"auml", 228},  {"ccedil", 231}, {"copy", 169},  {"eacute", 233}, {"ecirc", 234},
    {"egrave", 232}, {"eth", 240},   {"euml", 235},  {"gt", 62},      {"iacute", 237}, {"icirc", 238},
    {"igrave", 236}, {"iuml", 239},  {"lt", 60},     {"nbsp", 32},    {"ntilde", 241}, {"oacute", 243},
    {"ocirc", 244},  {"ograve", 242}, {"oslash", 248}, {"otilde", 245}, {"ouml", 246}, {"quot", 34},
    {"reg", 174},    {"szlig", 223}, {"thorn", 254}, {"trade", 153},  {"uacute", 250}, {"ucirc", 251},
    {"ugrave", 249}, {"uuml", 252},  {"yacute", 253}, {"yuml", 255},
};
// The same entries spelt in capitals: only the values are used.
constexpr uint8_t rqxSzExtendMap1[41] = {
    40,
    193, 194, 198, 192, 38,  197, 195, 196, 199, 169, 201, 202, 200, 208, 203, 62,  205, 206, 204, 207,
    60,  32,  209, 211, 212, 210, 216, 213, 214, 34,  174, 223, 222, 153, 218, 219, 217, 220, 221, 255,
};

// Names and numbers of 16 or more characters are refused, which leaves room for the terminator in
// the name buffer.
constexpr size_t kMaxEntityChars = 16;

// The output form of a decoded code point: UTF-8 in UTF-8 output, else the
// byte, or a numeric reference for a code point no byte holds.
void appendCodePoint(std::string* out, uint32_t cp, uint32_t outCharSet) {
    // Code point 8364 becomes three bytes in UTF-8 output and the text "&#8364;" elsewhere.
    if (outCharSet == RQCS_UTF8) {
        if (cp == 153) cp = 0x2122;  // the table's trade mark is the Windows code
        mkAppendUtf8(out, cp);
    } else if (cp < 0x100) {
        out->push_back(char(cp));
    } else {
        *out += "&#" + std::to_string(cp) + ";";
    }
}

const char* markupReference(char ch) {
    switch (ch) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return nullptr;
    }
}

}  // namespace

// Existing references are escaped again, "&lt;" becoming "&amp;lt;", so text must pass through
// here just once.
void appendEscaped(std::string* out, const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const char* r = markupReference(text[i]);
        if (r) *out += r;
        else out->push_back(text[i]);
    }
}

uint32_t decodeEntity(const uint8_t* amp, const uint8_t* end, const uint8_t** after) {
    const uint8_t* p = amp + 1;
    // Without a ';' the name runs to the end of the text, so a closing "&amp" still decodes to 38.
    const uint8_t* semi = p;
    while (semi < end && *semi != ';') ++semi;
    *after = semi < end ? semi + 1 : end;
    size_t n = size_t(semi - p);
    if (n == 0 || n >= kMaxEntityChars) return 0;
    if (*p == '#') {
        if (n < 2) return 0;
        uint64_t v = 0;
        for (const uint8_t* q = p + 1; q < semi; ++q) {
            // Only decimal digits count; "&#x41;" gives 0 and stays as text.
            if (*q < '0' || *q > '9') return 0;
            // The length limit allows at most 14 digits, so this sum cannot overflow.
            v = v * 10 + uint64_t(*q - '0');
        }
        // A code point outside Unicode, or a surrogate, is no character.
        if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
        return uint32_t(v);
    }
    char name[kMaxEntityChars] = {};
    memcpy(name, p, n);
    // The search ignores case, so kSmall must stay sorted and both tables must keep the same
    // order.
    size_t lo = 0, hi = 40;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int cmp = strcasecmp(name, kSmall[mid].name);
        // The case of the first letter picks the table: "AUML" matches entry 7 and takes cell 8,
        // which is 196, while "auml" gives 228. The shift by one skips the leading cell, which
        // belongs to no entity.
        if (cmp == 0) return name[0] == kSmall[mid].name[0] ? kSmall[mid].value : rqxSzExtendMap1[mid + 1];
        if (cmp < 0) hi = mid;
        else lo = mid + 1;
    }
    return 0;
}

uint32_t stripText(ExportContext* c, uint8_t* text, int32_t length, StripMode mode, bool blanksOnly) {
    if (!text || length < 1) return 0;
    tag_TPZAPIServices* g = c->pServices;
    const uint32_t cs = g->nOutCharSet;
    uint8_t* end = text + length;
    std::string out;
    size_t pack = 0;
    auto emit = [&](const uint8_t* from, size_t n) {
        if (mode == StripMode::kPack) {
            // Source and target may overlap, hence memmove. The packed end never passes the
            // reading position, because no step writes more than it has read.
            memmove(text + pack, from, n);
            pack += n;
        } else if (mode == StripMode::kWriteEscaped) {
            appendEscaped(&out, reinterpret_cast<const char*>(from), n);
        } else {
            out.append(reinterpret_cast<const char*>(from), n);
        }
    };
    const uint8_t* piece = text;
    uint8_t* p = text;
    while (p < end) {
        uint8_t ch = *p;
        // Both bytes are skipped together, so a second byte is never taken for a control
        // character, '<' or '&'.
        if (ch >= 0x80 && g->fpIsLeadByte && g->fpIsLeadByte(g, ch, cs)) {
            p += (p + 1 < end) ? 2 : 1;
            continue;
        }
        // The blank is stored in the caller's buffer in the write modes too, so the text must be
        // writable.
        if (ch < 32) {
            *p++ = ' ';
            continue;
        }
        if (ch != '<' && ch != '&') {
            ++p;
            continue;
        }
        emit(piece, size_t(p - piece));
        if (ch == '<') {
            // A tag that is never closed swallows the rest of the text.
            const uint8_t* gt = p;
            while (gt < end && *gt != '>') ++gt;
            p = const_cast<uint8_t*>(gt < end ? gt + 1 : end);
            piece = p;
            continue;
        }
        const uint8_t* after = nullptr;
        uint32_t cp = decodeEntity(p, end, &after);
        // The table maps nbsp to 32, so it passes with blanksOnly, as does "&#32;"; "&#160;" does
        // not.
        bool allowed = cp != 0 && (!blanksOnly || cp == 32);
        if (allowed) {
            std::string enc;
            appendCodePoint(&enc, cp, cs);
            if (mode == StripMode::kPack) {
                // Outside UTF-8, "&#8364" at the end of the text has six characters but needs
                // seven with its ';', so it stays as it is.
                if (enc.size() <= size_t(after - p)) {
                    memmove(text + pack, enc.data(), enc.size());
                    pack += enc.size();
                } else {
                    allowed = false;  // packing never makes the text longer
                }
            } else if (mode == StripMode::kWriteEscaped) {
                appendEscaped(&out, enc.data(), enc.size());
            } else {
                out += enc;
            }
        }
        if (allowed) {
            p = const_cast<uint8_t*>(after);
        } else {
            // Just the '&' is taken as text and the walk resumes behind it, so a tag inside a
            // refused entity is still dropped.
            emit(p, 1);
            ++p;
        }
        piece = p;
    }
    emit(piece, size_t(end - piece));
    if (mode == StripMode::kPack) return uint32_t(pack);
    writeOut(c, out.data(), out.size());
    return 0;
}

// kWriteEscaped cannot be reached through these flags.
uint32_t rqxStrip(ExportContext* c, uint8_t* text, int32_t length, uint32_t write, uint32_t blanksOnly) {
    return stripText(c, text, length, write ? StripMode::kWrite : StripMode::kPack, blanksOnly != 0);
}

}  // namespace outfitter
