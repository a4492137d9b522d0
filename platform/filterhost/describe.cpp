/*
 * Turns drawing objects into text: a short readable line, a JSON object, or just the UTF-8 text
 * they carry. Both describers begin with objectName and then switch on objectID, which decides the
 * union member that may be read. They append formatted pieces through a fixed buffer, while an
 * object's own text is added to the string directly. That text comes from appendObjectTextUtf8,
 * which picks the field by kind and the conversion by character set; UTF-16 ends up in a single
 * decoder. Nothing is kept between calls.
 */
#include "platform/filterhost/describe.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/utf8_write.h"
#include "platform/filterhost/accents.h"

namespace filterhost {

// Returns string literals, and "unknown" rather than null for other identifiers, so callers can
// print the result or build a string from it without a check.
const char* objectName(uint32_t id) {
    switch (id) {
    case theEndObjID: return "end";
    case polylineObjID: return "polyline";
    case cirArcObjID: return "cirArc";
    case ellArcObjID: return "ellArc";
    case bezierObjID: return "bezier";
    case polygonObjID: return "polygon";
    case rectangleObjID: return "rectangle";
    case roundRectObjID: return "roundRect";
    case circleObjID: return "circle";
    case ellipseObjID: return "ellipse";
    case cirArcCloseObjID: return "cirArcClose";
    case ellArcCloseObjID: return "ellArcClose";
    case bezierCloseObjID: return "bezierClose";
    case regionObjID: return "region";
    case textObjID: return "text";
    case appendTextObjID: return "appendText";
    case justifyTextObjID: return "justifyText";
    case polyMarkerObjID: return "polyMarker";
    case rasterObjID: return "raster";
    case textureObjID: return "texture";
    case clipAreaObjID: return "clipArea";
    case polylineAttObjID: return "lineAtt";
    case filledAreaAttObjID: return "fillAtt";
    case textAttObjID: return "textAtt";
    case markerAttObjID: return "markerAtt";
    case colorTblAttObjID: return "colorTable";
    case matrixAttObjID: return "matrix";
    case nxtPageObjID: return "nextPage";
    case escapeObjID: return "escape";
    case textStartObjID: return "textStart";
    case textParaAttObjID: return "textParaAtt";
    case textCharAttObjID: return "textCharAtt";
    case textStringObjID: return "textString";
    case bulletObjID: return "bullet";
    case tabObjID: return "tab";
    case lineBreakObjID: return "lineBreak";
    case textParaObjID: return "textPara";
    case textEndObjID: return "textEnd";
    default: return "unknown";
    }
}

namespace {

// The byte order is a template parameter, so it is not tested again for each unit. An odd last
// byte is ignored.
template <bool kBigEndian>
void appendUtf16Units(std::string& out, const uint8_t* b, size_t len) {
    // Reads the bytes at i and i + 1; the caller has to make sure that both lie within len.
    auto unit = [&](size_t i) -> uint32_t {
        return kBigEndian ? (uint32_t(b[i]) << 8) | b[i + 1] : (uint32_t(b[i + 1]) << 8) | b[i];
    };
    // Converted a piece at a time into a buffer of its own, appended in one
    // go: a unit takes three bytes at most, a surrogate pair four.
    char piece[256];
    size_t used = 0;
    for (size_t i = 0; i + 1 < len; i += 2) {
        // Flushes once fewer than four bytes are free, the most one round can write. At 252 used
        // bytes a surrogate pair still fits; at 253 the piece goes out first.
        if (used > sizeof piece - 4) {
            out.append(piece, used);
            used = 0;
        }
        uint32_t c = unit(i);
        if (c < 0x80) {
            piece[used++] = char(c);
            continue;
        }
        // A high surrogate counts as half of a pair only if the whole next unit is inside the
        // text, which is what i + 3 < len checks.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < len) {
            uint32_t d = unit(i + 2);
            if (d >= 0xDC00 && d < 0xE000) {
                // Each half gives ten bits: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                used += docsuite::EncodeUtf8(0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00), piece + used);
                // Steps over the low half; the loop's own step covers the high one.
                i += 2;
                continue;
            }
        }
        // A surrogate that gets here has no partner. Only this unit is replaced; the one after it
        // is decoded on its own in the next round.
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        used += docsuite::EncodeUtf8(c, piece + used);
    }
    out.append(piece, used);
}

}  // namespace

