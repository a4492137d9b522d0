// The edge cases of the XML converter as tables of exact output: DOC text
// through the plug-in (loaded by file name), and single tokens through its
// handler table with a host that records every write.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/filterhost/doc_format.h"
#include "xml/operations.h"
#include "xml/testing/xml_run.h"

namespace {

using namespace tagloomtest;

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

struct DocCase {
    const char* what;
    const char* doc;
    const char* present;  // exact output expected somewhere
    const char* absent;   // nullptr: nothing to look for
};

// The options keep raw pointers into one static string, so the path stays readable after this
// returns, but the next call replaces it. Options filled by one call are therefore good only until
// the next one. The file is removed first because a sheet that already has content is left alone
// by the converter, and a case would then read the rules of an earlier run.
void setCss(tag_RQXSAOpenStreamOptions* o, const std::string& path) {
    static std::string keep;
    keep = path;
    remove(keep.c_str());
    o->nStyleSheetKind = 3;
    o->pszStyleSheetPath = o->pszCssPath = keep.data();
}

TEST(XmlEdges, DocumentsInElementMode) {
    // Widths are in twips, 15 to the pixel: in the colspan case the merged cell covers 1500 + 750
    // = 2250 twips, which gives 150px. In the start number case the bytes FF FF FF 7F are
    // 2147483647 in little-endian order, and re-opening the list after the break must not step on
    // to -2147483648.
    const DocCase cases[] = {
        {"header ids", "header\ntext h\nheader\ntext i\nfooter\ntext f\n", "<Header id=\"h0\">\n", nullptr},
        {"second header", "header\ntext h\nheader\ntext i\nfooter\ntext f\n", "</Header>\n<Header id=\"h1\">\n", nullptr},
        {"footer counts apart", "header\ntext h\nheader\ntext i\nfooter\ntext f\n", "<Footer id=\"f0\">\n", nullptr},
        {"modes close inside out", "on bold\non super\ntext a\nbreak\ntext b\n", "<b><sup>b</sup></b>", nullptr},
        {"list re-opened", "list number\ntext one\nbreak\ntext two\n/list\n", "</ol>\n<ol start=\"1\">\n", nullptr},
        {"largest start number stays", "list number\nraw 1A 0B 00 00 00 03 FF FF FF 7F 00\ntext one\nbreak\ntext two\n/list\n",
         "<ol start=\"2147483647\">", "-2147483648"},
        {"empty cell filled", "table 1440 1440\ncell\ntext b\n/table\n", "&#160;</td>\n", nullptr},
        {"colspan sums widths", "table 1500 750 750\nmerge 1\ntext a\n/table\n", "<td colspan=\"2\" width=\"150px\">", nullptr},
        {"0-cell row outside a table", "raw 06 1E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n",
         "", "<"},
        {"HTTPS: is no link", "link HTTPS:\ntext x\n/link\n", "x", "<a "},
        {"blank in a target", "link a b\ntext x\n/link\n", "xlink:href=\"a%20b\">x", nullptr},
        {"row in a table ends it", "table 1440\ntext a\ntable 1440\ntext b\n/table\n", "</tr>\n</table>\n", nullptr},
        {"first page break in page mode", "text a\npage\ntext b\n", "\n<hr/>\n", nullptr},
    };
    // An empty present string is found in any output, so the case of the 0-cell row rests on its
    // absent "<" alone.
    for (const DocCase& c : cases) {
        XmlRun r = runXml(c.doc);
        // A failed conversion ends the whole test here, while the checks below only record a
        // failure and go on to the next case.
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        EXPECT_TRUE(has(r.out, c.present)) << c.what << ":\n" << r.out;
        if (c.absent) {
            EXPECT_FALSE(has(r.out, c.absent)) << c.what << ":\n" << r.out;
        }
        EXPECT_EQ(xmlProblems(r.out), "") << c.what;
    }
}

TEST(XmlEdges, AttributeModeAndOptions) {
    const std::string css = scratch("edges") + "/attr.css";
    struct Case {
        const char* what;
        const char* doc;
        std::function<void(tag_RQXSAOpenStreamOptions*)> adjust;
        const char* present;
    } cases[] = {
        {"page element 3", "text a\npage\ntext b\n",
         [](tag_RQXSAOpenStreamOptions* o) {
             // Setting bDocTypeDecl selects attribute mode, without which the page break handler
             // writes a rule instead of page elements. Mode 3 closes the running page and opens
             // the next one, so a break on page 1 names page2.
             o->bDocTypeDecl = 1;
             o->nPageElementMode = 3;
         },
         "\n</Page>\n<Page id=\"page2\">"},
        {"page element 2", "text a\npage\ntext b\n",
         [](tag_RQXSAOpenStreamOptions* o) {
             // Mode 2 writes one empty element that carries the number of the page just ended,
             // hence page1 for the same document.
             o->bDocTypeDecl = 1;
             o->nPageElementMode = 2;
         },
         "<Page id=\"page1\"/>\n"},
        {"negative margin", "para left -720 720 0\ntext a\n", [](tag_RQXSAOpenStreamOptions* o) { o->bDocTypeDecl = 1; },
         "margin-left=\"0.00in\" margin-right=\"0.50in\" "},
        {"empty paragraph 1", "text a\nbreak\nbreak\ntext b\n", [](tag_RQXSAOpenStreamOptions* o) { o->nEmptyParaMode = 1; },
         "\n<p/>"},
        {"unfilled cell", "table 1440 1440\ncell\ntext b\n/table\n",
         [](tag_RQXSAOpenStreamOptions* o) { o->bFillEmptyCells = 0; }, "<tr><td width=\"96px\"></td>\n"},
        {"positions", "raw 20 0F 00 00 00 00 02 00 00 00 00 DC 05 00 00\nraw 20 07 00 00 00 01 01\ntext p\n",
         [](tag_RQXSAOpenStreamOptions* o) { o->nConfigBits = 0x4; }, "<Position style=\"position:absolute;top:956px;left:0px;"},
        {"no line break with positions", "text a\nline\ntext b\n", [](tag_RQXSAOpenStreamOptions* o) { o->nConfigBits = 0x4; },
         "ab"},
    };
    // In the last case bit 0x4 of nConfigBits makes the line break handler write nothing, so the
    // two runs meet as "ab".
    for (auto& c : cases) {
        XmlRun r = runXml(c.doc, c.adjust);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        EXPECT_TRUE(has(r.out, c.present)) << c.what << ":\n" << r.out;
        // With page element mode 3 the body starts inside one page and ends inside another. It
        // balances only within an outer Page element, which the flag asks for.
        const bool page = std::string(c.what) == "page element 3";
        EXPECT_EQ(xmlProblems(r.out, page), "") << c.what;
    }
    // The style-sheet rule of the paragraph with the negative margin.
    XmlRun r = runXml("para left -720 720 0\ntext a\n", [&](tag_RQXSAOpenStreamOptions* o) {
        o->bDocTypeDecl = 1;
        setCss(o, css);
    });
    ASSERT_TRUE(r.ok) << r.error;
    // 720 twips are half an inch. The sheet keeps the sign and says -0.50in, whereas the
    // margin-left attribute of the same paragraph, tested in the table above, stops at 0.00in.
    EXPECT_TRUE(has(slurp(css), "\tmargin-left:-0.50in;\n\tmargin-right:0.50in;\n")) << slurp(css);
}

TEST(XmlEdges, ClassRulesAndNames) {
    const std::string css = scratch("edges") + "/classes.css";
    std::string doc;
    // Each paragraph gets its own spacing and so needs its own class, which takes the numbering to
    // two digits. For i = 10 the spacing is 20 * 11 = 220 twips, or 11pt at 20 twips to the point,
    // and this is the padding expected of Pelvan-010 below.
    for (int i = 0; i < 11; ++i) doc += "space " + std::to_string(20 * (i + 1)) + " 0\ntext para" + std::to_string(i) + "\nbreak\n";
    doc += "raw 12 06 00 00 00 01\ntext spaced\nbreak\n";
    XmlRun r = runXml(doc, [&](tag_RQXSAOpenStreamOptions* o) { setCss(o, css); });
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(has(r.out, "<Pelvan-010>para10</Pelvan-010>\n")) << r.out;
    EXPECT_EQ(xmlProblems(r.out), "");
    const std::string sheet = slurp(css);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. It stops after "on " because the text that follows is not fixed.
    EXPECT_EQ(sheet.rfind("/* This CSS file was generated by Pelvan XML Export\n   on ", 0), 0u) << sheet;
    EXPECT_TRUE(has(sheet, "\nPelvan-010 {\n\tdisplay:block;\n\tpadding-top:11pt;\n")) << sheet;
    EXPECT_TRUE(has(sheet, "\tline-height:1.50;\n")) << sheet;
    EXPECT_TRUE(has(sheet, "sup {\n\tdisplay:inline;\n\tvertical-align:super;\n}\n")) << sheet;
    EXPECT_TRUE(has(sheet, "super {\n\tdisplay:inline;\n\tvertical-align:super;\n}\n")) << sheet;
    CmdResult tc = runCommand(shellQuoted(MARKUP_PYTHON) + " " + shellQuoted(sourceDir() + "/html/testing/check_markup.py") +
                              " " + shellQuoted(css));
    EXPECT_EQ(tc.status, 0) << tc.out;
    // A sheet with content is left alone: no classes, plain paragraphs.
    std::ofstream(css) << "p { color: red }\n";
    // The path is set by hand here because setCss would remove the file just written. The
    // temporary stream above is closed at the end of its statement, so the content is on disk
    // before the converter starts.
    XmlRun kept = runXml("text a\n", [&](tag_RQXSAOpenStreamOptions* o) {
        o->nStyleSheetKind = 3;
        static std::string p;
        p = css;
        o->pszStyleSheetPath = o->pszCssPath = p.data();
    });
    ASSERT_TRUE(kept.ok);
    EXPECT_EQ(kept.out, "<p id=\"p1\">a</p>\n");
    EXPECT_EQ(slurp(css), "p { color: red }\n");
}

// A host of its own, recording every write apart, for the tokens DOC
// cannot give and the writes the line cutting makes.
struct Harness {
    // Declared before lib and so destroyed after it. The destructor body ends the conversion
    // before either of them goes, while the plug-in's code is still loaded.
    gfhost::Host host{[] {
        gfhost::HostOptions o;
        o.pluginDir = pluginDir();
        return o;
    }()};
    gfhost::Library lib;
    ClpbrdCnvInterface cnv{};
    // One entry for each write callback, so a test can see where the converter cut its output and
    // not just the joined text.
    std::vector<std::string> writes;
    tag_RQDocVEBorder border{};
    CnvUserStyle style{};  // code 24's answer
    std::string tableDef;  // code 17's answer, when not empty
    // The converter is handed pointers to the state and the options, so both are members that live
    // as long as the harness and not locals of the constructor.
    CnvStreamState state{};
    tag_RQXSAOpenStreamOptions options{};
    // A test that ends the conversion itself must set this to null, or the destructor would end it
    // a second time.
    void* ctx = nullptr;

