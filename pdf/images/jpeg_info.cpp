#include "pdf/images/jpeg_info.h"

bool PDFReadJpegInfo(const uint8_t* d, int64_t n, PDFJpegInfo* out) {
    *out = PDFJpegInfo{0, 0, 0, -1};
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
    int64_t pos = 2;
    while (pos + 4 <= n) {
        if (d[pos] != 0xFF) return false;
        uint8_t marker = d[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;  // no frame before the scan
        int64_t len = (int64_t(d[pos + 2]) << 8) | d[pos + 3];
        if (len < 2 || pos + 2 + len > n) return false;
        const uint8_t* seg = d + pos + 4;
        const int64_t segLen = len - 2;
        if (marker == 0xEE && segLen >= 12 && seg[0] == 'A' && seg[1] == 'd' && seg[2] == 'o' && seg[3] == 'b' &&
            seg[4] == 'e') {
            out->nAdobeTransform = seg[11];
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (segLen < 6) return false;
            out->nComponents = seg[5];
            if (out->nComponents < 1 || segLen < 6 + 3 * int64_t(out->nComponents)) return false;
            out->nHSampling = seg[7] >> 4;
            out->nVSampling = seg[7] & 15;
            return true;
        }
        pos += 2 + len;
    }
    return false;
}
