// Producing the picture of a 4000 x 4000 RGB Flate image through the
// leafwright plug-in: the stream is opened as a host opens it, which decodes
// the image and writes its TIFF file, and the file is read out.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/gf_objects.h"
#include "common/gf_services.h"
#include "bench/pdf_plugin.h"
#include "platform/host/host.h"

namespace {

constexpr int kSide = 4000;

std::string MakeDocument() {
    // A smooth gradient with some noise: compresses like a photograph would
    // not, but keeps the file small enough to build quickly.
    std::string pixels(size_t(kSide) * kSide * 3, '\0');
    uint32_t seed = 12345;
    for (size_t i = 0; i < pixels.size(); ++i) {
        seed = seed * 1103515245 + 12345;
        pixels[i] = char(((i / 3) % kSide) / 16 + ((seed >> 16) & 7));
    }
    uLongf size = compressBound(pixels.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(pixels.data()),
              pixels.size(), 6);
    packed.resize(size);

    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets(7, 0);
    auto obj = [&](int num, const std::string& body) {
        offsets[num] = out.size();
        out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /XObject << /Im1 5 0 R >> >> "
           "/Contents 4 0 R >>");
    const std::string content = "q 400 0 0 400 0 0 cm /Im1 Do Q";
    obj(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    obj(5, "<< /Type /XObject /Subtype /Image /Width 4000 /Height 4000 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
           "/Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream");
    size_t xref = out.size();
    out += "xref\n0 6\n0000000000 65535 f \n";
    char line[32];
    for (int n = 1; n <= 5; ++n) {
        snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[n]);
        out += line;
    }
    out += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Resident-set figures of this process in bytes, from /proc/self/status:
// "VmRSS" (now) or "VmHWM" (the peak since the last reset). -1 when unknown.
int64_t StatusBytes(const char* key) {
    FILE* f = fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    int64_t kb = -1;
    const size_t n = strlen(key);
    while (fgets(line, sizeof line, f) != nullptr) {
        if (strncmp(line, key, n) == 0 && line[n] == ':') {
            kb = strtoll(line + n + 1, nullptr, 10);
            break;
        }
    }
    fclose(f);
    return kb < 0 ? -1 : kb * 1024;
}

// Starts a new peak: the kernel sets VmHWM back to the current VmRSS.
bool ResetPeak() {
    FILE* f = fopen("/proc/self/clear_refs", "w");
    if (f == nullptr) return false;
    bool ok = fputs("5", f) >= 0;
    return fclose(f) == 0 && ok;
}

void BM_PictureOfLargeFlateImage(benchmark::State& state) {
    const std::string doc = MakeDocument();
    bench::PdfPlugin plugin;
    if (!plugin.ok()) {
        state.SkipWithError(plugin.error.c_str());
        return;
    }
    gfhost::Host& host = plugin.host;
    auto start = plugin.start;
    auto get = plugin.get;
    auto shut = plugin.shut;
    _GFTPgfifServices* t = host.objServices();
    std::vector<char> buf(1 << 20);
    int64_t pictureBytes = 0;
    int64_t peakGrowth = -1;
    for (auto _ : state) {
        _GFTPprofile profile = host.makeProfile(0);
        _GFTPIOobj* stream = host.memoryStream(doc.data(), doc.size());
        // The memory the plug-in adds while it opens, decodes and hands out
        // the picture: the peak resident set over the resident set before.
        state.PauseTiming();
        const int64_t before = ResetPeak() ? StatusBytes("VmRSS") : -1;
        state.ResumeTiming();
        void* h = start(stream, &profile);
        if (h == nullptr) {
            state.SkipWithError("the document did not open");
            gfhost::Host::releaseStream(stream);
            return;
        }
        int64_t read = 0;
        while (_GFTPobject* o = get(h)) {
            if (o->objectID == textureObjID && o->u.texture.pStream) {
                _GFTPIOobj* s = o->u.texture.pStream;
                if (s->qnOpenFunc(s)) {
                    int n;
                    while ((n = s->qnReadFunc(s, buf.data(), int(buf.size()))) > 0) read += n;
                    s->qnCloseFunc(s);
                }
            }
            t->GFdestroyObject(t, o);
        }
        state.PauseTiming();
        const int64_t peak = before >= 0 ? StatusBytes("VmHWM") : -1;
        if (peak >= 0 && peak - before > peakGrowth) peakGrowth = peak - before;
        state.ResumeTiming();
        shut(h);
        gfhost::Host::releaseStream(stream);
        if (read < int64_t(kSide) * kSide * 3) {
            state.SkipWithError("the picture was not produced");
            return;
        }
        pictureBytes += read;
    }
    // Bytes of decoded image per second (the TIFF file is as large plus its header).
    state.SetBytesProcessed(pictureBytes);
    // The most any iteration added, in MB and in decoded images (48 MB each):
    // the goal is no more than two.
    const double image = double(kSide) * kSide * 3;
    if (peakGrowth >= 0) {
        state.counters["peak_MB"] = double(peakGrowth) / 1e6;
        state.counters["peak_images"] = double(peakGrowth) / image;
    }
    state.counters["compressed_MB"] = double(doc.size()) / 1e6;
}

BENCHMARK(BM_PictureOfLargeFlateImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
