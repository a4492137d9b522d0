// Text emission: one string becomes text-string objects, with MTEXT
// formatting codes stripped and its control codes turned into tab, line-break
// and paragraph objects; the text group of a graphics page.
#include "dwg/text/text_emit.h"

#include <cmath>
#include <string>

#include "dwg/context.h"
#include "dwg/text/draw_objects.h"
#include "dwg/text/page_units.h"
#include "common/saturate.h"

namespace draftmoor {
namespace {


// Where the characters of a string begin and how wide each is.
class CharWalker {
public:
    CharWalker(tag_TPZAPIServices* gen, const uint8_t* text, uint32_t length, uint32_t charSet)
        : gen_(gen), text_(text), length_(length), charSet_(charSet) {}
    bool done(uint32_t at) const { return at >= length_; }
    // Width in bytes of the character at a byte index (never past the end).
    uint32_t width(uint32_t at) const {
        uint32_t w = 1;
        if (charSet_ == kCharSetUtf16) {
            w = 2;
        } else if (charSet_ != kCharSetAnsi && gen_ != nullptr && gen_->fpIsLeadByte != nullptr &&
                   gen_->fpIsLeadByte(gen_, text_[at], charSet_) != 0) {
            w = 2;
        }
        return at + w > length_ ? length_ - at : w;
    }
    // The character's code: the UTF-16 unit, or the byte of a one-byte
    // character; a two-byte character of an 8-bit set gives no code (-1).
    int32_t code(uint32_t at) const {
        uint32_t w = width(at);
        if (charSet_ == kCharSetUtf16) return w == 2 ? int32_t(text_[at] | (text_[at + 1] << 8)) : -1;
        return w == 1 ? int32_t(text_[at]) : -1;
    }

private:
    tag_TPZAPIServices* gen_;
    const uint8_t* text_;
    uint32_t length_;
    uint32_t charSet_;
};

bool isArgumentCode(int32_t c) {
    switch (c) {
        case 'A': case 'C': case 'F': case 'H': case 'Q': case 'S': case 'T': case 'W': case 'f': case 'p':
            return true;
        default:
            return false;
    }
}

// Builds the objects of one string on a queue of its own.
class StringBuilder {
public:
    StringBuilder(tag_TPZAPIServices* gen, _GFTPgfifServices* obj, uint32_t charSet)
        : gen_(gen), obj_(obj), charSet_(charSet), queue_(obj) {}

    int status() const { return status_; }
    ObjectQueue& queue() { return queue_; }

    // Adds characters to the pending text run.
    void addBytes(const uint8_t* p, uint32_t n) { pending_.append(reinterpret_cast<const char*>(p), n); }
    void addChar(int32_t c) {
        if (charSet_ == kCharSetUtf16) {
            pending_.push_back(char(c & 0xFF));
            pending_.push_back(char((c >> 8) & 0xFF));
        } else {
            pending_.push_back(char(c));
        }
    }
    bool pendingEmpty() const { return pending_.empty(); }

