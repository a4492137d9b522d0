// The file structure read through the reader's entry points: classic tables,
// cross-reference streams, object streams, incremental updates and repair.
#include <gtest/gtest.h>

#include <string>

#include "pdf/testing/pdf_builder.h"
#include "pdf/testing/reader_session.h"

namespace {

using pdftest::PdfBuilder;
using pdftest::ReaderSession;

// Returns -1 when the reader gives no handle, so a refused file cannot be mistaken for one with
// zero pages.
int PagesOf(const std::string& bytes, uint32_t* error = nullptr) {
    ReaderSession s(bytes);
    if (error) *error = s.error();
    return s.handle ? s.profile.nPages : -1;
}

TEST(Xref, ClassicTable) {
    EXPECT_EQ(PagesOf(pdftest::SimplePdf(3)), 3);
}

// An entry is 19 bytes here instead of 20. CPDFSetCrossRefTb steps over 18 bytes and then skips
// separators, so it does not depend on the full length.
TEST(Xref, EntriesEndingInOneSeparator) {
    PdfBuilder b;
    pdftest::AddPages(b, 2);
    b.ClassicXref("/Root 1 0 R", -1, "\n");
    EXPECT_EQ(PagesOf(b.Bytes()), 2);
}

// The catalog, page tree and both pages sit inside object stream 10, so they are reachable only
// through type 2 entries; the content stream 4 stays outside. The same file is read with both
// predictor settings.
TEST(Xref, CrossReferenceStreamAndObjectStream) {
    for (int predictor : {0, 7}) {
        PdfBuilder b("1.5");
        b.ObjStm(10, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 200 300] >>"},
                      {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>"},
                      {5, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>"}});
        b.Stream(4, "", "0 0 m 1 1 l S");
        b.XrefStream(11, "/Root 1 0 R", -1, true, predictor);
        ReaderSession s(b.Bytes());
        ASSERT_NE(s.handle, nullptr) << "predictor " << predictor << " error " << s.error();
        EXPECT_EQ(s.profile.nPages, 2);
        // The profile holds 20 units for each unit of the media box, so 200 by 300 must come out
        // as 4000 by 6000.
        EXPECT_EQ(s.profile.rcPage[2], 200 * 20);
        EXPECT_EQ(s.profile.rcPage[3], 300 * 20);
    }
}

// Both tables list object 2. The newer table is read first, and the older one passes over records
// that are already set, so the width must be 10000 and not 2000.
TEST(Xref, IncrementalUpdateNewestWins) {
    PdfBuilder b;
    pdftest::AddPages(b, 1, "[0 0 100 100]");
    size_t first = b.ClassicXref("/Root 1 0 R");
    // The update replaces the page tree root with a larger media box.
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 500 400] >>");
    b.ClassicXref("/Root 1 0 R", static_cast<long>(first));
    ReaderSession s(b.Bytes());
    ASSERT_NE(s.handle, nullptr);
    EXPECT_EQ(s.profile.rcPage[2], 500 * 20);
}

// The damage touches only the end marker. A reader that fell back to the older revision would
// still open the file, so the test checks the width: 10000 for the new media box, 2000 for the
// old.
TEST(Xref, TruncatedEndMarkerKeepsNewestRevision) {
    PdfBuilder b;
    pdftest::AddPages(b, 1, "[0 0 100 100]");
    size_t first = b.ClassicXref("/Root 1 0 R");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 500 400] >>");
    b.ClassicXref("/Root 1 0 R", static_cast<long>(first));
    std::string bytes = b.Bytes();
    bytes.resize(bytes.size() - 3);  // "%%EOF\n" cut to "%%E"
    ReaderSession s(bytes);
    ASSERT_NE(s.handle, nullptr);
    EXPECT_EQ(s.profile.rcPage[2], 500 * 20);
}

TEST(Xref, StartxrefIntoPreviousObjectIsRepaired) {
    PdfBuilder b;
    pdftest::AddPages(b, 2);
    size_t at = b.ClassicXref("/Root 1 0 R");
    std::string bytes = b.Bytes();
    // The wrong offset lands 10 bytes before the keyword. The edit lies behind the table, so even
    // a number with fewer digits moves no object.
    std::string wrong = std::to_string(at - 10);
    size_t pos = bytes.rfind("startxref\n") + 10;
    bytes.replace(pos, std::to_string(at).size(), wrong);
    EXPECT_EQ(PagesOf(bytes), 2);
}

TEST(Xref, StartxrefBeyondEndOfFile) {
    std::string bytes = pdftest::SimplePdf(2);
    size_t pos = bytes.rfind("startxref\n") + 10;
    size_t end = bytes.find('\n', pos);
    // The offset is far larger than the file, so the table has to be found without it.
    bytes.replace(pos, end - pos, "99999999");
    EXPECT_EQ(PagesOf(bytes), 2);
}

TEST(Xref, ShiftedOffsetsAreFound) {
    // Every recorded offset points 3 bytes before its object.
    PdfBuilder b;
    pdftest::AddPages(b, 3);
    b.ClassicXref("/Root 1 0 R");
    std::string bytes = b.Bytes();
    // The leading newline in the pattern keeps the search from matching the end of "startxref".
    size_t x = bytes.rfind("\nxref\n") + 1;
    size_t line = bytes.find('\n', x + 5) + 1;  // the entry of object 0
    // Starts one 20-byte entry later, past the free entry of object 0. Byte 17 holds the entry's
    // kind, so the loop ends at the first line that is not an "n" entry.
    for (size_t p = line + 20; p + 20 < bytes.size() && bytes[p + 17] == 'n'; p += 20) {
        long off = std::stol(bytes.substr(p, 10)) - 3;
        char buf[24];
        // Ten digits again, so the entry keeps its length and the table its layout.
        snprintf(buf, sizeof buf, "%010ld", off);
        bytes.replace(p, 10, buf);
    }
    EXPECT_EQ(PagesOf(bytes), 3);
}

TEST(Xref, BlankedTableIsRebuilt) {
    std::string bytes = pdftest::SimplePdf(4);
    size_t x = bytes.rfind("\nxref\n") + 1;
    size_t t = bytes.rfind("trailer");
    // Newlines stay and the length does not change, so startxref still points at the keyword, but
    // no entry has a valid kind or offset left.
    for (size_t p = x + 5; p < t; ++p)
        if (bytes[p] != '\n') bytes[p] = '0';
    EXPECT_EQ(PagesOf(bytes), 4);
}

TEST(Xref, NoTableAtAll) {
    std::string bytes = pdftest::SimplePdf(2);
    // Cuts the table, the trailer and startxref but keeps the newline before them; the new trailer
    // supplies /Root without any offset.
    bytes.resize(bytes.rfind("\nxref\n") + 1);
    bytes += "trailer\n<< /Root 1 0 R /Size 7 >>\n%%EOF\n";
    EXPECT_EQ(PagesOf(bytes), 2);
}

// Without a table the scan finds every object, also those at or above a
// /Size that is too small.
TEST(Xref, NoTableAndTooSmallASize) {
    std::string bytes = pdftest::SimplePdf(2);
    bytes.resize(bytes.rfind("\nxref\n") + 1);
    // A /Size of 2 covers only the numbers 0 and 1, so the page tree below the catalog lies
    // outside it.
    bytes += "trailer\n<< /Root 1 0 R /Size 2 >>\n%%EOF\n";
    EXPECT_EQ(PagesOf(bytes), 2);
}

TEST(Xref, HybridFile) {
    PdfBuilder b("1.5");
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>");
    b.Stream(4, "", "0 0 m 1 1 l S");
    // Page 3 lives in an object stream that only the /XRefStm stream names.
    b.ObjStm(5, {{3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>"}});
    size_t stm = b.XrefStream(6, "");
    // A classic table for the same objects, naming the stream.
    std::string& out = b.Mutable();
    // Removes the ending written with the stream, so that the classic table added below becomes
    // the section startxref names.
    out.resize(out.rfind("startxref"));
    size_t at = out.size();
    char line[64];
    // The subsection covers objects 0 to 2 only. Objects 3 and 4 can be found only by following
    // /XRefStm.
    out += "xref\n0 3\n0000000000 65535 f \n";
    snprintf(line, sizeof line, "%010zu 00000 n \n", b.OffsetOf(1));
    out += line;
    snprintf(line, sizeof line, "%010zu 00000 n \n", b.OffsetOf(2));
    out += line;
    out += "trailer\n<< /Size 7 /Root 1 0 R /XRefStm " + std::to_string(stm) + " >>\nstartxref\n" +
           std::to_string(at) + "\n%%EOF\n";
    ReaderSession s(out);
    ASSERT_NE(s.handle, nullptr) << s.error();
    EXPECT_EQ(s.profile.nPages, 1);
}

// Object 2 appears in both streams, so pStmXref holds two entries for it. The one read first, with
// the lower nSequence, must win: 14000, not 2000.
TEST(Xref, DuplicateStreamEntriesNewestWins) {
    PdfBuilder b("1.5");
    pdftest::AddPages(b, 1, "[0 0 100 100]");
    size_t first = b.XrefStream(20, "/Root 1 0 R");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 700 100] >>");
    b.XrefStream(21, "/Root 1 0 R", static_cast<long>(first));
    ReaderSession s(b.Bytes());
    ASSERT_NE(s.handle, nullptr) << s.error();
    EXPECT_EQ(s.profile.rcPage[2], 700 * 20);
}

// The table calls objects 1 to 4 by the numbers 2 to 5. After the free entry for 1, the entry for
// 2 points at "1 0 obj", so the reader sets its number back to 1 and the following entries become
// 2, 3 and 4.
TEST(Xref, RenumberedTableStartingAtOne) {
    // "xref 1 N" whose first entry is free and whose second names "1 0 obj".
    PdfBuilder b;
    pdftest::AddPages(b, 1);
    std::string& out = b.Mutable();
    size_t at = out.size();
    char line[64];
    out += "xref\n1 5\n0000000000 65535 f \n";
    for (int n = 1; n <= 4; ++n) {
        snprintf(line, sizeof line, "%010zu 00000 n \n", out.find(std::to_string(n) + " 0 obj"));
        out += line;
    }
    out += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    EXPECT_EQ(PagesOf(out), 1);
}

// The page count is a reference to object 6, whose whole body is the number 2, so it must be
// resolved before use. The second page has no /Contents and still counts.
TEST(Xref, IndirectCountAndParentKids) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 6 0 R >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R /Resources << >> >>");
    b.Stream(4, "", "");
    b.Obj(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << >> >>");
    b.Obj(6, "2");
    b.ClassicXref("/Root 1 0 R");
    EXPECT_EQ(PagesOf(b.Bytes()), 2);
}

// The encryption dictionary names a filter called /Other. Opening must fail with no handle, and
// the caller must get error 8 rather than a general failure.
TEST(Xref, EncryptedFileIsRefusedWithEight) {
    PdfBuilder b;
    pdftest::AddPages(b, 1);
    b.Obj(9, "<< /Filter /Other /V 1 /R 2 >>");
    b.ClassicXref("/Root 1 0 R /Encrypt 9 0 R /ID [<0123456789abcdef0123456789abcdef><00>]");
    uint32_t error = 0;
    EXPECT_EQ(PagesOf(b.Bytes(), &error), -1);
    EXPECT_EQ(error, 8u);
}

}  // namespace
