// Files encrypted by qpdf, then shaped as other writers leave them, opened
// through the plug-in with the password a user types (UTF-8): each must open
// and give its page text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "common/gf_objects.h"
#include "pdf/testing/pdf_builder.h"
#include "pdf/testing/qpdf_encrypt.h"
#include "pdf/testing/reader_session.h"

namespace {

const char kSecret[] = "Hello secret";

std::string PlainFile() {
    pdftest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Obj(3,
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
          ">> >>");
    b.Stream(4, "", std::string("BT /F1 12 Tf 10 10 Td (") + kSecret + ") Tj ET");
    b.Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.ClassicXref("/Root 1 0 R");
    return b.Bytes();
}

// The text of the page's text objects, ASCII characters only.
std::string PageText(pdftest::ReaderSession& s) {
    std::string text;
    _GFTPgfifServices* t = s.host.objServices();
    while (_GFTPobject* o = getPDFobject(s.handle)) {
        if (o->objectID == textObjID && o->u.text.pText != nullptr) {
            for (int64_t i = 0; i < o->u.text.llLength; ++i) {
                const uint8_t c = o->u.text.pText[i];
                if (c >= 0x20 && c < 0x7F) text += static_cast<char>(c);
            }
        }
        t->GFdestroyObject(t, o);
    }
    return text;
}

// Takes the blank out before the trailer's /ID: "/Size 7/ID [...]".
void GlueId(std::string& pdf) {
    const size_t trailer = pdf.rfind("trailer");
    const size_t id = pdf.find(" /ID", trailer);
    if (trailer != std::string::npos && id != std::string::npos) pdf.erase(id, 1);
}

// Cuts /U to its first 16 bytes, blanks keeping the offsets.
void ShortU(std::string& pdf) {
    const size_t u = pdf.find("/U <");
    if (u == std::string::npos) return;
    const size_t from = u + 4 + 32, end = pdf.find('>', u);
    if (end == std::string::npos || end < from) return;
    std::string cut(end - from + 1, ' ');
    cut[0] = '>';
    pdf.replace(from, cut.size(), cut);
}

struct Case {
    const char* name;
    const char* user;      // the user password qpdf is given
    const char* how;       // qpdf's key length and options
    const char* typed;     // the password the host hands over
    void (*shape)(std::string&);
    bool opens;
};

const Case kCases[] = {
    {"aes128_id_glued", "user", "128 --use-aes=y", "user", GlueId, true},
    {"rc4_128_id_glued", "user", "128 --use-aes=n", "user", GlueId, true},
    {"aes128_short_u", "user", "128 --use-aes=y", "user", ShortU, true},
    {"rc4_40_utf8", "h\xC3\xB4tel", "40", "h\xC3\xB4tel", nullptr, true},
    {"rc4_128_utf8", "h\xC3\xB4tel", "128 --use-aes=n", "h\xC3\xB4tel", nullptr, true},
    {"aes128_utf8", "h\xC3\xB4tel", "128 --use-aes=y", "h\xC3\xB4tel", nullptr, true},
    {"aes256_utf8", "h\xC3\xB4tel", "256", "h\xC3\xB4tel", nullptr, true},
    {"aes128_utf8_wrong", "h\xC3\xB4tel", "128 --use-aes=y", "h\xC3\xB4te", nullptr, false},
};

class QpdfEncrypted : public ::testing::TestWithParam<Case> {};

TEST_P(QpdfEncrypted, OpensWithTheTypedPassword) {
    const Case& c = GetParam();
    std::string pdf = pdftest::QpdfEncrypt(PlainFile(), c.user, c.how);
    if (pdf.empty()) GTEST_SKIP() << "qpdf is not available";
    if (c.shape) c.shape(pdf);
    gfhost::HostOptions options = pdftest::TestHostOptions();
    options.password = c.typed;
    pdftest::ReaderSession s(pdf, options);
    if (!c.opens) {
        EXPECT_EQ(s.handle, nullptr);
        return;
    }
    ASSERT_NE(s.handle, nullptr) << "error " << s.error();
    EXPECT_NE(PageText(s).find(kSecret), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Writers, QpdfEncrypted, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// An /Encrypt dictionary that cannot be read refuses the document (error 8)
// whether it is written in the trailer or in an object of its own; the same
// file without /Encrypt opens.
TEST(EncryptedOpen, UnreadableEncryptDictionaryRefusesTheDocument) {
    const struct {
        const char* name;
        const char* trailer;
        bool opens;
    } cases[] = {
        {"no /Encrypt", "/Root 1 0 R", true},
        {"unclosed in the trailer", "/Root 1 0 R /Encrypt << /Filter /Standard /V 2 /R 3 ", false},
        {"unclosed in its object", "/Root 1 0 R /Encrypt 9 0 R", false},
    };
    for (const auto& c : cases) {
        pdftest::PdfBuilder b;
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
        b.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
        b.Obj(9, "<< /Filter /Standard /V 2 /R 3 /O <00>");
        b.ClassicXref(c.trailer);
        pdftest::ReaderSession s(b.Bytes());
        if (c.opens) {
            EXPECT_NE(s.handle, nullptr) << c.name << ": error " << s.error();
        } else {
            EXPECT_EQ(s.handle, nullptr) << c.name;
            EXPECT_EQ(s.error(), 8u) << c.name;
        }
    }
}

}  // namespace
