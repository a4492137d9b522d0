// Hostile host texts, names and links through the filterhost command: in
// every style-sheet mode and output encoding the document parses cleanly,
// the head gives back what the host gave (less invalid control characters),
// links and anchors keep their targets, every text run appears once, and no
// element or attribute appears that the same document with plain texts does
// not have.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "html/testing/consumers.h"

namespace {

using namespace webloomtest;

// DOC lines with a placeholder @ that is replaced by the hostile or the
// plain text of the same row.
struct HostileRow {
    const char* line;
    const char* hostile;  // DOC text (DOC escapes)
    const char* plain;
};

const HostileRow kRows[] = {
    {"title @", "T<script>alert(1)</script> \"q\" 'a' & \\x01\\x1Bx \\xC3\\xA9", "Title"},
    {"author @", "<img src=x onerror=alert(1)> & \"", "Author"},
    {"description @", "d\\x02\"><b>", "Description"},
    {"keywords @", "k1, <k2> &amp;", "Keywords"},
    {"file @", "C:\\\\dir\\\\\"<f>&.doc", "file.doc"},
    {"created @", "2024 \"<now>\" \\x0B", "2024"},
    {"fontname 1 @", "Ar'<ial>\"&\\x01", "Arial"},
    {"font 1 12", "", ""},
    {"text @", "run<script>\"q\"&'a'\\x01\\x1B end", "runone"},
    {"break", "", ""},
    {"link @", "x\" onclick=\"evil()", "http://example.org/one"},
    {"text linkone", "", ""},
    {"/link", "", ""},
    {"link @", "a b&c\\\\d//e", "http://example.org/two"},
    {"text linktwo", "", ""},
    {"/link", "", ""},
    {"link @", "page.htm \\\\t \"fr<a>me\"", "page.htm \\\\t \"frame\""},
    {"text linkthree", "", ""},
    {"/link", "", ""},
    {"anchor @", "a\"b<c d&e\\x01", "markname"},
    {"text anchored", "", ""},
    {"linkto @", "a\"b<c d&e\\x01", "markname"},
    {"text linkedback", "", ""},
    {"/link", "", ""},
    {"break", "", ""},
    {"picture 300 300 @", "no/\"such\" <pic> & file\\x01.png", "no/such/plain.png"},
    {"text afterpicture", "", ""},
    {"break", "", ""},
};

std::string makeDoc(bool hostile, const std::string& longUrl) {
    std::string doc;
    for (const HostileRow& r : kRows) {
        std::string l = r.line;
        size_t at = l.find('@');
        if (at != std::string::npos) l.replace(at, 1, hostile ? r.hostile : r.plain);
        doc += l + "\n";
    }
    doc += "link " + longUrl + "\ntext linkfour\n/link\nbreak\n";
    return doc;
}

struct Encoding {
    uint32_t id;
    const char* codec;  // how the consumers read the file
};

// The names of the elements and attributes of a document (values left out).
std::set<std::string> shape(const std::string& attrs) {
    std::set<std::string> r;
    std::istringstream in(attrs);
    std::string line;
    while (std::getline(in, line)) r.insert(line.substr(0, line.find('=')));
    return r;
}

// Attribute values of one attribute of one element, in order.
std::vector<std::string> values(const std::string& attrs, const std::string& key) {
    std::vector<std::string> r;
    std::istringstream in(attrs);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0) r.push_back(line.substr(key.size() + 1));
    return r;
}

