// Reading the token stream: the buffer refill, the magic token and the walk
// over the tokens that opens, fills and closes shapes.
#include "shapes/stream/stream_parser.h"

#include <cstring>

#include "shapes/stream/payload.h"

namespace shapeforge {

StreamParser::StreamParser(_TPSPContext* context) : context_(context) { buffer_[0] = 0; }

StreamParser::~StreamParser() {
    discardOpen();
    for (Shape* s : shapes_) freeShape(context_, s);
}

void StreamParser::discardOpen() {
    freeShape(context_, open_);
    open_ = nullptr;
}

// Moves the unread bytes to the front and fills the buffer behind them; reads
// until the buffer is full or the stream gives nothing more.
bool StreamParser::refill() {
    if (eof_) return false;
    size_t carried = end_ - pos_;
    if (carried && pos_) memmove(buffer_, buffer_ + pos_, carried);
    pos_ = 0;
    end_ = carried;
    _GFTPIOobj* io = context_->pIOobj;
    bool gotAny = false;
    while (end_ < kBufferBytes) {
        int n = io->qnReadFunc ? io->qnReadFunc(io, buffer_ + end_, int(kBufferBytes - end_)) : 0;
        if (n <= 0) {
            eof_ = true;
            break;
        }
        if (size_t(n) > kBufferBytes - end_) n = int(kBufferBytes - end_);  // a stream that claims more than asked
        end_ += size_t(n);
        gotAny = true;
    }
    buffer_[end_] = 0;
    return gotAny;
}

bool StreamParser::need(size_t n) {
    while (end_ - pos_ < n)
        if (!refill()) return end_ - pos_ >= n;
    return true;
}

const uint8_t* StreamParser::tokenBody(int64_t length) {
    size_t n = size_t(length);
    if (n <= kBufferBytes) {
        if (!need(n)) return nullptr;
        const uint8_t* body = buffer_ + pos_;
        pos_ += n;
        return body;
    }
    // Longer than the buffer: gathered whole.
    big_.clear();
    big_.reserve(n);
    while (big_.size() < n) {
        if (pos_ == end_ && !refill()) return nullptr;
        size_t take = std::min(end_ - pos_, n - big_.size());
        big_.insert(big_.end(), buffer_ + pos_, buffer_ + pos_ + take);
        pos_ += take;
    }
    return big_.data();
}

int StreamParser::init() {
    refill();
    if (end_ < kMagicBytes) return GFERR_MALFORMED;
    const uint8_t* b = buffer_;
    if (readI64(b) != kMagicLength || (readU32(b + 8) & 0xFFFF) != kTokMagic || readI64(b + 16) < int64_t(kMagicTextBytes) ||
        memcmp(b + kMagicTextAt, kMagicText, kMagicTextBytes) != 0)
        return GFERR_MALFORMED;
    pos_ = kMagicBytes;
    return 0;
}

bool StreamParser::createShapeTree() {
    for (;;) {
        if (!need(kLengthBytes)) break;  // the end, or a length cut off by it
        int64_t length = readI64(buffer_ + pos_);
        pos_ += kLengthBytes;
        // A length below the id word would read the same bytes again or read
        // the id as the next length: the stream is broken.
        if (length < int64_t(kIdBytes) || length > kMaxTokenBytes) {
            discardOpen();
            return false;
        }
        const uint8_t* body = tokenBody(length);
        if (!body) break;  // a token cut off by the end of the stream
        uint32_t word = readU32(body);
        uint32_t id = word & 0xFFFF;
        const uint8_t* payload = body + kIdBytes;
        Payload p{payload, size_t(length) - kIdBytes};
        if (id == kTokShape) {
            if (length != 16) continue;
            if (p.u32(0) != 0) {
                discardOpen();
                open_ = new Shape();
            } else if (open_) {
                shapes_.push_back(open_);
                open_ = nullptr;
            }
        } else if (id == kTokResolution) {
            if (length != 24) continue;
            resX_ = p.u32(0);
            resY_ = p.u32(1);
        } else if (id == kTokFrame) {
            if (length != 24) continue;
            frameW_ = p.u32(0);
            frameH_ = p.u32(1);
        } else if (!parsetokens(payload, open_, id, word & 0xFFFF0000u, length)) {
            discardOpen();
            return false;
        }
    }
    discardOpen();
    return true;
}

Shape* StreamParser::getShape(size_t index) {
    if (index >= shapes_.size()) return nullptr;
    Shape* s = shapes_[index];
    shapes_[index] = nullptr;
    return s;
}

void StreamParser::getFrameSize(_GFTPpoint* out) const {
    out->x = int32_t(frameW_);
    out->y = int32_t(frameH_);
}

void StreamParser::getResSize(_GFTPpoint* out) const {
    out->x = int32_t(resX_);
    out->y = int32_t(resY_);
}

}  // namespace shapeforge
