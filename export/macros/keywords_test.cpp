// Template keywords through a conversion: what each writes into the output,
// the user-macro callback's argument, the page's and the document's tables
// of contents and the toggle script of shown hidden text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/testing/driver_fixture.h"

namespace outfitter::testing {
namespace {

// The arguments the user-macro callback received (the conversion's user data
// is null here).
std::vector<std::string> userArguments;

// The button line of the toggle script, its label escaped.
const char kToggleButton[] =
    "<INPUT TYPE=\"button\" ID=\"toggle\" VALUE=\"Show &amp; hide\" style=\"opacity:.50;filter:alpha(opacity=50); "
    "position:fixed;top:10px; right:5px; z-index:1\" onClick=\"toggle()\">\n";

void userMacro(void*, const char* argument, OutputStream* out, void* zero, OutputStream* out2) {
    userArguments.push_back(argument ? argument : "(null)");
    if (out && out == out2 && !zero && out->fpWrite) out->fpWrite(out, "<U>", 3);
}

TEST(ExportKeywords, WhatEachKeywordWrites) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    const std::string doc =
        "#!doc\n"
        "note footnote The footnote\n"
        "heading 1 Tom & Jerry\n"
        "text body\n"
        "break\n"
        "heading 2 Second part\n"
        "text more\n"
        "break\n";
    struct Case {
        const char* what;
        std::string begin;               // the first page's begin template
        std::vector<std::string> want;   // in the output, in this order
        std::vector<std::string> macro;  // the user-macro callback's arguments
        // Shown hidden text: the page's text ends in a hidden run, the toggle
        // button is labelled and the opacity configured (-1: none of this).
        int32_t opacity = -1;
    } cases[] = {
        {"BASE", "[$BASE]", {"[http://example.com/base/]"}, {}},
        {"MAINURL", "[$MAINURL]", {"[report.doc]"}, {}},
        // The argument runs from the first letter to the first blank, which it takes.
        {"USERCB alpha", "[$USERCB alpha beta]", {"[<U>beta]"}, {"alpha "}},
        // A byte from 33 to 127 after the argument's word belongs to it.
        {"USERCB at the end", "[$USERCB x]", {"[<U><br />"}, {"x]"}},
        // The page's title decoded and written as markup again.
        {"TOCBE", "[$TOCBE]", {"[Tom &amp; Jerry]"}, {}},
        {"TOPANCHOR", "[$TOPANCHOR|$ANCHOR]", {"[bmk0|bmk0]"}, {}},
        // Template 13, the page's title (19), its level-1 heading (19), down to
        // level 2 (14, 20), back to level 1 (26), then template 25.
        {"TOCB", "$TOCB",
         {"<ul>", "<li>Tom &amp; Jerry</li>", "<li>Tom &amp; Jerry</li>", "<ul>", "<li>Second part</li>", "</ul>",
          "</ul>"},
         {}},
        {"FOOTNOTEALL", "[F:$FOOTNOTEALL]", {"[F:", "The footnote", "]"}, {}},
        {"an escaped keyword", "[\\$BASE]", {"[$BASE]"}, {}},
        // The toggle script ends the page that showed hidden text, with the
        // configured opacity for the hidden text's blocks.
        {"nOpacity 100 writes 100", "", {"secret", kToggleButton, "SetOpacity(divs[i], 100);\n    else SetOpacity(divs[i], 100);"},
         {}, 100},
        {"nOpacity 30 writes 30", "", {"secret", kToggleButton, "SetOpacity(divs[i], 30);\n    else SetOpacity(divs[i], 100);"},
         {}, 30},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2001);
        ASSERT_NE(ctx, nullptr);
        TemplateSet t{};
        t.apszTemplates[2] = k.begin.c_str();
        t.apszTemplates[13] = "<ul>";
        t.apszTemplates[14] = "<ul>";
        t.apszTemplates[19] = "<li>$TOCTE</li>";
        t.apszTemplates[20] = "<li>$TOCTE</li>";
        t.apszTemplates[25] = "</ul>";
        t.apszTemplates[26] = "</ul>";
        std::string dir = tempDir("keywords");
        std::string src = "report.doc", base = "http://example.com/base/";
        ExportOptions o{};
        o.pszSourceName = src.data();
        o.pszBase = base.data();
        o.pszOutputDir = const_cast<char*>(dir.c_str());
        o.bOutputEncoding = 1;
        o.nOutputEncoding = 53;
        userArguments.clear();
        ExportCallbacks cb{};
        cb.fpUserMacro = userMacro;
        std::string text = doc;
        if (k.opacity >= 0) {
            ASSERT_EQ(d.config(ctx, 0x1000000, 0, const_cast<char*>("Show & hide")), 0);
            ASSERT_EQ(d.config(ctx, 0x2000000, uint32_t(k.opacity), nullptr), 0);
            text += "on hidden\ntext secret\noff hidden\n";
        }
        RunResult r = convertText(ctx, text, dir, "report", &t, &o, &cb);
        ASSERT_NE(r.result, 0u) << r.error;
        EXPECT_EQ(userArguments, k.macro);
        // The keywords' output comes before the page's text; the toggle script after it.
        std::string body = k.opacity >= 0 ? r.output : r.output.substr(0, r.output.find("body"));
        size_t at = 0;
        for (const std::string& w : k.want) {
            size_t p = body.find(w, at);
            EXPECT_NE(p, std::string::npos) << w << " in " << body;
            if (p != std::string::npos) at = p + w.size();
        }
        d.shutdown(ctx);
    }
}

