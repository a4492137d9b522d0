// The message sub-file rendered as text, HTML and RTF, and the RTF
// decompressor, on messages built in code.
#include <gtest/gtest.h>

#include <string>

#include "mail/render/lzfu.h"
#include "mail/testing/mail_session.h"
#include "mail/testing/tnef_builder.h"

namespace {

using namespace mailtest;

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A recipient table of rows (name, address, type).
Bytes recipients(std::initializer_list<std::tuple<const char*, const char*, uint32_t>> rows) {
    Bytes t;
    put32(&t, uint32_t(rows.size()));
    for (const auto& [name, addr, type] : rows)
        append(&t, PropertyBlock().str8(0x3001001E, name).str8(0x3003001E, addr).i32(0x0C150003, type).bytes());
    return t;
}

TnefBuilder plainMessage() {
    TnefBuilder t;
    t.messageProps(PropertyBlock()
                       .str8(0x001A001E, "IPM.Note")
                       .str8(0x0037001E, "Lunch")
                       .str8(0x0042001E, "Ann")
                       .str8(0x0065001E, "ann@example.com"));
    t.message(0x9004, recipients({{"Bob", "bob@example.com", 1}, {"Cy", "cy@example.com", 2}, {"Dee", "dee@x.org", 1}}));
    t.body("See you at noon.");
    return t;
}

TEST(RenderText, HeaderBlockThenBody) {
    MailSession s(plainMessage().bytes());
    ASSERT_EQ(s.error(), 0u);
    Bytes out;
    EXPECT_EQ(s.extract(0, &out), 0u);
    EXPECT_EQ(str(out),
              "From: \"Ann\" <ann@example.com>\r\n"
              "To: \"Bob\" <bob@example.com>, \"Dee\" <dee@x.org>\r\n"
              "Cc: \"Cy\" <cy@example.com>\r\n"
              "Subject: Lunch\r\n"
              "Importance: Normal\r\n\r\n\r\n\r\n"
              "See you at noon.");
    EXPECT_EQ(s.extract(0, &out, 2), 0u);
    EXPECT_EQ(str(out), "See you at noon.");
}

TEST(RenderText, AttachmentLineAndUtf16Values) {
    TnefBuilder t;
    t.messageProps(PropertyBlock().str16(0x0037001F, "Hi").i32(0x00170003, 0));
    t.body("b");
    t.file("a.txt", text("1")).file("b.txt", text("2"));
    MailSession s(t.bytes());
    Bytes out;
    EXPECT_EQ(s.extract(0, &out), 0u);
    std::string r = str(out);
    std::string wideSubject = str(utf16z("Subject: Hi"));
    wideSubject.resize(wideSubject.size() - 2);
    EXPECT_NE(r.find(wideSubject), std::string::npos);
    EXPECT_NE(r.find(str(utf16z("Importance: Low")).substr(0, 30)), std::string::npos);
    EXPECT_NE(r.find("Attachments: a.txt; b.txt\r\n\r\n"), std::string::npos);
    EXPECT_EQ(r.back(), 'b');  // the 8-bit body stays 8-bit
}

// The text rendering into the character set an extraction asks for: the
// header values, the Sent line and the body converted from the message's
// windows-1252, the flag value 4 reported back and the request consumed.
TEST(RenderText, OutputCharacterSetConversions) {
    auto wide = [](const std::string& s) {
        Bytes b = utf16z(s);
        b.resize(b.size() - 2);
        return str(b);
    };
    struct Case {
        uint32_t asked;
        std::vector<std::string> parts;  // in the output, in this order
        bool converted;
    } cases[] = {
        {0, {"Sent: ", "Subject: Caf\xE9\r\n", "Importance: Normal\r\n", "na\xEFve caf\xE9"}, false},
        {7, {"Sent: ", "Subject: Caf\xE9\r\n", "na\xEFve caf\xE9"}, false},
        {53, {"From: \"Zo\xC3\xAB\" <zoe@example.com>\r\n", "Sent: ", "Subject: Caf\xC3\xA9\r\n",
              "Importance: Normal\r\n", "na\xC3\xAFve caf\xC3\xA9"}, true},
        {6, {"Subject: Caf?\r\n", "na?ve caf?"}, true},
        {51, {wide("Sent: "), wide("Subject: Caf\xE9\r\n"), wide("Importance: Normal\r\n"), wide("na\xEFve caf\xE9")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        TnefBuilder t;
        Bytes cp;
        put32(&cp, 1252);
        put32(&cp, 0);
        t.message(0x9007, cp);
        t.messageProps(PropertyBlock()
                           .str8(0x001A001E, "IPM.Note")
                           .str8(0x0037001E, "Caf\xE9")
                           .str8(0x0042001E, "Zo\xEB")
                           .str8(0x0065001E, "zoe@example.com")
                           .i64(0x00390040, 132186786390000000ull));
        t.body("na\xEFve caf\xE9");
        MailSession s(t.bytes());
        ASSERT_EQ(s.error(), 0u);
        EXPECT_EQ(s.info(0).charset, 7u);
        tag_RQSubFileExtractInfo r{};
        r.header = {kRQRecordSignature, sizeof r, 0};
        r.nCharSetAsked = c.asked;
        Bytes out;
        EXPECT_EQ(s.extract(0, &out, 0, &r), 0u);
        EXPECT_EQ(r.nCharSetAsked, 0u);
        EXPECT_EQ((r.nFlags & RQEXTRACT_FLAG_CONVERTED) != 0, c.converted);
        std::string text = str(out);
        size_t at = 0;
        for (const std::string& p : c.parts) {
            size_t found = text.find(p, at);
            EXPECT_NE(found, std::string::npos) << p << " in " << text;
            if (found != std::string::npos) at = found + p.size();
        }
        // A second extraction without a request is the stored form again.
        EXPECT_EQ(s.extract(0, &out, RQEXTRACT_NO_HEADER_BLOCK), 0u);
        EXPECT_EQ(str(out), "na\xEFve caf\xE9");
        s.allocator().table.fpFree(&s.allocator().table, r.pszName);
        s.allocator().table.fpFree(&s.allocator().table, r.pszPath);
    }
}

TEST(RenderHtml, ClosingAfterImportanceAndAfterAttachments) {
    TnefBuilder t;
    t.messageProps(PropertyBlock().str8(0x0037001E, "S <&>").i32(0x00170003, 2).var(0x10130102, text("<p>hi</p>")));
    t.body("plain");
    MailSession s(t.bytes());
    Bytes out;
    EXPECT_EQ(s.extract(0, &out, 4), 0u);
    std::string r = str(out);
    const std::string close = "</font></p>\r\n</body>\r\n</html>\r\n";
    EXPECT_EQ(r.rfind("<html>\r\n<head><meta http-equiv=\"content-type\" content=\"text/html\" /></head>", 0), 0u);
    EXPECT_NE(r.find("<b>Subject: </b>S &lt;&amp;&gt;<br>\r\n"), std::string::npos);
    EXPECT_NE(r.find("<b>Importance: </b>High<br>\r\n" + close + close + "<p>hi</p>"), std::string::npos);
    EXPECT_EQ(s.extract(0, &out, 6), 0u);
    EXPECT_EQ(str(out), "<p>hi</p>");
}

TEST(RenderHtml, HostileNamesAreTextAndLinksUseSafeNames) {
    TnefBuilder t;
    t.messageProps(PropertyBlock().var(
        0x10130102, text("<IMG SRC=\"cid:img001\"><img src=\"cid:other\"><img src=cid:img002 alt=x>")));
    t.startAttachment().attachData(text("png")).attachProps(PropertyBlock()
                                                                .i32(0x37050003, 1)
                                                                .str8(0x3707001E, "photo.jpg")
                                                                .str8(0x370E001E, "image/jpeg")
                                                                .str8(0x3712001E, "img001"));
    t.startAttachment().attachData(text("x")).attachProps(PropertyBlock()
                                                              .i32(0x37050003, 1)
                                                              .str8(0x3707001E, "\"><script>alert(1)</script>.png")
                                                              .str8(0x370E001E, "image/png")
                                                              .str8(0x3712001E, "img002"));
    t.startAttachment().attachData(text("y")).attachTitle("<b onmouseover=x>t");
    MailSession s(t.bytes());
    Bytes out;
    EXPECT_EQ(s.extract(0, &out, 4), 0u);
    std::string r = str(out);
    EXPECT_NE(r.find("<IMG SRC=\"./photo.jpg\">"), std::string::npos) << r;
    EXPECT_NE(r.find("<img src=\"cid:other\">"), std::string::npos);
    EXPECT_EQ(r.find("<script>"), std::string::npos) << r;
    EXPECT_EQ(r.find("<b onmouseover"), std::string::npos) << r;
    EXPECT_NE(r.find("&lt;script&gt;"), std::string::npos) << r;
}

int braceBalance(const std::string& rtf) {
    int depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;  // an escaped character, or the first of a control word
            continue;
        }
        if (rtf[i] == '{') ++depth;
        if (rtf[i] == '}' && --depth < 0) return -1;
    }
    return depth;
}

TEST(RenderRtf, HeaderContinuesTheBodyAndBracesBalance) {
    // A stored (uncompressed) RTF body after an RTF header block.
    Bytes rtf;
    std::string body = "{\\rtf1 body}";
    put32(&rtf, uint32_t(body.size() + 12));
    put32(&rtf, uint32_t(body.size()));
    put32(&rtf, 0x414C454D);
    put32(&rtf, 0);
    append(&rtf, text(body));
    TnefBuilder t;
    t.messageProps(PropertyBlock().str8(0x0037001E, "a{b}c\\d").var(0x10090102, rtf));
    t.startAttachment().attachData(text("z")).attachTitle("x}{y");
    MailSession s(t.bytes());
    Bytes out;
    EXPECT_EQ(s.extract(0, &out, 4), 0u);
    std::string r = str(out);
    EXPECT_EQ(r.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0 {\\fonttbl{\\f0\\fcharset0 Arial Unicode MS;}}\\f0\\fs20", 0), 0u);
    EXPECT_NE(r.find("\\b Subject: \\b0 a\\{b\\}c\\\\d\\par "), std::string::npos) << r;
    EXPECT_NE(r.find("x\\}\\{y"), std::string::npos) << r;
    EXPECT_NE(r.find("\\par \\par \\rtf1 body}"), std::string::npos) << r;
    EXPECT_EQ(braceBalance(r), 0) << r;
    // A short value is written as it is; the header's group is still closed.
    TnefBuilder u;
    u.messageProps(PropertyBlock().str8(0x0037001E, "x").var(0x10090102, text("0123456789")));
    MailSession s2(u.bytes());
    EXPECT_EQ(s2.extract(0, &out, 4), 0u);
    EXPECT_NE(str(out).find("0123456789"), std::string::npos);
    EXPECT_EQ(braceBalance(str(out)), 0) << str(out);
}

TEST(Lzfu, PublishedExampleAndDamagedInput) {
    // The example of the published compressed-RTF format.
    const uint8_t packed[] = {0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0xf1, 0xc5, 0xc7,
                              0xa7, 0x03, 0x00, 0x0a, 0x00, 0x72, 0x63, 0x70, 0x67, 0x31, 0x32, 0x35, 0x42, 0x32, 0x0a,
                              0xf3, 0x20, 0x68, 0x65, 0x6c, 0x09, 0x00, 0x20, 0x62, 0x77, 0x05, 0xb0, 0x6c, 0x64, 0x7d,
                              0x0a, 0x80, 0x0f, 0xa0};
    std::vector<uint8_t> out;
    EXPECT_EQ(wrapsack::decompressRtf(packed, sizeof packed, &out), wrapsack::RtfForm::Decompressed);
    EXPECT_EQ(std::string(out.begin(), out.end()), "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n");
    // A raw size of 4 GiB - 1 from a 49-byte value: the output stays small.
    uint8_t big[sizeof packed];
    memcpy(big, packed, sizeof packed);
    big[4] = big[5] = big[6] = big[7] = 0xFF;
    EXPECT_EQ(wrapsack::decompressRtf(big, sizeof big, &out), wrapsack::RtfForm::Decompressed);
    EXPECT_LE(out.size(), sizeof packed * 9);
    // Every cut of the value decompresses without reading past it.
    for (size_t n = 0; n < sizeof packed; ++n) wrapsack::decompressRtf(packed, n, &out);
}

}  // namespace

// The "Attachments:" line of every rendering names each attachment as its
// extracted file is named: the long file name, else the title, else the
// short file name or the display name the property block holds (8-bit or
// UTF-16), else rqN.tmp; a UTF-16 long file name of zero units alone is no
// name.
TEST(RenderAttachments, TheListNamesWhatExtractionNames) {
    Bytes emptyWide = {0, 0};
    TnefBuilder base;
    base.messageProps(PropertyBlock().str8(0x0037001E, "names").var(0x10130102, text("<p>h</p>")));
    base.body("b");
    base.startAttachment().attachData(text("1")).attachProps(PropertyBlock().i32(0x37050003, 1).str8(0x3704001E, "SHORT.PDF"));
    base.startAttachment().attachData(text("2")).attachProps(PropertyBlock().i32(0x37050003, 1).str8(0x3001001E, "Shown"));
    base.startAttachment().attachTitle("titled.txt").attachData(text("3")).attachProps(
        PropertyBlock().i32(0x37050003, 1).var(0x3707001F, emptyWide));
    base.startAttachment().attachData(text("4")).attachProps(PropertyBlock().i32(0x37050003, 1));
    MailSession s(base.bytes());
    ASSERT_EQ(s.error(), 0u);
    auto files = s.list();
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[1].name, "SHORT.PDF");
    EXPECT_EQ(files[2].name, "Shown");
    EXPECT_EQ(files[3].name, "titled.txt");
    EXPECT_EQ(files[4].name, "rq4.tmp");
    Bytes out;
    ASSERT_EQ(s.extract(0, &out), 0u);
    EXPECT_NE(str(out).find("Attachments: SHORT.PDF; Shown; titled.txt; rq4.tmp"), std::string::npos) << str(out);
    ASSERT_EQ(s.extract(0, &out, 4), 0u);
    std::string html = str(out);
    for (const char* n : {"SHORT.PDF", "Shown", "titled.txt", "rq4.tmp"}) EXPECT_NE(html.find(n), std::string::npos) << n;

    TnefBuilder rtf;
    rtf.messageProps(PropertyBlock().str8(0x0037001E, "names").var(0x10090102, melaRtf("{\\rtf1 body}")));
    rtf.startAttachment().attachData(text("1")).attachProps(PropertyBlock().i32(0x37050003, 1).str8(0x3704001E, "SHORT.PDF"));
    rtf.startAttachment().attachData(text("2")).attachProps(PropertyBlock().i32(0x37050003, 1).str16(0x3001001F, "Shown"));
    MailSession r(rtf.bytes());
    ASSERT_EQ(r.extract(0, &out, 4), 0u);
    EXPECT_NE(str(out).find("\\b Attachments: \\b0 SHORT.PDF; Shown"), std::string::npos) << str(out);
}
