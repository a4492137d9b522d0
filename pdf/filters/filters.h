// Stream filters of the PDF reader.
//
// The object layer calls one function to turn a stream object into its decoded
// bytes:
//
//   int32_t CPDFProcessFilter(PDFFilterContext* fc, uint32_t objnum,
//                             PDFFilterBuffer* buffer, int32_t mode,
//                             const char* text, int32_t textLength);
//
//   text/textLength  the object's text, from its header ("12 0 obj") or its
//                    dictionary through "endstream" (or at least as far as the
//                    file gave). With fc->bInlineImage set, the text of an
//                    inline image from "BI" through "EI". A null text in mode 0
//                    loads object objnum through fc->hooks.fnLoadObject.
//   mode             0: an ordinary stream (indirect /Length and /DecodeParms
//                    are resolved through the hooks, data is decrypted through
//                    fnDecrypt); 1: a cross-reference stream (references give
//                    -4 or are ignored, nothing is decrypted).
//   buffer           receives the decoded bytes (pData = pBase, nLength bytes,
//                    followed by a NUL byte that nLength does not count).
//
// Results: 1 success (also an empty stream, buffer empty), -3 when /Length is
// 0 (buffer empty), -4 malformed data (the caller skips the stream), 0 fatal
// (heap exhausted or an object that cannot be loaded). In picture mode
// (fc->bPictureMode) the last LZW, DCT or CCITT filter is left undecoded,
// fc->nPictCompression says what the data is, and fc->bPictureDone says that
// the data is a finished JPX picture; the picture code runs its TIFF writer
// on the buffer unless bPictureDone is set.
//
// Callers that have located the stream data themselves run the filter chain
// directly with PDFRunFilters. Every decoder has the shared shape
// fn(fc, buffer): decode buffer in place, return > 0 (the new length, or 1),
// 0 on heap failure, -4 for malformed data.
//
// The context holds no pointer into the reader's document context: what the
// filters need of the object layer comes through PDFFilterHooks.
#pragma once
#include <cstdint>

#include "common/gf_services.h"

// A growable byte buffer on the general services heap, laid out as the
// reader's string buffers: pData + nLength never lies beyond pBase + nCapacity.
struct PDFFilterBuffer {
    char* pBase;
    char* pData;
    int32_t nLength;
    int32_t nCapacity;
};

// Decoded output of one filter, of the predictor or of a whole stream may not
// exceed this many bytes per byte of the input file (decompression bombs).
// Deflate itself cannot expand data beyond about 1032:1, so real files stay
// well inside it; a stream that goes past it is refused as malformed.
inline constexpr int64_t kDecodeBombRatio = 1024;
// The largest buffer any decoder grows: buffer lengths are 32-bit.
inline constexpr int64_t kMaxDecodedBytes = 0x7FFF0000;
// The most filters one stream may name.
inline constexpr int kMaxFilterChain = 10;
// How deeply streams may refer to further streams (/JBIG2Globals).
inline constexpr int kMaxStreamNesting = 4;

// Decode parameters of the stream being decoded.
struct PDFDecodeParms {
    int32_t nDPColumns;
    int32_t nDPRows;
    int32_t nDPPredictor;
    int32_t nDPColors;
    int32_t nDPEarlyChange;
    int32_t nDPK;
    int32_t bDPEncodedByteAlign;
    int32_t nDPBitsPerComponent;
    int32_t nPhotometric;  // from /BlackIs1: 32773 or 32772
};

// What the filters need from the object layer. Every hook may be null, with
// the effect given beside it. A hook's out buffer is empty on entry; fill it
// with PDFFilterBufferAssign so that its block comes from the same heap.
struct PDFFilterHooks {
    void* pUser;
    // Loads object objnum: out receives its text (with or without the
    // "N G obj" header). 1 success, 0 fatal, anything else: not loadable.
    // Null: objects cannot be loaded (-4 where one is needed).
    int32_t (*fnLoadObject)(void* user, uint32_t objnum, PDFFilterBuffer* out);
    // Reads exactly size bytes of object objnum's text from its start, for a
    // stream whose data runs past the text first read. Results as above.
    // Null: the text in hand is all there is.
    int32_t (*fnLoadObjectBytes)(void* user, uint32_t objnum, int64_t size, PDFFilterBuffer* out);
    // Decrypts stream data of objnum in place (the length may shrink); the
    // hook itself knows whether the document is encrypted and whether
    // metadata streams are. 1 success, 0 fatal, -4 malformed. Null: none.
    int32_t (*fnDecrypt)(void* user, uint8_t* data, int32_t* length, uint32_t objnum, int32_t isMetadata);
    // Whether fnDecrypt changes stream data at all (nonzero: it may); 0 lets
    // the first filter read the data where they lie instead of a copy.
    // Null: fnDecrypt, when set, is taken to change them.
    int32_t (*fnDecrypts)(void* user, int32_t isMetadata);
    // Tells the host that a stream uses a filter the reader does not know.
    // 1 when the host took note, 0 when that failed (fatal). Null: 1.
    int32_t (*fnUnknownFilter)(void* user);
};