// The document's table of contents ("TOC" in template 0): the templates of
// each step down and back and of each entry, a leaf entry template (38) in
// place of 19 where it is given, and an entry template holding a table of
// contents, which fails where the keyword stands.
TEST(ExportKeywords, TablesOfContents) {
    Driver& d = driver();
    ASSERT_TRUE(d.ready());
    struct Case {
        const char* what;
        const char* doc;
        bool split;
        const char* entry19;  // template 19
        const char* leaf38;   // template 38, or none
        const char* toc;      // the output before "|"
    } cases[] = {
        {"levels 1, 3, 2", "#!doc\nheading 1 A\ntext a\nheading 3 C\ntext c\nheading 2 B\ntext b\nbreak\n", false,
         "(19:$TOCTE)", nullptr, "[13](19:A)(19:A)[14][15](21:C)[27](20:B)[26][25]"},
        // The page has a heading: its entry is 19; the heading is a leaf.
        {"template 38, a page with a heading", "#!doc\nheading 1 A\ntext a\nbreak\n", false, "(19:$TOCTE)", "(38)",
         "[13](19:A)(38)[25]"},
        // Split into page files, a page without headings has an entry of its own.
        {"template 38, a page without headings", "#!doc\nheading 1 A\ntext a\nbreak\npage\ntext b\nbreak\n", true,
         "(19:$TOCTE)", "(38)", "[13](19:A)(38)(38)[25]"},
        {"TOC in an entry template", "#!doc\nheading 1 A\ntext a\nbreak\n", false, "(19$TOC)", nullptr,
         "[13](19(19[25]"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        void* ctx = d.init(nullptr, binDir().c_str(), nullptr, nullptr, 0x2001);
        ASSERT_NE(ctx, nullptr);
        TemplateSet t{};
        t.apszTemplates[0] = "$TOC|";
        t.apszTemplates[13] = "[13]";
        t.apszTemplates[14] = "[14]";
        t.apszTemplates[15] = "[15]";
        t.apszTemplates[19] = k.entry19;
        t.apszTemplates[20] = "(20:$TOCTE)";
        t.apszTemplates[21] = "(21:$TOCTE)";
        t.apszTemplates[25] = "[25]";
        t.apszTemplates[26] = "[26]";
        t.apszTemplates[27] = "[27]";
        t.apszLeaf[0] = k.leaf38;  // template 38
        t.bSplit = k.split;
        std::string dir = tempDir("toc");
        RunResult r = convertText(ctx, k.doc, dir, "toc", &t);
        ASSERT_NE(r.result, 0u) << r.error;
        EXPECT_EQ(r.output.substr(0, r.output.find('|')), k.toc);
        d.shutdown(ctx);
    }
}

}  // namespace
}  // namespace outfitter::testing
