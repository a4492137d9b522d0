// Picture state of a document: one entry per painted image, and the fields of
// the image being prepared. The colour-space results (photometric value and
// palette) live in the graphics state, where the colour code sets them.
#pragma once
#include <cstdint>

#include "common/gf_objects.h"
#include "pdf/syntax/string_buffer.h"

struct PDFContext;

// Room for this many entries at first, and the step by which the array grows.
constexpr int32_t PDF_IMAGE_ENTRY_STEP = 5;
// Bytes of a picture stream's name buffer: "Picture" and any 32-bit index.
// Every painted image keeps its name for the rest of the document, so the
// buffer holds the name and no more.
constexpr int32_t PDF_PICTURE_NAME_SIZE = 32;

// One painted image.
struct PDFImageEntry {
    int64_t llReadPos;          // read position of the picture stream
    int64_t llPictureSize;      // bytes of the picture; 0 until produced
    PDFStringBuffer strPicture; // the picture's bytes
    int32_t nImageObj;          // object number of the image XObject; 0 inline
    uint32_t nPaintColor;       // fill colour when painted, R + 256 G + 65536 B
    TransformRecord tmPaint;    // the CTM when painted
    int32_t nPageRotation;      // the page's rotation when painted
    char* pszName;              // the stream's name buffer, freed with the document
};

struct PDFImageState {
    PDFImageEntry* pImages;
    int32_t nImageCap;      // entries allocated
    int32_t nImageCount;    // entries used; the index of the next image
    int32_t nCurImage;      // the entry whose picture stream was opened last
    int32_t nPictureCount;  // picture numbers handed out
    int32_t nImgWidth;      // /Width and /Height of the image being prepared
    int32_t nImgHeight;
    int32_t nImgBits;       // /BitsPerComponent of the image being prepared
    // Page rotation for the orientation of the picture being produced.
    int32_t nPictureRotation;
    // The CTM of the interpreter while a picture stream is open.
    TransformRecord tmSavedCTM;
    int32_t bCTMSaved;
    // Reads an image's colour space (its text, or object objnum when the
    // value was a reference) into the stroking colour of the graphics state:
    // the colour code's reading, handed down by the content stage when it
    // starts. Null: the image's colour space is not read.
    int (*fnReadColourSpace)(PDFContext* ctx, PDFStringBuffer* space, int32_t objnum);
};

// Makes room for the first entries (also done on first use). 1 or 0.
int PDFImageStateInit(PDFContext* ctx);
// Frees every entry's picture and name and the entry array.
void PDFImageStateFree(PDFContext* ctx);
