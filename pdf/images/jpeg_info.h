// What the TIFF writer needs to know of a JPEG stream that it wraps: the
// number of components, the sampling of the first one and the colour
// transform, read from the frame header and the Adobe marker.
#pragma once
#include <cstdint>

struct PDFJpegInfo {
    int32_t nComponents;
    int32_t nHSampling;  // sampling factors of the first component
    int32_t nVSampling;
    int32_t nAdobeTransform;  // -1 without an Adobe marker
};

// Scans the markers up to the first frame header. true when one was found.
bool PDFReadJpegInfo(const uint8_t* data, int64_t length, PDFJpegInfo* out);
