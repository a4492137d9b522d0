// Images of documents built in code, through the plug-in on the stand-in
// host: the objects emitted, the picture streams and the TIFF files in them,
// and hostile image dictionaries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "pdf/images/image_fixtures.h"
#include "pdf/images/picture_probe.h"
#include "pdf/images/tiff_check.h"
#include "pdf/testing/pdf_builder.h"
#include "platform/testing/scratch_dir.h"

namespace {

using picprobe::Picture;

// Each test describes a page as a Doc, mostly through OneImage; Build turns it into PDF bytes and
// RunDoc feeds them to the plug-in from memory. The run that comes back holds the ids of the
// emitted objects in order and the pictures read from their streams. Tests look up TIFF fields by
// tag number, join the strips to compare them with the source data, and let libtiff read the file.
// Source data come from fixed patterns, so expected values are computed from the input. Malformed
// input must still give a run that ends with nxtPageObjID.
struct Doc {
    std::string content;
    std::string xobjects;  // inside /XObject << >>
    std::vector<std::pair<int, std::string>> objects;  // extra objects, bodies given
    std::string pageExtra;
};

// Objects 1 to 4 are used here, so the bodies in d.objects are numbered from 5. The page has no
// font resources, unlike the pages of the seed fixtures.
std::string Build(const Doc& d) {
    pdftest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << " + d.xobjects +
                 " >> >> /Contents 4 0 R " + d.pageExtra + " >>");
    b.Stream(4, "", d.content);
    for (auto& [num, body] : d.objects) b.Obj(num, body);
    b.ClassicXref("/Root 1 0 R");
    return b.Bytes();
}

// An image stream object body: dictionary entries and raw data (Flate when asked).
std::string ImageObj(const std::string& dict, const std::string& data, bool flate = false) {
    std::string bytes = flate ? pdftest::Deflate(data) : data;
    return "<< /Type /XObject /Subtype /Image " + dict + (flate ? " /Filter /FlateDecode" : "") + " /Length " +
           std::to_string(bytes.size()) + " >>\nstream\n" + bytes + "\nendstream";
}

// A repeatable byte pattern: with seed 1 it starts 7, 20, 33. The i >> 7 term keeps it from
// repeating every 256 bytes: byte 256 is 9, not 7, so data shifted by a whole block would show.
std::string Pixels(size_t n, int seed = 1) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 13 + seed * 7 + (i >> 7)) & 0xFF);
    return s;
}

// The empty path goes with a pointer to the document bytes, which live in this frame until the run
// is over. onStream, when given, receives the picture streams for direct calls.
picprobe::Run RunDoc(const Doc& d, const std::string& config = "",
                     const std::function<void(_GFTPIOobj*)>& onStream = {}) {
    std::string bytes = Build(d);
    return picprobe::RunPlugin("", &bytes, config, 2000000, onStream);
}

// Offsets and counts are used without a range check, so this is for pictures the test expects to
// be well formed. A missing offsets field gives an empty result, because operator[] creates an
// empty entry.
std::vector<uint8_t> StripData(const Picture& p) {
    tiffcheck::File f = tiffcheck::parse(p.bytes);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < f.fields[273].values.size(); ++i) {
        size_t at = f.fields[273].values[i], n = f.fields[279].values[i];
        out.insert(out.end(), p.bytes.begin() + at, p.bytes.begin() + at + n);
    }
    return out;
}

// The image is always object 5 under the name /Im1; a test that adds objects starts at 6. Content
// that paints the image twice or sets a colour first replaces the default.
Doc OneImage(const std::string& imageDict, const std::string& data, bool flate = false,
             const std::string& content = "q 100 0 0 100 10 10 cm /Im1 Do Q") {
    Doc d;
    d.content = content;
    d.xobjects = "/Im1 5 0 R";
    d.objects.push_back({5, ImageObj(imageDict, data, flate)});
    return d;
}

