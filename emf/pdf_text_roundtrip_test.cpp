// Text through both plug-ins: the characters of every text record of page 1's
// EMF file are the characters "filterhost text" gives for that page (white
// space, line breaks, hyphens and order aside: filterhost joins words broken
// by a hyphen at a line end).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "emf/testing/emf_walker.h"
#include "emf/testing/filterhost_run.h"
#include "platform/testing/corpus_path.h"

namespace {

bool isSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// UTF-8 to code points; a broken sequence gives U+FFFD.
std::u32string fromUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t v = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        bool ok = n > 0 && i + size_t(n) <= s.size();
        for (int k = 1; ok && k < n; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + size_t(k)]);
            ok = (d & 0xC0) == 0x80;
            v = (v << 6) | (d & 0x3F);
        }
        out.push_back(ok ? v : U'\uFFFD');
        i += ok ? size_t(n) : 1;
    }
    return out;
}

// UTF-16 to code points, pairing surrogates.
std::u32string fromUtf16(const std::u16string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        out.push_back(c);
    }
    return out;
}

bool isHyphen(char32_t c) { return c == U'-' || c == 0xAD || c == 0x2010; }

std::u32string withoutSpaceAndHyphens(const std::u32string& s) {
    std::u32string out;
    for (char32_t c : s)
        if (!isSpace(c) && !isHyphen(c)) out.push_back(c);
    return out;
}

std::string show(const std::u32string& s) {
    std::string out;
    for (char32_t c : s.substr(0, 80)) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char b[16];
            snprintf(b, sizeof b, "\\u%04X", unsigned(c));
            out += b;
        }
    }
    return out;
}

class PdfTextRoundTrip : public testing::TestWithParam<const char*> {};

TEST_P(PdfTextRoundTrip, EmfTextRecordsCarryThePageText) {
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    const std::string missing = emftest::endToEndMissing();
    if (!missing.empty()) GTEST_SKIP() << missing << "; the PDF-to-EMF text check needs it";
    const std::string pdf = emftest::corpusPdf(GetParam());
    std::string text, error;
    ASSERT_TRUE(emftest::pageOneText(pdf, &text, &error)) << error;
    std::vector<uint8_t> emf;
    ASSERT_TRUE(emftest::pageOneEmf(pdf, &emf, &error)) << error;
    const emfwalk::Walk w = emfwalk::walk(emf);
    ASSERT_TRUE(w.ok()) << w.errorText();
    std::u16string inEmf;
    for (const emfwalk::Record& r : w.records)
        if (r.type == emfwalk::EMR_EXTTEXTOUTW || r.type == emfwalk::EMR_SMALLTEXTOUT) inEmf += emfwalk::textOf(r);
    // filterhost lays the runs out in reading order, the EMF file keeps the
    // reader's order: the characters are compared as sorted sequences.
    std::u32string expected = withoutSpaceAndHyphens(fromUtf8(text));
    std::u32string written = withoutSpaceAndHyphens(fromUtf16(inEmf));
    std::sort(expected.begin(), expected.end());
    std::sort(written.begin(), written.end());
    EXPECT_FALSE(expected.empty()) << "the file was chosen for its text";
    ASSERT_EQ(written.size(), expected.size()) << "EMF: " << show(written) << "\ntext: " << show(expected);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(written[i], expected[i]) << "character " << i << "\nEMF: " << show(written.substr(i))
                                           << "\ntext: " << show(expected.substr(i));
}

// Files with text on page 1, one or two for each kind of font and encoding.
INSTANTIATE_TEST_SUITE_P(Corpus, PdfTextRoundTrip,
                         testing::Values("cairo-svg-cjk-gradient.pdf", "distiller4-ccitt-type1c-31p.pdf",
                                         "gropdf-links-8p.pdf", "enc-r6-aes256-emptypw.pdf",
                                         "libreoffice-acroform-en.pdf", "pdfjs-complex_ttf_font.pdf",
                                         "pdfium-vertical_text.pdf", "quartz-type1.pdf",
                                         "reportlab-cjk-cid-nonembedded.pdf", "tex-dvipdfmx-type3-cjk-41p.pdf",
                                         "tex-xetex-cjk-zh-15p.pdf", "pdfjs-issue12337.pdf"),
                         [](const testing::TestParamInfo<const char*>& i) {
                             std::string n = i.param;
                             n = n.substr(0, n.size() - 4);
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace
