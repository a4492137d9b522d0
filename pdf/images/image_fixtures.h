// Documents with images and annotations, for the fuzz target's seeds: one of
// each picture kind, a rotated page, hostile sizes, and annotated pages.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "pdf/testing/pdf_builder.h"

namespace pdftest {

// A one-page document: content, the /XObject entries, extra objects from 5
// on, and more page entries (/Rotate, /Annots).
inline std::string ImagePage(const std::string& content, const std::string& xobjects,
                             const std::vector<std::pair<int, std::string>>& objects, const std::string& pageExtra = "") {
    // Objects 1 to 4 and 9 are taken here, which leaves 5 to 8 for the caller. Object 9 is the
    // font that /Helv in an annotation's /DA string finds through the page resources.
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << " + xobjects +
                 " >> /Font << /Helv 9 0 R >> >> /Contents 4 0 R " + pageExtra + " >>");
    b.Stream(4, "", content);
    for (const auto& [num, body] : objects) b.Obj(num, body);
    b.Obj(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // Comes after the objects, whose positions a cross-reference table lists.
    b.ClassicXref("/Root 1 0 R");
    return b.Bytes();
}

// /Length counts the bytes as stored, after deflating. A caller whose dict names its own /Filter
// leaves flate false, or the dictionary would have two.
inline std::string ImageStream(const std::string& dict, const std::string& data, bool flate = false) {
    std::string bytes = flate ? Deflate(data) : data;
    return "<< /Type /XObject /Subtype /Image " + dict + (flate ? " /Filter /FlateDecode" : "") + " /Length " +
           std::to_string(bytes.size()) + " >>\nstream\n" + bytes + "\nendstream";
}

// Gives pairs of a name and the bytes of a complete document.
inline std::vector<std::pair<std::string, std::string>> ImageFixtures() {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string draw = "q 100 0 0 100 10 10 cm /Im1 Do Q";
    // 12 x 8 pixels of 3 bytes are 288 bytes, exactly what the dictionary promises. The ramp wraps
    // at 256: byte 52 is 260 - 256 = 4.
    std::string rgb(12 * 8 * 3, '\0');
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = char(i * 5);
    out.emplace_back("image-rgb-flate",
                     ImagePage(draw, "/Im1 5 0 R", {{5, ImageStream("/Width 12 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8", rgb, true)}}));
    // Each row of 16 one-bit samples takes 2 bytes, so "abcd" fills both rows.
    out.emplace_back("image-mask",
                     ImagePage("0 g " + draw, "/Im1 5 0 R", {{5, ImageStream("/Width 16 /Height 2 /ImageMask true /Decode [1 0]", "abcd")}}));
    // The samples are the indexes 0 to 7, but the palette has three colours, so 3 to 7 lie beyond
    // it.
    out.emplace_back("image-indexed",
                     ImagePage(draw, "/Im1 5 0 R",
                               {{5, ImageStream("/Width 4 /Height 2 /BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 2 <FF000000FF000000FF>]",
                                                "\x01\x23\x45\x67")}}));
    // The data hold a NUL byte, so the length is given explicitly. The eight one bits of 0xFF are
    // one V0 code for each of the 8 rows, and the other three bytes are the end-of-block code.
    out.emplace_back("image-ccitt-g4",
                     ImagePage(draw, "/Im1 5 0 R",
                               {{5, ImageStream("/Width 64 /Height 8 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
                                                "/DecodeParms << /K -1 /Columns 64 /BlackIs1 true /EncodedByteAlign true >>",
                                                std::string("\xFF\x00\x10\x01", 4))}}));
    // Only the 12-byte JP2 signature box, with no image behind it.
    out.emplace_back("image-jpx",
                     ImagePage(draw, "/Im1 5 0 R", {{5, ImageStream("/Width 2 /Height 2 /Filter /JPXDecode", std::string("\x00\x00\x00\x0CjP  \r\n\x87\n", 12))}}));
    // Nine bytes for 3 x 3 grey samples, then one byte for an 8 x 1 mask.
    out.emplace_back("image-inline", ImagePage("q 30 0 0 30 0 0 cm BI /W 3 /H 3 /CS /G /BPC 8 ID abcdefghi EI Q "
                                               "q 8 0 0 8 50 50 cm BI /IM true /W 8 /H 1 ID \x01 EI Q",
                                               "", {}));
    out.emplace_back("image-rotated-page",
                     ImagePage("q 0 50 -50 0 100 10 cm /Im1 Do Q", "/Im1 5 0 R",
                               {{5, ImageStream("/Width 4 /Height 2 /ColorSpace /DeviceGray", "01234567")}}, "/Rotate 90"));
    // The inline image claims 100000 x 100000 x 6 bytes, far past 32 bits, and has three. The
    // other palette claims 256 colours and holds one byte.
    out.emplace_back("image-hostile-sizes",
                     ImagePage(draw + " BI /W 100000 /H 100000 /CS /RGB /BPC 16 ID abc EI", "/Im1 5 0 R",
                               {{5, ImageStream("/Width 2147483647 /Height 60000 /ColorSpace [/Indexed /DeviceRGB 255 <00>]", "xyz")}}));
    // The appearance form, object 6, is shared by three annotations. The array mixes references
    // with a direct dictionary, and the button's /N is a dictionary of states instead of a stream.
    out.emplace_back("annots-freetext-widget",
                     ImagePage("", "",
                               {{5, "<< /Subtype /FreeText /Rect [10 10 50 50] /AP << /N 6 0 R >> >>"},
                                {6, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 14 >>\nstream\n0 0 10 10 re f\nendstream"},
                                {7, "<< /Subtype /Widget /FT /Ch /Rect [10 60 90 80] /DA (/Helv 10 Tf 0 g) "
                                    "/Opt [[(1) (One)] [(2) (Two)]] /V (2) >>"},
                                {8, "<< /Subtype /Widget /FT /Btn /Rect [0 0 9 9] /AP << /N << /On 6 0 R >> >> >>"}},
                               "/Annots [5 0 R 7 0 R 8 0 R << /Subtype /Stamp /Rect [1 1 2 2] /AP << /N 6 0 R >> >>]"));
    return out;
}

}  // namespace pdftest
