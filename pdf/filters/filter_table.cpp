// Filter names, their abbreviations in inline images, and their decoders.
#include "filter_table.h"

#include <strings.h>

#include "decoders.h"
#include "pdf/result_codes.h"

// Entries must stay in the order of PDFFilterIndex, because PDFFindFilter returns the array
// position and callers compare it with those constants. An empty abbreviation means the filter has
// none.
const PDFFilterDef PDFFilterTable[kFilterCount] = {
    {"/LZWDecode", "/LZW", CPDFLZWDecoding},
    {"/Ascii85Decode", "/A85", CPDFAscii85DecodingNEW},
    {"/FlateDecode", "/Fl", CPDFFlateDecoding},
    {"/DCTDecode", "/DCT", CPDFDCTDecoding},
    {"/CCITTFaxDecode", "/CCF", CPDFCCITTFaxDecoding},
    {"/RunLengthDecode", "/RL", CPDFRunLengthDecoding},
    {"/AsciiHexDecode", "/AHx", CPDFAsciiHexDecoding},
    {"/JPXDecode", "", CPDFJPXDecoding},
    {"/JBIG2Decode", "", CPDFJBIG2Decode},
    {"/Crypt", "", CPDFCryptDecoding},
};

int32_t PDFFindFilter(const char* name) {
    if (!name || !name[0]) return PDF_NONE;
    for (int32_t i = 0; i < kFilterCount; ++i) {
        const PDFFilterDef& f = PDFFilterTable[i];
        // The whole string has to match: "/FL" gives 2 through "/Fl", while "/Flate" equals
        // neither form and gives -1.
        if (strcasecmp(name, f.szName) == 0) return i;
        if (f.szAbbrev[0] && strcasecmp(name, f.szAbbrev) == 0) return i;
    }
    return PDF_NONE;
}
