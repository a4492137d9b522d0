// The escaping routines through the stand-in host's general services.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/markup/markup_escape.h"
#include "platform/host/host.h"

namespace {

class Markup : public ::testing::Test {
protected:
    gfhost::Host host{gfhost::HostOptions{}};
    tag_TPZAPIServices* s = host.genServices();

    std::string take(tag_RQ_I18NSTR& out) {
        std::string r(out.pcString, size_t(out.nLength));
        xmlHeapFree(s, out.pcString);
        return r;
    }
    std::string utf8(const std::string& in) {
        tag_RQ_I18NSTR i{const_cast<char*>(in.data()), int32_t(in.size()), 0}, o{};
        EXPECT_EQ(xmlUTF8toXML(s, &i, &o), 1);
        EXPECT_EQ(o.pcString[o.nLength], 0);
        return take(o);
    }
    std::string utf7(const std::string& in) {
        tag_RQ_I18NSTR i{const_cast<char*>(in.data()), int32_t(in.size()), 0}, o{};
        EXPECT_EQ(xmlUTF7toXML(s, &i, &o), 1);
        return take(o);
    }
    std::string convert(const std::string& in, tagRQCharSet cs, int conv, tag_RQXSAOpenStreamOptions* o) {
        std::string copy = in;
        tag_RQ_I18NSTR i{copy.data(), int32_t(copy.size()), 0}, out{};
        if (!xmlConvertText(s, o, &i, &out, cs, conv)) return "<failed>";
        return take(out);
    }
    static tag_RQXSAOpenStreamOptions encoding(uint32_t e) {
        tag_RQXSAOpenStreamOptions o;
        rqDefaultStreamOptions(&o);
        o.bOutputEncoding = 1;
        o.nOutputEncoding = e;
        return o;
    }
};

TEST_F(Markup, Utf8Escaping) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"a<b", "a&#60;b"},
        {"\"&'<>", "&#34;&amp;&#39;&#60;&#62;"},
        {"t\tl\nr\r", "t\tl\nr\r"},
        {std::string("x\x01y\x0Bz\x1F", 6), "xyz"},
        {"", ""},
        {"caf\xC3\xA9 <", "caf\xC3\xA9 &#60;"},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
        // 8-bit text under a UTF-8 label: its bytes are read as windows-1252.
        {"caf\xE9 cr\xE8me <", "caf\xC3\xA9 cr\xC3\xA8me &#60;"},
        {"\x80\x81\x9F", "\xE2\x82\xAC\xEF\xBF\xBD\xC5\xB8"},
        // Overlong forms, surrogates and cut sequences are no UTF-8 either.
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"ab\xE2\x82", "ab\xC3\xA2\xE2\x80\x9A"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8(c.in), c.out) << c.in;
}

TEST_F(Markup, Utf7Escaping) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"+ADw-", "&#60;"},          // at the very end
        {"a+ADw", "a&#60;"},         // a run without its closing minus is still '<'
        {"+ADwAPg-", "&#60;&#62;"},
        {"+ACI-+ACY-+AD4-", "&#34;&amp;&#62;"},
        {"raw < & \"", "raw &#60; &amp; &#34;"},
        // <script> written as one base64 run: every character decoded, the
        // markup ones come out as references and the rest stays UTF-7.
        {"+ADwAcwBjAHIAaQBwAHQAPg-", "&#60;+AHMAYwByAGkAcAB0-&#62;"},
        {"1 +- 2", "1 +- 2"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf7(c.in), c.out) << c.in;
}

TEST_F(Markup, InvalidControlsRemovedInPlace) {
    char buf[] = "a\x01\tb\x0c";
    tag_RQ_I18NSTR in{buf, 5, 0};
    xmlRemoveInvalidControlChars(&in, &in);
    EXPECT_EQ(std::string(buf, size_t(in.nLength)), "a\tb");
}

TEST_F(Markup, ConvertTextChoosesEscaperByEncoding) {
    auto o7 = encoding(7), o53 = encoding(53), o54 = encoding(54), o14 = encoding(14);
    EXPECT_EQ(convert("a<b&c", 53, 0, &o53), "a&#60;b&amp;c");
    EXPECT_EQ(convert("a<b&c", 53, 0, &o7), "a&lt;b&amp;c");
    EXPECT_EQ(convert("a+ADw-b", 53, 0, &o54), "a&#60;b");
    // Other encodings are escaped too (the unescaped copy let markup through).
    EXPECT_EQ(convert("a<b\x01", 14, 0, &o14), "a&#60;b");
    EXPECT_EQ(convert("x<y", 53, 0, nullptr), "x&lt;y");  // no options: the escaping service
}