TEST(ImagePipeline, RgbFlateImage) {
    const std::string pixels = Pixels(30000);
    picprobe::Run run = RunDoc(OneImage("/Width 100 /Height 100 /ColorSpace /DeviceRGB /BitsPerComponent 8", pixels, true));
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.pictures.size(), 1u);
    const Picture& p = run.pictures[0];
    EXPECT_EQ(p.number, 1u);
    EXPECT_EQ(p.format, 19u);
    EXPECT_EQ(p.name, "Picture0");
    EXPECT_TRUE(p.fillFollows);
    EXPECT_TRUE(p.rectFollows);
    ASSERT_TRUE(p.opened);
    EXPECT_EQ(p.size, int64_t(p.bytes.size()));
    tiffcheck::File f = tiffcheck::parse(p.bytes);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.tagOrder.size(), 13u);
    EXPECT_EQ(f.first(259), 1u);
    EXPECT_EQ(f.first(262), 2u);
    EXPECT_EQ(f.first(277), 3u);
    // Field 258 carries one depth per channel, not one for the whole pixel.
    EXPECT_EQ(f.fields[258].values, (std::vector<uint32_t>{8, 8, 8}));
    // A single strip holds everything: 100 x 100 pixels of 3 bytes are 30000.
    EXPECT_EQ(f.fields[279].values, (std::vector<uint32_t>{30000}));
    EXPECT_EQ(f.first(274), 1u);
    EXPECT_EQ(StripData(p), std::vector<uint8_t>(pixels.begin(), pixels.end()));
    EXPECT_EQ(tiffcheck::libtiffErrors(p.bytes), "");
}

// Each painting gives a picture of its own, with its own number, name and full data, even though
// both use the same object.
TEST(ImagePipeline, TwoPaintingsOfOneImage) {
    const std::string pixels = Pixels(64);
    picprobe::Run run = RunDoc(OneImage("/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8", pixels, false,
                                        "q 10 0 0 10 0 0 cm /Im1 Do Q q 20 0 0 20 50 50 cm /Im1 Do Q"));
    ASSERT_EQ(run.pictures.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(run.pictures[i].number, i + 1);
        EXPECT_EQ(run.pictures[i].name, "Picture" + std::to_string(i));
        EXPECT_EQ(StripData(run.pictures[i]), std::vector<uint8_t>(pixels.begin(), pixels.end()));
    }
}

// The picture must equal the stream's bytes; the size, colour space and depth in the dictionary
// add no wrapping.
TEST(ImagePipeline, JpegTwoThousandPassesUnchanged) {
    const std::string jpx = "\x00\x00\x00\x0CjP  \r\n\x87\n" + Pixels(200);
    picprobe::Run run = RunDoc(OneImage("/Width 10 /Height 10 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode", jpx));
    ASSERT_EQ(run.pictures.size(), 1u);
    EXPECT_EQ(run.pictures[0].format, 60u);
    EXPECT_EQ(run.pictures[0].bytes, std::vector<uint8_t>(jpx.begin(), jpx.end()));
}

// Two things flip field 262: a light paint colour, and a /Decode that starts with a number other
// than zero. Black without /Decode gives 1, one flip gives 0, and white with [1 0] flips twice and
// is back at 1. The dictionary reader's MaskPhotometric makes this choice.
TEST(ImagePipeline, ImageMaskPhotometricFollowsPaintColour) {
    struct Row {
        const char* colour;
        const char* decode;
        uint32_t photometric;
    } rows[] = {
        {"0 g", "", 1},           {"1 1 1 rg", "", 0},           {"0 g", "/Decode [1 0]", 0},
        {"0 g", "/Decode [0 1]", 1}, {"1 1 1 rg", "/Decode [1 0]", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.colour) + " " + r.decode);
        // The colour is set before the image is painted, since the fill colour at that moment
        // decides the field. Four bytes are two rows of 16 one-bit samples.
        picprobe::Run run = RunDoc(OneImage(std::string("/Width 16 /Height 2 /ImageMask true ") + r.decode,
                                            Pixels(4), false, std::string(r.colour) + " q 16 0 0 2 0 0 cm /Im1 Do Q"));
        ASSERT_EQ(run.pictures.size(), 1u);
        tiffcheck::File f = tiffcheck::parse(run.pictures[0].bytes);
        EXPECT_EQ(f.first(262), r.photometric);
        EXPECT_EQ(f.first(258), 1u);
        EXPECT_EQ(tiffcheck::libtiffErrors(run.pictures[0].bytes), "");
    }
}