void appendUtf16AsUtf8(std::string& out, const uint8_t* b, size_t len, bool be) {
    if (be)
        appendUtf16Units<true>(out, b, len);
    else
        appendUtf16Units<false>(out, b, len);
}

std::string utf16ToUtf8(const uint8_t* b, size_t len, bool be) {
    std::string out;
    appendUtf16AsUtf8(out, b, len, be);
    return out;
}

namespace {

// Length in bytes. A positive len is taken as it is; zero or less means the text is terminated and
// gets measured, so p must not be null and must have its terminator. UTF-16 ends at a unit with
// both bytes zero, whatever the byte order: 48 00 69 00 00 00 gives 4.
size_t textLength(const uint8_t* p, int64_t len, bool utf16) {
    if (len > 0) return size_t(len);
    size_t n = 0;
    if (utf16) {
        while (p[n] || p[n + 1]) n += 2;
    } else {
        n = strlen(reinterpret_cast<const char*>(p));
    }
    return n;
}

// Text of a known set as UTF-8: UTF-16 converted, UTF-8 as it stands, other
// sets byte by byte as Latin-1.
void appendTextOfSet(std::string& out, const uint8_t* p, int64_t len, uint32_t set, bool be) {
    // Unlike textLength, a length of zero or less means no text here; no terminator is looked for.
    if (!p || len <= 0) return;
    if (set == 51) return appendUtf16AsUtf8(out, p, size_t(len), be);
    if (set == 53) {
        out.append(reinterpret_cast<const char*>(p), size_t(len));
        return;
    }
    // A Latin-1 byte is its own code point, so E9 becomes the two bytes C3 A9.
    for (int64_t i = 0; i < len; ++i) docsuite::AppendUtf8(&out, p[i]);
}

}  // namespace

// Objects of other kinds, and those with a null text pointer, append nothing and leave out as it
// was.
void appendObjectTextUtf8(std::string& out, const _GFTPobject* o, bool be) {
    if (o->objectID == textStringObjID)
        return appendTextOfSet(out, o->u.textString.pText, o->u.textString.llBytes, o->u.textString.nCharSet, be);
    if (o->objectID == bulletObjID)
        return appendTextOfSet(out, o->u.bullet.pText, o->u.bullet.llBytes, o->u.bullet.nCharSet, be);
    if (o->objectID == textObjID && o->u.text.pText) {
        const GFtextPayload& t = o->u.text;
        if (t.nCharSet == 51) return appendUtf16AsUtf8(out, t.pText, textLength(t.pText, t.llLength, true), be);
        out.append(reinterpret_cast<const char*>(t.pText), textLength(t.pText, t.llLength, false));
        return;
    }
    if (o->objectID == appendTextObjID && o->u.appendText.pText) {
        const GFappendTextPayload& t = o->u.appendText;
        // Appended text has no choice of set here: it is read as little-endian UTF-16 whatever be
        // says.
        appendUtf16AsUtf8(out, t.pText, textLength(t.pText, t.llLength, true), false);
    }
}

std::string objectTextUtf8(const _GFTPobject* o, bool be) {
    std::string out;
    appendObjectTextUtf8(out, o, be);
    return out;
}

namespace {
// Quotes a string for JSON. Bytes from 0x80 up pass unchanged, so UTF-8 stays UTF-8. The cast to
// unsigned char matters for this: where char is signed, those bytes are negative and would
// otherwise be escaped as control characters.
std::string jsonString(const std::string& v) {
    std::string r = "\"";
    for (char c : v) {
        if (c == '"' || c == '\\') {
            r += '\\';
            r += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char b[8];
            snprintf(b, sizeof b, "\\u%04x", c);
            r += b;
        } else {
            r += c;
        }
    }
    return r + "\"";
}
}  // namespace

