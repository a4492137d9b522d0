/*
 * Checks CPDFAscii85DecodingNEW against a table of fixed strings, against an encoder written here,
 * and against the decode limit. Each run takes a new Fixture, which holds the context and the
 * buffer: set() loads the encoded text, the decoder replaces it in place, and out() is compared
 * with the expected bytes. A positive result is the decoded length, and -4 stands for malformed
 * input or for output past the limit.
 */
#include <gtest/gtest.h>

#include "decoders.h"
#include "filter_test_support.h"

using filtertest::bytes;
using filtertest::Fixture;

namespace {

std::string encode85(const std::vector<uint8_t>& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); i += 4) {
        size_t n = std::min<size_t>(4, in.size() - i);
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? in[i + k] : 0);
        // A short tail of zero bytes must not become "z", which would decode to four bytes
        // whatever n was.
        if (n == 4 && v == 0) {
            out += 'z';
            continue;
        }
        char d[5];
        for (int k = 4; k >= 0; --k) {
            d[k] = char('!' + v % 85);
            v /= 85;
        }
        // A tail of n bytes keeps n + 1 digits, so one byte gives two digits, and the decoder
        // writes one byte fewer than the digits it got.
        out.append(d, n + 1);
    }
    return out + "~>";
}

struct Case {
    const char* in;
    int32_t result;  // > 0: the output length
    std::vector<uint8_t> out;
};

}  // namespace

TEST(Ascii85Decode, Cases) {
    const Case cases[] = {
        {"9jqo^~>", 4, {0x4D, 0x61, 0x6E, 0x20}},
        {"9jqo^~>garbage", 4, {0x4D, 0x61, 0x6E, 0x20}},
        {"9j qo\n^\t~>", 4, {0x4D, 0x61, 0x6E, 0x20}},
        {"z~>", 4, {0, 0, 0, 0}},
        {"9jqo^z~>", 8, {0x4D, 0x61, 0x6E, 0x20, 0, 0, 0, 0}},
        {"9jqo^9jqo", 7, {0x4D, 0x61, 0x6E, 0x20, 0x4D, 0x61, 0x6E}},  // no end marker: end of input ends
        {"9jqo^9~>", 4, {0x4D, 0x61, 0x6E, 0x20}},  // a single final digit writes nothing
        {"9jzqo~>", -4, {}},
        {"9jqo^~x", -4, {}},
        {"9jqo^~", -4, {}},
        {"9jq{o~>", -4, {}},
        {"~>", -4, {}},
        {"", -4, {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.set(bytes(c.in));
        EXPECT_EQ(CPDFAscii85DecodingNEW(&f.fc, &f.buf), c.result) << c.in;
        if (c.result > 0) {
            EXPECT_EQ(f.out(), c.out) << c.in;
        }
    }
}

TEST(Ascii85Decode, RoundTripsEveryTailLength) {
    for (size_t n = 1; n <= 13; ++n) {
        std::vector<uint8_t> data;
        for (size_t i = 0; i < n; ++i) data.push_back(uint8_t(255 - i * 37));
        Fixture f;
        f.set(bytes(encode85(data)));
        EXPECT_EQ(CPDFAscii85DecodingNEW(&f.fc, &f.buf), int32_t(n));
        EXPECT_EQ(f.out(), data) << n;
    }
}

TEST(Ascii85Decode, OutputBoundedByDecodeLimit) {
    Fixture f(1);  // a file of one byte: at most 1024 decoded bytes
    // 256 groups fill the 1024 bytes exactly; the next "z" would make 1028 and is refused.
    f.set(bytes(std::string(300, 'z') + "~>"));
    EXPECT_EQ(CPDFAscii85DecodingNEW(&f.fc, &f.buf), -4);
}
