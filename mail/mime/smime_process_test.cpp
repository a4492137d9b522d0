// S/MIME attachments of TNEF messages: the attachment opened as a MIME
// message through the EML reader, its parts presented and extracted.
#include <gtest/gtest.h>

#include "mail/testing/mail_session.h"
#include "mail/testing/tnef_builder.h"

namespace {

using namespace mailtest;

const char kSigned[] =
    "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; boundary=\"b1\"\r\n\r\n"
    "--b1\r\n"
    "Content-Type: multipart/mixed; boundary=\"b2\"\r\n\r\n"
    "--b2\r\nContent-Type: text/plain\r\n\r\nhello there\r\n"
    "--b2\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"..\\\\..\\\\evil.bin\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nAAECAwQF\r\n"
    "--b2--\r\n"
    "--b1\r\nContent-Type: application/pkcs7-signature; name=\"smime.p7s\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    "MIIB\r\n--b1--\r\n";

Bytes messageWith(const std::string& mimeTag, const Bytes& data, bool imageAfter) {
    TnefBuilder t;
    t.messageProps(PropertyBlock().str8(0x0037001E, "signed"));
    t.startAttachment().attachData(data).attachProps(
        PropertyBlock().i32(0x37050003, 1).str8(0x3707001E, "smime.p7m").str8(0x370E001E, mimeTag));
    if (imageAfter)
        t.startAttachment().attachData(text("img")).attachProps(PropertyBlock()
                                                                    .i32(0x37050003, 1)
                                                                    .str8(0x3707001E, "i.png")
                                                                    .str8(0x370E001E, "image/png")
                                                                    .str8(0x3712001E, "cid9"));
    return t.bytes();
}

TEST(SmimeAttachment, SignedPartsBecomeRecords) {
    MailSession s(messageWith("Multipart/Signed; protocol=x", text(kSigned), true));
    ASSERT_EQ(s.error(), 0u);
    auto files = s.list();
    // The message, the inline image, and the MIME parts after part 0: the
    // first takes the S/MIME attachment's place.
    ASSERT_GE(files.size(), 4u);
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.name);
    EXPECT_EQ(files[2].name, "i.png");
    EXPECT_EQ(files[2].kind, 4u);  // the image after the signed part keeps its content id
    bool foundEvil = false;
    for (size_t i = 1; i < files.size(); ++i) {
        EXPECT_EQ(files[i].name.find('\\'), std::string::npos) << files[i].name;
        EXPECT_EQ(files[i].name.find('/'), std::string::npos) << files[i].name;
        if (files[i].name == "evil.bin") {
            foundEvil = true;
            Bytes out;
            EXPECT_EQ(s.extract(int32_t(i), &out), 0u);
            EXPECT_EQ(out, (Bytes{0, 1, 2, 3, 4, 5}));
        }
    }
    EXPECT_TRUE(foundEvil) << ::testing::PrintToString(names);
}

TEST(SmimeAttachment, SinglePartHidesTheSmimeRecord) {
    MailSession s(messageWith("multipart/signed", text("Content-Type: text/plain\r\n\r\njust text\r\n"), true));
    ASSERT_EQ(s.error(), 0u);
    auto files = s.list();
    ASSERT_EQ(files.size(), 2u);  // the message and the image; the S/MIME record is gone
    EXPECT_EQ(files[1].name, "i.png");
}

TEST(SmimeAttachment, EnvelopedContentReportsEight) {
    Bytes enveloped = {0x30, 0x80, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x03, 0xA0, 0x80};
    append(&enveloped, Bytes(30, 0x31));
    append(&enveloped, Bytes(4, 0));
    MailSession s(messageWith("application/pkcs7-mime; smime-type=enveloped-data", enveloped, false));
    EXPECT_EQ(s.error(), 8u);
    auto files = s.list();
    ASSERT_EQ(files.size(), 2u);  // left as an ordinary attachment
    Bytes out;
    EXPECT_EQ(s.extract(1, &out), 0u);
    EXPECT_EQ(out, enveloped);
}

TEST(SmimeAttachment, EmptyAttachmentStaysAnOrdinaryOne) {
    // The EML reader gets no bytes at all: it refuses them quietly (GLib
    // writes a warning for every stream made of no buffer), and the
    // attachment stays as it came.
    ::testing::internal::CaptureStderr();
    MailSession s(messageWith("multipart/signed", Bytes{}, false));
    auto files = s.list();
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(warnings, "");
    EXPECT_EQ(s.error(), 4u);
    ASSERT_EQ(files.size(), 2u);
    Bytes out{'x'};
    EXPECT_EQ(s.extract(1, &out), 0u);
    EXPECT_EQ(out, Bytes{});
}

}  // namespace