// Two upper-case digits per byte, for a palette written as a hex string.
std::string Hex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    // The loop variable is unsigned so that bytes from 0x80 up do not give a negative index into
    // the digits.
    for (unsigned char c : bytes) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// The map must cover every value a sample can take, not just the palette's entries: 3 colours at 4
// bits still need 16 entries per component.
TEST(ImagePipeline, IndexedImagesGetAFullColourMap) {
    struct Row {
        int entries;
        int bits;
    } rows[] = {{256, 8}, {2, 8}, {3, 4}, {2, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE("entries " + std::to_string(r.entries) + " bits " + std::to_string(r.bits));
        const std::string palette = Pixels(size_t(3 * r.entries), 3);
        // /Indexed takes the highest index, hence entries - 1.
        const std::string dict = "/Width 16 /Height 4 /BitsPerComponent " + std::to_string(r.bits) +
                                 " /ColorSpace [/Indexed /DeviceRGB " + std::to_string(r.entries - 1) + " <" +
                                 Hex(palette) + ">]";
        // Rows are 16 * bits / 8 bytes: 8 bytes at 4 bits, so 32 for the four rows.
        picprobe::Run run = RunDoc(OneImage(dict, Pixels(size_t(16 * r.bits / 8 * 4))));
        ASSERT_EQ(run.pictures.size(), 1u);
        const Picture& p = run.pictures[0];
        tiffcheck::File f = tiffcheck::parse(p.bytes);
        ASSERT_EQ(f.first(262), 3u);
        const std::vector<uint32_t>& map = f.fields[320].values;
        const size_t n = size_t(1) << r.bits;
        ASSERT_EQ(map.size(), 3 * n);
        for (size_t i = 0; i < n; ++i) {
            size_t src = i < size_t(r.entries) ? i : size_t(r.entries) - 1;  // beyond the palette: its last colour
            // The map is stored by component, the palette by colour. With 3 entries at 4 bits, i =
            // 9 falls back to colour 2, so its green is map[16 + 9] against palette[7].
            for (int c = 0; c < 3; ++c) EXPECT_EQ(map[c * n + i] >> 8, uint8_t(palette[3 * src + c])) << i;
        }
        EXPECT_EQ(tiffcheck::libtiffErrors(p.bytes), "");
    }
}

// Group 4 data of an all-white image: one V0 code per row, then EOFB.
std::string WhiteG4(int rows) {
    // V0 is a single one bit, so a 0xFF byte covers eight rows; rows has to be a multiple of 8.
    std::string v(size_t(rows / 8), '\xFF');
    // The length is explicit because the string starts with a NUL byte. The 24 bits are the 12-bit
    // end-of-line code twice.
    v += std::string("\x00\x10\x01", 3);
    return v;
}

TEST(ImagePipeline, CcittDataGoesIntoTheTiffUndecoded) {
    // /K -1 selects Group 4, which is compression 4 in TIFF. /BlackIs1 true changes only field
    // 262, and byte alignment only the extra field checked below.
    struct Row {
        const char* parms;
        uint32_t compression, photometric;
        bool aligned;
    } rows[] = {
        {"/K -1 /Columns 64", 4, 0, false},
        {"/K -1 /Columns 64 /BlackIs1 true", 4, 1, false},
        {"/K -1 /Columns 64 /EncodedByteAlign true", 4, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.parms);
        const std::string g4 = WhiteG4(16);
        picprobe::Run run = RunDoc(OneImage(std::string("/Width 64 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 1 "
                                                        "/Filter /CCITTFaxDecode /DecodeParms << ") +
                                                r.parms + " >>",
                                            g4));
        ASSERT_EQ(run.pictures.size(), 1u);
        const Picture& p = run.pictures[0];
        tiffcheck::File f = tiffcheck::parse(p.bytes);
        EXPECT_EQ(f.first(259), r.compression);
        EXPECT_EQ(f.first(262), r.photometric);
        // Field 0xFEFE appears just when the parameters ask for byte-aligned rows; otherwise it
        // must be absent.
        EXPECT_EQ(f.fields.count(0xFEFE), r.aligned ? 1u : 0u);
        EXPECT_EQ(StripData(p), std::vector<uint8_t>(g4.begin(), g4.end()));
        EXPECT_EQ(tiffcheck::libtiffErrors(p.bytes), "");
    }
}

// Creates a uniquely named file in the scratch directory and gives its path, or an empty string
// when it cannot be created. The caller removes the file.
std::string ConfigFile(const std::string& text) {
    std::string path = docsuite::testing::ProcessScratch() / "config-XXXXXX";
    // mkstemp writes the chosen name over the X characters in place, so path holds the real name
    // afterwards.
    int fd = mkstemp(path.data());
    if (fd < 0) return "";
    close(fd);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed out.
    std::ofstream(path) << text;
    return path;
}

TEST(ImagePipeline, InlineImagesAndTheMinimumSize) {
    Doc d;
    d.content = "q 30 0 0 30 0 0 cm BI /W 3 /H 3 /CS /G /BPC 8 ID abcdefghi EI Q";
    picprobe::Run run = RunDoc(d);
    ASSERT_EQ(run.pictures.size(), 1u);
    EXPECT_EQ(run.pictures[0].name, "Picture0");
    EXPECT_EQ(StripData(run.pictures[0]), std::vector<uint8_t>({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}));
    EXPECT_EQ(tiffcheck::libtiffErrors(run.pictures[0].bytes), "");

    // The image is 3 rows high, below the minimum of 10, so it is left out while the page still
    // runs to its end.
    const std::string config = ConfigFile("[pdf_flags]\nprocess_images_with_min_height=10\n");
    picprobe::Run small = RunDoc(d, config);
    EXPECT_TRUE(small.started);
    EXPECT_TRUE(small.pictures.empty());
    EXPECT_EQ(small.ids.back(), uint32_t(nxtPageObjID));
    // A minimum equal to the width keeps the image: the limit is inclusive.
    const std::string wide = ConfigFile("[pdf_flags]\nprocess_images_with_min_width=3\n");
    EXPECT_EQ(RunDoc(d, wide).pictures.size(), 1u);
    unlink(config.c_str());
    unlink(wide.c_str());
}

// Seeking returns 1 when the position was taken and 0 when it was refused. Origins are 0 for the
// start, 1 for the current position and 2 for the end.
TEST(ImagePipeline, SeekAndTellOfAPictureStream) {
    // Filled inside the callback and compared after the run, so the test fails if the callback
    // never ran or ran for more than one stream.
    std::vector<int64_t> seen;
    RunDoc(OneImage("/Width 4 /Height 4 /ColorSpace /DeviceGray", Pixels(16)), "", [&](_GFTPIOobj* s) {
        ASSERT_EQ(s->qnOpenFunc(s), 1);
        const int64_t size = s->llSize;
        // The 16 samples alone would make 16 bytes; the TIFF header and fields add to that.
        EXPECT_GT(size, 16);
        EXPECT_EQ(s->qnSeekFunc(s, 0, 2), 1);
        seen.push_back(s->qnTellFunc(s) - size);
        char buf[8];
        // Reading at the end gives 0 bytes.
        EXPECT_EQ(s->qnReadFunc(s, buf, 8), 0);
        EXPECT_EQ(s->qnSeekFunc(s, 1, 1), 0);   // beyond the end
        EXPECT_EQ(s->qnSeekFunc(s, -1, 0), 0);  // before the start
        EXPECT_EQ(s->qnSeekFunc(s, 0, 7), 0);   // no such origin
        // The three refused seeks must leave the position where it was, at the end.
        EXPECT_EQ(s->qnTellFunc(s), size);
        EXPECT_EQ(s->qnSeekFunc(s, 2, 0), 1);
        EXPECT_EQ(s->qnReadFunc(s, buf, 2), 2);
        EXPECT_EQ(buf[1], 42);  // the version word after "MM"
        // The read left the position at 4, so going back 2 lands on 2.
        EXPECT_EQ(s->qnSeekFunc(s, -2, 1), 1);
        EXPECT_EQ(s->qnTellFunc(s), 2);
        EXPECT_EQ(s->qnCloseFunc(s), 1);
    });
    EXPECT_EQ(seen, (std::vector<int64_t>{0}));
}

// The dictionary reader gives up as soon as it finds /Mask, before it reads any size. The painting
// is still emitted, and its stream opens with size 0.
TEST(ImagePipeline, ImagesWithAMaskArePaintedEmpty) {
    Doc d = OneImage("/Width 4 /Height 4 /ColorSpace /DeviceGray /Mask [0 10]", Pixels(16));
    picprobe::Run run = RunDoc(d);
    ASSERT_EQ(run.pictures.size(), 1u);
    EXPECT_TRUE(run.pictures[0].opened);
    EXPECT_EQ(run.pictures[0].size, 0);
    EXPECT_TRUE(run.pictures[0].bytes.empty());
}

TEST(ImagePipeline, RotatedPageTurnsThePictureAndPlacesItAxisAligned) {
    Doc d = OneImage("/Width 4 /Height 2 /ColorSpace /DeviceGray", Pixels(8));
    d.pageExtra = "/Rotate 90";
    picprobe::Run run = RunDoc(d);
    ASSERT_EQ(run.pictures.size(), 1u);
    tiffcheck::File f = tiffcheck::parse(run.pictures[0].bytes);
    // Field 274 is the TIFF Orientation; the samples themselves keep their order.
    EXPECT_EQ(f.first(274), 6u);  // /Rotate 90 turns the page back by 270
    // A placement matrix comes right before the texture and the CTM's after the rectangle.
    size_t tex = 0;
    while (tex < run.ids.size() && run.ids[tex] != textureObjID) ++tex;
    // Keeps tex - 1 from wrapping when the texture is the first object.
    ASSERT_GE(tex, 1u);
    EXPECT_EQ(run.ids[tex - 1], uint32_t(matrixAttObjID));
    // Also fails when no texture was found, since tex then equals the number of ids.
    ASSERT_LT(tex + 3, run.ids.size());
    EXPECT_EQ(run.ids[tex + 3], uint32_t(matrixAttObjID));
    EXPECT_EQ(tiffcheck::libtiffErrors(run.pictures[0].bytes), "");
}

// The rows break one thing each. Some stop in the dictionary reader, such as a width outside 32
// bits or one that is not a number. Others pass it: 3 bits lies within its 0 to 32 range, so the
// code after it has to cope.
TEST(ImagePipeline, HostileImageDictionaries) {
    struct Row {
        const char* name;
        std::string dict;
        std::string data;
        bool painted;  // a texture is emitted (its picture may be empty)
    } rows[] = {
        {"size far beyond the data", "/Width 60000 /Height 60000 /ColorSpace /DeviceGray", Pixels(10), true},
        {"sizes that overflow", "/Width 2147483647 /Height 2147483647 /BitsPerComponent 16 /ColorSpace /DeviceCMYK",
         Pixels(64), true},
        {"negative width", "/Width -5 /Height 4 /ColorSpace /DeviceGray", Pixels(16), true},
        {"width beyond 32 bits", "/Width 99999999999999 /Height 4 /ColorSpace /DeviceGray", Pixels(16), true},
        {"zero height", "/Width 4 /Height 0 /ColorSpace /DeviceGray", Pixels(16), true},
        {"bits 3", "/Width 4 /Height 4 /BitsPerComponent 3 /ColorSpace /DeviceGray", Pixels(16), true},
        {"bits not numeric", "/Width 4 /Height 4 /BitsPerComponent x /ColorSpace /DeviceGray", Pixels(16), true},
        {"width not numeric", "/Width abc /Height 4 /ColorSpace /DeviceGray", Pixels(16), true},
        {"width referring nowhere", "/Width 77 0 R /Height 4 /ColorSpace /DeviceGray", Pixels(16), true},
        {"palette index range beyond its bytes", "/Width 4 /Height 4 /ColorSpace [/Indexed /DeviceRGB 255 <000000>]",
         Pixels(16), true},
        {"soft mask of another size", "/Width 4 /Height 4 /ColorSpace /DeviceGray /SMask 6 0 R", Pixels(16), true},
        {"bad CCITT codes",
         "/Width 64 /Height 16 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
         "/DecodeParms << /K -1 /Columns 64 >>",
         std::string(40, '\x02'), true},
        {"no data", "/Width 4 /Height 4 /ColorSpace /DeviceGray", "", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Doc d = OneImage(r.dict, r.data);
        // Present in every row's document, but only the soft mask row refers to it. Its 3 x 3 size
        // differs from the 4 x 4 image on purpose.
        d.objects.push_back({6, ImageObj("/Width 3 /Height 3 /ColorSpace /DeviceGray", Pixels(9))});
        picprobe::Run run = RunDoc(d);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.ids.back(), uint32_t(nxtPageObjID));
        for (const Picture& p : run.pictures) {
            // Whatever is handed out is a file libtiff reads, or nothing.
            EXPECT_EQ(p.size, int64_t(p.bytes.size()));
            if (!p.bytes.empty()) {
                EXPECT_EQ(tiffcheck::libtiffErrors(p.bytes), "");
            }
        }
        // A soft mask does not empty the picture, unlike /Mask. These checks select rows by name,
        // so renaming a row also means changing the name here.
        if (std::string(r.name) == "soft mask of another size") {
            ASSERT_EQ(run.pictures.size(), 1u);
            EXPECT_FALSE(run.pictures[0].bytes.empty());
        }
        if (std::string(r.name) == "bad CCITT codes") {
            ASSERT_EQ(run.pictures.size(), 1u);
            EXPECT_TRUE(run.pictures[0].bytes.empty());  // no fax decoder could read it
        }
        // 60000 x 60000 grey samples would be 3.6 billion bytes against the 10 present, and the
        // picture comes out empty.
        if (std::string(r.name) == "size far beyond the data") {
            ASSERT_EQ(run.pictures.size(), 1u);
            EXPECT_TRUE(run.pictures[0].bytes.empty());
        }
    }
}

// Covers sizes far beyond the data, a missing ID, hex data without hex digits, a palette range
// over 255, and a negative or non-numeric size.
TEST(ImagePipeline, HostileInlineImages) {
    const char* contents[] = {
        "BI /W 100000 /H 100000 /CS /G /BPC 8 ID abcdefghi EI",
        "BI /W 2147483647 /H 2147483647 /CS /RGB /BPC 16 ID abcdefghi EI",
        "BI /W 3 /H 3 /CS /G /BPC 8 abcdefghi EI",
        "BI /W 3 /H 3 /CS /G /BPC 8 /F /AHx ID zz EI",
        "BI /W 3 /H 3 /CS [/I /RGB 300 <00>] /BPC 8 ID abcdefghi EI",
        "BI /W -3 /H x /BPC 8 ID abcdefghi EI",
    };
    for (const char* c : contents) {
        SCOPED_TRACE(c);
        Doc d;
        // A restore and a stroked line follow the image, so the interpreter has page content left
        // to work through after the broken part.
        d.content = std::string("q 10 0 0 10 0 0 cm ") + c + " Q 0 0 m 10 10 l S";
        picprobe::Run run = RunDoc(d);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.ids.back(), uint32_t(nxtPageObjID));
        // No picture is required here; one that does come out must be readable or empty.
        for (const Picture& p : run.pictures) {
            if (!p.bytes.empty()) {
                EXPECT_EQ(tiffcheck::libtiffErrors(p.bytes), "");
            }
        }
    }
}

}  // namespace

