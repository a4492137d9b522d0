// A PDF file cut short, as a broken download or a full disk leaves it: the
// reader rebuilds what it can from the objects left, and the page commands
// say that the file's end is missing. `text` fails when nothing of the text
// is left, as pdftotext does, instead of printing nothing and succeeding.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pdf/testing/pdf_builder.h"
#include "platform/testing/run_command.h"
#include "platform/testing/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using docsuite::testing::RunCommand;

// Two pages: the first shows "Alpha Beta", the second "Gamma Delta". The
// objects are laid out as producers write them, pages first and the table at
// the end, so that a cut at a fraction drops the later pages' objects.
std::string TwoPages() {
    pdftest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
             "/Contents 4 0 R >>");
    b.Stream(4, "", "BT /F1 24 Tf 72 700 Td (Alpha Beta) Tj ET");
    b.Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Obj(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
             "/Contents 7 0 R >>");
    b.Stream(7, "", "BT /F1 24 Tf 72 700 Td (Gamma Delta) Tj ET");
    b.ClassicXref("/Root 1 0 R");
    return b.Bytes();
}

struct Ran {
    int status;
    std::string out, err;
};

// A path as one word of a shell command. Appended piece by piece: GCC 12 at
// -O3 warns falsely about a literal-plus-string sum.
std::string Quoted(const fs::path& p) {
    std::string q = "'";
    q += p.string();
    q += '\'';
    return q;
}

// What filterhost prints on standard error for the file, with its name.
std::string Said(const fs::path& file, const char* what) {
    std::string s = "filterhost: ";
    s += file.string();
    s += ": ";
    s += what;
    s += '\n';
    return s;
}

Ran Filterhost(const std::string& args) {
    const fs::path errors = docsuite::testing::ProcessScratch() / "cut-file.err";
    std::string command = FILTERHOST_EXE;
    command += ' ';
    command += args;
    command += " 2>";
    command += Quoted(errors);
    const docsuite::testing::CommandRun r = RunCommand(command);
    std::ifstream in(errors, std::ios::binary);
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {r.status, r.out, err};
}

std::string Words(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\f' || c == '\t' || c == '\r';
        if (blank && !out.empty() && out.back() != ' ') out += ' ';
        else if (!blank) out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

TEST(CutPdf, PageCommandsSayTheEndIsMissing) {
    const std::string whole = TwoPages();
    const size_t secondPage = whole.find("6 0 obj");
    const size_t firstText = whole.find("(Alpha");
    const size_t table = whole.find("xref\n");
    ASSERT_NE(secondPage, std::string::npos);
    struct Case {
        const char* name;
        size_t keep;        // bytes of the file kept
        const char* words;  // what `text` prints
        bool textFails;     // nothing of the text is left
        bool warned;        // the end is missing
    } cases[] = {
        {"whole", whole.size(), "Alpha Beta Gamma Delta", false, false},
        {"less its last line", whole.size() - 6, "Alpha Beta Gamma Delta", false, false},
        {"before the table", table, "Alpha Beta Gamma Delta", false, true},
        {"before the second page", secondPage, "Alpha Beta", false, true},
        {"before the first page's text", firstText, "", true, true},
    };
    const fs::path file = docsuite::testing::ProcessScratch() / "cut-file.pdf";
    const fs::path out = docsuite::testing::ProcessScratch() / "cut-file-pages";
    const std::string quoted = Quoted(file);
    const std::string endMissing = Said(file,
                                        "the file's end is missing (no \"startxref\" near its end): it may be cut "
                                        "short, and what is read of it may be incomplete");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::binary) << whole.substr(0, c.keep);
        const Ran text = Filterhost("text " + quoted);
        EXPECT_EQ(Words(text.out), c.words);
        EXPECT_EQ(text.status, c.textFails ? 1 : 0);
        std::string err = c.warned ? endMissing : "";
        if (c.textFails) err += Said(file, "no text could be read from what is left of the file");
        EXPECT_EQ(text.err, err);
        // The other page commands draw what is left, and say so.
        for (const std::string& command : {"info " + quoted, "dump " + quoted, "convert " + quoted + " " + Quoted(out)}) {
            SCOPED_TRACE(command);
            const Ran r = Filterhost(command);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, c.warned ? endMissing : "");
        }
        fs::remove_all(out);
    }
    fs::remove(file);
}

// A whole page without text is not a failure: only a file that lost its
// end has lost its text.
TEST(CutPdf, WholePageWithoutTextPrintsNothing) {
    pdftest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    b.Stream(4, "", "0 0 m 100 100 l S");
    b.ClassicXref("/Root 1 0 R");
    const fs::path file = docsuite::testing::ProcessScratch() / "no-text.pdf";
    std::ofstream(file, std::ios::binary) << b.Bytes();
    const Ran r = Filterhost("text " + Quoted(file));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Words(r.out), "");
    EXPECT_EQ(r.err, "");
    fs::remove(file);
}

}  // namespace
