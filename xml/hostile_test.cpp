// Hostile names and texts through the XML converter: link targets, zone and
// bookmark names, style names, font names and revision authors of up to 8 KB
// with quotes, '&', '<' and control bytes. The body stays XML, it has no
// element or attribute that the same document with plain names lacks, and
// the attribute values read back as the host gave them after the
// converter's own rewriting and cuts, less invalid control characters.
#include <gtest/gtest.h>

#include "common/markup/markup_text.h"
#include "xml/testing/xml_run.h"

namespace {

using namespace tagloomtest;

// The hostile text of a row, in DOC escapes: markup characters, quotes,
// control bytes, then filler up to about `size` bytes.
std::string hostile(size_t size) {
    std::string s = "a\\\"b'c<d>e&f\\x01g\\x1Fh";
    while (s.size() < size) s += "&lt;x\\\"";
    return s;
}
// What the host gives for it: the DOC escapes \x01 and \x1F undone (a
// backslash before a quote stands for itself).
std::string given(size_t size) {
    std::string r = hostile(size);
    for (const auto& [esc, byte] : {std::pair<const char*, char>{"\\x01", '\x01'}, {"\\x1F", '\x1F'}})
        for (size_t at = r.find(esc); at != std::string::npos; at = r.find(esc)) r.replace(at, 4, 1, byte);
    return r;
}
std::string lessControls(const std::string& s) {
    std::string r;
    for (char c : s)
        if (uint8_t(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') r += c;
    return r;
}

std::string makeDoc(bool bad) {
    auto v = [&](size_t size, const char* plain) { return bad ? hostile(size) : std::string(plain); };
    std::string d;
    d += "fontname 1 " + v(40, "Arial") + "\nfont 1 12\n";
    d += "zone " + v(8000, "zonename") + "\ntext inzone\nbreak\n/zone\n";
    d += "anchor " + v(8000, "markname") + "\ntext anchored\n";
    d += "linkto " + v(8000, "markname") + "\ntext back\n/link\nbreak\n";
    d += "link " + v(8000, "http://example.org/x") + "\ntext linked\n/link\nbreak\n";
    d += "charstyle " + v(200, "Emphasis") + "\ntext styled\ncharstyle\nbreak\n";
    return d;
}

std::string shape(const std::string& body) {
    return runCommand(shellQuoted(MARKUP_PYTHON) + " " + shellQuoted(sourceDir() + "/xml/testing/xml_shape.py"), framed(body))
        .out;
}

TEST(XmlHostile, NamesAndTargetsComeBackAsGiven) {
    for (const char* mode : {"", "attributes"}) {
        SCOPED_TRACE(mode);
        auto adjust = [&](tag_RQXSAOpenStreamOptions* o) { o->bDocTypeDecl = *mode ? 1 : 0; };
        XmlRun bad = runXml(makeDoc(true), adjust), plain = runXml(makeDoc(false), adjust);
        ASSERT_TRUE(bad.ok) << bad.error;
        ASSERT_TRUE(plain.ok) << plain.error;
        ASSERT_EQ(xmlProblems(bad.out), "");
        const std::string b = shape(bad.out), p = shape(plain.out);
        ASSERT_NE(b.find("Zone@name"), std::string::npos) << b;
        EXPECT_EQ(b, p);
        // Zone names are cut at 63 bytes, then escaped.
        const std::string zone = lessControls(given(8000).substr(0, 63));
        EXPECT_NE(bad.out.find("<Zone name=\"" + mkEscape(nullptr, zone.data(), zone.size()) + "\">"), std::string::npos)
            << bad.out.substr(0, 400);
        // A bookmark name and the link to it: the name as the host's
        // 4,096-byte buffer holds it.
        const std::string mark = lessControls(given(8000).substr(0, 4095));
        EXPECT_NE(bad.out.find(" name=\"" + mkEscape(nullptr, mark.data(), mark.size()) + "\"/>"), std::string::npos);
        EXPECT_NE(bad.out.find(" xlink:href=\"" + mkEscape(nullptr, mark.data(), mark.size()) + "\">back"), std::string::npos);
        // A link target: blanks and bytes outside 32..125 %-encoded, cut at
        // its first '>'.
        std::string target = given(8000);
        target.resize(target.find('>'));
        for (char& c : target)
            if (c == '\\') c = '/';
        std::string enc;
        for (char c : target) enc += uint8_t(c) < 32 || uint8_t(c) > 125 ? mkFormat("%%%02x", uint8_t(c)) : std::string(1, c);
        EXPECT_NE(bad.out.find(" xlink:href=\"" + mkEscape(nullptr, enc.data(), enc.size()) + "\">linked"), std::string::npos)
            << bad.out;
        for (const char* run : {"inzone", "anchored", "back", "linked", "styled"})
            EXPECT_EQ(countOf(xmlText(bad.out), run), 1u) << run;
    }
}

TEST(XmlHostile, LongRevisionAuthorsKeepTheirTags) {
    // An insertion by an 8 KB author with markup characters: its tag is
    // written whole, so its end tag has a start.
    std::string author = given(8000);
    std::string hex;
    auto put = [&](const std::vector<uint8_t>& b) {
        for (uint8_t c : b) hex += mkFormat(" %02X", c);
    };
    const uint32_t size = uint32_t(15 + author.size());
    std::vector<uint8_t> t = {40, uint8_t(size), uint8_t(size >> 8), 0, 0, 0, 0, 53, 0, 0, 0};
    const uint32_t n = uint32_t(author.size());
    t.insert(t.end(), {uint8_t(n), uint8_t(n >> 8), 0, 0});
    t.insert(t.end(), author.begin(), author.end());
    put(t);
    const std::string doc = "raw 28 07 00 00 00 02 01\nraw" + hex + "\ntext inserted\nraw 28 07 00 00 00 02 00\nbreak\n";
    XmlRun r = runXml(doc, {}, [](tag_TPZAPIServices* g) {
        static RevisionMarkRecord rec;
        rqDefaultRevisionMarks(&rec);
        g->bRevisionMarks = 1;
        g->pRevisionMarks = &rec;
    });
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(xmlProblems(r.out), "");
    const std::string a = lessControls(author);
    EXPECT_NE(r.out.find("<ins title=\"Inserted: " + mkEscape(nullptr, a.data(), a.size()) + ", \""), std::string::npos);
    EXPECT_NE(r.out.find("inserted</ins>"), std::string::npos);
}

}  // namespace