namespace {

// Line breaks separate the keys here instead of spaces, and the matrix flips the image vertically.
TEST(ImagePipeline, InlineStencilMaskOfOnePixel) {
    Doc d;
    // With a width of 1 only the top bit of the data byte is a sample, so 0x01 means a single 0.
    d.content = "1 g q 10 0 0 -10 0 20 cm\nBI\n/IM true\n/W 1\n/H 1\n/BPC 1\nID \x01\nEI Q\n";
    picprobe::Run run = RunDoc(d);
    ASSERT_EQ(run.pictures.size(), 1u);
    tiffcheck::File f = tiffcheck::parse(run.pictures[0].bytes);
    EXPECT_EQ(f.first(262), 0u);  // painted white: the mask's 0 samples are the painted ones
    EXPECT_EQ(tiffcheck::libtiffErrors(run.pictures[0].bytes), "");

    // An inline mask's /D decides as an image mask's /Decode does: [0 1] is
    // the usual sense, [1 0] the inverted one.
    const struct {
        const char* decode;
        uint32_t photometric;
    } rows[] = {{"", 1}, {"/D [0 1]", 1}, {"/D [1 0]", 0}};
    // The paint colour stays black, so only /D changes the outcome. The expected values are those
    // of the black rows in the image mask test.
    for (const auto& r : rows) {
        Doc m;
        m.content = std::string("0 g q 8 0 0 8 0 0 cm BI /IM true /W 8 /H 1 ") + r.decode + " ID \x01 EI Q";
        picprobe::Run mr = RunDoc(m);
        ASSERT_EQ(mr.pictures.size(), 1u) << r.decode;
        EXPECT_EQ(tiffcheck::parse(mr.pictures[0].bytes).first(262), r.photometric) << r.decode;
    }
}

}  // namespace