// Filter state of one document.
struct PDFFilterContext {
    tag_TPZAPIServices* pGenServices;  // heap and library loading
    PDFFilterHooks hooks;
    int64_t nDecodeLimit;              // bytes any one decoding step may produce
    int64_t nFileSize;                 // bytes in the file (no object's text is longer)

    PDFDecodeParms parms;

    // Picture state, set and read by the image code.
    int32_t bPictureMode;
    int32_t nPictCompression;
    int32_t bPictureDone;
    // Set by the content interpreter while an inline image is decoded.
    int32_t bInlineImage;

    // The inflate library, loaded at the first Flate stream.
    void* pInflateLib;
    void* fnInflate;
    int32_t bInflateMissing;  // loaded, but the routine is absent
    // Its piece-by-piece routines, where the library has them (all three or
    // none).
    void* fnInflateOpen;
    void* fnInflateRead;
    void* fnInflateClose;
    // Set by PDFStreamPiecesOpen to the stream it decodes: a last
    // FlateDecode of that stream is left to it (bFlateLeft says that it was).
    uint32_t nLeaveFlateObj;
    int32_t bFlateLeft;

    PDFFilterBuffer strJbig2Globals;  // decoded /JBIG2Globals of the next JBIG2 stream
    PDFFilterBuffer strInput;         // the input of the decoder that runs

    // Streams being decoded, outermost first (nested through /JBIG2Globals).
    uint32_t aActive[kMaxStreamNesting];
    int32_t nActive;
    int32_t bStreamCycle;  // a nested stream needed one of those: the outer fails
};

// Sets up the filter state of a document whose file has fileSize bytes.
void PDFFilterInit(PDFFilterContext* fc, tag_TPZAPIServices* gen, const PDFFilterHooks* hooks,
                   int64_t fileSize);
// Releases the buffers and unloads the inflate library.
void PDFFilterFree(PDFFilterContext* fc);

// Buffer operations on the general services heap (filter_buffer.cpp).
int32_t PDFFilterBufferReserve(PDFFilterContext* fc, PDFFilterBuffer* b, int64_t needed);
int32_t PDFFilterBufferAssign(PDFFilterContext* fc, PDFFilterBuffer* b, const void* data, int64_t size);
void PDFFilterBufferFree(PDFFilterContext* fc, PDFFilterBuffer* b);

// Decodes the stream of object objnum (see the top of this file).
int32_t CPDFProcessFilter(PDFFilterContext* fc, uint32_t objnum, PDFFilterBuffer* buffer, int32_t mode,
                          const char* text, int32_t textLength);

// The stream data of one stream, located in its object text.
struct PDFStreamFilterSpec {
    const char* pFilter;  // the /Filter value text (name or array) and what
    int32_t nFilterLength;  // follows it; null when absent
    const char* pParms;   // the /DecodeParms value text (dictionary, array or
    int32_t nParmsLength;   // reference); null when absent
    int32_t mode;         // as CPDFProcessFilter
    int32_t bDecrypt;     // run fnDecrypt over the data first
    int32_t bMetadata;    // the stream is a /Type /Metadata stream
    int32_t nRetryByte;   // 1 when one more byte after the data may be taken
                          // for a retry of the first filter (an end-of-line
                          // byte cut before "endstream")
};

// Runs the filters, then the predictor, over data into buffer: reads the
// decode parameters, copies and (with bDecrypt) decrypts the data, runs the
// chain. A first FlateDecode over data that need no decryption reads them
// where they lie, without the copy. data must hold length + nRetryByte bytes
// and stay unchanged, outside buffer, for the call. Results as
// CPDFProcessFilter.
int32_t PDFRunFilters(PDFFilterContext* fc, uint32_t objnum, const PDFStreamFilterSpec* spec,
                       const uint8_t* data, int32_t length, PDFFilterBuffer* buffer);

// Reads decode parameters from the dictionary text parms (or from object
// parmsobj when it is > 0) into fc->parms. invert is 1 for image masks.
int32_t CPDFProDecodeParmsString(PDFFilterContext* fc, const char* parms, int32_t length, uint32_t parmsobj,
                                 int32_t invert);