TEST(HostileMarkup, HostTextsNamesAndLinksComeBackAsGiven) {
    const std::string dir = webloomtest::scratch("hostile");
    ASSERT_EQ(system(("rm -rf " + shellQuoted(dir) + " && mkdir -p " + shellQuoted(dir)).c_str()), 0);
    const std::string longUrl = "http://example.org/" + std::string(3980, 'u');
    std::ofstream(dir + "/hostile.doc") << makeDoc(true, longUrl);
    std::ofstream(dir + "/plain.doc") << makeDoc(false, longUrl);
    const Encoding encodings[] = {{53, "utf-8"}, {54, "utf-7"}, {7, "cp1252"}, {14, "latin-1"}};
    for (const Encoding& e : encodings) {
        for (const char* css : {"none", "inline", "external"}) {
            SCOPED_TRACE(std::string(css) + " " + e.codec);
            std::string outs[2];
            for (int h = 0; h < 2; ++h) {
                const std::string stem = dir + "/" + (h ? "hostile" : "plain") + "-" + css + "-" + std::to_string(e.id);
                outs[h] = stem + ".htm";
                CmdResult c = runFilterhost("markup html --css " + std::string(css) + " --encoding " + std::to_string(e.id) +
                                            " " + shellQuoted(dir + (h ? "/hostile.doc" : "/plain.doc")) + " " + shellQuoted(outs[h]));
                ASSERT_EQ(c.status, 0) << c.out;
                std::string files = shellQuoted(outs[h]);
                if (std::string(css) == "external") {
                    files += ' ';
                    files += shellQuoted(stem + ".css");
                }
                CmdResult check = checkMarkup(files);
                EXPECT_EQ(check.status, 0) << check.out;
            }
            const std::string enc = std::string("--encoding ") + e.codec + " ";
            CmdResult head = checkMarkup(enc + "--head " + shellQuoted(outs[1]));
            ASSERT_EQ(head.status, 0) << head.out;
            // The host's texts less the invalid control characters; the title's
            // last character is U+00E9 in every encoding used here.
            EXPECT_EQ(head.out,
                      "{\"title\": \"T<script>alert(1)</script> \\\"q\\\" 'a' & x \\u00e9\", \"meta\": {\"generator\": "
                      "\"Tolvane Quillhop\", \"author\": \"<img src=x onerror=alert(1)> & \\\"\", \"description\": "
                      "\"d\\\"><b>\", \"keywords\": \"k1, <k2> &amp;\", \"original\": \"C:\\\\dir\\\\\\\"<f>&.doc\", "
                      "\"creation-date\": \"2024 \\\"<now>\\\" \"}}");
            CmdResult hostileAttrs = checkMarkup(enc + "--attrs " + shellQuoted(outs[1]));
            CmdResult plainAttrs = checkMarkup(enc + "--attrs " + shellQuoted(outs[0]));
            ASSERT_EQ(hostileAttrs.status, 0);
            EXPECT_EQ(shape(hostileAttrs.out), shape(plainAttrs.out)) << hostileAttrs.out;
            // Targets after the link rewriting: blanks to %20, backslashes to
            // slashes, repeated slashes collapsed; a frame is its own attribute.
            const std::vector<std::string> hrefs = {"x\"%20onclick=\"evil()", "a%20b&c/d/e", "page.htm", "#a\"b<c d&e",
                                                    longUrl};
            EXPECT_EQ(values(hostileAttrs.out, "a@href"), hrefs);
            EXPECT_EQ(values(hostileAttrs.out, "a@target"), std::vector<std::string>{"fr<a>me"});
            EXPECT_EQ(values(hostileAttrs.out, "a@name"), std::vector<std::string>{"a\"b<c d&e"});
            EXPECT_EQ(values(hostileAttrs.out, "img@src"), std::vector<std::string>{"no/\"such\" <pic> & file.png"});
            CmdResult text = checkMarkup(enc + "--text " + shellQuoted(outs[1]));
            for (const char* run : {"run<script>\"q\"&'a' end", "linkone", "linktwo", "linkthree", "anchored", "linkedback",
                                    "afterpicture", "linkfour"})
                EXPECT_EQ(countOf(text.out, run), 1u) << run << " in " << text.out;
        }
    }
}

// A document that ends with a table, a cell or a list still open (a DOC file
// cut short, say) still gives a whole page: what is open ends with the body,
// the page ends in </body></html>, and every text run is there once.
TEST(HostileMarkup, DocumentEndingInsideOpenStructuresGivesAWholePage) {
    const std::string dir = webloomtest::scratch("open-at-end");
    ASSERT_EQ(system(("rm -rf " + shellQuoted(dir) + " && mkdir -p " + shellQuoted(dir)).c_str()), 0);
    const struct {
        const char* name;
        const char* doc;
    } cases[] = {
        {"table", "text before\ntable 1440 1440\ntext cellone\ncell\ntext celltwo\n"},
        {"table-bold", "table 1440\non bold\ntext cellone\n"},
        {"list", "list number\ntext itemone\nbreak\ntext itemtwo\n"},
        {"table-in-list", "list bullet\ntext itemone\ntable 1440\ntext cellone\n"},
    };
    for (const auto& c : cases) {
        for (const char* css : {"none", "inline", "external"}) {
            SCOPED_TRACE(std::string(c.name) + " " + css);
            const std::string doc = dir + "/" + c.name + ".doc", htm = dir + "/" + c.name + "-" + css + ".htm";
            std::ofstream(doc) << c.doc;
            CmdResult r = runFilterhost("markup html --css " + std::string(css) + " " + shellQuoted(doc) + " " + shellQuoted(htm));
            ASSERT_EQ(r.status, 0) << r.out;
            const std::string page = slurp(htm);
            const std::string end = "</body>\n</html>";
            ASSERT_GE(page.size(), end.size());
            EXPECT_EQ(page.substr(page.size() - end.size()), end) << page;
            EXPECT_EQ(countOf(page, "</body>"), 1u) << page;
            CmdResult check = checkMarkup(shellQuoted(htm));
            EXPECT_EQ(check.status, 0) << check.out;
            CmdResult text = checkMarkup("--text " + shellQuoted(htm));
            for (const char* run : {"before", "cellone", "celltwo", "itemone", "itemtwo"}) {
                if (std::string(c.doc).find(run) != std::string::npos) {
                    EXPECT_EQ(countOf(text.out, run), 1u) << run;
                }
            }
        }
    }
}

}  // namespace