    // Ends the pending run as a text-string object; at a code boundary an
    // empty run leaves an empty node, as a cut text run does.
    void flush(bool boundary = true) {
        if (status_ != kOk) return;
        if (boundary) cut_ = true;
        if (pending_.empty()) {
            if (boundary) queue_.addEmptyNode(&status_);
            return;
        }
        uint32_t n = uint32_t(pending_.size());
        auto* block = static_cast<uint8_t*>(obj_->GFmalloc(obj_, int64_t(n) + 2));
        if (block == nullptr) {
            status_ = kNoMemory;
            return;
        }
        memcpy(block, pending_.data(), n);
        block[n] = 0;
        block[n + 1] = 0;
        pending_.clear();
        addString(block, n);
    }
    // A text-string object taking over the block.
    void addString(uint8_t* block, uint32_t n) {
        _GFTPobject* o = obj_->GFcreateObject(obj_, textStringObjID);
        if (o == nullptr) {
            obj_->GFfree(obj_, block);
            status_ = kNoMemory;
            ErrorLog("dwgSaveText(): GFcreateObject(textStringObjID) failed");
            return;
        }
        setField<int64_t>(o, off::kStringCount, dwgCharCount(gen_, block, n, charSet_));
        setField<uint8_t*>(o, off::kStringText, block);
        setField<int64_t>(o, off::kStringBytes, int64_t(n));
        setField<uint32_t>(o, off::kStringCharSet, charSet_);
        if (queue_.append(o, &status_)) last_ = nullptr;

    }
    // A layout object (tab, line break, paragraph end) after the pending run.
    _GFTPobject* layout(uint32_t id, bool boundary = true) {
        flush(boundary);
        if (status_ != kOk) return nullptr;
        _GFTPobject* o = queue_.add(id, &status_);
        last_ = o;
        return o;
    }
    _GFTPobject* lastLayout() const { return pending_.empty() ? last_ : nullptr; }
    // The text of a string without codes stays one run.
    void finish() { flush(cut_); }

private:
    tag_TPZAPIServices* gen_;
    _GFTPgfifServices* obj_;
    uint32_t charSet_;
    ObjectQueue queue_;
    std::string pending_;
    _GFTPobject* last_ = nullptr;
    int status_ = kOk;
    bool cut_ = false;
};

// MTEXT: one pass over the characters.
void saveMtext(StringBuilder& b, tag_TPZAPIServices* gen, const uint8_t* text, uint32_t length, uint32_t charSet) {
    CharWalker w(gen, text, length, charSet);
    int32_t prev = -1;
    uint32_t i = 0;
    while (!w.done(i) && b.status() == kOk) {
        const uint32_t cw = w.width(i);
        const int32_t c = w.code(i);
        int32_t current = c;
        switch (c) {
            case 9: b.layout(tabObjID); i += cw; break;
            case 11: b.layout(lineBreakObjID); i += cw; break;
            case 12: b.layout(textParaObjID); i += cw; break;
            case 13: {
                _GFTPobject* last = b.lastLayout();
                if (prev == 11 && last != nullptr && last->objectID == lineBreakObjID) {
                    last->objectID = textParaObjID;
                    b.flush();
                } else {
                    b.layout(textParaObjID);
                }
                i += cw;
                break;
            }
            case 10:
                if (prev != 13)
                    b.layout(textParaObjID);
                else
                    b.flush();
                i += cw;
                break;
            case '{':
            case '}':
                if (prev == c) {
                    b.addBytes(text + i, cw);
                    current = -1;  // a kept brace does not pair with the next one
                } else {
                    b.flush();
                }
                i += cw;
                break;
            case '\\': {
                uint32_t j = i + cw;
                if (w.done(j)) {
                    b.addBytes(text + i, cw);
                    i = j;
                    break;
                }
                const uint32_t nw = w.width(j);
                const int32_t n = w.code(j);
                if (n == 'P') {
                    b.layout(textParaObjID);
                    i = j + nw;
                } else if (n == 'L' || n == 'l' || n == 'O' || n == 'o') {
                    b.flush();
                    i = j + nw;
                } else if (n == '~') {
                    b.addChar(' ');
                    i = j + nw;
                } else if (n == '\\') {
                    b.addBytes(text + j, nw);
                    i = j + nw;
                    current = -1;
                } else if (isArgumentCode(n)) {
                    // Up to and including the next ';'; without one the code stays as text.
                    uint32_t k = j + nw;
                    while (!w.done(k) && w.code(k) != ';') k += w.width(k);
                    if (w.done(k)) {
                        b.addBytes(text + i, cw + nw);
                        i = j + nw;
                        break;
                    }
                    b.flush();
                    if (n == 'S') {
                        // A stack (fraction or tolerance) keeps its text.
                        b.addBytes(text + j + nw, k - (j + nw));
                        b.flush();
                    }
                    i = k + w.width(k);
                } else {
                    b.addBytes(text + i, cw + nw);
                    i = j + nw;
                }
                break;
            }
            default:
                b.addBytes(text + i, cw);
                i += cw;
                break;
        }
        prev = current;
    }
}

}  // namespace

int64_t dwgCharCount(tag_TPZAPIServices* gen, const uint8_t* text, uint32_t length, uint32_t charSet) {
    if (charSet == kCharSetAnsi) return length;
    if (charSet == kCharSetUtf16) return length / 2;
    CharWalker w(gen, text, length, charSet);
    int64_t n = 0;
    for (uint32_t i = 0; !w.done(i); i += w.width(i)) ++n;
    return n;
}

int dwgSaveText(tag_TPZAPIServices* gen, _GFTPgfifServices* obj, _GFTPobjList** list, uint8_t** text,
                uint32_t length, uint8_t mtext, uint32_t charSet) {
    if (list == nullptr || text == nullptr || *text == nullptr) return kBadArgument;
    StringBuilder b(gen, obj, charSet);
    if (!mtext || length == 0) {
        uint8_t* block = *text;
        *text = nullptr;
        b.addString(block, length);
    } else {
        saveMtext(b, gen, *text, length, charSet);
        b.finish();
        obj->GFfree(obj, *text);
        *text = nullptr;
    }
    b.layout(textParaObjID, false);
    if (b.status() != kOk) return b.status();
    return b.queue().spliceInto(list);
}

namespace {
int32_t pageUnits(double v) { return docsuite::SaturateCast<int32_t>(v); }
int32_t plus(int32_t a, int32_t b) { return docsuite::SaturateCast<int32_t>(double(a) + double(b)); }
}  // namespace

int dwgTextbox(_GFTPprofile* profile, const DwgTextFrame* f, _GFTPobjList** list) {
    _GFTPgfifServices* obj = profile->pObjServices;
    tag_TPZAPIServices* gen = profile->pGenServices;
    ObjectQueue q(obj);
    int status = kOk;
    const int32_t left = dwgPageUnits(f->dX, f->dScale, f->nOffsetX);
    const int32_t bottom = dwgPageUnits(f->dY, f->dScale, f->nOffsetY);
    const int32_t box[4] = {left, plus(bottom, pageUnits(f->dBoxHeight * f->dScale)),
                            plus(left, pageUnits(f->dBoxWidth * f->dScale)), bottom};
    _GFTPobject* start =
        addTextFrameStart(q, box, pageUnits(-f->dTextHeight * f->dScale), &status);
    if (start == nullptr) return status;
    if (f->dRotation != 0.0) setField<int32_t>(start, off::kTextStartRotation, pageUnits(f->dRotation * 10.0));
    uint32_t align = (f->nHorzAlign <= 2 && f->nVertAlign <= 2) ? uint32_t(3 * f->nHorzAlign + f->nVertAlign) : 0;
    setField<uint32_t>(start, off::kTextStartAlign, align);
    if (f->ppText != nullptr && *f->ppText != nullptr) {
        int s = dwgSaveText(gen, obj, q.head(), f->ppText, f->nBytes, f->bMtext, f->nCharSet);
        if (s != kOk) return s;
    }
    if (q.add(textEndObjID, &status) == nullptr) return status;
    return q.spliceInto(list);
}

}  // namespace draftmoor
