// The TIFF writer: wraps an image's (possibly still compressed) samples into a
// big-endian TIFF 6.0 file with one IFD, built in memory.
//
// The writer works in two steps so that the file is assembled in one block of
// exactly its size: PDFTiffPlan checks the parameters and lays the file out,
// PDFTiffWrite writes it. Neither allocates.
#pragma once
#include <cstdint>

// TIFF Compression values the reader hands on.
constexpr int32_t kTiffNone = 1;
constexpr int32_t kTiffCcittHuffman = 2;
constexpr int32_t kTiffCcittG3 = 3;
constexpr int32_t kTiffCcittG4 = 4;
constexpr int32_t kTiffLzw = 5;
constexpr int32_t kTiffJpeg = 7;
constexpr int32_t kTiffJbig2 = 32324;

// Photometric codes of image masks before they are mapped to a TIFF value.
constexpr int32_t kMaskZeroDark = 32772;  // 0 samples are shown dark
constexpr int32_t kMaskOneDark = 32773;   // 1 samples are shown dark

// Uncompressed data beyond this many bytes is cut into strips of whole rows.
constexpr int64_t kTiffStripBytes = 0x20000;
// The file must fit the reader's 32-bit buffers.
constexpr int64_t kTiffMaxFile = 0x7FFF0000;

struct PDFTiffParams {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nBits;         // bits per sample
    int32_t nPhotometric;  // the image's code: a TIFF value or a mask code
    int32_t nCompression;  // kTiff*
    int32_t nOrientation;  // TIFF Orientation, 0 to 8
    int32_t bEncodedByteAlign;
    // Colour map in TIFF order (all reds, all greens, all blues), 16-bit
    // big-endian values: 6 bytes per entry.
    const uint8_t* pPalette;
    int32_t nPaletteEntries;
    int64_t nPaletteBytes;
    // YCbCr JPEG data (photometric 6): the luma sampling factors.
    int32_t nYCbCrSubsampling[2];
};

struct PDFTiffLayout {
    int32_t nPhotometric;     // the value written
    int32_t nSamples;         // samples per pixel
    int32_t nEntries;         // IFD entries
    int32_t nHeight;          // rows written (fewer than asked when data is short)
    int64_t nRowBytes;        // uncompressed: bytes per row; 0 for compressed data
    int64_t nDataBytes;       // image bytes written
    int64_t nPadBytes;        // zero bytes after the data that complete the last rows
    int32_t nRowsPerStrip;
    int32_t nStrips;
    int64_t nStripBytes;      // bytes of every strip but the last
    int32_t nColorMapValues;  // SHORT values of the ColorMap; 0 without one
    int64_t nOutOfLine;       // bytes of values stored after the IFD
    int64_t nFileBytes;
};

// The PhotometricInterpretation written for an image code m, the compression
// and the palette (see the table in tiff_writer.cpp).
int32_t PDFTiffPhotometric(int32_t m, int32_t compression, const uint8_t* palette, int32_t paletteEntries,
                           int64_t paletteBytes);

// TIFF Orientation for a picture painted with a matrix turned by alphaDegrees,
// mirrored (1 horizontally, 2 vertically, 0 not) on a page rotated by rho.
int32_t PDFTiffOrientation(double alphaDegrees, uint32_t mirror, int32_t rho);

// Lays out the file for dataLength bytes of image data. 1, or -4 when the
// parameters cannot describe a readable file (sizes out of range, no whole
// row of data, a palette image without its colour map).
int PDFTiffPlan(const PDFTiffParams& p, int64_t dataLength, PDFTiffLayout* out);

// Writes the planned file (out holds layout.nFileBytes bytes).
void PDFTiffWrite(const PDFTiffParams& p, const PDFTiffLayout& layout, const uint8_t* data, uint8_t* out);
