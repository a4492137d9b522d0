// Writes shape token streams for tests, benchmarks and fuzz seeds: every
// token of the stream's table, each call one token.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sptest {

// The count a token states when a test gives none: the true one.
constexpr int64_t kAuto = INT64_MIN;

class StreamWriter {
public:
    // Starts with the magic token unless told otherwise.
    explicit StreamWriter(bool magic = true);

    // A token of the given id whose payload is the slots (each 8 bytes) and
    // then the extra bytes; L counts the id word, its padding and the payload.
    StreamWriter& token(uint32_t idWord, const std::vector<uint64_t>& slots, const std::string& extra = {});
    // A token with the length field given as it stands.
    StreamWriter& rawToken(int64_t length, uint32_t idWord, const std::string& payload);
    StreamWriter& bytes(const std::string& raw);

    StreamWriter& frame(uint32_t w, uint32_t h) { return token(1, {w, h}); }
    StreamWriter& resolution(uint32_t x, uint32_t y) { return token(2, {x, y}); }
    StreamWriter& begin() { return token(3, {1}); }
    StreamWriter& end() { return token(3, {0}); }
    StreamWriter& shapeId(uint32_t id) { return token(4, {id}); }
    StreamWriter& anchor(int64_t x0, int64_t y0, int64_t x1, int64_t y1) { return rect(5, x0, y0, x1, y1); }
    StreamWriter& group(int64_t x0, int64_t y0, int64_t x1, int64_t y1) { return rect(6, x0, y0, x1, y1); }
    StreamWriter& rotation(int32_t v) { return token(7, {uint32_t(v)}); }
    StreamWriter& flips(uint32_t v) { return token(8, {v}); }
    StreamWriter& preset(uint32_t type) { return token(9, {type}); }
    StreamWriter& guides(const std::vector<std::pair<uint32_t, int32_t>>& entries, int64_t count = kAuto);
    // Fills: token 11 for the shape, 12 for its outline.
    StreamWriter& solidFill(uint32_t rgb, uint32_t which = 11) { return token(which, {1, rgb}); }
    StreamWriter& twoColourFill(int64_t value, uint32_t c1, uint32_t c2, uint32_t which = 11) {
        return token(which, {3, uint64_t(value), c1, c2});
    }
    StreamWriter& gradientFill(uint32_t type, int32_t angle, const std::vector<std::pair<uint32_t, uint32_t>>& stops,
                               uint32_t which = 11, int64_t count = kAuto);
    StreamWriter& lineStyle(uint32_t kind, uint32_t width, uint32_t startKind = 0, uint32_t s1 = 0, uint32_t s2 = 0,
                            uint32_t endKind = 0, uint32_t e1 = 0, uint32_t e2 = 0) {
        return token(13, {kind, width, startKind, s1, s2, endKind, e1, e2});
    }
    StreamWriter& insets(int64_t l, int64_t t, int64_t r, int64_t b) { return rect(14, l, t, r, b); }
    StreamWriter& direction(uint32_t v) { return token(15, {v}); }
    // Paragraph (216-byte) and character (104-byte) records: the count, then the bytes.
    StreamWriter& paraAttr(const std::string& record, int64_t count = kAuto);
    StreamWriter& charAttr(const std::string& record, int64_t count = kAuto);
    StreamWriter& textRun(uint32_t charset, const std::string& text, int64_t count = kAuto);
    StreamWriter& textObj(uint32_t id) { return token(19, {id}); }
    StreamWriter& anchoring(uint32_t v) { return token(20, {v}); }
    StreamWriter& bodySecond(uint32_t v) { return token(21, {v}); }
    StreamWriter& bodyFlag(uint32_t v) { return token(22, {v}); }
    StreamWriter& bullet(uint32_t a, uint32_t b, uint32_t charset, const std::string& text, int64_t count = kAuto);

    const std::vector<uint8_t>& data() const { return out_; }
    // Where each token's length field sits (the magic token's first).
    const std::vector<size_t>& lengthOffsets() const { return lengths_; }

private:
    StreamWriter& rect(uint32_t id, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        return token(id, {uint64_t(x0), uint64_t(y0), uint64_t(x1), uint64_t(y1)});
    }
    void put64(uint64_t v);
    std::vector<uint8_t> out_;
    std::vector<size_t> lengths_;
};

// A paragraph record with the given lengths (EMU) and tab positions.
std::string paraRecord(int32_t indentFirst, int32_t indentLeft, int32_t indentRight, int32_t value72,
                       const std::vector<int32_t>& tabs, uint32_t tabCount);
// A character record with a colour, a height in points and a face name.
std::string charRecord(uint32_t rgb, int32_t points, const std::string& face);

// A mixed stream of n shapes over a 10-inch page, each with a text run
// holding line breaks, as the benchmark and the sample use.
std::vector<uint8_t> mixedStream(size_t shapes);

}  // namespace sptest
