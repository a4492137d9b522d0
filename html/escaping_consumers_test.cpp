// Random text through xmlConvertText in every output encoding, read back by
// html5lib: each result between <p> and </p> is one p element holding the
// input less the invalid control characters.
#include <gtest/gtest.h>

#include <random>

#include "common/markup/markup_escape.h"
#include "html/testing/consumers.h"
#include "platform/host/host.h"

namespace {

using namespace webloomtest;

struct Target {
    uint32_t encoding;  // nOutputEncoding and nOutCharSet
    const char* codec;  // how html5lib is given the file
};

// The expected text as JSON: the input (UTF-8) less invalid controls, with
// non-ASCII characters as \u escapes.
std::string jsonText(const std::string& utf8) {
    std::string r = "\"";
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r')) continue;
        if (c == '"' || c == '\\') {
            r += '\\';
            r += char(c);
        } else if (c == '\t') {
            r += "\\t";
        } else if (c == '\n') {
            r += "\\n";
        } else if (c < 0x80) {
            r += char(c);
        } else {
            // Two-byte UTF-8 only in the alphabet below.
            unsigned cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
            char b[8];
            snprintf(b, sizeof b, "\\u%04x", cp);
            r += b;
        }
    }
    return r + "\"";
}

TEST(EscapingConsumers, RandomTextIsOneParagraphInEveryEncoding) {
    const Target targets[] = {{53, "utf-8"}, {54, "utf-7"}, {7, "cp1252"}, {14, "latin-1"}};
    // Markup characters, UTF-7 shift forms, controls, blanks, one Latin-1 letter.
    const char* const alphabet[] = {"<", ">", "&", "\"", "'", " ", "a", "b", "+", "-", "AD", "w", "/", "=", ";", "#",
                                    "\x01", "\x0b", "\x1f", "\t", "\n", "\xC3\xA9", "+ADwAcwBjAHIAaQBwAHQAPg-",
                                    "&amp;", "&#60;"};
    std::mt19937 rng(2024);
    const std::string dir = webloomtest::scratch("escaping");
    for (const Target& t : targets) {
        SCOPED_TRACE(t.codec);
        gfhost::Host host(gfhost::HostOptions{});
        tag_TPZAPIServices* g = host.genServices();
        g->nOutCharSet = t.encoding;
        tag_RQXSAOpenStreamOptions o;
        rqDefaultStreamOptions(&o);
        o.bOutputEncoding = 1;
        o.nOutputEncoding = t.encoding;
        std::string html = "<!DOCTYPE html><html><head><title>t</title></head><body>";
        std::string expected = "[";
        const int kCases = 300;
        for (int n = 0; n < kCases; ++n) {
            std::string in;
            for (size_t i = 0, len = 1 + rng() % 30; i < len; ++i) in += alphabet[rng() % (sizeof alphabet / sizeof *alphabet)];
            tag_RQ_I18NSTR i{in.data(), int32_t(in.size()), 0}, out{};
            std::string copy = in;
            i.pcString = copy.data();
            ASSERT_EQ(xmlConvertText(g, &o, &i, &out, 53, 1), 1) << in;
            html += "<p>" + std::string(out.pcString, size_t(out.nLength)) + "</p>";
            g->fpFree(&g->pHeapCtx, out.pcString);
            expected += std::string(n ? ", " : "") + jsonText(in);
        }
        html += "</body></html>";
        expected += "]";
        const std::string path = dir + "/escaped-" + std::to_string(t.encoding) + ".htm";
        std::ofstream(path, std::ios::binary) << html;
        CmdResult r = checkMarkup(std::string("--encoding ") + t.codec + " --paragraphs " + shellQuoted(path));
        ASSERT_EQ(r.status, 0) << r.out;
        std::string elements = "[";
        for (int n = 0; n < kCases; ++n) elements += std::string(n ? ", " : "") + "\"p\"";
        elements += "]";
        EXPECT_EQ(r.out, "{\"elements\": " + elements + ", \"texts\": " + expected + ", \"loose\": \"\"}");
    }
}

}  // namespace
