/*
 * Runs CPDFRunLengthDecoding on small byte strings, comparing both result and output, then once
 * with a failing heap.
 */
#include <gtest/gtest.h>

#include "decoders.h"
#include "filter_test_support.h"

using filtertest::Fixture;

TEST(RunLengthDecode, Cases) {
    struct Case {
        std::vector<uint8_t> in;
        int32_t result;
        std::vector<uint8_t> out;
    } const cases[] = {
        {{0x02, 0x61, 0x62, 0x63, 0xFE, 0x78, 0x80}, 1, {0x61, 0x62, 0x63, 0x78, 0x78, 0x78}},
        {{0x80, 0x00, 0x41}, 1, {}},
        {{0x81, 0x41, 0x80}, 1, std::vector<uint8_t>(128, 0x41)},
        {{0x00, 0x41, 0x80}, 1, {0x41}},
        {{0x02, 0x61, 0x62, 0x63}, -4, {0x61, 0x62, 0x63}},  // no end byte
        {{0x05, 0x61, 0x80}, -4, {}},                        // a copy past the input
        {{0x61, 0x62, 0xFF}, -4, {}},
        {{0xFE}, -4, {}},                                    // a repeat without its byte
        {{}, -4, {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.set(c.in);
        EXPECT_EQ(CPDFRunLengthDecoding(&f.fc, &f.buf), c.result);
        // Output is compared on failure too: without an end byte the three copied bytes remain,
        // while a copy that is too long adds nothing.
        EXPECT_EQ(f.out(), c.out);
    }
}

TEST(RunLengthDecode, HeapFailureIsFatal) {
    Fixture f;
    f.set({0x81, 0x41, 0x80});
    // Set after the input is loaded, so the failure falls in the decoder, which must answer 0, not
    // -4.
    f.services.failAfter = 0;
    EXPECT_EQ(CPDFRunLengthDecoding(&f.fc, &f.buf), 0);
    f.services.failAfter = -1;
}
