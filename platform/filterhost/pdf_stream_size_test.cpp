// Content streams that a reader must read whatever their dictionaries say
// or however large they inflate: `filterhost text` on streams whose /Length
// is wrong (checked against pdftotext where it is installed), on a stream
// that inflates to more than a gibibyte and a form too large to keep (read
// in bounded memory), and on a
// page tree nested too deeply to walk (refused, not opened empty).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/run_command.h"
#include "platform/testing/scratch_dir.h"

namespace {

using Ran = docsuite::testing::CommandRun;
using docsuite::testing::RunCommand;

std::string Words(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string w; in >> w;) out += (out.empty() ? "" : " ") + w;
    return out;
}

std::string Deflate(const std::string& data) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
    out.resize(size);
    return out;
}

// A file of the given objects, numbered from 1, with its table and trailer.
std::string File(const std::vector<std::string>& objs) {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objs.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A one-page document whose content stream (object 4) is written as given:
// its /Length entry and its data; extra objects from 6 on.
std::string Document(const std::string& lengthEntry, const std::string& filter, const std::string& data,
                     const std::vector<std::string>& extra = {}) {
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + lengthEntry + filter + " >>\nstream\n" + data + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    objs.insert(objs.end(), extra.begin(), extra.end());
    return File(objs);
}

// The peak resident size a run may reach on a stream of any size.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakKiB = 1 << 20;  // the sanitizer's own shadow and quarantine
#else
constexpr long kPeakKiB = 48 << 10;
#endif

class StreamSizes : public ::testing::Test {
protected:
    std::string path_ = docsuite::testing::ProcessScratch() / "stream-sizes.pdf";
    void TearDown() override { std::remove(path_.c_str()); }
    void Write(const std::string& bytes) {
        std::ofstream out(path_, std::ios::binary);
        out << bytes;
    }
    Ran Text() { return RunCommand(std::string(FILTERHOST_EXE) + " text '" + path_ + "' 2>&1"); }
    // Reads the file's text, which must be words, within the peak memory
    // allowed: the largest resident size of the children waited for is
    // filterhost's.
    void ExpectReadInBoundedMemory(const std::string& words) {
        const Ran run = Text();
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(Words(run.out), words);
        rusage usage{};
        ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
        EXPECT_LT(usage.ru_maxrss, kPeakKiB) << "peak resident KiB";
    }
};

const char* const kContent =
    "BT /F1 12 Tf 72 700 Td (Hello recovered world) Tj ET\nBT /F1 12 Tf 72 680 Td (Second line) Tj ET";
const char* const kText = "Hello recovered world Second line";

TEST_F(StreamSizes, WrongLengthsStillGiveThePageText) {
    const bool havePdftotext = system("pdftotext -v >/dev/null 2>&1") == 0;
    struct Case {
        const char* what;
        long delta;            // /Length = the data's length + delta
        const char* reference; // or /Length as this reference
        std::vector<std::string> extra;
    } const cases[] = {
        {"right", 0, nullptr, {}},
        {"too long, inside the object", 40, nullptr, {}},
        {"too long, into the next objects", 300, nullptr, {}},
        {"too short", -20, nullptr, {}},
        {"zero", 0x7fffffff, nullptr, {}},  // written as 0
        {"past the end of the file", 1000000, nullptr, {}},
        {"indirect, wrong number", 0, "6 0 R", {"7"}},
        {"indirect, object missing", 0, "9 0 R", {}},
        {"indirect, no number", 0, "6 0 R", {"/Seven"}},
    };
    for (bool flate : {false, true}) {
        const std::string data = flate ? Deflate(kContent) : kContent;
        const std::string filter = flate ? " /Filter /FlateDecode" : "";
        for (const Case& c : cases) {
            const long length = c.delta == 0x7fffffff ? 0 : long(data.size()) + c.delta;
            const std::string entry = c.reference ? c.reference : std::to_string(length);
            Write(Document(entry, filter, data, c.extra));
            const Ran ours = Text();
            EXPECT_EQ(ours.status, 0) << c.what << (flate ? " (flate)" : "");
            EXPECT_EQ(Words(ours.out), kText) << c.what << (flate ? " (flate)" : "");
            if (havePdftotext) {
                EXPECT_EQ(Words(RunCommand("pdftotext -q '" + path_ + "' -").out), kText)
                    << c.what << (flate ? " (flate)" : "") << ": pdftotext reads it otherwise";
            }
        }
    }
}

// Raw deflate data of n bytes of blanks ending with a full flush (no final
// block): segments of this kind may follow each other.
std::string BlankSegment(size_t n, bool zlibHeader) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, zlibHeader ? 15 : -15, 9, Z_DEFAULT_STRATEGY);
    const std::string blanks(n, ' ');
    std::string out(deflateBound(&z, n) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(blanks.data()));
    z.avail_in = static_cast<uInt>(n);
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// The zlib data of `blocks` times `block` blanks followed by tail.
std::string HugeBlankStream(int blocks, size_t block, const std::string& tail) {
    std::string data = BlankSegment(block, true);
    const std::string again = BlankSegment(block, false);
    for (int i = 1; i < blocks; ++i) data += again;
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string end(deflateBound(&z, tail.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(tail.data()));
    z.avail_in = static_cast<uInt>(tail.size());
    z.next_out = reinterpret_cast<Bytef*>(&end[0]);
    z.avail_out = static_cast<uInt>(end.size());
    deflate(&z, Z_FINISH);
    end.resize(end.size() - z.avail_out);
    deflateEnd(&z);
    data += end;
    // The Adler-32 sum of everything, from that of one block.
    const std::string blanks(block, ' ');
    const uLong one = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(blanks.data()), block);
    uLong sum = one;
    for (int i = 1; i < blocks; ++i) sum = adler32_combine(sum, one, static_cast<z_off_t>(block));
    sum = adler32_combine(sum, adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(tail.data()), tail.size()),
                          static_cast<z_off_t>(tail.size()));
    for (int shift = 24; shift >= 0; shift -= 8) data += static_cast<char>((sum >> shift) & 0xff);
    return data;
}

