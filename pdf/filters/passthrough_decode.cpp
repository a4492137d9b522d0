// Filters whose data the reader hands on as it is: DCT and JPX pictures, CCITT
// fax data for the TIFF writer, and Crypt (decryption happens before the chain).
// Empty data is malformed: there is no picture in it.
#include "decoders.h"
#include "pdf/result_codes.h"

int32_t CPDFDCTDecoding(PDFFilterContext*, PDFFilterBuffer* buffer) {
    return buffer->nLength > 0 ? buffer->nLength : PDF_MALFORMED;
}

int32_t CPDFCCITTFaxDecoding(PDFFilterContext*, PDFFilterBuffer* buffer) {
    return buffer->nLength > 0 ? buffer->nLength : PDF_MALFORMED;
}

int32_t CPDFCryptDecoding(PDFFilterContext*, PDFFilterBuffer* buffer) {
    return buffer->nLength > 0 ? buffer->nLength : PDF_MALFORMED;
}

int32_t CPDFJPXDecoding(PDFFilterContext* fc, PDFFilterBuffer* buffer) {
    // JPEG 2000 data is a finished picture: it needs no TIFF wrapping.
    fc->bPictureDone = 1;
    return buffer->nLength > 0 ? buffer->nLength : PDF_MALFORMED;
}
