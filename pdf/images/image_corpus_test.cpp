// Pictures of real files, read through the plug-in's picture streams, against
// poppler's pdfimages: every TIFF is read by libtiff; data that the reader
// passes on unchanged (JPEG, JPEG 2000, CCITT, JBIG2 segments) equals what
// "pdfimages -all" extracts, and uncompressed samples equal the pixels of
// "pdfimages -png".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "pdf/images/picture_probe.h"
#include "pdf/images/png_reader.h"
#include "pdf/images/tiff_check.h"
#include "platform/host/raster_picture.h"
#include "platform/testing/corpus_path.h"
#include "platform/testing/scratch_dir.h"

namespace {

// One parameterised test drives everything here: it collects the plug-in's pictures, pairs them by
// position with the rows of the pdfimages listing, and picks the comparison from the encoding
// named in the row. Both sides must therefore follow the same order. The extracted files have to
// be on disk before the pairing loop starts, since the loop builds their names from each row's
// number. A TIFF picture is parsed and its strips joined, and the joined bytes then go to a byte
// comparison or, when uncompressed, to the pixel comparison.
std::string Corpus(const std::string& name) {
    return docsuite::CorpusPdfDir() + name;
}

// Returns what the command writes to standard output. The exit status is dropped and a failed
// popen gives an empty string, so callers notice a failure only by the missing output.
std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    // The count from fread decides how much is appended, so output containing NUL bytes stays
    // whole.
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // Waits for the command to end; the test relies on this when it reads the files pdfimages has
    // written.
    pclose(p);
    return out;
}

// A file that cannot be opened reads as empty. The JBIG2 branch depends on this: an image without
// a jb2g file simply has no globals to put in front.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// One row of the listing. num is the number pdfimages puts into the names of extracted files, not
// a PDF object number.
struct Listed {
    int num = 0;
    std::string type, color, enc;
    int width = 0, height = 0, bpc = 0;
};

std::vector<Listed> List(const std::string& pdf) {
    std::vector<Listed> v;
    std::istringstream in(Shell("pdfimages -list '" + pdf + "' 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        int page;
        Listed l;
        std::string comp;
        // The heading and the dashed rule fail at the integer page column and are skipped. Columns
        // after the encoding stay unread.
        if (!(ls >> page >> l.num >> l.type >> l.width >> l.height >> l.color >> comp >> l.bpc >> l.enc)) continue;
        // Other types, such as smask, are dropped without renumbering: rows 0 image, 1 smask, 2
        // image leave two entries with num 0 and 2, which still match the file names.
        if (l.type == "image" || l.type == "stencil") v.push_back(l);
    }
    return v;
}

// The number is padded to at least three digits: prefix "a", number 7 and "jpg" give dir +
// "/a-007.jpg".
std::string Extracted(const std::string& dir, const char* prefix, int num, const char* ext) {
    char name[64];
    snprintf(name, sizeof name, "/%s-%03d.%s", prefix, num, ext);
    return dir + name;
}

// The image data of a TIFF we wrote: its strips joined.
std::vector<uint8_t> Strips(const std::vector<uint8_t>& file, const tiffcheck::File& f) {
    std::vector<uint8_t> data;
    // Fields 273 (StripOffsets) and 279 (StripByteCounts) run in parallel: entry i of both
    // describes strip i.
    auto offsets = f.fields.find(273), counts = f.fields.find(279);
    if (offsets == f.fields.end() || counts == f.fields.end()) return data;
    for (size_t i = 0; i < offsets->second.values.size(); ++i) {
        size_t at = offsets->second.values[i], n = counts->second.values[i];
        // One strip reaching past the end voids the whole result, so a partial join is never
        // compared.
        if (at + n > file.size()) return {};
        data.insert(data.end(), file.begin() + at, file.begin() + at + n);
    }
    return data;
}

// Uncompressed samples against the PNG of the same image.
void ComparePixels(const std::vector<uint8_t>& samples, const tiffcheck::File& f, const pngread::Image& png) {
    // A failed ASSERT leaves only this helper; the caller's loop goes on to the next picture with
    // the failure recorded.
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, f.first(256));
    ASSERT_EQ(png.height, f.first(257));
    const uint32_t photometric = f.first(262);
    const uint32_t bits = f.first(258);
    if (photometric == 3) {
        // Palette images: pdfimages writes the looked-up colours.
        ASSERT_EQ(png.colorType, 2);
        ASSERT_EQ(bits, 8u) << "palette comparison handles 8-bit indexes";
        // A TIFF colour map holds all reds, then all greens, then all blues, as 16-bit values.
        // With n = 256, the green of index 5 is map[256 + 5], and its high byte is the 8-bit
        // colour.
        const std::vector<uint32_t>& map = f.fields.at(320).values;
        const size_t n = map.size() / 3;
        ASSERT_EQ(samples.size(), size_t(png.width) * png.height);
        for (size_t i = 0; i < samples.size(); ++i) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(png.rows[3 * i + c], map[c * n + samples[i]] >> 8) << "pixel " << i;
            }
        }
        return;
    }
    // At equal depth the buffers are compared whole, including the padding bits at row ends.
    if (uint32_t(png.bitDepth) == bits) {
        ASSERT_EQ(png.rows.size(), samples.size());
        EXPECT_TRUE(png.rows == samples) << "samples differ from pdfimages -png";
        return;
    }
    // pdfimages widens 2- and 4-bit samples to 8 bits (v * 255 / max).
    ASSERT_EQ(png.bitDepth, 8);
    ASSERT_TRUE(bits == 2 || bits == 4);
    // The maximum is 3 or 15; both divide 255, so the widening below never rounds.
    const uint32_t max = (1u << bits) - 1;
    const size_t perRow = size_t(png.width) * png.channels;
    // Rows start on whole bytes: 5 samples of 4 bits are 20 bits, hence 3 bytes.
    const size_t rowBytes = (perRow * bits + 7) / 8;
    ASSERT_EQ(samples.size(), rowBytes * png.height);
    for (size_t y = 0; y < png.height; ++y) {
        for (size_t x = 0; x < perRow; ++x) {
            size_t bit = x * bits;
            // Samples are packed from the high bit down. With 4 bits, sample 1 starts at bit 4, so
            // the shift is 8 - 4 - 4 = 0 and the low nibble is taken; a value of 5 widens to 85.
            uint32_t v = (samples[y * rowBytes + bit / 8] >> (8 - bits - bit % 8)) & max;
            ASSERT_EQ(png.rows[y * perRow + x], v * 255 / max) << "row " << y << " sample " << x;
        }
    }
}

