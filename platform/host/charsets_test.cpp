// Conversions between character sets (iconvConvert, under fpYtoX and
// fpUNICODEtoX), checked byte for byte against glibc's iconv making the same
// conversion: decode to UTF-32LE, encode the replacement character, encode
// the text, each pass with a descriptor of its own.
#include <errno.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/host_state.h"

namespace {

// One pass of the peer: what iconv cannot take is skipped by `skip` bytes and
// `rep` written in its place.
std::string peerPass(const char* from, const char* to, const std::string& in, size_t skip, const std::string& rep) {
    // iconv_open takes the target first, the reverse of this function's parameter order. Each call
    // opens its own descriptor, so no byte order or shift state carries over from one pass to the
    // next.
    iconv_t cd = iconv_open(to, from);
    // ADD_FAILURE marks the test failed but does not stop it, so the caller goes on with an empty
    // string.
    if (cd == iconv_t(-1)) {
        ADD_FAILURE() << "iconv has no conversion from " << from << " to " << to;
        return {};
    }
    std::string out;
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char buf[64];  // small, so that passes also fill their output
    while (il > 0) {
        char* op = buf;
        size_t ol = sizeof buf;
        // iconv moves ip, il, op and ol even when it returns an error. What it wrote before the
        // bad bytes is therefore appended first, and the replacement lands in the right place
        // after it.
        const size_t r = iconv(cd, &ip, &il, &op, &ol);
        out.append(buf, size_t(op - buf));
        // A full buffer is no fault of the text: the loop goes round with buf emptied. Other
        // errors, a bad sequence or one cut short by the end of the input, fall through to the
        // replacement.
        if (r != size_t(-1) || errno == E2BIG) continue;
        out += rep;
        // The bound keeps il from wrapping below zero. With skip 2 and a single byte left over
        // from an odd-length UTF-16 text, k is 1 and the loop ends.
        const size_t k = std::min(skip, il);
        ip += k;
        il -= k;
    }
    char* op = buf;
    size_t ol = sizeof buf;
    // A null input asks iconv to close the text: a set with shift states writes its way back to
    // the initial state here. Without this call, text ending in Japanese would lack the final
    // escape in ISO-2022-JP.
    iconv(cd, nullptr, nullptr, &op, &ol);
    out.append(buf, size_t(op - buf));
    iconv_close(cd);
    return out;
}

// The replacement as one UTF-32LE character. Anything from 0x80 up becomes '?', so 0xE9 gives 3F
// 00 00 00, while 0 stays a real zero character. The braces build a string of four bytes, zeros
// included.
std::string rc32(uint32_t replacement) { return {char(replacement < 0x80 ? replacement : '?'), 0, 0, 0}; }

std::string peerDecode(const char* from, const std::string& in, uint32_t replacement) {
    // Names starting with "UTF-16" lose a whole unit per error, and all others one byte. The alias
    // "UTF16" does not match the prefix, so it is skipped by single bytes, as UTF-32LE is.
    return peerPass(from, "UTF-32LE", in, strncmp(from, "UTF-16", 6) == 0 ? 2 : 1, rc32(replacement));
}

std::string peerEncode(const char* to, const std::string& wide, uint32_t replacement) {
    // The replacement goes through a pass of its own with nothing to stand in for it, so a target
    // that cannot hold it gets an empty replacement. In both passes the skip of 4 is one whole
    // UTF-32LE character.
    const std::string rep = peerPass("UTF-32LE", to, rc32(replacement), 4, "");
    return peerPass("UTF-32LE", to, wide, 4, rep);
}

std::string peerConvert(const char* from, const char* to, const std::string& in, uint32_t replacement) {
    // The replacement can enter at either stage. Byte 0x81 fails while decoding CP1252, but from
    // ISO-8859-1 it decodes to U+0081 and fails only when encoded to CP1252; both end as '?'.
    return peerEncode(to, peerDecode(from, in, replacement), replacement);
}

std::string convert(const char* from, const char* to, const std::string& in, uint32_t replacement) {
    // The starting text makes a call that reports success without setting the result show up as a
    // mismatch, even where the right answer is an empty string.
    std::string out = "untouched";
    EXPECT_TRUE(gfhost::iconvConvert(from, to, in.data(), in.size(), replacement, &out)) << from << " to " << to;
    return out;
}

std::string hex(const std::string& s) {
    std::string h;
    char b[4];
    // Reading through unsigned char avoids sign extension: 0xE9 prints as "e9 " and, with the
    // terminator, exactly fills the four bytes of b.
    for (unsigned char c : s) {
        snprintf(b, sizeof b, "%02x ", c);
        h += b;
    }
    return h;
}

// The sets converted without iconv, and a few iconv converts (a byte-order
// reading alias, a double-byte set and two with shift states), whose
// descriptors the host keeps and resets.
const char* const kNativeSources[] = {"UTF-8", "UTF-16", "UTF-16LE", "UTF-16BE", "UTF-32LE", "ISO-8859-1", "CP1252"};
const char* const kNativeTargets[] = {"UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "ISO-8859-1", "CP1252"};
const char* const kIconvSets[] = {"UTF-16", "UTF16", "CP932", "ISO-2022-JP", "UTF-7"};
// Only '?', '_' and 0 are ASCII; for the other three the peer writes '?', which the host has to
// match.
const uint32_t kReplacements[] = {'?', '_', 0, 0xE9, 0x20AC, 0x1F600};

std::string wideOf(const std::vector<uint32_t>& cps) {
    std::string w;
    // Low byte first, with no check on the value: surrogates and numbers above 0x10FFFF pass
    // through as they are, and the code point test depends on that.
    for (uint32_t c : cps) w += std::string{char(c), char(c >> 8), char(c >> 16), char(c >> 24)};
    return w;
}

// Random characters, weighted to what the sets hold and the places where
// they differ: ASCII and C1, Latin-1, the CP1252 letters, other BMP and
// astral characters, byte-order marks, U+FFFD, tag characters.
uint32_t randomChar(std::mt19937& rng) {
    static const uint32_t kSpecial[] = {0, 0x7F, 0x80, 0x81, 0x9F, 0xA0, 0xFF, 0x100, 0x20AC, 0x2122, 0x0152, 0x0178,
                                        0xFEFF, 0xFFFE, 0xFFFD, 0xFFFF, 0xD7FF, 0xE000, 0x10000, 0x10FFFF, 0xE0041, 0x3042};
    // Both bounds are inclusive, which is why the index into kSpecial below stops at its size
    // minus one.
    auto in = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    switch (in(0, 7)) {
    case 0:
    case 1: return in(0x20, 0x7E);
    case 2: return in(0, 0xFF);
    case 3: return in(0x2000, 0x2130);
    // Surrogates are moved down by 0x800, so 0xDC00 becomes 0xD400. This keeps the generated
    // characters encodable as Unicode text; broken surrogates come from the byte edits in
    // randomInput.
    case 4: { uint32_t c = in(0x100, 0xFFFF); return c >= 0xD800 && c <= 0xDFFF ? c - 0x800 : c; }
    case 5: return in(0x10000, 0x10FFFF);
    case 6: return in(0xE0000, 0xE007F);
    default: return kSpecial[in(0, sizeof kSpecial / sizeof kSpecial[0] - 1)];
    }
}

// Valid text in `set` (what the peer writes for random characters), or bytes
// that are mostly not: valid text cut short, changed or with bytes let in,
// and random bytes drawn from the lead, trail, surrogate and mark bytes.
std::string randomInput(std::mt19937& rng, const char* set) {
    auto in = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    static const unsigned char kBytes[] = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8D, 0x8F, 0x90, 0x9D, 0xA0, 0xBF, 0xC0,
                                           0xC1, 0xC2, 0xDF, 0xD8, 0xDB, 0xDC, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4,
                                           0xF5, 0xF8, 0xFE, 0xFF, 0x1B, 0x24, 0x2B, 0x2D, 0x10, 0x11};
    // Kind 0 returns the encoded text as it is, kinds 1 and 2 edit it, and kind 3 is built from
    // bytes alone, so half the inputs are damaged text.
    const int kind = int(in(0, 3));
    std::string s;
    if (kind < 3) {
        std::vector<uint32_t> cps(in(0, 12));
        for (uint32_t& c : cps) c = randomChar(rng);
        s = peerEncode(set, wideOf(cps), '?');
        // Half the texts get mark bytes in front whatever the set. They choose the byte order for
        // UTF-16, are plain letters in ISO-8859-1, and can never occur in valid UTF-8.
        if (in(0, 1)) s = std::string(in(0, 1) ? "\xFF\xFE" : "\xFE\xFF") + s;
    }
    if (kind == 0) return s;
    if (kind == 3) {
        s.resize(in(0, 24));
        // Two bytes in three come from kBytes, the rest from the full range.
        for (char& c : s) c = char(in(0, 2) ? kBytes[in(0, sizeof kBytes - 1)] : in(0, 255));
        return s;
    }
    for (int edits = int(in(1, 3)); edits > 0; --edits) {
        // The position is drawn anew for each edit because the length changes. An earlier cut may
        // have emptied the string, and size() - 1 would then wrap; position 0 is still valid for
        // the insertion below.
        const size_t at = s.empty() ? 0 : in(0, uint32_t(s.size() - 1));
        switch (in(0, 2)) {
        // The cut is limited to what is there: taking 3 bytes from a string of 2 leaves it empty.
        case 0: s.resize(s.size() - std::min<size_t>(s.size(), in(1, 3))); break;
        case 1: if (!s.empty()) s[at] = char(kBytes[in(0, sizeof kBytes - 1)]); break;
        default: s.insert(at, 1, char(kBytes[in(0, sizeof kBytes - 1)])); break;
        }
    }
    return s;
}

// Every pair of the sets, on random inputs in the source set, with two
// replacement characters each: every result is the peer's, byte for byte.
TEST(Charsets, RandomTextConvertsAsIconvConvertsIt) {
    // A fixed seed makes a failure repeat from run to run. The standard fixes the engine's numbers
    // but not how distributions map them, so another standard library may produce other inputs.
    std::mt19937 rng(20261228);
    std::vector<const char*> sources(std::begin(kNativeSources), std::end(kNativeSources));
    std::vector<const char*> targets(std::begin(kNativeTargets), std::end(kNativeTargets));
    sources.insert(sources.end(), std::begin(kIconvSets), std::end(kIconvSets));
    targets.insert(targets.end(), std::begin(kIconvSets), std::end(kIconvSets));
    for (const char* from : sources) {
        // The search compares text, not pointers. "UTF-16" stands in both source lists and counts
        // as an iconv set each time, so it gets 6 rounds on each of its two visits.
        const bool iconvSource = std::find(std::begin(kIconvSets), std::end(kIconvSets), std::string(from)) !=
                                 std::end(kIconvSets);
        for (int round = 0; round < (iconvSource ? 6 : 40); ++round) {
            const std::string input = randomInput(rng, from);
            for (int r = 0; r < 2; ++r) {
                // The upper bound 5 is the last index of kReplacements and has to change with that
                // table.
                const uint32_t rep = kReplacements[std::uniform_int_distribution<size_t>(0, 5)(rng)];
                // Decoding does not depend on the target, so the peer does it once per replacement
                // and only the encoding is repeated for each target.
                const std::string wide = peerDecode(from, input, rep);
                for (const char* to : targets)
                    ASSERT_EQ(hex(convert(from, to, input, rep)), hex(peerEncode(to, wide, rep)))
                        << from << " to " << to << ", replacement " << rep << ", input " << hex(input);
            }
        }
    }
}

// Every byte of the single-byte sets, and UTF-8 lead bytes with every second
// byte and the third bytes that matter, each sequence closed by an 'x'.
TEST(Charsets, EveryByteAndShortUtf8SequenceDecodesAsIconvDecodesIt) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(char(b));
    for (const char* from : {"ISO-8859-1", "CP1252", "UTF-8"})
        for (const char* to : {"UTF-8", "UTF-16LE", "ISO-8859-1", "CP1252"})
            EXPECT_EQ(hex(convert(from, to, bytes, '?')), hex(peerConvert(from, to, bytes, '?'))) << from << " to " << to;
    std::string utf8;
    // These sit on the edges of what UTF-8 allows second: 0x80 to 0xBF in general, from 0xA0 after
    // E0, up to 0x9F after ED, from 0x90 after F0 and up to 0x8F after F4.
    const int kSeconds[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    for (int b0 = 0x80; b0 < 0x100; ++b0) {
        for (int b1 = 0; b1 < 0x100; ++b1) utf8 += {char(b0), char(b1), 'x'};
        for (int b1 : kSeconds)
            for (int b2 : {0x41, 0x80, 0xBF, 0xC0})
                for (int b3 : {-1, 0x80, 0xBF}) {
                    utf8 += {char(b0), char(b1), char(b2)};
                    if (b3 >= 0) utf8.push_back(char(b3));
                    // An 'x' is no continuation byte, so a sequence left unfinished cannot swallow
                    // the start of the next one.
                    utf8.push_back('x');
                }
    }
    EXPECT_EQ(convert("UTF-8", "UTF-32LE", utf8, '?'), peerConvert("UTF-8", "UTF-32LE", utf8, '?'));
}

// Code points from 0 to beyond U+10FFFF, surrogates among them, in each
// target; and every UTF-16 unit from 0xD700 to 0xE000 before each kind of unit.
TEST(Charsets, EveryCodePointEncodesAsIconvEncodesIt) {
    std::vector<uint32_t> cps;
    for (uint32_t c = 0; c < 0x800; ++c) cps.push_back(c);
    for (uint32_t c = 0x800; c < 0x2200; c += 3) cps.push_back(c);
    // Each window of 32 values straddles or nears a boundary: 0xD7F0 runs into the surrogates,
    // 0xFFF0 into the characters that need UTF-16 pairs, and 0x10FFF0 past the last code point.
    for (uint32_t lo : {0xD7F0u, 0xDBF0u, 0xDFF0u, 0xFEF0u, 0xFFF0u, 0x1F000u, 0xDFFF0u, 0xE0070u, 0x10FFF0u})
        for (uint32_t c = lo; c < lo + 0x20; ++c) cps.push_back(c);
    cps.push_back(0x7FFFFFFF);
    const std::string wide = wideOf(cps);
    for (const char* to : kNativeTargets)
        for (uint32_t rep : {uint32_t('?'), uint32_t(0x2022)})
            EXPECT_EQ(hex(convert("UTF-32LE", to, wide, rep)), hex(peerConvert("UTF-32LE", to, wide, rep))) << to;
    std::string units;
    for (uint32_t u = 0xD700; u <= 0xE000; ++u)
        for (uint32_t next : {0x0041u, 0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu})
            units += {char(u), char(u >> 8), char(next), char(next >> 8)};
    // The units were written low byte first, so UTF-16BE reads the same bytes swapped, 0xD700 as
    // 0x00D7. Plain UTF-16 finds no mark at the start and falls back to host order.
    for (const char* from : {"UTF-16LE", "UTF-16BE", "UTF-16"})
        EXPECT_EQ(hex(convert(from, "UTF-8", units, '?')), hex(peerConvert(from, "UTF-8", units, '?'))) << from;
}

struct EdgeCase {
    const char* name;
    const char* from;
    const char* to;
    // A std::string, not a pointer, because inputs and results contain zero bytes; such rows pass
    // their length explicitly.
    std::string in;
    uint32_t replacement;
    std::string expected;
};

TEST(Charsets, EdgeCasesGiveWhatIconvGives) {
    using std::string;
    // Literals are split where a hex digit follows an escape, since "\xD8A" would be read as one
    // escape. In the out-of-step row, 00 D8 00 00 41 00 00 00 fails at offsets 0, 1 and 2, reads
    // U+4100 at offset 3, and leaves one byte that becomes the last '?'.
    const EdgeCase cases[] = {
        {"lone high surrogate", "UTF-16LE", "UTF-8", string("\x00\xD8" "A\0", 4), '?', "?A"},
        {"lone low surrogate", "UTF-16BE", "UTF-8", string("\xDC\x00\x00" "A", 4), '?', "?A"},
        {"high surrogate at the end", "UTF-16LE", "UTF-8", string("A\0\x00\xD8", 4), '?', "A?"},
        {"high surrogate and a byte at the end", "UTF-16LE", "UTF-8", string("\x00\xD8\x41", 3), '_', "__"},
        {"surrogate pair", "UTF-16LE", "UTF-8", string("\x3D\xD8\x00\xDE", 4), '?', "\xF0\x9F\x98\x80"},
        {"odd length, little-endian", "UTF-16LE", "ISO-8859-1", string("A\0B", 3), '?', "A?"},
        {"odd length, big-endian", "UTF-16BE", "CP1252", string("\0AB", 3), '#', "A#"},
        {"odd length, with a mark", "UTF-16", "UTF-8", string("\xFE\xFF\0A\0", 5), '?', "A?"},
        {"one byte, with a mark's first", "UTF-16", "UTF-8", string("\xFE", 1), '?', "?"},
        {"little-endian mark", "UTF-16", "UTF-8", string("\xFF\xFE" "A\0", 4), '?', "A"},
        {"big-endian mark", "UTF-16", "UTF-8", string("\xFE\xFF\0A", 4), '?', "A"},
        {"no mark: host order", "UTF-16", "UTF-8", string("A\0", 2), '?', "A"},
        {"a mark after the start is text", "UTF-16", "UTF-8", string("A\0\xFF\xFE", 4), '?', "A\xEF\xBB\xBF"},
        {"a mark after a bad start is text", "UTF-16", "UTF-8", string("\x00\xDC\xFE\xFF", 4), '?', "?\xEF\xBF\xBE"},
        {"UTF-8 mark is kept", "UTF-8", "UTF-16LE", "\xEF\xBB\xBF" "A", '?', string("\xFF\xFE" "A\0", 4)},
        {"the CP1252 holes", "CP1252", "UTF-8", "\x80\x81\x8D\x8F\x90\x9D\x9F", '?', "\xE2\x82\xAC?????\xC5\xB8"},
        {"C1 controls have no CP1252 byte", "ISO-8859-1", "CP1252", "\x81\x8D\x80", '?', "???"},
        {"overlong UTF-8", "UTF-8", "ISO-8859-1", "\xC0\xAF\xE0\x80\xAF", '?', "?????"},
        {"UTF-8 surrogate", "UTF-8", "UTF-16LE", "\xED\xA0\x80", '?', string("?\0?\0?\0", 6)},
        {"UTF-8 above U+10FFFF", "UTF-8", "UTF-8", "\xF4\x90\x80\x80", '?', "????"},
        {"UTF-8 cut at the end", "UTF-8", "UTF-8", "A\xE2\x82", '?', "A??"},
        {"U+FFFD is a character", "UTF-8", "UTF-16BE", "\xEF\xBF\xBD", '?', "\xFF\xFD"},
        {"U+FFFD has no Latin-1 byte", "UTF-8", "ISO-8859-1", "\xEF\xBF\xBD", '?', "?"},
        {"a non-ASCII replacement becomes '?'", "UTF-8", "ISO-8859-1", "\xE2\x82\xAC!", 0xE9, "?!"},
        {"a zero replacement", "UTF-8", "UTF-16BE", "\xFF", 0, string("\0\0", 2)},
        {"tag characters vanish from single-byte sets", "UTF-8", "CP1252", "\xF3\xA0\x81\x81" "A", '?', "A"},
        {"tag characters stay in Unicode", "UTF-8", "UTF-16LE", "\xF3\xA0\x81\x81", '?', "\x40\xDB\x41\xDC"},
        {"UTF-32LE above U+10FFFF, skipped a byte at a time", "UTF-32LE", "UTF-8", string("\0\0\x11\0", 4), '?', "????"},
        {"UTF-32LE surrogate, then text read out of step", "UTF-32LE", "UTF-8", string("\x00\xD8\0\0" "A\0\0\0", 8), '?',
         "???\xE4\x84\x80?"},
        {"UTF-16 target marks its text once", "UTF-8", "UTF-16", "A\xFF", '?', string("\xFF\xFE" "A\0?\0", 6)},
        {"UTF-16 target marks the next text again", "UTF-8", "UTF-16", "B", '?', string("\xFF\xFE" "B\0", 4)},
    };
    // Rows run in order, and the last two share a pair, so the second shows whether the mark is
    // written again. Checking the peer against the same expectation tells a host error from an
    // iconv that behaves differently. The unmarked UTF-16 rows expect a little-endian host.
    for (const EdgeCase& c : cases) {
        EXPECT_EQ(hex(convert(c.from, c.to, c.in, c.replacement)), hex(c.expected)) << c.name;
        EXPECT_EQ(hex(peerConvert(c.from, c.to, c.in, c.replacement)), hex(c.expected)) << c.name << " (iconv)";
    }
}

TEST(Charsets, UnknownSetsFailAndLeaveTheResultAlone) {
    // std::pair deduces const char* from each literal whatever its length, which lets the three
    // pairs form one list. The input "A" is plain ASCII, so only the set names can cause the
    // failure.
    for (const auto& [from, to] : {std::pair{"NO-SUCH-SET", "UTF-8"}, std::pair{"UTF-8", "NO-SUCH-SET"},
                                   std::pair{"NO-SUCH-SET", "CP932"}}) {
        std::string out = "before";
        EXPECT_FALSE(gfhost::iconvConvert(from, to, "A", 1, '?', &out)) << from << " to " << to;
        EXPECT_EQ(out, "before");
    }
}

// One pair converted again and again through the same kept descriptor: each
// text converts as with a new descriptor, whatever byte order, mark or shift
// state the text before it left.
TEST(Charsets, EachConversionStartsAfresh) {
    // The order matters: each step is chosen to upset the next. After the big-endian mark comes
    // unmarked text, after an open ISO-2022-JP escape the bytes $" must read as ASCII, and after
    // the unclosed +AKM the text AKM- must read as plain letters.
    const struct {
        const char* from;
        const char* to;
        std::string in;
    } steps[] = {
        {"UTF16", "UTF-8", std::string("\xFE\xFF\0A\0B", 6)},
        {"UTF16", "UTF-8", std::string("A\0B\0", 4)},
        {"UTF16", "UTF-8", std::string("\xFF\xFE" "A\0", 4)},
        {"UTF-8", "UTF-16", "A"},
        {"UTF-8", "UTF-16", "B\xFF"},
        {"UTF-8", "ISO-2022-JP", "\xE3\x81\x82"},
        {"UTF-8", "ISO-2022-JP", "A\xE3\x81\x82"},
        {"ISO-2022-JP", "UTF-8", "\x1B$B$\""},
        {"ISO-2022-JP", "UTF-8", "$\""},
        {"UTF-7", "UTF-8", "+AKM"},
        {"UTF-7", "UTF-8", "AKM-"},
        {"UTF-8", "UTF-7", "\xC2\xA3"},
        {"UTF-8", "UTF-7", "\xC2\xA3" "A"},
    };
    // The second round also runs each pair's first step after its last one, such as the big-endian
    // mark after the little-endian one.
    for (int round = 0; round < 2; ++round)
        for (const auto& s : steps)
            EXPECT_EQ(hex(convert(s.from, s.to, s.in, '?')), hex(peerConvert(s.from, s.to, s.in, '?')))
                << s.from << " to " << s.to << ": " << hex(s.in);
}

// Threads converting at once, through the kept descriptors too, each get
// what one thread alone gets.
TEST(Charsets, ThreadsConvertAtOnce) {
    struct Job {
        const char* from;
        const char* to;
        std::string in;
        std::string expected;
    };
    std::vector<Job> jobs = {{"UTF-8", "CP932", "\xE3\x81\x82\xE2\x82\xAC", {}},
                             {"CP932", "UTF-8", "\x82\xA0\x81", {}},
                             {"UTF-8", "ISO-2022-JP", "A\xE3\x81\x82" "B", {}},
                             {"UTF16", "UTF-8", std::string("\xFE\xFF\0A", 4), {}},
                             {"UTF-16LE", "UTF-8", std::string("A\0\x00\xD8", 4), {}},
                             {"CP1252", "UTF-16", "\x80\x81", {}}};
    // Expected results are worked out before a thread starts; from then on jobs is only read, so
    // it needs no lock.
    for (Job& j : jobs) j.expected = peerConvert(j.from, j.to, j.in, '?');
    std::vector<std::thread> threads;
    // One counter per thread, each written by its own thread alone. The elements are ints,
    // separate memory locations, so the increments do not race.
    std::vector<int> wrong(4, 0);
    for (size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round)
                for (size_t k = 0; k < jobs.size(); ++k) {
                    // Thread t starts at job t, so the threads tend to work on different pairs at
                    // once: with six jobs, thread 3 goes 3, 4, 5, 0, 1, 2.
                    const Job& j = jobs[(k + t) % jobs.size()];
                    std::string out;
                    if (!gfhost::iconvConvert(j.from, j.to, j.in.data(), j.in.size(), '?', &out) || out != j.expected)
                        ++wrong[t];
                }
        });
    // The threads hold references to jobs and wrong, so they must be joined before the counters
    // are read and before either goes out of scope.
    for (std::thread& t : threads) t.join();
    for (size_t t = 0; t < wrong.size(); ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
