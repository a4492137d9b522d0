// Named PDF fixtures covering the file structures and the hostile cases the
// reader handles; the fuzz target's seed corpus is made of them.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "pdf/images/image_fixtures.h"
#include "pdf/testing/pdf_builder.h"

namespace pdftest {

inline std::vector<std::pair<std::string, std::string>> AllFixtures() {
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back("classic-3p", SimplePdf(3));
    {
        PdfBuilder b("1.5");
        b.ObjStm(10, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 300] >>"},
                      {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> /Rotate 90 >>"}});
        b.Stream(4, "", "0 0 m 1 1 l S", true);
        b.XrefStream(11, "/Root 1 0 R", -1, true, 7);
        out.emplace_back("xrefstream-objstm-predictor", b.Bytes());
    }
    {
        PdfBuilder b;
        AddPages(b, 1, "[0 0 100 100]");
        size_t first = b.ClassicXref("/Root 1 0 R");
        b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 500 400] >>");
        b.ClassicXref("/Root 1 0 R", static_cast<long>(first));
        out.emplace_back("incremental", b.Bytes());
        std::string cut = b.Bytes();
        cut.resize(cut.size() - 3);
        out.emplace_back("incremental-cut-eof", cut);
    }
    {
        std::string bytes = SimplePdf(4);
        size_t x = bytes.rfind("\nxref\n") + 1;
        size_t t = bytes.rfind("trailer");
        for (size_t p = x + 5; p < t; ++p)
            if (bytes[p] != '\n') bytes[p] = '0';
        out.emplace_back("blanked-table", bytes);
        std::string noTable = SimplePdf(2);
        noTable.resize(noTable.rfind("\nxref\n") + 1);
        out.emplace_back("no-table", noTable + "trailer\n<< /Root 1 0 R /Size 7 >>\n%%EOF\n");
    }
    {
        PdfBuilder b("1.5");
        AddPages(b, 1);
        size_t at = b.Size();
        b.XrefStream(9, "/Root 1 0 R", static_cast<long>(at));
        out.emplace_back("stream-prev-loop", b.Bytes());
    }
    {
        PdfBuilder b("1.5");
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.ObjStm(10, {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {11, "<< >>"}});
        b.ObjStm(11, {{3, "<< /Type /Page /Parent 2 0 R >>"}, {10, "<< >>"}});
        b.XrefStream(12, "/Root 1 0 R");
        out.emplace_back("objstm-nested", b.Bytes());
    }
    {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Obj(2, "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2147483647 /MediaBox [0 0 10 10] >>");
        b.Obj(3, "<< /Type /Page /Parent 5 0 R /Contents 4 0 R >>");
        b.Obj(4, "<< /Length 2147483647 /Filter [/AHx /AHx /AHx] >>\nstream\n0 0 m\nendstream");
        b.Obj(5, "<< /Type /Pages /Parent 3 0 R /Kids [] >>");
        b.ClassicXref("/Root 1 0 R");
        out.emplace_back("cycles-and-huge-values", b.Bytes());
    }
    {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10] >>");
        b.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>");
        b.Stream(4, "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 0 >>", Deflate("0 0 m 1 1 l S"));
        b.ClassicXref("/Root 1 0 R");
        out.emplace_back("bad-predictor", b.Bytes());
    }
    {
        // A content stream read in several pieces: text, strings holding line
        // ends, inline images and dictionaries around the piece ends.
        std::string content;
        for (int i = 0; content.size() < (5u << 19); ++i) {
            content += "BT /F1 9 Tf 20 " + std::to_string(i % 700) + " Td (line " + std::to_string(i) + "\r\nnext) Tj ET\n";
            content += "/Span << /ActualText (a\nb) >> BDC EMC BI /W 2 /H 1 /BPC 8 /CS /G ID \n\n EI\n";
            content += std::string(static_cast<size_t>(i % 13) * 301, i % 2 ? ' ' : '\n');
        }
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Obj(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /MediaBox [0 0 612 792] >>");
        b.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 4 0 R] /Resources << /Font << /F1 5 0 R >> >> >>");
        b.Stream(4, "", content, true);
        b.Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        // Lengths that are wrong: too long, a reference to nothing.
        // A form too large to keep, read in pieces at each run.
        b.Obj(6, "<< /Type /Page /Parent 2 0 R /Contents [7 0 R 8 0 R] /Resources << /Font << /F1 5 0 R >> "
                 "/XObject << /X1 9 0 R >> >> >>");
        b.Obj(7, "<< /Length 999999 >>\nstream\n/X1 Do BT /F1 9 Tf 20 20 Td (long) Tj ET /X1 Do\nendstream");
        b.Stream(9, "/Type /XObject /Subtype /Form /BBox [0 0 612 792]", content + content, true);
        b.Obj(8, "<< /Length 99 0 R >>\nstream\nBT /F1 9 Tf 20 40 Td (missing) Tj ET\r\nendstream");
        b.ClassicXref("/Root 1 0 R");
        out.emplace_back("content-pieces-and-wrong-lengths", b.Bytes());
    }
    {
        // Form fields without appearance streams: values in every string
        // form, inherited through parents (one of them a loop), by reference,
        // a list box's selected options, lines of a value.
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R] /DA (/Helv 10 Tf 0 g) >> >>");
        b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>");
        b.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /Helv 5 0 R >> >> "
                 "/Annots [10 0 R 12 0 R 13 0 R 14 0 R] >>");
        b.Stream(4, "", "");
        b.Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        b.Obj(10, "<< /Subtype /Widget /FT /Tx /Rect [10 10 200 40] /V <FEFF00480069000A0021> >>");
        b.Obj(11, "<< /FT /Ch /Opt [[(a) (Alpha)] [<62> (Beta)] (Gamma)] /V [(Gamma) <61>] /Kids [12 0 R] "
                  "/Parent 15 0 R >>");
        b.Obj(12, "<< /Subtype /Widget /Parent 11 0 R /Rect [10 50 200 120] /DA (/Helv 12 Tf 1 0 0 rg) >>");
        b.Obj(13, "<< /Subtype /Widget /FT /Tx /Rect [10 130 200 150] /V 16 0 R /DA (/Helv 9 Tf) >>");
        b.Obj(14, "<< /Subtype /Widget /FT /Ch /Rect [10 160 200 180] /Opt 17 0 R /V (x\\qy) >>");
        b.Obj(15, "<< /Parent 11 0 R /V (loop) >>");
        b.Obj(16, "[(by) (reference)]");
        b.Obj(17, "[[(x\\qy) (Shown)]]");
        b.ClassicXref("/Root 1 0 R");
        out.emplace_back("form-fields-without-appearances", b.Bytes());
    }
    for (auto& fixture : ImageFixtures()) out.push_back(std::move(fixture));
    return out;
}

}  // namespace pdftest