    // The plug-in calls back through a plain function pointer, so this is static and finds its
    // harness in the host pointer that was given to fpInitCnv. It returns 1 for a request it has
    // answered and 0 for one it has not.
    static int cb(void* self, uint32_t code, void* buffer, uint64_t length) {
        auto* h = static_cast<Harness*>(self);
        if (code == cbWrite) {
            h->writes.emplace_back(static_cast<const char*>(buffer), size_t(length));
            return 1;
        }
        if (code == cbGetBorder) {
            *static_cast<tag_RQDocVEBorder*>(buffer) = h->border;
            return 1;
        }
        // With an empty tableDef the request falls through to the 0 at the end, which tells the
        // converter that the host has no table markup of its own.
        if (code == cbGetTableDef && !h->tableDef.empty()) {
            *static_cast<const char**>(buffer) = h->tableDef.c_str();
            return 1;
        }
        if (code == cbGetStyle) {
            CnvUserStyle* s = &h->style;
            // What is copied is the address of the style, not the style: the converter looks for a
            // pointer at byte 24 of its buffer. A test can thus fill in style at any time before
            // the token that asks for it.
            memcpy(static_cast<uint8_t*>(buffer) + 24, &s, sizeof s);
            return 1;
        }
        return code == cbGetBreakInfo ? 1 : 0;
    }
    // Loads the plug-in, fetches its interface, starts a conversion and opens one chunk, so a test
    // can send tokens at once. Without options the converter gets a null pointer, and whatever
    // adjust has set then has no effect. The load is checked with EXPECT because the ASSERT macros
    // return from the function and cannot be used in a constructor.
    explicit Harness(const std::function<void(tag_RQXSAOpenStreamOptions*)>& adjust = {}, bool withOptions = true) {
        std::string err;
        EXPECT_TRUE(lib.open(host.libraryPath("tagloom"), &err)) << err;
        auto get = reinterpret_cast<GetClpbrdCnvInterfaceFunc>(lib.symbol("GetClpbrdCnvInterface"));
        get(&cnv);
        rqDefaultStreamOptions(&options);
        options.bOutputEncoding = 1;
        options.nOutputEncoding = 53;
        // Runs after the defaults and the encoding are set, so a case can override either, as the
        // line cutting test does with the encoding.
        if (adjust) adjust(&options);
        state.nTextEnd = CNV_TEXT_END_OF_RUN;
        state.bCellRangeOff = 1;
        ctx = cnv.fpInitCnv(this, cb, nullptr, &state, host.genServices(), 0, withOptions ? &options : nullptr, 0);
        cnv.fpInitChunk(ctx, 0, 0, 12, 0, 0, 0);
    }
    ~Harness() {
        if (ctx) cnv.fpDoneCnv(ctx, 0);
    }
    // The first byte is the token's id and the index into the handler table, so the vector must
    // not be empty. On success the handler returns how many bytes to move on, which is usually the
    // token's own length.
    uint32_t token(std::vector<uint8_t> t) { return cnv.afpTokenHandlers[t[0]](ctx, t.data()); }
    // Builds a text token: id 0, four bytes of total size, four bytes of text length, then the
    // text. For "ab" the size is 11 and the length is 2.
    uint32_t text(const std::string& s) {
        // Nine bytes from the start and the text byte by byte: GCC 12 at -O3
        // warns falsely about growing the vector by a range.
        std::vector<uint8_t> t(9, 0);
        uint32_t n = uint32_t(s.size()), size = 9 + n;
        memcpy(t.data() + 1, &size, 4);
        memcpy(t.data() + 5, &n, 4);
        for (char c : s) t.push_back(uint8_t(c));
        return token(t);
    }
    // Joins the writes so that a search also finds text which spans two of them.
    std::string all() const {
        std::string r;
        for (const auto& w : writes) r += w;
        return r;
    }
};

TEST(XmlEdges, LongRunsAreCutIntoLines) {
    auto latin1 = [](tag_RQXSAOpenStreamOptions* o) { o->nOutputEncoding = 14; };
    struct Case {
        std::string run;
        std::vector<std::string> lines;
    } cases[] = {
        {std::string(79, 'a'), {std::string(79, 'a')}},
        {std::string(80, 'b'), {std::string(80, 'b')}},  // nothing to cut at
        {std::string(79, 'c') + " " + std::string(30, 'd'), {std::string(79, 'c') + " ", std::string(30, 'd')}},
        {std::string(80, 'e') + "&" + std::string(10, 'f'), {std::string(80, 'e') + "&amp;" + std::string(10, 'f')}},
    };
    // 79 'c' and the blank make exactly 80, so the line ends after the blank and the 30 'd' form
    // the next one. The 'e' run has no blank to cut after, and since '&' is no place to cut
    // either, it goes out as one write of 80 + 5 + 10 = 95 characters.
    for (const Case& c : cases) {
        Harness h(latin1);
        // Drops what starting the conversion and the chunk may have written, leaving only the
        // output of the text token.
        h.writes.clear();
        ASSERT_NE(h.text(c.run), CNV_TOKEN_FAILED);
        std::vector<std::string> runs;
        // Writes that hold markup or a line feed belong to the paragraph and the line ends. What
        // remains is the pieces of the run itself.
        for (const auto& w : h.writes)
            if (w.find('<') == std::string::npos && w.find('\n') == std::string::npos) runs.push_back(w);
        EXPECT_EQ(runs, c.lines) << c.run;
    }
    // 200 characters with blanks: lines of at most 80 characters, each
    // ending after a blank, and never inside a reference.
    std::string words;
    while (words.size() < 200) words += "word&amp ";
    // The loop adds nine characters at a time and stops at 23 * 9 = 207. The "&amp" in the input
    // is plain text, so its '&' is escaped once more and comes out as "&amp;amp".
    Harness h(latin1);
    h.writes.clear();
    ASSERT_NE(h.text(words), CNV_TOKEN_FAILED);
    std::string joined;
    size_t lines = 0;
    for (const auto& w : h.writes) {
        if (w.find('<') != std::string::npos) continue;
        ++lines;
        EXPECT_LE(w.size(), 80u + 8) << w;  // '&' became "&amp;"
        // Only the last '&' of a write can begin a reference that is cut off by the end of the
        // write, so checking that one covers the others.
        const size_t amp = w.rfind('&');
        EXPECT_TRUE(amp == std::string::npos || w.find(';', amp) != std::string::npos) << w;
        joined += w;
    }
    EXPECT_GT(lines, 2u);
    EXPECT_NE(joined.find("word&amp;amp word"), std::string::npos);
}

TEST(XmlEdges, TokensThroughTheHandlerTable) {
    Harness h;
    // Page number and date objects skip the host's rendering after them.
    EXPECT_EQ(h.token({10, 7, 0, 0, 0, 3, 0}), 27u);
    // Both tokens are 7 bytes long. A return of 27 moves 20 bytes past the end of the first, and
    // 87 moves 80 bytes past the end of this one.
    EXPECT_EQ(h.token({10, 7, 0, 0, 0, 5, 9}), 87u);
    // A list kind above 3 and a style kind other than 1 and 2 fail.
    EXPECT_EQ(h.token({26, 11, 0, 0, 0, 5, 0, 0, 0, 0, 0}), CNV_TOKEN_FAILED);
    EXPECT_EQ(h.token({28, 10, 0, 0, 0, 3, 1, 0, 0, 0}), CNV_TOKEN_FAILED);
    // A row of 100 cells stores 64 widths and stays inside its arrays; an
    // indent with host markup that has no 't' to start the margin div from
    // keeps the markup as it is.
    h.tableDef = "<grid>";
    // The size field stays 0 here and is filled in once the row is complete.
    std::vector<uint8_t> row = {6, 0, 0, 0, 0, 100, 0, 0, 0};
    for (int i = 0; i < 100; ++i) row.insert(row.end(), {0xF0, 0, 0, 0});
    row.insert(row.end(), 16, 0);
    row.insert(row.end(), {0xA0, 0x05, 0, 0, 1});  // indent 1440, border flag
    uint32_t size = uint32_t(row.size());
    // 9 bytes of head, 100 * 4 of cells, 16 zeros and 5 bytes at the end make 430. The handler has
    // to return all of it although it keeps only 64 widths, or the caller would go on in the
    // middle of the row.
    memcpy(row.data() + 1, &size, 4);
    EXPECT_EQ(h.token(row), size);
    EXPECT_NE(h.text("cell"), CNV_TOKEN_FAILED);
    // A row without cells ends the table, and its 9 bytes are nothing but the head.
    EXPECT_EQ(h.token({6, 9, 0, 0, 0, 0, 0, 0, 0}), 9u);
    h.cnv.fpDoneChunk(h.ctx);
    // The converter puts its attributes into the host's own tag, so "<grid>" comes back with a
    // width before its closing bracket.
    EXPECT_TRUE(has(h.all(), "\n<grid width=\"")) << h.all();
    EXPECT_FALSE(has(h.all(), "<div")) << h.all();
}

TEST(XmlEdges, HiddenTextIsMaskedWithX) {
    for (bool withOptions : {false, true}) {
        Harness h({}, withOptions);
        // Set before the style token is sent, since the handler asks for the style while it deals
        // with that token.
        h.style.nFlags = 0x800;
        EXPECT_EQ(h.token({28, 10, 0, 0, 0, 2, 1, 0, 0, 0}), 10u);
        h.writes.clear();
        EXPECT_NE(h.text("ab cd"), CNV_TOKEN_FAILED);
        // Each letter becomes an X but the blank stays, so the masked text keeps its word lengths.
        EXPECT_TRUE(has(h.all(), "XX XX")) << h.all();
        EXPECT_EQ(h.all().find('\0'), std::string::npos);
    }
}

TEST(XmlEdges, BordersInTheClassRule) {
    const std::string css = scratch("edges") + "/borders.css";
    struct Case {
        uint64_t widths[4];  // top, right, bottom, left (width codes)
        uint64_t colour;
        const char* rule;
    } cases[] = {
        {{1, 1, 1, 1}, 0, "\tborder-width:0.010in;\n\tborder-style:solid;\n"},
        {{2, 0, 0, 0}, 0x0000FF, "\tborder-width:0.021in 0.000in 0.000in 0.000in;\n"},
    };
    for (const Case& c : cases) {
        // setCss removes the sheet of the case before, so each case reads only rules of its own.
        // Four equal widths collapse into one value, while unequal ones are written out as top,
        // right, bottom and left.
        Harness h([&](tag_RQXSAOpenStreamOptions* o) { setCss(o, css); });
        h.border.nTopType = c.widths[0];
        h.border.nRightType = c.widths[1];
        h.border.nBottomType = c.widths[2];
        h.border.nLeftType = c.widths[3];
        h.border.nTopColour = c.colour;
        EXPECT_EQ(h.token({24, 10, 0, 0, 0, 0, 1, 0, 0, 0}), 10u);
        EXPECT_NE(h.text("bordered"), CNV_TOKEN_FAILED);
        h.cnv.fpDoneChunk(h.ctx);
        // The conversion is ended by hand because the sheet is read while the harness still
        // exists. Clearing ctx then keeps the destructor from ending it again.
        h.cnv.fpDoneCnv(h.ctx, 0);
        h.ctx = nullptr;
        EXPECT_TRUE(has(slurp(css), c.rule)) << slurp(css);
    }
}

TEST(XmlEdges, ClassRuleDeclarations) {
    const std::string css = scratch("edges") + "/state.css";
    struct Case {
        int32_t widths[4];
        uint64_t background;
        const char* rule;
    } cases[] = {
        {{20, 20, 20, 20}, XML_NO_COLOUR, "\tborder-width:0.014in;\n\tborder-style:solid;\n"},
        {{20, 0, 0, 0}, XML_NO_COLOUR, "\tborder-width:0.014in 0.000in 0.000in 0.000in;\n\tborder-style:solid;\n"},
        {{0, 0, 0, 0}, 0, "\tbackground-color:#000000;\n"},
    };
    for (const Case& c : cases) {
        // This test calls the converter's functions directly, without loading the plug-in, because
        // it needs to reach into the context.
        gfhost::Host host(gfhost::HostOptions{});
        std::string out;
        auto cb = [](void* o, uint32_t code, void* b, uint64_t n) {
            if (code == cbWrite) static_cast<std::string*>(o)->append(static_cast<const char*>(b), size_t(n));
            return 1;
        };
        tag_RQXSAOpenStreamOptions o;
        rqDefaultStreamOptions(&o);
        setCss(&o, css);
        CnvStreamState st{};
        st.nTextEnd = CNV_TEXT_END_OF_RUN;
        TAG_Tagloom* ctx = xmlInitCnv(&out, cb, nullptr, &st, host.genServices(), 0, &o, 0);
        ASSERT_NE(ctx, nullptr);
        ASSERT_EQ(xmlInitChunk(ctx, 0, 0, 12, 0, 0, 0), 1);
        // Widths and background are put straight into the paragraph state, past the tokens, and
        // xmlCaptureState then takes them up for the class rule. Here widths are twips: 20 / 1440
        // is 0.014 inch. A background of 0 is black and gives #000000, so "no colour" needs
        // XML_NO_COLOUR.
        memcpy(ctx->ParaState.anBorderWidth, c.widths, sizeof c.widths);
        ctx->ParaState.nBackground = c.background;
        ASSERT_EQ(xmlCaptureState(ctx), 1);
        xmlDoneCnv(ctx, 0);
        EXPECT_TRUE(has(slurp(css), c.rule)) << slurp(css);
    }
}

}  // namespace