TEST_F(Markup, ConvertTextConvertsBetweenCharacterSets) {
    auto o53 = encoding(53);
    s->nOutCharSet = 53;
    EXPECT_EQ(convert("caf\xE9 <", 14, 1, &o53), "caf\xC3\xA9 &#60;");
    // Equal sets: no conversion, the bytes pass as they are.
    EXPECT_EQ(convert("caf\xC3\xA9", 53, 1, &o53), "caf\xC3\xA9");
    // 101: the options' document set, conversion forced.
    o53.bDocCharSet = 1;
    o53.nDocCharSet = 14;
    EXPECT_EQ(convert("\xE9", RQCS_FROM_OPTIONS, 0, &o53), "\xC3\xA9");
    // bDocCharSet 0 ignores nDocCharSet: the default output set (UTF-8) is the source.
    o53.bDocCharSet = 0;
    EXPECT_EQ(convert("\xC3\xA9", RQCS_FROM_OPTIONS, 0, &o53), "\xC3\xA9");
    // Shift_JIS text that grows into UTF-8 fits its measured buffer.
    std::string sjis;
    for (int i = 0; i < 300; ++i) sjis += "\x82\xA0";  // hiragana a
    std::string u = convert(sjis, 1, 1, &o53);
    EXPECT_EQ(u.size(), 900u);
    // Big-endian two-byte text is brought into host order before conversion.
    s->bUnicodeBigEndian = 1;
    EXPECT_EQ(convert(std::string("\0<\0a", 4), RQCS_UNICODE, 1, &o53), "&#60;a");
    s->bUnicodeBigEndian = 0;
}

TEST_F(Markup, DoubleByteEscapingKeepsCharactersWhole) {
    auto o1 = encoding(1);
    s->nOutCharSet = 1;
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\x82\xA0<\x83\x41&\x88\x9F\"x\x95\x5C'>", "\x82\xA0&#60;\x83\x41&amp;\x88\x9F&#34;x\x95\x5C&#39;&#62;"},
        {"\x81\x40\x01\x82", "\x81\x40\x82"},  // a control dropped, a lead byte at the end kept alone
        {"\xA0<\xDF>", "\xA0&#60;\xDF&#62;"},      // single-byte katakana are no lead bytes
        // A lead byte before a byte that ends no character stands alone: the
        // byte after it is escaped or dropped as itself.
        {"\x81<b>", "\x81&#60;b&#62;"},
        {"\x82&\x83\"", "\x82&amp;\x83&#34;"},
        {"\x81\x01x\x82\x7F", "\x81x\x82\x7F"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(convert(c.in, 1, 1, &o1), c.out) << c.in;
}

TEST_F(Markup, WideEscapingKeepsTwoByteUnits) {
    auto o51 = encoding(51);
    std::string in("<\0a\0\x01\0", 6);
    std::string out = convert(in, 51, 0, &o51);
    EXPECT_EQ(out, std::string("&\0#\0" "6\0" "0\0;\0a\0", 12));
}

TEST_F(Markup, CharSetNames) {
    EXPECT_STREQ(rqCharSetName(1), "Shift_JIS");
    EXPECT_STREQ(rqCharSetName(7), "windows-1252");
    EXPECT_STREQ(rqCharSetName(22), "iso-8859-9");
    EXPECT_STREQ(rqCharSetName(53), "utf-8");
    EXPECT_STREQ(rqCharSetName(94), "gb18030");
    EXPECT_EQ(rqCharSetName(50), nullptr);
    EXPECT_EQ(rqCharSetName(0), nullptr);
    EXPECT_EQ(rqCharSetName(95), nullptr);
}

// Random text in every output encoding: no markup character and no invalid
// control character survives outside a reference.
TEST_F(Markup, RandomTextNeverCarriesRawMarkup) {
    std::mt19937 rng(7);
    const char alphabet[] = "<>&\"' ab+-/=AD\x01\x0b\t\n";
    for (uint32_t enc : {7u, 14u, 53u, 54u}) {
        auto o = encoding(enc);
        for (int n = 0; n < 200; ++n) {
            std::string in;
            size_t len = rng() % 40;
            for (size_t i = 0; i < len; ++i) in += alphabet[rng() % (sizeof alphabet - 1)];
            std::string out = convert(in, 53, 0, &o);
            for (size_t i = 0; i < out.size(); ++i) {
                char c = out[i];
                ASSERT_TRUE(c != '<' && c != '>' && c != '"' && c != '\'' && c != 0x01 && c != 0x0b) << enc << ": " << out;
                if (c == '&') {
                    ASSERT_NE(out.find(';', i), std::string::npos) << out;
                }
            }
        }
    }
}

}  // namespace
