// The nesting stage of the markup writers, fed as the writers feed it: whole
// tags, tags cut between writes, and text.
#include <gtest/gtest.h>

#include <string>

#include "common/markup/nesting.h"

namespace {

std::string mended(bool html, const std::string& in, size_t piece = 0) {
    MkNesting n(html);
    std::string out;
    if (piece == 0) {
        n.feed(in.data(), in.size(), &out);
    } else {
        for (size_t at = 0; at < in.size(); at += piece) n.feed(in.data() + at, std::min(piece, in.size() - at), &out);
    }
    n.finish(&out);
    return out;
}

TEST(Nesting, MendsWhatDoesNotNest) {
    struct Case {
        const char* name;
        bool html;
        const char* in;
        const char* out;
    } cases[] = {
        {"nested output passes", true, "<body><p>a<b>b</b></p></body>", "<body><p>a<b>b</b></p></body>"},
        {"inline closed at a cell end, opened in the next cell", true,
         "<body><table><tr><td><b>a</td><td>b</b></td></tr></table></body>",
         "<body><table><tr><td><b>a</b></td><td><b>b</b></td></tr></table></body>"},
        {"crossed inline elements", true, "<body><b>a<i>b</b>c</i></body>", "<body><b>a<i>b</i></b><i>c</i></body>"},
        {"end tag of nothing open", true, "<body>a</p></ul></body>", "<body>a</body>"},
        {"paragraph before a block", true, "<body><p>a<ul><li>b</ul></body>",
         "<body><p>a</p><ul><li>b</li></ul></body>"},
        {"item before the next item", true, "<body><ul><li>a<li>b</ul></body>", "<body><ul><li>a</li><li>b</li></ul></body>"},
        {"text in a row gets a cell", true, "<body><table><tr>&nbsp;</td></tr></table></body>",
         "<body><table><tr><td>&nbsp;</td></tr></table></body>"},
        {"list opened in a cell ends with it", true, "<body><table><tr><td><ul><li>a</td></tr></table></ul></body>",
         "<body><table><tr><td><ul><li>a</li></ul></td></tr></table></body>"},
        {"link in a link", true, "<body><a href=\"x\">a<a href=\"y\">b</a>c</a></body>",
         "<body><a href=\"x\">a</a><a href=\"y\">b</a>c</body>"},
        {"void elements and comments", true, "<body><br /><!-- <b> -->a<img src=\"p.png\"></body>",
         "<body><br /><!-- <b> -->a<img src=\"p.png\"></body>"},
        {"quoted '>' in an attribute", true, "<body><a href=\"a>b\">x</a></body>", "<body><a href=\"a>b\">x</a></body>"},
        {"font across a cell and a merge", false,
         "<table><tr><td><font color=\"red\"><p>a</p></td><td colspan=\"2\"><p>b</font></p></td></tr></table>",
         "<table><tr><td><font color=\"red\"></font><p><font color=\"red\">a</font></p></td><td colspan=\"2\"><p><font "
         "color=\"red\">b</font></p></td></tr></table>"},
        {"zone closed across a paragraph end", false, "<Zone n=\"A\"><p>x<Zone n=\"B\">H</Zone></Zone></p>",
         "<Zone n=\"A\"><p>x<Zone n=\"B\">H</Zone></p></Zone>"},
        {"open elements end the output", false, "<Zone n=\"A\"><ul><li>a", "<Zone n=\"A\"><ul><li>a</li></ul></Zone>"},
        {"the frame's page element", false, "<p>a</p></Page>\n<Page id=\"page2\"><p>b", "<p>a</p></Page>\n<Page id=\"page2\"><p>b</p>"},
        {"XML has no implied ends", false, "<p>a<p>b</p></p>", "<p>a<p>b</p></p>"},
        {"an end tag from outside a table waits for the table's end", true,
         "<body><div align=\"center\">a<table><tr><td>b</div>c</td><td>d</td></tr></table>e</body>",
         "<body><div align=\"center\">a<table><tr><td>bc</td><td>d</td></tr></table></div>e</body>"},
        {"a list's end from outside a table is not the table's", true,
         "<body><ul><li><table><tr><td>a</ul>b</td></tr></table></li></ul></body>",
         "<body><ul><li><table><tr><td>ab</td></tr></table></li></ul></body>"},
        {"a zone's end waits for the table in it", false, "<Zone n=\"A\"><table><tr><td>a</Zone>b</td></tr></table>c",
         "<Zone n=\"A\"><table><tr><td>ab</td></tr></table></Zone>c"},
        {"the document's end closes a table still open", true,
         "<html><body><table><tr><td><b>a</body></html>",
         "<html><body><table><tr><td><b>a</b></td></tr></table></body></html>"},
        {"the document's end closes a list still open", true, "<html><body><ul><li>a</body>\n</html>",
         "<html><body><ul><li>a</li></ul></body>\n</html>"},
        {"a cell's end from an outer table is not the inner table's", false,
         "<table><tr><td><table><tr><td>a</td></tr></td></tr></table>",
         "<table><tr><td><table><tr><td>a</td></tr></table></td></tr></table>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mended(c.html, c.in), c.out) << c.name;
        // The same bytes written a few at a time.
        for (size_t piece : {1u, 3u, 7u}) EXPECT_EQ(mended(c.html, c.in, piece), c.out) << c.name << " in pieces of " << piece;
    }
}

// A hostile document can nest lists, zones or tables thousands deep. Every
// tag used to search the whole stack for a paragraph or link to close, so
// such a document took minutes; nested output still passes unchanged.
TEST(Nesting, DeepNestingPassesThrough) {
    constexpr int kDepth = 50000;
    for (bool html : {true, false}) {
        std::string in = html ? "<body>" : "";
        for (int i = 0; i < kDepth; ++i) in += html ? "<ul><li><a href=\"x\">a</a>" : "<Zone n=\"A\"><p>a</p>";
        for (int i = 0; i < kDepth; ++i) in += html ? "</li></ul>" : "</Zone>";
        if (html) in += "</body>";
        EXPECT_EQ(mended(html, in), in) << (html ? "HTML" : "XML");
    }
}

}  // namespace
