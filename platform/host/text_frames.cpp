// The host's layout of text frames: a frame's objects (38 to 48) become text
// attributes and text objects that any target draws. Lines start at the
// frame's top left plus the paragraph's indent and step down by 1.2 times the
// character height; a run continues the line, a line break or paragraph end
// starts the next one.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/saturate.h"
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

int32_t saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

void ObjectTransformer::turn(int32_t* x, int32_t* y) const {
    if (frame_.rotation == 0) return;
    double a = frame_.rotation * 3.14159265358979323846 / 1800;
    double cx = (double(frame_.left) + frame_.right) / 2, cy = (double(frame_.top) + frame_.bottom) / 2;
    double dx = *x - cx, dy = *y - cy;
    *x = docsuite::SaturateCast<int32_t>(std::round(cx + dx * std::cos(a) - dy * std::sin(a)));
    *y = docsuite::SaturateCast<int32_t>(std::round(cy + dx * std::sin(a) + dy * std::cos(a)));
}

void ObjectTransformer::newLine() {
    frame_.baseline = saturate(int64_t(frame_.baseline) - lineStep(frame_.height));
    frame_.x = saturate(int64_t(frame_.left) + frame_.indent);
    frame_.lineStarted = false;
}

bool ObjectTransformer::charAttributes(const GFtextCharAttPayload& a, std::vector<_GFTPobject*>* out) {
    int32_t h = a.lfHeight == INT32_MIN ? INT32_MAX : std::abs(a.lfHeight);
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
    memcpy(font->szFaceName, a.lfFaceName, sizeof font->szFaceName);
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
    p.nEscapement = frame_.rotation;
    p.pFont = font;
    out->push_back(apply(o));
    return out->back() != nullptr;
}

bool ObjectTransformer::textRun(const uint8_t* text, int64_t bytes, uint32_t set, std::vector<_GFTPobject*>* out) {
    if (!text || bytes <= 0) return true;
    std::u16string units = toUtf16(text, size_t(bytes), set);
    if (units.empty()) return true;
    bool first = !frame_.lineStarted;
    _GFTPobject* o = t_->GFcreateObject(t_, first ? textObjID : appendTextObjID);
    if (!o) return false;
    size_t n = units.size() * 2;
    auto* block = static_cast<uint8_t*>(t_->GFmalloc(t_, int64_t(n) + 2));
    if (!block) {
        t_->GFdestroyObject(t_, o);
        return false;
    }
    for (size_t i = 0; i < units.size(); ++i) {
        block[2 * i] = uint8_t(units[i] & 0xFF);
        block[2 * i + 1] = uint8_t(units[i] >> 8);
    }
    block[n] = block[n + 1] = 0;
    if (first) {
        GFtextPayload& p = o->u.text;
        p.pText = block;
        p.llLength = int64_t(n);
        p.nCharSet = RQCS_UNICODE;
        p.rcBox[0] = frame_.x;
        p.rcBox[1] = frame_.baseline;
        p.rcBox[2] = std::max(frame_.right, frame_.x);
        p.rcBox[3] = saturate(int64_t(frame_.baseline) - lineStep(frame_.height));
        turn(&p.rcBox[0], &p.rcBox[1]);
        turn(&p.rcBox[2], &p.rcBox[3]);
        frame_.lineStarted = true;
    } else {
        o->u.appendText.pText = block;
        o->u.appendText.llLength = int64_t(n);
    }
    out->push_back(apply(o));
    return out->back() != nullptr;
}

bool ObjectTransformer::process(_GFTPobject* o, std::vector<_GFTPobject*>* out) {
    if (!o) return true;
    const GFobjectPayload& u = o->u;
    bool ok = true;
    switch (o->objectID) {
    case textStartObjID: {
        const int32_t* b = u.textStart.rcBox;
        frame_ = Frame{};
        frame_.open = true;
        frame_.left = std::min(b[0], b[2]);
        frame_.right = std::max(b[0], b[2]);
        frame_.top = std::max(b[1], b[3]);
        frame_.bottom = std::min(b[1], b[3]);
        frame_.x = frame_.left;
        frame_.baseline = saturate(int64_t(frame_.top) - frame_.height);
        if (rotatedFrames_) frame_.rotation = u.textStart.nRotation % 3600;
        break;
    }
    case textParaAttObjID:
        frame_.indent = std::max(0, u.textParaAtt.nIndentLeft);
        if (!frame_.lineStarted) frame_.x = saturate(int64_t(frame_.left) + frame_.indent);
        break;
    case textCharAttObjID: ok = charAttributes(u.textCharAtt, out); break;
    case textStringObjID: {
        // A run without a byte count is a zero-terminated text (the chart
        // engine's labels).
        int64_t bytes = u.textString.llBytes;
        if (bytes <= 0 && u.textString.pText) bytes = int64_t(strlen(reinterpret_cast<const char*>(u.textString.pText)));
        ok = textRun(u.textString.pText, bytes, u.textString.nCharSet, out);
        break;
    }
    case bulletObjID:
        ok = textRun(u.bullet.pText, u.bullet.llBytes, u.bullet.nCharSet, out);
        if (ok) ok = textRun(reinterpret_cast<const uint8_t*>(" "), 1, RQCS_UTF8, out);
        break;
    case tabObjID: ok = textRun(reinterpret_cast<const uint8_t*>("    "), 4, RQCS_UTF8, out); break;
    case lineBreakObjID:
    case textParaObjID: newLine(); break;
    case textEndObjID: frame_ = Frame{}; break;
    default: {
        _GFTPobject* r = apply(o);
        if (!r) return false;
        out->push_back(r);
        return true;
    }
    }
    t_->GFdestroyObject(t_, o);
    if (!ok && !out->empty() && !out->back()) out->pop_back();
    return ok;
}

}  // namespace gfhost
