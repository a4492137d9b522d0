// The steps of picture conversion that both markup converters take: the
// target types the options choose, the copy between streams, the raster
// helper program, the release of a stream object.
#pragma once
#include <cstdint>
#include <string>

#include "common/cnv_interface.h"
#include "common/objbridge.h"
#include "common/stream_options.h"

// Targets of raster sources (by nPictureFormat) and of vector sources (by
// nVectorMode); without options both are JPEG.
uint32_t mkRasterTarget(const tag_RQXSAOpenStreamOptions* options);
uint32_t mkVectorTarget(const tag_RQXSAOpenStreamOptions* options);
// Vector results are rasterized by the helper program (vector mode 1).
inline bool mkRasterizes(const tag_RQXSAOpenStreamOptions* o) { return o && o->nVectorMode == 1; }

// Closes and releases a stream object (null is nothing).
void mkReleaseStream(_GFTPIOobj* io);

// Opens both streams, seeks both to 0 and copies src into dst in 4,096-byte
// blocks; a read below 1 ends the copy, a negative read, a failed seek or a
// short write fails it. Both are closed afterwards.
bool mkCopyStream(_GFTPIOobj* src, _GFTPIOobj* dst);

// Runs the raster helper "java" with the argument vector -Djava.awt.headless=
// true [-classpath DIR] pixelpress VECTOR JPEG W H (no shell) and waits for
// it; true when it ran and exited with status 0.
bool mkRunPixelpress(const char* installDir, const std::string& vectorFile, const std::string& jpegFile,
                     int32_t widthPx, int32_t heightPx);

// A free picture file name beside the main output file: its folder, its
// base (cut at the first '.', then to 8 characters with the counter), the
// counter (which grows with every try) and "jpg", or "JPG" when the base has
// no lower-case letter; up to 2,000 tries, then a temporary name.
void mkPicName(tag_TPZAPIServices* services, const char* outputPath, int32_t* counter, char* out, int size);
// The picture directory of the options, ending in a separator, or empty.
std::string mkPicFilePath(const tag_RQXSAOpenStreamOptions* options);
// A free temporary picture name in that directory: prefix (pszStem or "gf",
// at most 1,023 bytes), counter and ".jpg" (kind 1) or ".txt"; 1, or 0 when
// 2,000 tries found none.
int mkTempPicName(tag_TPZAPIServices* services, const tag_RQXSAOpenStreamOptions* options, int32_t* counter, char* out,
                  int kind);
// Opens the external file of a converted picture through callbacks 19 and
// 20 and fpCreateExtIOObj; the first name opened for a picture goes into
// firstExtFile (4,096 bytes).
_GFTPIOobj* mkGetExtIO(tag_TPZAPIServices* services, CnvCallback callback, void* host,
                       const tag_RQXSAOpenStreamOptions* options, char* firstExtFile, uint32_t type, char* urlPrefix,
                       int urlSize, char* fileName, int nameSize);
