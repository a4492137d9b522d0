// The texture decoders as the drawing context calls them: each loads the
// host's picture library on first use, so a document without pictures never
// maps libtiff, OpenJPEG, jbig2dec and what they link.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/host/host_state.h"
#include "platform/host/pictures/pictures_entry.h"
#include "platform/host/raster_picture.h"

namespace gfhost {

namespace {

struct PictureLibrary {
    DecodePictureFn decode = nullptr;
    std::string error;
};

// The folder of the code this host is part of (an executable, or a services
// library loaded by a client): the picture library is built beside it.
std::string hostCodeFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&hostCodeFolder), &info) == 0 || info.dli_fname == nullptr) return ".";
    const std::string path = info.dli_fname;
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

const PictureLibrary& pictureLibrary() {
    static PictureLibrary library;
    static std::once_flag once;
    std::call_once(once, [] {
        // Beside the host's code, else in the plug-in folder. Kept loaded for
        // the life of the process, as the decoders' libraries keep state of
        // their own.
        void* handle = nullptr;
        for (const std::string& folder : {hostCodeFolder(), pluginDirectory()}) {
            if (folder.empty()) continue;
            handle = dlopen((folder + "/" + kPictureLibrary).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
            if (handle != nullptr) break;
            const char* e = dlerror();
            library.error = "the picture library cannot be loaded: " + std::string(e ? e : kPictureLibrary);
        }
        if (handle == nullptr) return;
        library.error.clear();
        library.decode = reinterpret_cast<DecodePictureFn>(dlsym(handle, kPictureEntry));
        if (library.decode == nullptr) library.error = "the picture library has no " + std::string(kPictureEntry);
    });
    return library;
}

bool decode(PictureKind kind, const uint8_t* data, size_t size, bool whiteIsZero, DecodedPixels* out,
            std::string* why) {
    const PictureLibrary& library = pictureLibrary();
    if (library.decode == nullptr) {
        *why = library.error;
        return false;
    }
    return library.decode(kind, data, size, whiteIsZero, out, why);
}

}  // namespace

bool decodeTiff(const uint8_t* data, size_t size, DecodedPixels* out, std::string* why) {
    return decode(kPictureTiff, data, size, false, out, why);
}

bool decodeJpeg2000(const uint8_t* data, size_t size, DecodedPixels* out, std::string* why) {
    return decode(kPictureJpeg2000, data, size, false, out, why);
}

bool decodeJbig2(const uint8_t* data, size_t size, bool whiteIsZero, DecodedPixels* out, std::string* why) {
    return decode(kPictureJbig2, data, size, whiteIsZero, out, why);
}

}  // namespace gfhost
