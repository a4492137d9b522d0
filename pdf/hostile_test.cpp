// Hostile files: each case opens or fails with a clear error, and draining
// its objects ends, without a crash, hang or overread (the sanitizer build
// runs these too).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/testing/pdf_builder.h"
#include "pdf/testing/reader_session.h"

namespace {

using pdftest::PdfBuilder;
using pdftest::ReaderSession;

// What a case can still check once its reader is gone. The error and the profile's page count are
// taken before draining, while nextPages counts the page ids that draining produced, so comparing
// the two counts shows whether both ways of counting agree.
struct Outcome {
    bool opened;
    uint32_t error;
    int pages;
    int nextPages;
};

Outcome OpenAndDrain(const std::string& bytes) {
    ReaderSession s(bytes);
    Outcome o{s.handle != nullptr, s.error(), s.profile.nPages, 0};
    // Without a handle nothing is drained and nextPages stays 0.
    if (s.handle) o.nextPages = pdftest::CountOf(s.DrainIds(100000), nxtPageObjID);
    return o;
}

// ASSERT_TRUE leaves this helper but not the test that called it, so statements after a call still
// run when the document failed to open.
void ExpectCleanOpen(const std::string& bytes, int pages, const char* what) {
    Outcome o = OpenAndDrain(bytes);
    ASSERT_TRUE(o.opened) << what << " error " << o.error;
    EXPECT_EQ(o.pages, pages) << what;
    // A document counted with no pages is still expected to yield one page id: a count of 0 is
    // compared with 1, a count of 2 with 2.
    EXPECT_EQ(o.nextPages, pages > 0 ? pages : 1) << what;
}

TEST(Hostile, PrevLoopInClassicChain) {
    PdfBuilder b;
    pdftest::AddPages(b, 2);
    size_t first = b.ClassicXref("/Root 1 0 R");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 612 792] >>");
    size_t second = b.ClassicXref("/Root 1 0 R", static_cast<long>(first));
    std::string bytes = b.Bytes();
    // The older trailer's missing /Prev becomes one pointing at the newer section.
    size_t t = bytes.find("trailer");
    // The search for the trailer stops at the first one, which belongs to the older section, so
    // the key inserted before its closing brackets lands in that dictionary.
    size_t close = bytes.find(">>", t);
    bytes.insert(close, " /Prev " + std::to_string(second) + " ");
    // Offsets after the insertion moved: point startxref at the moved section.
    size_t shift = std::to_string(second).size() + 8;
    size_t pos = bytes.rfind("startxref\n") + 10;
    // The inserted text is the digits of the offset plus eight characters for the key and its
    // spaces. An offset of 900 has three digits, so the section moves by 11 bytes and startxref
    // becomes 911.
    bytes.replace(pos, bytes.find('\n', pos) - pos, std::to_string(second + shift));
    ExpectCleanOpen(bytes, 2, "prev loop");
}

TEST(Hostile, PrevLoopInStreamChain) {
    PdfBuilder b("1.5");
    pdftest::AddPages(b, 1);
    // The size must be taken before the stream is written, as it is then the offset at which the
    // stream itself will begin.
    size_t at = b.Size();
    // The stream names itself as its previous section.
    b.XrefStream(9, "/Root 1 0 R", static_cast<long>(at));
    ExpectCleanOpen(b.Bytes(), 1, "stream prev loop");
}

TEST(Hostile, ObjectStreamsInsideEachOther) {
    PdfBuilder b("1.5");
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Stream 10 holds the page tree root and an object 11, and stream 11 holds the page and an
    // object 10, so looking up one container can lead through the other and back.
    b.ObjStm(10, {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {11, "<< >>"}});
    b.ObjStm(11, {{3, "<< /Type /Page /Parent 2 0 R >>"}, {10, "<< >>"}});
    b.XrefStream(12, "/Root 1 0 R");
    Outcome o = OpenAndDrain(b.Bytes());
    // Opening and refusing are both accepted here; a refusal has to carry error 4, and the case
    // mainly proves that the lookup ends.
    if (!o.opened) { EXPECT_EQ(o.error, 4u); }
}