// Writes page, id and kind for each object, then what the kind adds. Every addition brings its own
// leading comma, so a kind without a case still closes into a valid object.
std::string describeObjectJson(const _GFTPobject* o, int page, bool be) {
    char buf[160];
    std::string s;
    // A piece that does not fit the buffer is cut by snprintf. Use this for numbers and short
    // names only; text of unknown length has to be added to s directly, as the text lambda does.
    auto add = [&](const char* fmt, auto... args) {
        snprintf(buf, sizeof buf, fmt, args...);
        s += buf;
    };
    auto point = [&](_GFTPpoint p) { add("[%d,%d]", p.x, p.y); };
    // Takes a first point and a count, so that point lists and Bezier segments can share it.
    auto points = [&](const _GFTPpoint* p, size_t n) {
        s += ",\"points\":[";
        for (size_t i = 0; i < n; ++i) {
            if (i) s += ',';
            point(p[i]);
        }
        s += ']';
    };
    // Without a list the "points" key is left out, whereas an empty list writes "points":[].
    auto list = [&](const _GFTPptsList* l) {
        if (l) points(l->pts, l->nCount);
    };
    auto box = [&](const int32_t* r) { add(",\"box\":[%d,%d,%d,%d]", r[0], r[1], r[2], r[3]); };
    auto text = [&](uint32_t set) { s += ",\"text\":" + jsonString(objectTextUtf8(o, be)) + ",\"charset\":" + std::to_string(set); };
    add("{\"page\":%d,\"id\":%u,\"kind\":\"%s\"", page, o->objectID, objectName(o->objectID));
    const GFobjectPayload& u = o->u;
    switch (o->objectID) {
    case polylineObjID: list(u.polyline.pPoints); break;
    case polygonObjID: list(u.polygon.pPoints); break;
    case bezierObjID:
    case bezierCloseObjID:
        // Reads the segments as one run of points, four to a segment, so three segments print 12.
        // This relies on a segment being exactly four consecutive points that begin with ptStart.
        if (u.bezier.pBezier) points(&u.bezier.pBezier->seg[0].ptStart, size_t(u.bezier.pBezier->nSegments) * 4);
        break;
    case rectangleObjID: box(u.rect.rcBox); break;
    case roundRectObjID: box(u.roundRect.rcBox); break;
    case textStartObjID: box(u.textStart.rcBox); break;
    case circleObjID:
        s += ",\"center\":";
        point(u.circle.ptCenter);
        add(",\"radius\":%d", u.circle.nRadius);
        break;
    case ellipseObjID:
        s += ",\"center\":";
        point(u.ellipse.ptCenter);
        s += ",\"axes\":[";
        point(u.ellipse.ptAxis1);
        s += ',';
        point(u.ellipse.ptAxis2);
        s += ']';
        break;
    case matrixAttObjID:
        // Nine significant digits, against the six that %g gives in the readable line.
        add(",\"matrix\":[%.9g,%.9g,%.9g,%.9g,%.9g,%.9g],\"flip\":%u", u.matrix.m[0][0], u.matrix.m[0][1], u.matrix.m[1][0],
            u.matrix.m[1][1], u.matrix.m[2][0], u.matrix.m[2][1], u.matrix.nMirror);
        break;
    case textObjID: text(u.text.nCharSet); break;
    // The set is fixed at 51, the UTF-16 that appendObjectTextUtf8 assumes for this kind.
    case appendTextObjID: text(51); break;
    case textStringObjID: text(u.textString.nCharSet); break;
    case bulletObjID: text(u.bullet.nCharSet); break;
    case textureObjID:
        add(",\"picture\":%" PRIu64, u.texture.nPicture);
        box(u.texture.rcBox);
        break;
    default: break;
    }
    return s + "}";
}

