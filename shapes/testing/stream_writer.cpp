/*
 * Builds a little-endian token stream in one growing byte buffer. The typed calls shape their
 * arguments into 8-byte slots plus trailing bytes and pass them to token, which works out the
 * length and hands over to rawToken; that notes where the length field starts and appends
 * everything. Counts and lengths can be overridden, so a stream may state sizes that its bytes
 * don't bear out. The record builders return fixed-size strings for paraAttr and charAttr, and
 * mixedStream chains the calls into a whole sample.
 */
#include "shapes/testing/stream_writer.h"

#include <cstring>

namespace sptest {

StreamWriter::StreamWriter(bool magic) {
    if (!magic) return;
    lengths_.push_back(0);
    // The length leaves out its own 8 bytes: 8 for the id, 8 for the text length, 12 of text and 4
    // of padding make 32.
    put64(32);
    put64(0);   // id 0 and padding
    put64(12);  // text length
    const char text[] = "GFIFshape v1";
    out_.insert(out_.end(), text, text + 12);
    out_.insert(out_.end(), 4, 0);
}

void StreamWriter::put64(uint64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(uint8_t(v >> (8 * i)));
}

StreamWriter& StreamWriter::rawToken(int64_t length, uint32_t idWord, const std::string& payload) {
    // Taken before the append, so the offset is that of the length field itself.
    lengths_.push_back(out_.size());
    put64(uint64_t(length));
    put64(idWord);
    out_.insert(out_.end(), payload.begin(), payload.end());
    return *this;
}

StreamWriter& StreamWriter::token(uint32_t idWord, const std::vector<uint64_t>& slots, const std::string& extra) {
    std::string payload;
    for (uint64_t v : slots)
        for (int i = 0; i < 8; ++i) payload += char(v >> (8 * i));
    payload += extra;
    return rawToken(int64_t(8 + payload.size()), idWord, payload);
}

// Adds no entry to lengths_, so a token written this way is missing from lengthOffsets.
StreamWriter& StreamWriter::bytes(const std::string& raw) {
    out_.insert(out_.end(), raw.begin(), raw.end());
    return *this;
}

StreamWriter& StreamWriter::guides(const std::vector<std::pair<uint32_t, int32_t>>& entries, int64_t count) {
    std::vector<uint64_t> slots{uint32_t(count == kAuto ? int64_t(entries.size()) : count)};
    for (auto [name, value] : entries) {
        slots.push_back(name);
        // The cast to unsigned keeps the slot's upper half zero: -1 is stored as
        // 0x00000000FFFFFFFF, not sign-extended.
        slots.push_back(uint32_t(value));
    }
    return token(10, slots);
}

StreamWriter& StreamWriter::gradientFill(uint32_t type, int32_t angle, const std::vector<std::pair<uint32_t, uint32_t>>& stops,
                                         uint32_t which, int64_t count) {
    std::vector<uint64_t> slots{5, type, 0, uint32_t(angle), 0, uint32_t(count == kAuto ? int64_t(stops.size()) : count)};
    // All colours come first, then all positions: two stops give 6 + 4 slots, a length of 88.
    for (auto [colour, pos] : stops) slots.push_back(colour), (void)pos;
    for (auto [colour, pos] : stops) slots.push_back(pos), (void)colour;
    return token(which, slots);
}

StreamWriter& StreamWriter::paraAttr(const std::string& record, int64_t count) {
    std::string body = record;
    // The body is padded or cut to 224 bytes, while the automatic count keeps the record's own
    // size, 216 for one from paraRecord.
    body.resize(224, '\0');
    return token(16, {uint32_t(count == kAuto ? int64_t(record.size()) : count)}, body);
}

StreamWriter& StreamWriter::charAttr(const std::string& record, int64_t count) {
    std::string body = record;
    body.resize(112, '\0');
    return token(17, {uint32_t(count == kAuto ? int64_t(record.size()) : count)}, body);
}

StreamWriter& StreamWriter::textRun(uint32_t charset, const std::string& text, int64_t count) {
    // Text isn't padded, so the next token may start unaligned: "ab" gives a length of 8 + 16 + 2
    // = 26.
    return token(18, {charset, uint64_t(count == kAuto ? int64_t(text.size()) : count)}, text);
}

StreamWriter& StreamWriter::bullet(uint32_t a, uint32_t b, uint32_t charset, const std::string& text, int64_t count) {
    return token(23, {a, b, charset, uint64_t(count == kAuto ? int64_t(text.size()) : count)}, text);
}

namespace {
// Overwrites in place; s must already hold at + 4 bytes.
void put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}
}  // namespace

std::string paraRecord(int32_t indentFirst, int32_t indentLeft, int32_t indentRight, int32_t value72,
                       const std::vector<int32_t>& tabs, uint32_t tabCount) {
    std::string r(216, '\0');
    put32(r, 24, uint32_t(indentFirst));
    put32(r, 28, uint32_t(indentLeft));
    put32(r, 32, uint32_t(indentRight));
    put32(r, 40, 2);
    put32(r, 48, uint32_t(value72));
    put32(r, 52, tabCount);
    // Room for 20 tabs, the last at 212 to 215; further ones are dropped, though tabCount is
    // stored as given.
    for (size_t i = 0; i < tabs.size() && 60 + 8 * i + 4 <= r.size(); ++i) put32(r, 60 + 8 * i, uint32_t(tabs[i]));
    return r;
}

std::string charRecord(uint32_t rgb, int32_t points, const std::string& face) {
    std::string r(104, '\0');
    put32(r, 0, rgb);
    put32(r, 4, uint32_t(points));
    put32(r, 20, 400);
    // At most 31 bytes are copied, so byte 63 stays zero and ends the name.
    memcpy(&r[32], face.data(), std::min<size_t>(face.size(), 31));
    return r;
}

std::vector<uint8_t> mixedStream(size_t shapes) {
    static const uint32_t kTypes[] = {1, 3, 5, 9, 13, 16, 21, 54, 66, 79, 84, 85, 93, 107, 111};
    constexpr int64_t kInch = 914400;
    StreamWriter w;
    w.frame(14400, 14400).resolution(1440, 1440);
    for (size_t i = 0; i < shapes; ++i) {
        // An 8 by 8 grid of one-inch cells, reused from shape 64 on; shape 10 sits at x = 2, y = 1
        // inches.
        int64_t x = int64_t(i % 8) * kInch, y = int64_t(i / 8 % 8) * kInch;
        w.begin().shapeId(uint32_t(i)).preset(kTypes[i % (sizeof kTypes / sizeof kTypes[0])]);
        w.anchor(x, y, x + kInch, y + kInch * 3 / 4).group(0, 0, 10 * kInch, 10 * kInch);
        if (i % 3 == 0) w.rotation(int32_t(i % 360) * 60000);
        w.flips(uint32_t(i % 4)).solidFill(0x3060C0).solidFill(0x101010, 12).lineStyle(1, 12700);
        w.insets(45720, 45720, 45720, 45720).textObj(38).charAttr(charRecord(0x000000, 12, "Arial"));
        w.textRun(53, "Shape " + std::to_string(i) + "\nline two\r\nline three");
        w.textObj(47).textObj(48).end();
    }
    return w.data();
}

}  // namespace sptest
