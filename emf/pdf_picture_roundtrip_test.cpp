// Pictures through both plug-ins and the host's drawing context: a PDF page
// with images converts into an EMF file with a bitmap record whose picture has
// the image's size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emf/testing/emf_walker.h"
#include "emf/testing/filterhost_run.h"
#include "platform/testing/corpus_path.h"

namespace {

// Converts page 1 of each listed PDF and compares the first bitmap record of the EMF with the
// width, height and bit depth given here. The header fields are read by their byte offsets in the
// record, and the byte count is worked out from the same three numbers. Only the first bitmap is
// compared, so later ones may differ.
struct PictureCase {
    const char* file;
    int32_t width, height;  // of the first picture on page 1
    uint16_t bits;
};

class PdfPictureRoundTrip : public testing::TestWithParam<PictureCase> {};

TEST_P(PdfPictureRoundTrip, PageOneHasTheImageAsABitmap) {
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    const std::string missing = emftest::endToEndMissing();
    if (!missing.empty()) GTEST_SKIP() << missing << "; the PDF-to-EMF picture check needs it";
    const PictureCase& c = GetParam();
    std::vector<uint8_t> emf;
    std::string error;
    ASSERT_TRUE(emftest::pageOneEmf(emftest::corpusPdf(c.file), &emf, &error)) << error;
    const emfwalk::Walk w = emfwalk::walk(emf);
    ASSERT_TRUE(w.ok()) << w.errorText();
    const std::vector<const emfwalk::Record*> bitmaps = w.all(emfwalk::EMR_STRETCHDIBITS);
    ASSERT_FALSE(bitmaps.empty());
    const emfwalk::Record& r = *bitmaps.front();
    // Offset of the bitmap header from the start of the record; width and height follow its 4-byte
    // size field.
    const uint32_t bmi = r.u32(48);
    EXPECT_EQ(r.i32(bmi + 4), c.width);
    EXPECT_EQ(r.i32(bmi + 8), c.height);
    // This word holds the planes in its low half and the bits per pixel in its high half:
    // 0x00180001 gives 24.
    EXPECT_EQ(r.u32(bmi + 12) >> 16, c.bits);
    // Lines are padded to 32 bits: 81 pixels of 24 bits are 1944 bits, hence 61 words or 244
    // bytes, and 96 lines make 23424.
    EXPECT_EQ(r.u32(60), uint32_t((c.width * c.bits + 31) / 32 * 4 * c.height)) << "bits of every line";
}

INSTANTIATE_TEST_SUITE_P(Corpus, PdfPictureRoundTrip,
                         testing::Values(PictureCase{"imagemagick-penguin.pdf", 81, 96, 24},
                                         PictureCase{"tiff2pdf-ccitt-g4-3p.pdf", 1275, 1650, 1}),
                         [](const testing::TestParamInfo<PictureCase>& i) {
                             std::string n = i.param.file;
                             // Drops ".pdf"; test names allow only letters, digits and
                             // underscores, so the rest is replaced below.
                             n = n.substr(0, n.size() - 4);
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace
