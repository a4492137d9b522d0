// JPEG 2000 pictures of texture objects (a JP2 file or a bare codestream),
// decoded from memory with openjpeg into grey or RGB pixels of 8 bits.
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/host/raster_picture.h"

namespace gfhost {

namespace {

// The caller's bytes with a read position, passed to openjpeg's callbacks as user data. The struct
// does not own the bytes. The callbacks keep pos at or below size, so size - pos cannot wrap.
struct Memory {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

OPJ_SIZE_T readFn(void* buf, OPJ_SIZE_T n, void* user) {
    auto* m = static_cast<Memory*>(user);
    // openjpeg takes -1, not 0, as the end of a stream. A read that meets the end partway returns
    // the shorter count first.
    if (m->pos >= m->size) return OPJ_SIZE_T(-1);  // the end of the data
    const size_t k = std::min<size_t>(n, m->size - m->pos);
    memcpy(buf, m->data + m->pos, k);
    m->pos += k;
    return k;
}
OPJ_OFF_T skipFn(OPJ_OFF_T n, void* user) {
    auto* m = static_cast<Memory*>(user);
    if (n < 0) {
        // Skips stop at either end of the data and report the distance really moved: from pos 10 a
        // skip of -25 lands on 0 and returns -10.
        const size_t back = std::min<size_t>(size_t(-n), m->pos);
        m->pos -= back;
        return -OPJ_OFF_T(back);
    }
    const size_t k = std::min<size_t>(size_t(n), m->size - m->pos);
    m->pos += k;
    return OPJ_OFF_T(k);
}
OPJ_BOOL seekFn(OPJ_OFF_T to, void* user) {
    auto* m = static_cast<Memory*>(user);
    if (to < 0 || uint64_t(to) > m->size) return OPJ_FALSE;
    m->pos = size_t(to);
    return OPJ_TRUE;
}

void onMessage(const char*, void*) {}
void onError(const char* msg, void* user) {
    auto* why = static_cast<std::string*>(user);
    // The first message wins, so why must be empty when decoding starts.
    if (why && why->empty() && msg) {
        *why = std::string("openjpeg: ") + msg;
        while (!why->empty() && why->back() == '\n') why->pop_back();
    }
}

// Releases whatever was created on each return path; a pointer stays null until its call has
// delivered an object.
struct Owned {
    opj_stream_t* stream = nullptr;
    opj_codec_t* codec = nullptr;
    opj_image_t* image = nullptr;
    ~Owned() {
        if (image) opj_image_destroy(image);
        if (codec) opj_destroy_codec(codec);
        if (stream) opj_stream_destroy(stream);
    }
};

// A component's sample for pixel (x, y) of the full picture, brought to 8 bits.
int sample8(const opj_image_comp_t& c, uint32_t x, uint32_t y, uint32_t W, uint32_t H) {
    // A component may hold fewer samples than the picture has pixels, so the position is scaled:
    // with W = 101 and c.w = 51, x = 100 gives 100 * 51 / 101 = 50, the last column. The product
    // needs 64 bits, and c.w must not be 0.
    const uint32_t cx = std::min<uint32_t>(c.w - 1, uint32_t(uint64_t(x) * c.w / W));
    const uint32_t cy = std::min<uint32_t>(c.h - 1, uint32_t(uint64_t(y) * c.h / H));
    int64_t v = c.data[size_t(cy) * c.w + cx];
    // Signed samples are moved up by half the range: at 8 bits, -128 becomes 0 and 0 becomes 128.
    if (c.sgnd) v += int64_t(1) << (c.prec - 1);
    const int64_t max = (int64_t(1) << c.prec) - 1;
    v = std::clamp<int64_t>(v, 0, max);
    // Other depths are scaled in integers, rounding down: at 12 bits 4095 gives 255 and 2048 gives
    // 127; at 1 bit 1 gives 255.
    return int(max == 255 ? v : v * 255 / max);
}

// Adding 0.5 before the cast cuts the fraction rounds to the nearest value; the clamp must come
// before the cast, since the colour formulas can leave 0 to 255.
uint8_t clamp8(double v) { return uint8_t(std::clamp(v + 0.5, 0.0, 255.0)); }

}  // namespace

bool decodeJpeg2000(const uint8_t* data, size_t size, DecodedPixels* out, std::string* why) {
    why->clear();
    if (!data || size < 12) {
        *why = "too short for JPEG 2000 data";
        return false;
    }
    static const uint8_t kCodestream[4] = {0xFF, 0x4F, 0xFF, 0x51};
    // Whatever does not start with these four bytes goes to the JP2 codec, whose header read then
    // turns foreign data away.
    const OPJ_CODEC_FORMAT format = memcmp(data, kCodestream, 4) == 0 ? OPJ_CODEC_J2K : OPJ_CODEC_JP2;
    // Declared before o, so that it outlives the stream that points to it.
    Memory mem{data, size, 0};
    Owned o;
    o.stream = opj_stream_create(1 << 16, OPJ_TRUE);
    o.codec = opj_create_decompress(format);
    if (!o.stream || !o.codec) {
        *why = "out of memory";
        return false;
    }
    opj_stream_set_user_data(o.stream, &mem, nullptr);
    opj_stream_set_user_data_length(o.stream, size);
    opj_stream_set_read_function(o.stream, readFn);
    opj_stream_set_skip_function(o.stream, skipFn);
    opj_stream_set_seek_function(o.stream, seekFn);
    opj_set_info_handler(o.codec, onMessage, nullptr);
    opj_set_warning_handler(o.codec, onMessage, nullptr);
    opj_set_error_handler(o.codec, onError, why);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(o.codec, &params) || !opj_read_header(o.stream, o.codec, &o.image) || !o.image) {
        if (why->empty()) *why = "not JPEG 2000 data";
        return false;
    }
    // Reversed corners would wrap here, so the next test compares the corners themselves before W
    // and H are used.
    const uint64_t W = uint64_t(o.image->x1) - o.image->x0, H = uint64_t(o.image->y1) - o.image->y0;
    if (o.image->x1 <= o.image->x0 || o.image->y1 <= o.image->y0 || o.image->numcomps == 0) {
        *why = "picture without pixels";
        return false;
    }
    // Checked after the header but before opj_decode, so an oversized picture costs no sample
    // memory.
    if (W * H > kMaxPicturePixels) {
        *why = "picture of " + std::to_string(W) + " x " + std::to_string(H) + " pixels is too large";
        return false;
    }
    if (!opj_decode(o.codec, o.stream, o.image) || !opj_end_decompress(o.codec, o.stream)) {
        if (why->empty()) *why = "JPEG 2000 data cannot be decoded";
        return false;
    }
    const opj_image_t& img = *o.image;
    for (uint32_t i = 0; i < img.numcomps; ++i) {
        const opj_image_comp_t& c = img.comps[i];
        // sample8 relies on this: it subtracts 1 from w, h and prec and shifts by prec. Components
        // that are not drawn are checked too.
        if (!c.data || c.w == 0 || c.h == 0 || c.prec < 1 || c.prec > 31) {
            *why = "JPEG 2000 component without samples";
            return false;
        }
    }
    const uint32_t w = uint32_t(W), h = uint32_t(H);
    // With fewer than three components, or a grey colour space, only component 0 is shown; a
    // second one is ignored.
    const bool colour = img.numcomps >= 3 && img.color_space != OPJ_CLRSPC_GRAY;
    out->width = w;
    out->height = h;
    out->orientation = 1;
    out->channels = colour ? 3 : 1;
    out->indexBits = 8;
    try {
        out->data.resize(size_t(w) * h * size_t(out->channels));
    } catch (const std::bad_alloc&) {
        *why = "picture too large for memory";
        return false;
    }
    if (!colour) {
        // One-channel data are palette indices, so grey needs a ramp in which entry i is the grey
        // i.
        out->palette.resize(256 * 3);
        for (int i = 0; i < 256; ++i) memset(&out->palette[size_t(i) * 3], i, 3);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) out->data[size_t(y) * w + x] = uint8_t(sample8(img.comps[0], x, y, w, h));
        return true;
    }
    const bool cmyk = img.color_space == OPJ_CLRSPC_CMYK && img.numcomps >= 4;
    const bool ycc = img.color_space == OPJ_CLRSPC_SYCC || img.color_space == OPJ_CLRSPC_EYCC;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            int a = sample8(img.comps[0], x, y, w, h), b = sample8(img.comps[1], x, y, w, h),
                c = sample8(img.comps[2], x, y, w, h);
            uint8_t* p = &out->data[(size_t(y) * w + x) * 3];
            if (cmyk) {
                const int k = sample8(img.comps[3], x, y, w, h);
                // Ink and black add up and stop at full cover: 50 + 30 leaves 175, while 100 + 200
                // is cut to 255 and leaves 0.
                p[0] = uint8_t(255 - std::min(255, a + k));
                p[1] = uint8_t(255 - std::min(255, b + k));
                p[2] = uint8_t(255 - std::min(255, c + k));
            } else if (ycc) {
                // Chroma is centred on 128, which is also where sample8 puts the zero of signed
                // 8-bit components.
                const double cb = b - 128.0, cr = c - 128.0;
                p[0] = clamp8(a + 1.402 * cr);
                p[1] = clamp8(a - 0.344136 * cb - 0.714136 * cr);
                p[2] = clamp8(a + 1.772 * cb);
            } else {
                p[0] = uint8_t(a), p[1] = uint8_t(b), p[2] = uint8_t(c);
            }
        }
    return true;
}

}  // namespace gfhost
