// The exported body conversion of a MIME message: the EML reader's body
// tokens through the plain-text converter, both loaded by name, and the
// converter callback the reader offers it.
#include <gtest/gtest.h>

#include <fstream>

#include "mail/testing/mail_session.h"
#include "mail/testing/mime_fixtures.h"
#include "mail/testing/tnef_builder.h"
#include "mail/tnef/tnef_types.h"
#include "platform/testing/corpus_path.h"

namespace {

using namespace mailtest;

// A TNEF message whose signed attachment holds the MIME message given.
Bytes withMimeAttachment(const std::string& mime) {
    TnefBuilder t;
    t.messageProps(PropertyBlock().str8(0x0037001E, "signed"));
    t.startAttachment().attachData(text(mime)).attachProps(
        PropertyBlock().i32(0x37050003, 1).str8(0x3707001E, "smime.p7m").str8(0x370E001E, "multipart/signed"));
    return t.bytes();
}

Bytes signedMessage(const std::string& bodyHeaders, const std::string& body) {
    return withMimeAttachment(clearSignedMime(bodyHeaders, body));
}

using BodyFunc = uint32_t (*)(wrapsack::MimeContext*, int32_t, _GFTPIOobj*);

struct BodyCase {
    const char* name;
    std::string headers;
    std::string body;
    int32_t charset;
    std::string expected;
};

TEST(MimeBody, TokensThroughThePlainTextConverter) {
    auto body = reinterpret_cast<BodyFunc>(pluginSymbol("getMIMEmsgbody"));
    ASSERT_NE(body, nullptr);
    const BodyCase cases[] = {
        // Each line a text token and a paragraph break, which ends in CR LF.
        {"lines", "Content-Type: text/plain; charset=utf-8", "first line\nsecond\tline\r\nthird", 0,
         "first line\r\nsecond\tline\r\nthird"},
        // Latin-1 text asked for in UTF-8: the converter converts through the services.
        {"converted", "Content-Type: text/plain; charset=iso-8859-1", "caf\xE9", 53, "caf\xC3\xA9"},
        {"empty", "Content-Type: text/plain", "", 0, ""},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        MailSession s(signedMessage(c.headers, c.body));
        ASSERT_EQ(s.error(), 0u);
        auto* mime = static_cast<wrapsack::TnefContext*>(s.context())->mime;
        ASSERT_NE(mime, nullptr);
        tag_TPZAPIServices* services = s.host().genServices();
        services->nOutCharSet = 12;
        services->bUnicodeBigEndian = 1;
        TestOutput out;
        EXPECT_EQ(body(mime, c.charset, &out.io), 0u);
        EXPECT_EQ(std::string(out.data.begin(), out.data.end()), c.expected);
        // The services' character set and byte order are as they were.
        EXPECT_EQ(services->nOutCharSet, 12u);
        EXPECT_EQ(services->bUnicodeBigEndian, 1u);
    }
    EXPECT_EQ(body(nullptr, 0, nullptr), 34u);
}

// The body of a MIME message through the exported conversion, in UTF-8.
std::string mimeBody(const std::string& mime) {
    auto body = reinterpret_cast<BodyFunc>(pluginSymbol("getMIMEmsgbody"));
    if (!body) return "(no getMIMEmsgbody)";
    MailSession s(withMimeAttachment(mime));
    auto* context = static_cast<wrapsack::TnefContext*>(s.context());
    if (s.error() || !context || !context->mime) return "(not opened)";
    TestOutput out;
    if (body(context->mime, 53, &out.io)) return "(no body)";
    return std::string(out.data.begin(), out.data.end());
}

// Messages with no text of their own but messages inside: a digest, whose
// parts are messages also when they have no content type of their own, and
// a forward of messages. Their body is the enclosed messages' texts.
TEST(MimeBody, TextsOfEnclosedMessages) {
    const std::string digest = "Content-Type: multipart/digest; boundary=\"d\"\r\n\r\nprologue\r\n"
                               "--d\r\n\r\nFrom: m1@example.com\r\nSubject: m1\r\n\r\nm1 body\r\n"
                               "--d\r\nContent-Type: message/rfc822\r\n\r\nFrom: m2@example.com\r\n"
                               "Content-Type: text/plain; charset=iso-8859-1\r\n\r\nm2 caf\xE9\r\n--d--\r\n";
    const struct {
        const char* name;
        std::string mime;
        std::string expected;
    } cases[] = {
        {"digest", digest, "m1 body\r\n\r\nm2 caf\xC3\xA9"},
        // A digest inside a mixed message beside an attached message, which stays an attachment.
        {"forward",
         "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n" + digest +
             "\r\n--m\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment\r\n\r\n"
             "Subject: attached\r\n\r\nnot the body\r\n--m--\r\n",
         "m1 body\r\n\r\nm2 caf\xC3\xA9"},
        // A message's own text comes first: enclosed messages are not its body then.
        {"own text",
         "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\nContent-Type: text/plain\r\n\r\n"
         "own text\r\n--m\r\n" + digest + "\r\n--m--\r\n",
         "own text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mimeBody(c.mime), c.expected);
    }
}

// The corpus's digest: a message that is wholly a message, whose body is
// that message, opened in turn; its body holds each digest message's text.
TEST(MimeBody, CorpusDigest) {
    std::string root = docsuite::CorpusRoot();
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    if (root.empty()) GTEST_SKIP() << "no corpus";
    std::ifstream f(root + "/mime/mimekit-messages-multipart-digest.txt", std::ios::binary);
    ASSERT_TRUE(f) << "no digest file";
    std::string enclosed = mimeBody(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
    EXPECT_NE(enclosed.find("Subject: submsg"), std::string::npos) << enclosed;
    std::string body = mimeBody(enclosed);
    EXPECT_NE(body.find("m1 body"), std::string::npos) << body;
    EXPECT_NE(body.find("m2 body"), std::string::npos) << body;
    EXPECT_LT(body.find("m1 body"), body.find("m2 body")) << body;
    EXPECT_EQ(body.find("prologue"), std::string::npos) << body;
    EXPECT_EQ(body.find("epilogue"), std::string::npos) << body;
}

TEST(MimeBody, ConverterCallbackAnswers) {
    using Callback = int32_t (*)(void*, int32_t, void*, int32_t);
    auto cb = reinterpret_cast<Callback>(pluginSymbol("RQCTNPLAINLOOMCallBack"));
    ASSERT_NE(cb, nullptr);
    TestOutput out;
    out.io.qnOpenFunc(&out.io);
    struct {
        uint32_t charset;
        _GFTPIOobj* output;
    } host{7, &out.io};
    char text[] = "abc";
    EXPECT_EQ(cb(&host, 2, text, 3), 3);
    EXPECT_EQ(std::string(out.data.begin(), out.data.end()), "abc");
    uint32_t charset = 0;
    EXPECT_EQ(cb(&host, 25, &charset, 4), 0);
    EXPECT_EQ(charset, 7u);
    EXPECT_EQ(cb(&host, 23, nullptr, 0), 0);
    EXPECT_EQ(cb(&host, 9, nullptr, 0), 1);
    host.output = nullptr;
    EXPECT_EQ(cb(&host, 2, text, 3), 1);  // no stream: nothing to write to
}

}  // namespace
