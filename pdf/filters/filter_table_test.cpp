/*
 * Runs a list of names through PDFFindFilter and compares each result with the expected table
 * index. Full names, abbreviations and changed case must be found; a partial name, a missing
 * slash, an empty string and a lone slash must give -1.
 */
#include <gtest/gtest.h>

#include "filter_table.h"

TEST(FilterTable, NamesAndAbbreviationsIgnoringCase) {
    struct Case {
        const char* name;
        int32_t index;
    } const cases[] = {
        {"/FlateDecode", kFilterFlate}, {"/Fl", kFilterFlate},         {"/flatedecode", kFilterFlate},
        {"/FL", kFilterFlate},          {"/ASCII85Decode", kFilterAscii85}, {"/A85", kFilterAscii85},
        {"/ASCIIHexDecode", kFilterAsciiHex}, {"/AHx", kFilterAsciiHex}, {"/LZWDecode", kFilterLZW},
        {"/LZW", kFilterLZW},           {"/RunLengthDecode", kFilterRunLength}, {"/RL", kFilterRunLength},
        {"/CCITTFaxDecode", kFilterCCITTFax}, {"/CCF", kFilterCCITTFax}, {"/DCTDecode", kFilterDCT},
        {"/DCT", kFilterDCT},           {"/JPXDecode", kFilterJPX},    {"/JBIG2Decode", kFilterJBIG2},
        {"/Crypt", kFilterCrypt},       {"/Flate", -1},                {"FlateDecode", -1},
        {"", -1},                       {"/", -1},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the streamed name tells which case
    // failed.
    for (const auto& c : cases) EXPECT_EQ(PDFFindFilter(c.name), c.index) << c.name;
}