// A document and the shift between the two lists: row i is compared with picture i + extraFirst.
// With 1, picture 0 is counted but not compared.
struct CorpusCase {
    const char* file;
    // Pictures painted before the first one pdfimages lists: images whose
    // names poppler refuses (a "#" not followed by two hex digits) are
    // drawn here under the name the file gives.
    size_t extraFirst;
};

class CorpusPictures : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusPictures, MatchPdfimages) {
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    const CorpusCase c = GetParam();
    const std::string pdf = Corpus(c.file);
    ASSERT_TRUE(tiffcheck::haveTiffinfo()) << "libtiff-tools is installed by scripts/setup.sh";
    // Checked up front because the later calls discard error output, and a missing tool would look
    // like a document without images.
    ASSERT_EQ(std::system("command -v pdfimages >/dev/null 2>&1"), 0) << "poppler-utils is installed by scripts/setup.sh";

    picprobe::Run run = picprobe::RunPlugin(pdf);
    ASSERT_TRUE(run.started) << "the plug-in did not open " << pdf;
    std::vector<Listed> listed = List(pdf);
    ASSERT_FALSE(listed.empty());
    // The loop pairs by index, so equal counts also keep run.pictures[k] in range.
    ASSERT_EQ(run.pictures.size(), listed.size() + c.extraFirst) << "pictures painted against images pdfimages lists";

    const docsuite::testing::ScratchDir scratch("pdfimg-corpus");
    const std::string& dir = scratch.path();
    // Two extractions with the same numbering: "p" holds every image as PNG for pixels, "a" holds
    // the data in their embedded form.
    Shell("pdfimages -png '" + pdf + "' " + dir + "/p 2>/dev/null");
    Shell("pdfimages -all '" + pdf + "' " + dir + "/a 2>/dev/null");