namespace {

// Runs the fuzz seeds as plain documents, so a seed that the plug-in cannot open shows up here.
TEST(ImagePipeline, SeedFixturesGiveReadablePictures) {
    for (const auto& [name, bytes] : pdftest::ImageFixtures()) {
        SCOPED_TRACE(name);
        picprobe::Run run = picprobe::RunPlugin("", &bytes);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.ids.back(), uint32_t(nxtPageObjID));
        for (const Picture& p : run.pictures) {
            EXPECT_EQ(p.size, int64_t(p.bytes.size()));
            // Format 60 pictures hold JPEG 2000 data, which libtiff could not read as a file; only
            // TIFF pictures are checked.
            if (!p.bytes.empty() && p.format == 19) {
                EXPECT_EQ(tiffcheck::libtiffErrors(p.bytes), "");
            }
        }
    }
}

}  // namespace

namespace {

// LZW with early change, codes from 9 to 12 bits, a clear code first.
std::string Lzw(const std::string& data) {
    std::map<std::string, int> dict;
    // The table starts with the 256 single bytes. Codes 256 and 257 are the clear and end codes,
    // so new strings begin at 258.
    auto reset = [&] {
        dict.clear();
        for (int i = 0; i < 256; ++i) dict[std::string(1, char(i))] = i;
    };
    reset();
    int next = 258, width = 9;
    uint32_t acc = 0;
    int bits = 0;
    std::string out;
    // Codes are packed from the high bit down. At most 7 bits are pending when up to 12 more
    // arrive, so 32 bits are enough; older bits drop off the top unused. The first clear code, 256
    // in 9 bits, writes 0x80 and leaves one zero bit pending.
    auto put = [&](int code) {
        acc = (acc << width) | uint32_t(code);
        bits += width;
        while (bits >= 8) {
            out += char((acc >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    };
    put(256);
    std::string w;
    for (char c : data) {
        std::string wc = w + c;
        // Extends the current string as long as the table knows it; a code is written only when
        // the next byte breaks the match.
        if (dict.count(wc)) {
            w = wc;
            continue;
        }
        put(dict[w]);
        dict[wc] = next++;
        // The width grows one code early: at 9 bits the change comes when next reaches 512, so the
        // following code already has 10 bits.
        if (next + 1 > (1 << width) && width < 12) ++width;
        // Clears the table before 12-bit codes run out. The clear code is written at the old
        // width, so it has to come before the width is set back to 9.
        if (next >= 4094) {
            put(256);
            reset();
            next = 258;
            width = 9;
        }
        w = std::string(1, c);
    }
    // Writes the last open match; w is empty only when there was no input.
    if (!w.empty()) put(dict[w]);
    put(257);
    // The remaining bits are moved to the top of a last byte and filled up with zeros.
    if (bits > 0) out += char((acc << (8 - bits)) & 0xFF);
    return out;
}

TEST(ImagePipeline, PredictorsStayWithTheDataTheyBelongTo) {
    // A gray ramp under the TIFF predictor: each sample is the difference to its left.
    std::string pixels = Pixels(16 * 4);
    std::string differenced = pixels;
    // The first sample of each row stays as it is. Row 0 starts 7, 20, 33 and becomes 7, 13, 13;
    // differences wrap modulo 256.
    for (int y = 0; y < 4; ++y)
        for (int x = 15; x > 0; --x) differenced[y * 16 + x] = char(pixels[y * 16 + x] - pixels[y * 16 + x - 1]);
    const std::string dict = "/Width 16 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /LZWDecode "
                             "/DecodeParms << /Predictor 2 /Columns 16 /Colors 1 >>";
    picprobe::Run run = RunDoc(OneImage(dict, Lzw(differenced)));
    ASSERT_EQ(run.pictures.size(), 1u);
    tiffcheck::File f = tiffcheck::parse(run.pictures[0].bytes);
    EXPECT_EQ(f.first(259), 1u);  // decoded, predictor undone
    EXPECT_EQ(StripData(run.pictures[0]), std::vector<uint8_t>(pixels.begin(), pixels.end()));

    // Without a predictor the LZW data go into the TIFF as they are.
    const std::string lzw = Lzw(pixels);
    // Compression 5 is LZW in TIFF. libtiff decodes the strip in the check below, so that check
    // also covers the encoder above.
    picprobe::Run plain = RunDoc(OneImage("/Width 16 /Height 4 /ColorSpace /DeviceGray /Filter /LZWDecode", lzw));
    ASSERT_EQ(plain.pictures.size(), 1u);
    EXPECT_EQ(tiffcheck::parse(plain.pictures[0].bytes).first(259), 5u);
    EXPECT_EQ(StripData(plain.pictures[0]), std::vector<uint8_t>(lzw.begin(), lzw.end()));
    EXPECT_EQ(tiffcheck::libtiffErrors(plain.pictures[0].bytes), "");

    // Fax data keep their bytes whatever predictor the parameters name.
    const std::string g4 = WhiteG4(8);
    // Undoing the predictor would change the coded fax bytes, so the strip must equal the input
    // exactly.
    picprobe::Run fax = RunDoc(OneImage("/Width 64 /Height 8 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                                        "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 64 /Predictor 2 >>",
                                        g4));
    ASSERT_EQ(fax.pictures.size(), 1u);
    EXPECT_EQ(StripData(fax.pictures[0]), std::vector<uint8_t>(g4.begin(), g4.end()));
}

}  // namespace

namespace {

// The dictionary reader first cuts the text at the word "stream", which here falls inside the
// string and leaves no complete dictionary; it then tries again with the whole text. The >> in the
// string must not end the dictionary either.
TEST(ImagePipeline, KeywordsInsideTheImageDictionary) {
    const std::string pixels = Pixels(16);
    picprobe::Run run = RunDoc(OneImage("/Note (a stream of >> and endstream) /Width 4 /Height 4 /ColorSpace /DeviceGray",
                                        pixels));
    ASSERT_EQ(run.pictures.size(), 1u);
    EXPECT_EQ(StripData(run.pictures[0]), std::vector<uint8_t>(pixels.begin(), pixels.end()));
}

}  // namespace

namespace {

TEST(ImagePipeline, PredictorRowsFollowTheDecodeParameters) {
    // A 2 x 2 RGB image of 4 bits: 3 bytes a row. PNG predictor rows with the
    // "none" tag; their length comes from /DecodeParms (8 bits unless given),
    // not from the image.
    const std::string samples = "\x12\x34\x56\x78\x9A\xBC";
    // Without a depth in the parameters, a row is 2 columns x 3 colours x 8 bits = 6 bytes, so one
    // tag precedes all six sample bytes. With 4 bits a row is 3 bytes, and each half gets its own
    // tag.
    struct Row {
        const char* parms;
        std::string encoded;
    } rows[] = {
        {"/Predictor 15 /Columns 2 /Colors 3", std::string("\0", 1) + samples},
        {"/Predictor 15 /Columns 2 /Colors 3 /BitsPerComponent 4",
         std::string("\0", 1) + samples.substr(0, 3) + std::string("\0", 1) + samples.substr(3)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.parms);
        picprobe::Run run = RunDoc(OneImage(std::string("/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 4 "
                                                        "/DecodeParms << ") +
                                                r.parms + " >>",
                                            r.encoded, true));
        ASSERT_EQ(run.pictures.size(), 1u);
        tiffcheck::File f = tiffcheck::parse(run.pictures[0].bytes);
        // The depth in the TIFF is the image's own 4 bits, also when the predictor worked with 8.
        EXPECT_EQ(f.fields[258].values, (std::vector<uint32_t>{4, 4, 4}));
        EXPECT_EQ(StripData(run.pictures[0]), std::vector<uint8_t>(samples.begin(), samples.end()));
        EXPECT_EQ(tiffcheck::libtiffErrors(run.pictures[0].bytes), "");
    }
}

}  // namespace
