// The host's layout of text frames: a frame's objects (38 to 48) become text
// attributes and text objects that any target draws. Lines start at the
// frame's top left plus the paragraph's indent and step down by 1.2 times the
// em height; a run continues the line, a line break or paragraph end starts
// the next one, and so does text that would run past the frame's right edge:
// the line ends at the last blank that fits (the blanks there are dropped),
// before a run that does not fit when nothing of the run does, or, for a word
// wider than the whole line, at the last character that fits. Widths are
// those of the face each run is drawn in. When the frame ends, its lines
// move to their places by the frame's alignment (the block's height from its
// lines) and turn about the box's centre by the frame's rotation.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/host/host_state.h"
#include "platform/host/object_transform.h"

namespace gfhost {

std::u16string toUtf16(const uint8_t* p, size_t n, uint32_t set) {
    std::u16string out;
    if (!p) return out;
    if (set == RQCS_UNICODE) {
        for (size_t i = 0; i + 1 < n; i += 2) out += char16_t(p[i] | (p[i + 1] << 8));
        return out;
    }
    if (set != RQCS_UTF8) {
        for (size_t i = 0; i < n; ++i) out += char16_t(p[i]);
        return out;
    }
    for (size_t i = 0; i < n;) {
        uint32_t c = p[i];
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) ok = (p[i + k] & 0xC0) == 0x80;
        if (!ok) {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        if (len == 2) c = ((c & 0x1F) << 6) | (p[i + 1] & 0x3F);
        if (len == 3) c = ((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
        if (len == 4) c = ((c & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else if (c >= 0xD800 && c < 0xE000) {
            out += u'\xFFFD';
        } else if (c < 0x10000) {
            out += char16_t(c);
        } else {
            out += u'\xFFFD';
        }
        i += len;
    }
    return out;
}

namespace {

int64_t lineStep(int32_t height) { return std::max<int64_t>(1, int64_t(height) * 6 / 5); }

constexpr char kUnnamedFace[] = "Arial";

int32_t saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The width of one UTF-16 unit at an em height (the second unit of a
// surrogate pair adds nothing).
double unitWidth(char16_t u, FaceKind face, bool bold, int32_t height) {
    if (u >= 0xDC00 && u <= 0xDFFF) return 0;
    return charWidth(u, face, bold) * height / 1000;
}

bool isBlank(char16_t u) { return u == u' ' || u == u'\xA0' || u == u'\x3000'; }

}  // namespace

ObjectTransformer::~ObjectTransformer() {
    for (const Held& h : held_) t_->GFdestroyObject(t_, h.object);
}

void ObjectTransformer::newLine() {
    frame_.baseline = saturate(int64_t(frame_.baseline) - lineStep(frame_.height));
    frame_.x = saturate(int64_t(frame_.left) + frame_.indent);
    frame_.lineStarted = false;
}

bool ObjectTransformer::charAttributes(const GFtextCharAttPayload& a) {
    // The frame's objects say nothing of the pitch; a face without a name is
    // drawn in Arial, the sans face whose widths lay its lines out (a target
    // left to choose would pick a face of other widths and heights).
    const char* faceName = a.lfFaceName[0] ? a.lfFaceName : kUnnamedFace;
    frame_.face = faceKindOf(faceName, false);
    frame_.bold = a.lfWeight >= 600;
    int32_t h = emHeightOf(a.lfHeight, frame_.face);
    if (h > 0) {
        // A new size moves the first baseline of a frame that has no text yet.
        if (!frame_.lineStarted && frame_.baseline == saturate(int64_t(frame_.top) - frame_.height))
            frame_.baseline = saturate(int64_t(frame_.top) - h);
        frame_.height = h;
    }
    _GFTPobject* o = t_->GFcreateObject(t_, textAttObjID);
    if (!o) return false;
    auto* font = static_cast<TextFontRecord*>(t_->GFcalloc(t_, 1, sizeof(TextFontRecord)));
    if (!font) {
        t_->GFdestroyObject(t_, o);
        return false;
    }
    strncpy(font->szFaceName, faceName, sizeof font->szFaceName - 1);
    font->szFaceName[sizeof font->szFaceName - 1] = 0;
    font->bBold = a.lfWeight >= 600;
    font->bItalic = a.lfItalic != 0;
    font->bUnderline = a.lfUnderline != 0;
    font->bStrikeOut = a.lfStrikeOut != 0;
    font->nPitch = 2;
    font->nFamily = 2;
    GFtextAttPayload& p = o->u.textAtt;
    p.color = a.color;
    p.color.reserved = 0;
    p.nHeight = frame_.height;
    p.pFont = font;
    held_.push_back({o, -1});
    return true;
}

// Every run is a text object of its own at the point where the run before
// it on its line ends (by the face's widths), not text appended at the
// current position: a target that does not keep the position drawn by the
// text before (LibreOffice's EMF import) would lose all but each line's
// first run.
bool ObjectTransformer::place(const std::u16string& units, size_t from, size_t to) {
    if (to <= from) return true;
    bool first = !frame_.lineStarted || lines_.empty();
    _GFTPobject* o = t_->GFcreateObject(t_, textObjID);
    if (!o) return false;
    size_t n = (to - from) * 2;
    auto* block = static_cast<uint8_t*>(t_->GFmalloc(t_, int64_t(n) + 2));
    if (!block) {
        t_->GFdestroyObject(t_, o);
        return false;
    }
    double width = 0;
    for (size_t i = from; i < to; ++i) {
        block[2 * (i - from)] = uint8_t(units[i] & 0xFF);
        block[2 * (i - from) + 1] = uint8_t(units[i] >> 8);
        width += unitWidth(units[i], frame_.face, frame_.bold, frame_.height);
    }
    block[n] = block[n + 1] = 0;
    if (first) {
        frame_.lineStarted = true;
        lines_.push_back({double(frame_.x), double(frame_.x), frame_.baseline, lineStep(frame_.height)});
    }
    const int32_t x = first ? frame_.x : clampRound(lines_.back().end);
    GFtextPayload& p = o->u.text;
    p.pText = block;
    p.llLength = int64_t(n);
    p.nCharSet = RQCS_UNICODE;
    p.rcBox[0] = x;
    p.rcBox[1] = lines_.back().baseline;
    p.rcBox[2] = std::max(frame_.right, x);
    p.rcBox[3] = saturate(int64_t(lines_.back().baseline) - lineStep(frame_.height));
    if (!lines_.empty()) {
        Line& l = lines_.back();
        l.end += width;
        l.step = std::max(l.step, lineStep(frame_.height));
    }
    held_.push_back({o, int64_t(lines_.size()) - 1});
    return true;
}

bool ObjectTransformer::textRun(const uint8_t* text, int64_t bytes, uint32_t set) {
    if (!text || bytes <= 0) return true;
    std::u16string units = toUtf16(text, size_t(bytes), set);
    // Text outside a frame, and frames without a width, are not wrapped.
    if (!frame_.open || frame_.right <= frame_.left) return place(units, 0, units.size());
    // Half a unit over the edge still fits: widths measured elsewhere round.
    const double edge = double(frame_.right) + 0.5;
    size_t at = 0;
    while (at < units.size()) {
        double x = frame_.lineStarted && !lines_.empty() ? lines_.back().end : double(frame_.x);
        size_t fit = at;
        while (fit < units.size()) {
            const double w = unitWidth(units[fit], frame_.face, frame_.bold, frame_.height);
            if (x + w > edge) break;
            x += w;
            ++fit;
        }
        if (fit == units.size()) return place(units, at, fit);
        // The last blank that fits, or the blank that does not: the line
        // ends there and the blanks are dropped.
        size_t blank = fit + 1;
        while (blank > at && !isBlank(units[blank - 1])) --blank;
        if (blank > at) {
            size_t end = blank - 1;
            while (end > at && isBlank(units[end - 1])) --end;
            if (!place(units, at, end)) return false;
            at = blank;
            while (at < units.size() && isBlank(units[at])) ++at;
            if (frame_.lineStarted) newLine();
            continue;
        }
        if (frame_.lineStarted) {
            // Nothing of the run fits beside the line's text: the run starts the next line.
            newLine();
            continue;
        }
        // A word wider than the line: it is cut after the last character
        // that fits, one at least, and a surrogate pair is never cut.
        size_t cut = std::max(fit, at + 1);
        if (cut < units.size() && units[cut] >= 0xDC00 && units[cut] <= 0xDFFF) ++cut;
        if (!place(units, at, cut)) return false;
        at = cut;
        if (at < units.size()) newLine();
    }
    return true;
}

bool ObjectTransformer::flush(std::vector<_GFTPobject*>* out) {
    if (held_.empty()) {
        lines_.clear();
        return true;
    }
    // Codes above 8 are taken as top left.
    const uint32_t code = frame_.align <= 8 ? frame_.align : 0;
    const uint32_t horizontal = code / 3, vertical = code % 3;
    const double left = frame_.left, right = frame_.right, top = frame_.top, bottom = frame_.bottom;
    double dy = 0;
    if (vertical != 0 && !lines_.empty()) {
        // The block runs from the box's top to its last line's descent.
        const Line& last = lines_.back();
        const double height = top - (double(last.baseline) - double(last.step) / 6);
        dy = -((top - bottom) - height) * (vertical == 1 ? 0.5 : 1.0);
    }
    auto shiftOf = [&](int64_t line) {
        if (line < 0 || size_t(line) >= lines_.size() || horizontal == 0) return 0.0;
        const Line& l = lines_[size_t(line)];
        if (horizontal == 1) return (left + right) / 2 - (double(l.start) + double(l.end)) / 2;
        return right - double(l.end);
    };
    const double turn = double(frame_.rotation % 3600) * M_PI / 1800;
    const double c = std::cos(turn), s = std::sin(turn);
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    auto turned = [&](double x, double y, int32_t* ox, int32_t* oy) {
        *ox = clampRound(cx + (x - cx) * c - (y - cy) * s);
        *oy = clampRound(cy + (x - cx) * s + (y - cy) * c);
    };
    const int32_t escapement = ((frame_.rotation % 3600) + 3600) % 3600;
    bool ok = true;
    for (const Held& h : held_) {
        _GFTPobject* o = h.object;
        if (o->objectID == textAttObjID) {
            o->u.textAtt.nEscapement = escapement;
        } else if (o->objectID == textObjID) {
            int32_t* b = o->u.text.rcBox;
            const double dx = shiftOf(h.line);
            if (escapement == 0) {
                b[0] = clampRound(b[0] + dx);
                b[2] = clampRound(b[2] + dx);
                b[1] = clampRound(b[1] + dy);
                b[3] = clampRound(b[3] + dy);
            } else {
                const Line& l = lines_[size_t(h.line)];
                const double x0 = b[0] + dx, y0 = b[1] + dy;
                const double x1 = double(l.end) + dx, y1 = double(b[3]) + dy;
                turned(x0, y0, &b[0], &b[1]);
                turned(x1, y1, &b[2], &b[3]);
            }
        }
        _GFTPobject* r = ok ? apply(o) : nullptr;
        if (!ok) {
            t_->GFdestroyObject(t_, o);
            continue;
        }
        if (!r) {
            ok = false;
            continue;
        }
        out->push_back(r);
    }
    held_.clear();
    lines_.clear();
    return ok;
}

bool ObjectTransformer::process(_GFTPobject* o, std::vector<_GFTPobject*>* out) {
    if (!o) return true;
    const GFobjectPayload& u = o->u;
    bool ok = true;
    switch (o->objectID) {
    case textStartObjID: {
        // A frame left open ends where the next begins.
        if (!flush(out)) ok = false;
        const int32_t* b = u.textStart.rcBox;
        frame_ = Frame{};
        frame_.open = true;
        frame_.left = std::min(b[0], b[2]);
        frame_.right = std::max(b[0], b[2]);
        frame_.top = std::max(b[1], b[3]);
        frame_.bottom = std::min(b[1], b[3]);
        frame_.x = frame_.left;
        frame_.baseline = saturate(int64_t(frame_.top) - frame_.height);
        frame_.rotation = rotatedFrames_ ? u.textStart.nRotation : 0;
        frame_.align = u.textStart.nAlign;
        break;
    }
    case textParaAttObjID:
        frame_.indent = std::max(0, u.textParaAtt.nIndentLeft);
        if (!frame_.lineStarted) frame_.x = saturate(int64_t(frame_.left) + frame_.indent);
        break;
    case textCharAttObjID: ok = charAttributes(u.textCharAtt); break;
    case textStringObjID: {
        // A run without a byte count is a zero-terminated text (the chart
        // engine's labels).
        int64_t bytes = u.textString.llBytes;
        if (bytes <= 0 && u.textString.pText) bytes = int64_t(strlen(reinterpret_cast<const char*>(u.textString.pText)));
        ok = textRun(u.textString.pText, bytes, u.textString.nCharSet);
        break;
    }
    case bulletObjID:
        ok = textRun(u.bullet.pText, u.bullet.llBytes, u.bullet.nCharSet);
        if (ok) ok = textRun(reinterpret_cast<const uint8_t*>(" "), 1, RQCS_UTF8);
        break;
    case tabObjID: ok = textRun(reinterpret_cast<const uint8_t*>("    "), 4, RQCS_UTF8); break;
    case lineBreakObjID:
    case textParaObjID: newLine(); break;
    case textEndObjID:
        if (!flush(out)) ok = false;
        frame_ = Frame{};
        break;
    default: {
        // An object outside the frame's kinds ends what the frame holds so far.
        if (!flush(out)) ok = false;
        _GFTPobject* r = apply(o);
        if (!r) return false;
        out->push_back(r);
        return ok;
    }
    }
    t_->GFdestroyObject(t_, o);
    // Text outside any frame is laid out as it comes.
    if (ok && !frame_.open && !flush(out)) ok = false;
    return ok;
}

}  // namespace gfhost