// One line for a reader: the object's name, then the fields of its kind. Kinds without a case give
// the name alone.
std::string describeObject(const _GFTPobject* o, bool be) {
    char buf[512];
    const GFobjectPayload& u = o->u;
    std::string s = objectName(o->objectID);
    auto add = [&](const char* fmt, auto... args) {
        snprintf(buf, sizeof buf, fmt, args...);
        s += buf;
    };
    // Says "points=none" for a null list, which keeps it apart from an empty one with n=0.
    auto points = [&](const _GFTPptsList* l) {
        if (!l) {
            s += " points=none";
            return;
        }
        add(" n=%u", l->nCount);
        // Prints eight points at most: a list of ten gives n=10, the first eight and "...".
        for (uint32_t i = 0; i < l->nCount && i < 8; ++i) add(" (%d,%d)", l->pts[i].x, l->pts[i].y);
        if (l->nCount > 8) s += " ...";
    };
    auto rgb = [&](const char* name, _GFTPcolor c) { add(" %s=#%02x%02x%02x", name, c.r, c.g, c.b); };
    switch (o->objectID) {
    case polylineObjID: add(" mode=%u", u.polyline.nMode); points(u.polyline.pPoints); break;
    case polygonObjID: points(u.polygon.pPoints); break;
    case polyMarkerObjID: add(" connect=%u", u.marker.bConnect); points(u.marker.pPoints); break;
    case rectangleObjID: add(" box=(%d,%d,%d,%d)", u.rect.rcBox[0], u.rect.rcBox[1], u.rect.rcBox[2], u.rect.rcBox[3]); break;
    case textObjID:
        // Prints the length as stored, so a zero or negative one stays visible even though the
        // text after it was measured by its terminator.
        add(" at=(%d,%d) charset=%u len=%" PRId64 " \"", u.text.rcBox[0], u.text.rcBox[1], u.text.nCharSet, u.text.llLength);
        s += objectTextUtf8(o, be) + "\"";
        break;
    case textAttObjID:
        rgb("color", u.textAtt.color);
        add(" height=%d width=%u align=%u/%u esc=%d", u.textAtt.nHeight, u.textAtt.nWidth, u.textAtt.nHorzAlign,
            u.textAtt.nVertAlign, u.textAtt.nEscapement);
        // The font is optional. Its face name is printed with a limit of 32 bytes, so a name that
        // fills such a field without a terminator is not read past it.
        if (u.textAtt.pFont)
            add(" face=\"%.32s\" bold=%u italic=%u", u.textAtt.pFont->szFaceName, u.textAtt.pFont->bBold, u.textAtt.pFont->bItalic);
        break;
    case polylineAttObjID:
        add(" style=%u width=%u", u.lineAtt.nStyle, u.lineAtt.nWidth);
        rgb("color", u.lineAtt.color);
        add(" mix=%u", u.lineAtt.nMix);
        break;
    case filledAreaAttObjID:
        add(" edge=%u/%u/%u", u.fillAtt.bEdge, u.fillAtt.nEdgeStyle, u.fillAtt.nEdgeWidth);
        rgb("edgeColor", u.fillAtt.edgeColor);
        add(" kind=%u", u.fillAtt.nFillKind);
        rgb("fill", u.fillAtt.fillColor);
        rgb("back", u.fillAtt.backColor);
        add(" opaque=%u pattern=%d", u.fillAtt.bOpaqueBack, u.fillAtt.nPatternValue);
        break;
    case clipAreaObjID:
        add(" mode=%u", u.clip.nMode);
        // The clip shape is an object of its own and is described by the same function, nested if
        // that shape is a clip area again.
        if (u.clip.pShape) s += " shape=" + describeObject(u.clip.pShape, be);
        break;
    case matrixAttObjID:
        add(" [%g %g %g %g %g %g]", u.matrix.m[0][0], u.matrix.m[0][1], u.matrix.m[1][0], u.matrix.m[1][1], u.matrix.m[2][0],
            u.matrix.m[2][1]);
        break;
    // Only tells whether a next stream is there; the stream itself is not touched.
    case nxtPageObjID: add(" stream=%s", u.nextPage.pNextStream ? "given" : "none"); break;
    case textureObjID:
        add(" kind=%u picture=%" PRIu64 " format=%u", u.texture.nKind, u.texture.nPicture, u.texture.nFormat);
        if (u.texture.pStream && u.texture.pStream->pszName) add(" name=%s", u.texture.pStream->pszName);
        break;
    case rasterObjID:
        add(" %ux%d bpp=%u mask=%u", u.raster.nWidth, u.raster.nHeight, u.raster.nBitsPerPixel, u.raster.nMaskKind);
        break;
    case bezierObjID:
    // A missing segment list is shown as 0 segments.
    case bezierCloseObjID: add(" segments=%u", u.bezier.pBezier ? u.bezier.pBezier->nSegments : 0u); break;
    case ellipseObjID:
        add(" c=(%d,%d) a1=(%d,%d) a2=(%d,%d)", u.ellipse.ptCenter.x, u.ellipse.ptCenter.y, u.ellipse.ptAxis1.x,
            u.ellipse.ptAxis1.y, u.ellipse.ptAxis2.x, u.ellipse.ptAxis2.y);
        break;
    case circleObjID: add(" c=(%d,%d) r=%d", u.circle.ptCenter.x, u.circle.ptCenter.y, u.circle.nRadius); break;
    default: break;
    }
    return s;
}

}  // namespace filterhost
