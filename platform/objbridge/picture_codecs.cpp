/*
 * Recognises PNG and JPEG data and moves pictures between those formats and packed RGB bytes,
 * using libpng's simplified API and libjpeg. The decoders check the size in the header against
 * kMaxPixels before they size the pixel vector, so a false result may leave the output partly
 * filled. The encoders need pic.rgb to hold width * height * 3 bytes, as rows are read from it
 * without a check. libjpeg errors come back to the calling function through JpegError and longjmp.
 */
#include "platform/objbridge/picture_codecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace objbridge {

bool isPng(const uint8_t* data, size_t size) { return size >= 8 && memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0; }
bool isJpeg(const uint8_t* data, size_t size) { return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF; }

namespace {
// The 64-bit product cannot wrap: 65536 x 65536 would be 0 in 32 bits. 8192 x 8192 is exactly the
// limit and passes.
bool sizeFits(uint64_t w, uint64_t h) { return w > 0 && h > 0 && w * h <= kMaxPixels; }
}  // namespace

bool decodePng(const uint8_t* data, size_t size, RgbPicture* out) {
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, size)) return false;
    if (!sizeFits(img.width, img.height)) {
        png_image_free(&img);
        return false;
    }
    // PNG_IMAGE_SIZE depends on the format, so this is set first; 10 x 4 pixels then give 120
    // bytes.
    img.format = PNG_FORMAT_RGB;
    out->width = img.width;
    out->height = img.height;
    out->rgb.assign(PNG_IMAGE_SIZE(img), 0);
    // Transparent pixels are composed over white, as a page shows them.
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&img, &white, out->rgb.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    return true;
}

bool encodePng(const RgbPicture& pic, std::vector<uint8_t>* out) {
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = pic.width;
    img.height = pic.height;
    img.format = PNG_FORMAT_RGB;
    png_alloc_size_t n = 0;
    // This first pass has no output buffer and only yields the size; the second writes the bytes.
    if (!png_image_write_get_memory_size(img, n, 0, pic.rgb.data(), 0, nullptr)) return false;
    out->resize(n);
    if (!png_image_write_to_memory(&img, out->data(), &n, 0, pic.rgb.data(), 0, nullptr)) return false;
    out->resize(n);
    return true;
}

namespace {
// mgr must stay the first member, since jpegFail casts the library's err pointer back to
// JpegError.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};
// error_exit must not return to libjpeg, and the default one ends the process.
void jpegFail(j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
void jpegQuiet(j_common_ptr, int) {}
}  // namespace

// No C++ object with a destructor lives between setjmp and the library
// calls that may jump back: the pixels are kept in the caller's vector,
// sized before the jump target can be reached again.
bool decodeJpeg(const uint8_t* data, size_t size, RgbPicture* out) {
    jpeg_decompress_struct d;
    JpegError err;
    d.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK || !sizeFits(d.image_width, d.image_height)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    // Set between reading the header and starting, so that grey sources also come out as three
    // bytes a pixel, as the row arithmetic below expects.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    out->width = d.output_width;
    out->height = d.output_height;
    out->rgb.assign(size_t(out->width) * out->height * 3, 0);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out->rgb.data() + size_t(d.output_scanline) * out->width * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

bool encodeJpeg(const RgbPicture& pic, int quality, std::vector<uint8_t>* out) {
    jpeg_compress_struct c;
    JpegError err;
    unsigned char* buf = nullptr;
    unsigned long len = 0;
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        free(buf);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &buf, &len);
    c.image_width = pic.width;
    c.image_height = pic.height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, and they would overwrite a quality set earlier.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pic.rgb.data()) + size_t(c.next_scanline) * pic.width * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // buf and len are final only after jpeg_finish_compress; the library leaves freeing buf to its
    // caller.
    out->assign(buf, buf + len);
    free(buf);
    return true;
}

}  // namespace objbridge