    for (size_t i = 0; i < listed.size(); ++i) {
        const Listed& l = listed[i];
        const size_t k = i + c.extraFirst;
        const picprobe::Picture& p = run.pictures[k];
        SCOPED_TRACE("picture " + std::to_string(k) + " (" + l.enc + ", " + l.color + ")");
        // Numbers count from 1 while names count from 0.
        EXPECT_EQ(p.number, k + 1);
        EXPECT_EQ(p.name, "Picture" + std::to_string(k));
        EXPECT_TRUE(p.fillFollows);
        EXPECT_TRUE(p.rectFollows);
        ASSERT_TRUE(p.opened);
        ASSERT_EQ(p.size, int64_t(p.bytes.size()));
        ASSERT_FALSE(p.bytes.empty());
        // JPEG 2000 data are the picture itself, without a TIFF around them, so this branch leaves
        // before the TIFF checks.
        if (l.enc == "jpx") {
            EXPECT_EQ(p.format, 60u);
            EXPECT_TRUE(p.bytes == ReadFile(Extracted(dir, "a", l.num, "jp2")));
            continue;
        }
        EXPECT_EQ(p.format, 19u);
        // No TIFF codec decodes JBIG2 data: libtiff reads the file's fields only.
        EXPECT_EQ(tiffcheck::libtiffErrors(p.bytes, l.enc != "jbig2"), "");
        tiffcheck::File f = tiffcheck::parse(p.bytes);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.first(256), uint32_t(l.width));
        EXPECT_EQ(f.first(257), uint32_t(l.height));
        // Turned images keep their samples; the Orientation field turns them.
        EXPECT_GE(f.first(274), 1u);
        EXPECT_LE(f.first(274), 8u);
        std::vector<uint8_t> data = Strips(p.bytes, f);
        const uint32_t compression = f.first(259);
        if (l.enc == "jpeg") {
            EXPECT_EQ(compression, 7u);
            EXPECT_TRUE(data == ReadFile(Extracted(dir, "a", l.num, "jpg")));
        } else if (l.enc == "ccitt") {
            // The listing says "ccitt" for all fax variants, so each of the three TIFF fax codes
            // is accepted.
            EXPECT_TRUE(compression == 2 || compression == 3 || compression == 4);
            EXPECT_TRUE(data == ReadFile(Extracted(dir, "a", l.num, "ccitt")));
        } else if (l.enc == "jbig2") {
            EXPECT_EQ(compression, 32324u);
            std::vector<uint8_t> embedded = ReadFile(Extracted(dir, "a", l.num, "jb2e"));
            std::vector<uint8_t> globals = ReadFile(Extracted(dir, "a", l.num, "jb2g"));
            // Globals go first because the embedded segments may refer to them.
            std::vector<uint8_t> expected(globals);
            expected.insert(expected.end(), embedded.begin(), embedded.end());
            // The 13 bytes before the segments are not compared, and further data may follow the
            // expected ones.
            ASSERT_GE(data.size(), 13 + expected.size());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data.begin() + 13));
            // The host's drawing context decodes the wrapped file to the
            // pixels poppler decodes (its PNG: 1-bit grey, 0 black).
            gfhost::DecodedPixels px;
            std::string why;
            ASSERT_TRUE(gfhost::decodeTiff(p.bytes.data(), p.bytes.size(), &px, &why)) << why;
            pngread::Image png = pngread::Read(Extracted(dir, "p", l.num, "png"));
            ASSERT_TRUE(png.ok);
            ASSERT_EQ(png.bitDepth, 1);
            ASSERT_EQ(px.width, png.width);
            ASSERT_EQ(px.height, png.height);
            ASSERT_EQ(px.channels, 1);
            size_t black = 0;
            for (uint32_t y = 0; y < png.height; ++y) {
                for (uint32_t x = 0; x < png.width; ++x) {
                    const int want = (png.rows[y * png.rowBytes + x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
                    // The decoded data hold one palette index per pixel without row padding,
                    // unlike the packed PNG rows. Only the first component of the palette entry is
                    // compared, and at() throws for an index beyond the palette.
                    const int got = px.palette.at(size_t(px.data[size_t(y) * px.width + x]) * 3);
                    ASSERT_EQ(got, want) << "pixel " << x << ", " << y;
                    black += want == 0;
                }
            }
            EXPECT_GT(black, 0u);  // the page draws something
        } else {
            // Any other listed encoding must arrive decoded.
            ASSERT_EQ(compression, 1u);
            ComparePixels(data, f, pngread::Read(Extracted(dir, "p", l.num, "png")));
        }
    }
}

// A new document takes 0 unless extra pictures come before the first listed one; extras further on
// would shift the pairing.
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusPictures,
                         ::testing::Values(CorpusCase{"imagemagick-penguin.pdf", 0},
                                           CorpusCase{"tiff2pdf-ccitt-g4-3p.pdf", 0}, CorpusCase{"img2pdf-jpeg.pdf", 0},
                                           CorpusCase{"img2pdf-jpx.pdf", 0}, CorpusCase{"powerpoint2016-shading.pdf", 0},
                                           CorpusCase{"qpdf-name-pound-images.pdf", 1},
                                           CorpusCase{"pdfjs-bitmap-template3.pdf", 0},
                                           CorpusCase{"qpdf-nested-form-xobjects-inline-images-ii-all.pdf", 0},
                                           CorpusCase{"reportlab-userguide-134p.pdf", 0},
                                           CorpusCase{"gs10-pdf17-17p.pdf", 0},
                                           CorpusCase{"distiller4-ccitt-type1c-31p.pdf", 0},
                                           CorpusCase{"tex-pdfetex-jpeg-textannot-42p.pdf", 0}));

}  // namespace
