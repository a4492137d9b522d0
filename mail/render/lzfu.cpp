/*
 * Turns a compressed-RTF value into plain RTF. decompressRtf reads the raw size and type from the
 * header, then decompresses, copies or passes on what follows, and its RtfForm result tells the
 * caller which happened. lzfuDecompress works in one flat buffer that starts with the preset
 * dictionary, so early references can reach text the input has not yet supplied.
 */
#include "mail/render/lzfu.h"

#include <algorithm>
#include <cstring>

#include "mail/tnef/input.h"

namespace wrapsack {
namespace {

// The standard's initial dictionary.
const char kDictionary[] =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript \\fdecor MS Sans "
    "SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
static_assert(sizeof(kDictionary) - 1 == kLzfuDictionary);

constexpr size_t kWindow = 4096;
// A control byte and eight two-byte references give at most 8 x 17 bytes.
constexpr size_t kMaxExpansionPerByte = 9;

}  // namespace

void lzfuDecompress(const uint8_t* in, size_t n, uint32_t rawSize, std::vector<uint8_t>* out) {
    // The raw size is the file's word: never more than the input can yield.
    size_t raw = std::min<uint64_t>(rawSize, uint64_t(n) * kMaxExpansionPerByte);
    std::vector<uint8_t> block(kLzfuDictionary + raw, 0);
    memcpy(block.data(), kDictionary, kLzfuDictionary);
    size_t w = kLzfuDictionary, r = 0;
    unsigned control = 0, bits = 0;
    while (w < block.size() && r < n) {
        if (bits == 0) {
            control = in[r++];
            bits = 8;
            if (r >= n) break;
        }
        // Control bits are used from the lowest up: 1 is a two-byte reference, 0 a literal byte.
        bool reference = control & 1;
        control >>= 1;
        --bits;
        if (!reference) {
            block[w++] = in[r++];
            continue;
        }
        if (r + 1 >= n) continue;  // the reference's second byte is missing: its first is the next item
        size_t b0 = in[r], b1 = in[r + 1];
        r += 2;
        size_t offset = b0 * 16 + (b1 >> 4), length = (b1 & 15) + 2;
        // The offset counts within a 4096-byte window, and one at or past w means the window
        // before: with w = 5000, offset 100 gives 4196, but offset 1000 gives 5096 and becomes
        // 1000.
        int64_t src = int64_t(w / kWindow * kWindow + offset);
        if (src >= int64_t(w)) src -= int64_t(kWindow);
        if (src < 0) continue;
        // Going byte by byte lets source and target overlap: length 5 from w - 1 repeats the last
        // byte five times.
        for (size_t k = 0; k < length && w < block.size() && size_t(src) < block.size(); ++k) block[w++] = block[size_t(src++)];
    }
    out->assign(block.begin() + kLzfuDictionary, block.begin() + ptrdiff_t(w));
}

RtfForm decompressRtf(const uint8_t* data, size_t n, std::vector<uint8_t>* out) {
    out->clear();
    if (n <= kLzfuHeader) {
        out->assign(data, data + n);
        return RtfForm::AsIs;
    }
    uint32_t rawSize = le32(data + 4), type = le32(data + 8);
    const uint8_t* body = data + kLzfuHeader;
    size_t left = n - kLzfuHeader;
    if (type == kLzfuMagic) {
        lzfuDecompress(body, left, rawSize, out);
        return RtfForm::Decompressed;
    }
    if (type == kMelaMagic) {
        out->assign(body, body + std::min<size_t>(rawSize, left));
        return RtfForm::Stored;
    }
    // An unknown type loses its header but is otherwise passed on unchanged.
    out->assign(body, body + left);
    return RtfForm::AsIs;
}

}  // namespace wrapsack