TEST(Hostile, ObjectStreamContainingItself) {
    PdfBuilder b("1.5");
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Object 10 is both the container and one of its own members, so a lookup that follows the
    // member needs stream 10 in order to find stream 10.
    b.ObjStm(10, {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {10, "<< >>"}});
    b.XrefStream(12, "/Root 1 0 R");
    Outcome o = OpenAndDrain(b.Bytes());
    if (!o.opened) { EXPECT_EQ(o.error, 4u); }
}

TEST(Hostile, StreamLengthPastEndOfFile) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10] >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>");
    // This length is the largest signed 32-bit value, so adding it to the position of the data
    // does not fit 32 bits. The page must be listed all the same.
    b.Obj(4, "<< /Length 2147483647 >>\nstream\n0 0 m 1 1 l S\nendstream");
    b.ClassicXref("/Root 1 0 R");
    ExpectCleanOpen(b.Bytes(), 1, "length past end");
}

TEST(Hostile, ReferenceCycles) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The root lists itself among its kids; the page's parent chain loops and
    // its resources are nowhere; its length refers to itself.
    b.Obj(2, "<< /Type /Pages /Kids [2 0 R 3 0 R 6 0 R] /Count 2 /MediaBox [0 0 10 10] >>");
    b.Obj(3, "<< /Type /Page /Parent 5 0 R /Contents 4 0 R >>");
    b.Obj(4, "<< /Length 4 0 R >>\nstream\nabc\nendstream");
    b.Obj(5, "<< /Type /Pages /Parent 3 0 R /Kids [] >>");
    b.Obj(6, "<< /Type /Pages /Kids [6 0 R 2 0 R] /Count 1 >>");
    b.ClassicXref("/Root 1 0 R");
    Outcome o = OpenAndDrain(b.Bytes());
    ASSERT_TRUE(o.opened) << o.error;
    // Object 3 is the sole page in the file, and it counts once although nodes 2 and 6 list each
    // other and themselves. The /Count values of 2 and 1 do not decide the result.
    EXPECT_EQ(o.pages, 1);
}

TEST(Hostile, PageTreeDeeperThanLevelTable) {
    // A chain of page-tree nodes, the only page below the last one: within
    // the walk's 100 levels the page is read; deeper, the document is
    // refused as malformed rather than opened empty.
    struct Case {
        int depth;
        bool opens;
    } const cases[] = {{99, true}, {100, true}, {101, false}, {150, false}, {5000, false}};
    for (const Case& c : cases) {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        // The nodes take object numbers 2 to depth + 1, each naming the next number as its kid. At
        // depth 100 the last node is object 101 and points at the page, object 102.
        for (int i = 0; i < c.depth; ++i)
            b.Obj(2 + i, "<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R] /Count 1 >>");
        b.Obj(2 + c.depth, "<< /Type /Page /MediaBox [0 0 10 10] >>");
        b.ClassicXref("/Root 1 0 R");
        Outcome o = OpenAndDrain(b.Bytes());
        EXPECT_EQ(o.opened, c.opens) << c.depth;
        if (c.opens) {
            EXPECT_EQ(o.pages, 1) << c.depth;
            EXPECT_EQ(o.nextPages, 1) << c.depth;
        } else {
            EXPECT_EQ(o.error, 4u) << c.depth;
        }
    }
}

TEST(Hostile, HugeCountsAndSizes) {
    struct Case {
        const char* what;
        // An empty size or subsection leaves what the builder wrote, so each row of the table
        // damages one number and keeps the others plausible.
        std::string count, size, subsection;
    } cases[] = {
        {"count", "2147483647", "", ""},
        {"size", "1", "2147483647", ""},
        {"negative size", "1", "-5", ""},
        {"subsection", "1", "", "0 2147483000\n"},
    };
    for (const Case& c : cases) {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count " + c.count + " /MediaBox [0 0 10 10] >>");
        b.Obj(3, "<< /Type /Page /Parent 2 0 R /Resources << >> >>");
        b.ClassicXref("/Root 1 0 R");
        std::string bytes = b.Bytes();
        if (!c.size.empty()) {
            // The builder writes 4 here because the three objects are counted together with the
            // free entry 0. The search text is seven characters long, the length that is replaced.
            size_t p = bytes.find("/Size 4");
            bytes.replace(p, 7, "/Size " + c.size);
        }
        if (!c.subsection.empty()) {
            // Five characters skip the keyword and its newline, leaving the position at the
            // subsection header. That header is replaced together with its newline, which the new
            // text brings along.
            size_t p = bytes.find("xref\n") + 5;
            bytes.replace(p, bytes.find('\n', p) + 1 - p, c.subsection);
        }
        Outcome o = OpenAndDrain(bytes);
        // A reader may open such a file or refuse it with error 4, but once it opens, the pages it
        // hands out must match the count it reported.
        if (o.opened) { EXPECT_EQ(o.nextPages, o.pages > 0 ? o.pages : 1) << c.what; }
        else { EXPECT_EQ(o.error, 4u) << c.what; }
    }
}

