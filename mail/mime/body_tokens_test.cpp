// The exported body conversion of a MIME message: the EML reader's body
// tokens through the plain-text converter, both loaded by name, and the
// converter callback the reader offers it.
#include <gtest/gtest.h>

#include "mail/testing/mail_session.h"
#include "mail/testing/mime_fixtures.h"
#include "mail/testing/tnef_builder.h"
#include "mail/tnef/tnef_types.h"

namespace {

using namespace mailtest;

Bytes signedMessage(const std::string& bodyHeaders, const std::string& body) {
    std::string mime = clearSignedMime(bodyHeaders, body);
    TnefBuilder t;
    t.messageProps(PropertyBlock().str8(0x0037001E, "signed"));
    t.startAttachment().attachData(text(mime)).attachProps(
        PropertyBlock().i32(0x37050003, 1).str8(0x3707001E, "smime.p7m").str8(0x370E001E, "multipart/signed"));
    return t.bytes();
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
