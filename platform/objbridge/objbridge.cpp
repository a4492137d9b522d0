// The picture-conversion library the markup converters load as
// "objbridge.dll": raster sources (PNG, JPEG) are copied when the target is
// their own format and converted between the two otherwise; vector sources
// become a short text description (the applet's vector type) or a white
// raster of the requested size. The result goes into the caller's output
// stream, or into the external file the caller's callback opens.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/gf_services.h"
#include "common/objbridge.h"
#include "platform/objbridge/picture_codecs.h"

namespace {

using objbridge::RgbPicture;

// Largest source the stand-in reads.
constexpr int64_t kMaxSource = 256ll * 1024 * 1024;

bool readAll(_GFTPIOobj* s, std::vector<uint8_t>* out) {
    if (!s || !s->qnReadFunc || !s->qnSeekFunc || !s->qnSeekFunc(s, 0, GFSEEK_SET)) return false;
    uint8_t buf[65536];
    for (;;) {
        int n = s->qnReadFunc(s, buf, int(sizeof buf));
        if (n < 1) break;
        if (int64_t(out->size()) + n > kMaxSource) return false;
        out->insert(out->end(), buf, buf + n);
    }
    s->qnSeekFunc(s, 0, GFSEEK_SET);
    return true;
}

bool writeAll(_GFTPIOobj* s, const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        int chunk = int(std::min<size_t>(bytes.size() - at, 1 << 20));
        if (s->qnWriteFunc(s, bytes.data() + at, chunk) != chunk) return false;
        at += size_t(chunk);
    }
    return true;
}

// The requested size in pixels, bounded by the largest allowed one.
void requestedSize(const GFObjbridgeRequest* rq, uint32_t* w, uint32_t* h) {
    int64_t rw = rq && rq->nWidthPx > 0 ? rq->nWidthPx : 1, rh = rq && rq->nHeightPx > 0 ? rq->nHeightPx : 1;
    if (rq && rq->nMaxWidth > 0 && rw > rq->nMaxWidth) rw = rq->nMaxWidth;
    if (rq && rq->nMaxHeight > 0 && rh > rq->nMaxHeight) rh = rq->nMaxHeight;
    while (uint64_t(rw) * uint64_t(rh) > objbridge::kMaxPixels) {
        rw = rw > 1 ? rw / 2 : 1;
        rh = rh > 1 ? rh / 2 : 1;
    }
    *w = uint32_t(rw);
    *h = uint32_t(rh);
}

// Produces the bytes of `target` from the source; the type produced, or 0.
uint32_t produce(const std::vector<uint8_t>& src, bool vectorSource, uint32_t target, const GFObjbridgeRequest* rq,
                 std::vector<uint8_t>* out) {
    const bool png = objbridge::isPng(src.data(), src.size()), jpeg = objbridge::isJpeg(src.data(), src.size());
    if (target == GFPICT_VECTOR_TEXT) {
        uint32_t w = 0, h = 0;
        requestedSize(rq, &w, &h);
        char text[160];
        int n = snprintf(text, sizeof text, "strokeView picture\nwidth %u\nheight %u\nsource bytes %zu\n", w, h,
                         src.size());
        out->assign(text, text + n);
        return GFPICT_VECTOR_TEXT;
    }
    if (target != GFPICT_JPEG && target != GFPICT_PNG) return GFPICT_NONE;
    if ((target == GFPICT_PNG && png) || (target == GFPICT_JPEG && jpeg)) {
        *out = src;
        return target;
    }
    RgbPicture pic;
    if (png || jpeg) {
        if (!(png ? objbridge::decodePng(src.data(), src.size(), &pic) : objbridge::decodeJpeg(src.data(), src.size(), &pic)))
            return GFPICT_NONE;
    } else if (vectorSource) {
        requestedSize(rq, &pic.width, &pic.height);
        pic.rgb.assign(size_t(pic.width) * pic.height * 3, 255);
    } else {
        return GFPICT_NONE;
    }
    bool ok = target == GFPICT_PNG ? objbridge::encodePng(pic, out) : objbridge::encodeJpeg(pic, 90, out);
    return ok ? target : uint32_t(GFPICT_NONE);
}

uint32_t convert(tag_TPZAPIServices*, FileFormatInfo* info, _GFTPIOobj* source, uint32_t rasterType,
                 uint32_t vectorType, _GFTPIOobj* output, GFObjbridgeRequest* request) {
    std::vector<uint8_t> src;
    if (!info || !readAll(source, &src)) return GFPICT_NONE;
    const bool raster = info->nClass == GF_CLASS_RASTER;
    const uint32_t target = raster ? rasterType : vectorType;
    std::vector<uint8_t> bytes;
    const uint32_t made = produce(src, !raster, target, request, &bytes);
    if (made == GFPICT_NONE) return GFPICT_NONE;
    if (output) return writeAll(output, bytes) ? made : uint32_t(GFPICT_NONE);
    if (!request || !request->fpGetExtIO) return GFPICT_NONE;
    char prefix[4096] = {}, name[4096] = {};
    _GFTPIOobj* ext = request->fpGetExtIO(request->pContext, made, prefix, int(sizeof prefix), name, int(sizeof name));
    if (!ext) return GFPICT_NONE;
    bool ok = ext->qnOpenFunc && ext->qnOpenFunc(ext) && writeAll(ext, bytes);
    if (ext->qnCloseFunc && !ext->qnCloseFunc(ext)) ok = false;
    if (ext->qnReleaseFunc) ext->qnReleaseFunc(ext);
    return ok ? made : uint32_t(GFPICT_NONE);
}

void releaseServices(void*) {}

}  // namespace

extern "C" __attribute__((visibility("default"))) int GFgetObjbridgeServices(tag_TPZAPIServices*,
                                                                            GFObjbridgeServices* record) {
    if (!record) return 0;
    memset(record, 0, sizeof *record);
    record->fpConvert = convert;
    record->fpRelease = releaseServices;
    return 1;
}