TEST_F(StreamSizes, GibibyteOfBlanksThenTheLastLineIsReadInBoundedMemory) {
    // 1024 blocks of 1 MiB of blanks: 1 GiB inflated from about 1 MB (written
    // from one small block, so that this process, whose size the children
    // forked from it start with, stays small).
    const std::string tail = "BT /F1 12 Tf 72 700 Td (The last line is here) Tj ET\n";
    const std::string data = HugeBlankStream(1024, 1u << 20, tail);
    ASSERT_LT(data.size(), 2u << 20);
    Write(Document(std::to_string(data.size()), " /Filter /FlateDecode", data));
    ExpectReadInBoundedMemory("The last line is here");
}

TEST_F(StreamSizes, FormTooLargeToKeepIsReadInPiecesAtEachRun) {
    // A form whose content inflates to 96 MiB of blanks, then its text, drawn
    // twice: each run reads it again in pieces.
    const std::string tail = "BT /F1 12 Tf 72 650 Td (inside the form) Tj ET\n";
    const std::string form = HugeBlankStream(96, 1u << 20, tail);
    const std::string page = "q /X1 Do Q BT /F1 12 Tf 72 700 Td (after the form) Tj ET q 1 0 0 1 0 -100 cm /X1 Do Q";
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> /XObject << /X1 6 0 R "
        ">> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Filter "
        "/FlateDecode /Length " + std::to_string(form.size()) + " >>\nstream\n" + form + "\nendstream",
    };
    Write(File(objs));
    ExpectReadInBoundedMemory("after the form inside the form inside the form");
}

TEST_F(StreamSizes, OperationsCutByPiecesAreReadWhole) {
    // Thirty lines of text, each after a marked-content dictionary holding a
    // 70 KB string with line ends, an inline image with line ends in its
    // data and blanks, and shown by a 60 KB TJ: the ends of the 1 MiB pieces
    // the stream is read in fall inside those operations, which must wait
    // for the next piece.
    std::string content;
    std::string expected;
    std::string pad;
    std::string kerns;
    for (int i = 0; i < 7000; ++i) pad += "padding " + std::to_string(i) + (i % 7 ? " " : "\n");
    for (int i = 0; i < 20000; ++i) kerns += " 0\n";
    for (int line = 0; line < 30; ++line) {
        content += "/Span << /Pad (" + pad + ") >> BDC EMC\n";
        content += "q 1 0 0 1 0 0 cm BI /W 8 /H 4 /CS /G /BPC 8 ID " + std::string(16, '\n') + std::string(16, '\xff') + " EI Q\n";
        content += std::string(static_cast<size_t>(line) * 1237, ' ') + "\n";
        const std::string n = std::to_string(line);
        // A show operation as long, kerned by zeros on lines of their own.
        content += "BT /F1 10 Tf 72 " + std::to_string(750 - 20 * line) + " Td [(word" + n + " )" + kerns + " (more" +
                   n + ")] TJ ET\n";
        if (!expected.empty()) expected += ' ';
        expected += "word" + n + " more" + n;
    }
    ASSERT_GT(content.size(), 3u << 20);
    const std::string packed = Deflate(content);
    Write(Document(std::to_string(packed.size()), " /Filter /FlateDecode", packed));
    const Ran run = Text();
    EXPECT_EQ(run.status, 0);
    // Every line once, in order: none lost or doubled where a piece ends.
    EXPECT_EQ(Words(run.out), expected);
}

TEST_F(StreamSizes, PageTreeTooDeepIsRefused) {
    // The only page below 150 levels of page-tree nodes: not an empty success.
    const int depth = 150;
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int i = 0; i < depth; ++i) objs.push_back("<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R] /Count 1 >>");
    objs.push_back("<< /Type /Page /MediaBox [0 0 612 792] >>");
    const std::string out = File(objs);
    Write(out);
    const Ran run = Text();
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find("malformed (error 4)"), std::string::npos) << run.out;
}

}  // namespace
