// The token-stream parser: reads the stream forward through one 4,096-byte
// buffer, checks the magic token and builds the list of shapes with the frame
// size and resolution.
#pragma once
#include <cstdint>
#include <vector>

#include "shapes/model/shape.h"
#include "shapes/stream/token_ids.h"

namespace shapeforge {

class StreamParser {
public:
    explicit StreamParser(_TPSPContext* context);
    StreamParser(const StreamParser&) = delete;
    StreamParser& operator=(const StreamParser&) = delete;
    ~StreamParser();

    // 0, or 4 when the stream does not start with the magic token.
    int init();
    // True when the stream parsed: to its end, or to where it breaks off inside
    // a length or a token (the shapes closed so far stand). False for a
    // property token outside a shape, a length below the id word, or a token
    // longer than kMaxTokenBytes.
    bool createShapeTree();

    size_t getShapeNums() const { return shapes_.size(); }
    // The shape at index, given up by the parser; null past the end.
    Shape* getShape(size_t index);
    void getFrameSize(_GFTPpoint* out) const;
    void getResSize(_GFTPpoint* out) const;

    // One token's payload applied to the open shape; false for a property
    // token without an open shape.
    bool parsetokens(const uint8_t* payload, Shape* shape, uint32_t id, uint32_t macro, int64_t length);

private:
    bool refill();
    // Makes n bytes (at most the buffer) lie together from the current
    // position; false when the stream ends first.
    bool need(size_t n);
    // The L bytes of a token after its length: in the buffer, or gathered in
    // big_ when longer than the buffer. Null when the stream ends first.
    const uint8_t* tokenBody(int64_t length);
    void discardOpen();

    _TPSPContext* context_;
    size_t pos_ = 0;
    size_t end_ = 0;
    uint8_t buffer_[kBufferBytes + 1];
    bool eof_ = false;
    std::vector<uint8_t> big_;
    uint32_t frameW_ = 0, frameH_ = 0;
    uint32_t resX_ = 0, resY_ = 0;
    Shape* open_ = nullptr;
    std::vector<Shape*> shapes_;
};

}  // namespace shapeforge