TEST(Hostile, FilterChainsAndPredictors) {
    std::string hundreds = "/Filter [";
    for (int i = 0; i < 300; ++i) hundreds += "/AHx ";
    hundreds += "]";
    // The third entry asks for rows of 2147483647 * 255 * 16 bits, about 8.8 million million,
    // which overflows 32-bit arithmetic; the second asks for rows of no columns.
    const std::string dicts[] = {
        hundreds,
        "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 0 >>",
        "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 2147483647 /Colors 255 /BitsPerComponent 16 >>",
        "/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>",
        "/Filter /Unknown",
    };
    for (const std::string& d : dicts) {
        PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10] >>");
        b.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>");
        // The same deflated bytes stand behind each dictionary, so the hex, LZW and unknown
        // filters get data not made for them. A page whose contents cannot be decoded must still
        // be listed.
        b.Stream(4, d, pdftest::Deflate("0 0 m 1 1 l S"));
        b.ClassicXref("/Root 1 0 R");
        ExpectCleanOpen(b.Bytes(), 1, d.c_str());
    }
}

TEST(Hostile, DecompressionBomb) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10] >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>");
    // This is 67108864 equal bytes, a run that deflate can shrink about a thousandfold.
    b.Stream(4, "", std::string(64 << 20, ' '), true);
    b.ClassicXref("/Root 1 0 R");
    ExpectCleanOpen(b.Bytes(), 1, "bomb");
}

TEST(Hostile, ManyRepairedSections) {
    // 130 revisions whose /Prev values all miss their table by a few bytes:
    // every one is repaired, and the list of repaired offsets fills.
    PdfBuilder b;
    pdftest::AddPages(b, 1);
    long prev = static_cast<long>(b.ClassicXref("/Root 1 0 R"));
    for (int i = 0; i < 130; ++i) {
        b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
        // The variable takes the true offset of the section just written, so the error does not
        // add up: each link misses its table by exactly 4 bytes.
        prev = static_cast<long>(b.ClassicXref("/Root 1 0 R", prev - 4));
    }
    ExpectCleanOpen(b.Bytes(), 1, "many repairs");
}

TEST(Hostile, TrailerSizeBeyondScannedTable) {
    // No table: the scan makes a small one, then the trailer claims 500
    // objects and names an information dictionary beyond the scanned ones.
    std::string bytes = pdftest::SimplePdf(1);
    // The newline in front of the keyword keeps the search from matching inside startxref. Adding
    // 1 keeps that newline, so the new trailer starts on its own line.
    bytes.resize(bytes.rfind("\nxref\n") + 1);
    bytes += "trailer\n<< /Size 500 /Root 1 0 R /Info 400 0 R >>\nstartxref\n9\n%%EOF\n";
    ExpectCleanOpen(bytes, 1, "size beyond table");
}

TEST(Hostile, TruncatedAndGarbage) {
    std::string bytes = pdftest::SimplePdf(3);
    // The cuts leave an empty file, the bare start of the header, two breaks inside the body and a
    // file that lost its last 30 bytes.
    for (size_t cut : {size_t{0}, size_t{5}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 30}) {
        Outcome o = OpenAndDrain(bytes.substr(0, cut));
        if (!o.opened) { EXPECT_EQ(o.error, 4u) << cut; }
    }
    std::string noise(5000, '\0');
    // 251 is prime and does not divide 7919, so the noise passes through the values 0 to 250 once
    // in each 251 bytes and is the same in each run.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) % 251);
    Outcome o = OpenAndDrain("%PDF-1.4\n" + noise + "\nstartxref\n12\n%%EOF");
    if (!o.opened) { EXPECT_EQ(o.error, 4u); }
}

}  // namespace
