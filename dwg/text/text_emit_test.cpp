// Text emission: MTEXT formatting codes, control characters, text groups and
// the text-only pager, on the stand-in host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dwg/text/draw_objects.h"
#include "dwg/text/text_emit.h"
#include "platform/host/host.h"

namespace {

using draftmoor::dwgPageText;
using draftmoor::dwgSaveText;
using draftmoor::dwgTextbox;
using draftmoor::DwgTextFrame;

// Each test makes its own host and list. What is still on the list at the end is freed through the
// same host, so the list must not outlive the Emitter; a list emptied by dwgPageText leaves the
// destructor nothing to do.
struct Emitter {
    gfhost::Host host{gfhost::HostOptions{}};
    _GFTPobjList* list = nullptr;
    ~Emitter() {
        if (list) host.objServices()->GFfreeObjList(host.objServices(), &list);
    }
    // The block comes from the host's allocator because dwgSaveText either hands it to a text
    // object or gives it to GFfree. Two zero bytes follow the data, enough to end a UTF-16 string
    // as well as a one-byte one.
    uint8_t* Block(const std::string& s) {
        auto* b = static_cast<uint8_t*>(host.objServices()->GFmalloc(host.objServices(), int64_t(s.size()) + 2));
        memcpy(b, s.data(), s.size());
        b[s.size()] = b[s.size() + 1] = 0;
        return b;
    }
    // The length passed leaves out the two closing zeros. The null check holds on both paths:
    // plain text moves the block into the object, MTEXT frees it after the pass. The default set 7
    // is kCharSetAnsi.
    int Save(const std::string& s, bool mtext, uint32_t charSet = 7) {
        uint8_t* b = Block(s);
        int r = dwgSaveText(host.genServices(), host.objServices(), &list, &b, uint32_t(s.size()), mtext, charSet);
        EXPECT_EQ(b, nullptr);
        return r;
    }
    // "[text]" for strings, "\t", "\n", "\p" for tabs, line breaks and
    // paragraph ends, "0" for an empty node.
    std::string Render() const {
        std::string out;
        for (_GFTPobjList* n = list; n; n = n->pNext) {
            _GFTPobject* o = n->pObject;
            // Empty nodes are shown rather than skipped, because a flush at a code boundary with
            // no pending text leaves one and the tests pin down where.
            if (!o) {
                out += "0";
                continue;
            }
            switch (o->objectID) {
                case textStringObjID:
                    // Appended piece by piece: GCC 12 warns falsely at -O3 on
                    // the temporary of a concatenation.
                    out.push_back('[');
                    // The length is taken from llBytes, so a wrong byte count shows up in the
                    // result even when the text is properly terminated.
                    out.append(reinterpret_cast<char*>(o->u.textString.pText), size_t(o->u.textString.llBytes));
                    out.push_back(']');
                    break;
                case tabObjID: out += "\\t"; break;
                case lineBreakObjID: out += "\\n"; break;
                case textParaObjID: out += "\\p"; break;
                default:
                    // An unexpected object appears as "?" and its id, which makes the comparison
                    // fail with a readable hint.
                    out.push_back('?');
                    out.append(std::to_string(o->objectID));
                    break;
            }
        }
        return out;
    }
};

// The result ends in the paragraph end that dwgSaveText always adds. In "a\r\nb" the CR writes [a]
// and a paragraph end, the LF after it only flushes and so leaves "0", then [b] follows. In
// "{{x}}" the first brace flushes an empty run, the second is kept as text, and the same happens
// at the closing pair, giving 0[{x][}]. A code without its ';' stays as text and does not cut the
// run.
TEST(SaveText, MtextCodesTable) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"ab\tcd", "[ab]\\t[cd]\\p"},
        {"\\Prest", "0\\p[rest]\\p"},
        {"a\r\nb", "[a]\\p0[b]\\p"},
        {"a\x0b\rb", "[a]\\p0[b]\\p"},
        {"a\x0b" "b", "[a]\\n[b]\\p"},
        {"x\\fArial|b1;y", "[x][y]\\p"},
        {"x\\Farial;", "[x]0\\p"},
        {"open\\Fnever", "[open\\Fnever]\\p"},
        {"1\\S1/2;\"", "[1][1/2][\"]\\p"},
        {"a\\~b", "[a b]\\p"},
        {"a\\\\b", "[a\\b]\\p"},
        {"{\\C1;red}", "00[red]0\\p"},
        {"{{x}}", "0[{x][}]\\p"},
        {"\\Lunder\\l", "0[under]0\\p"},
        {"\\Zother", "[\\Zother]\\p"},
        {"trail\\", "[trail\\]\\p"},
    };
    // A new Emitter for each case keeps the objects of one string out of the next result.
    for (const Case& c : cases) {
        Emitter e;
        ASSERT_EQ(e.Save(c.in, true), 0) << c.in;
        EXPECT_EQ(e.Render(), c.out) << c.in;
    }
}

// Without the MTEXT flag the block goes into a single object unread, so the braces and \P survive
// and all 4 bytes count as characters.
TEST(SaveText, PlainTextKeepsBracesAndBackslashes) {
    Emitter e;
    ASSERT_EQ(e.Save("{\\P}", false), 0);
    EXPECT_EQ(e.Render(), "[{\\P}]\\p");
    EXPECT_EQ(e.list->pObject->u.textString.llChars, 4);
}

// The 6 bytes are three code units, the terminator left out. The tab is recognised as the unit
// 0x0009, and the run before it has 2 bytes, hence 1 character.
TEST(SaveText, Utf16CodesAreFoundByCodeUnit) {
    Emitter e;
    const char16_t text[] = u"a\tb";
    std::string bytes(reinterpret_cast<const char*>(text), 6);
    ASSERT_EQ(e.Save(bytes, true, 51), 0);
    ASSERT_NE(e.list, nullptr);
    _GFTPobject* first = e.list->pObject;
    EXPECT_EQ(first->u.textString.llChars, 1);
    EXPECT_EQ(first->u.textString.nCharSet, 51u);
    EXPECT_EQ(e.list->pNext->pObject->objectID, uint32_t(tabObjID));
}

TEST(Textbox, AlignmentRotationAndScaledBox) {
    Emitter e;
    _GFTPprofile p = e.host.makeProfile(0);
    uint8_t* text = e.Block("hi");
    // Zero initialisation leaves the rotation at 0 and bMtext off, so dwgTextbox writes no
    // rotation and takes over the text as one string.
    DwgTextFrame f{};
    f.dScale = 2.0;
    f.nOffsetX = 10;
    f.nOffsetY = 20;
    f.dX = 5;
    f.dY = 6;
    f.dBoxHeight = 3;
    f.dBoxWidth = 4;
    f.dTextHeight = 1.5;
    f.nHorzAlign = 1;
    f.nVertAlign = 2;
    f.nCharSet = 7;
    f.ppText = &text;
    f.nBytes = 2;
    ASSERT_EQ(dwgTextbox(&p, &f, &e.list), 0);
    _GFTPobject* start = e.list->pObject;
    ASSERT_EQ(start->objectID, uint32_t(textStartObjID));
    // The box is four integers in the order left, top, right, bottom, followed by rotation and
    // alignment. Left is 5 x 2 + 10 = 20 and bottom 6 x 2 + 20 = 32; the scaled width 8 and height
    // 6 then give right 28 and top 38.
    const auto* b = reinterpret_cast<const int32_t*>(reinterpret_cast<uint8_t*>(start) + 24);
    EXPECT_EQ(b[0], 20);       // left
    EXPECT_EQ(b[3], 32);       // bottom
    EXPECT_EQ(b[2], 28);       // right
    EXPECT_EQ(b[1], 38);       // top
    EXPECT_EQ(b[4], 0);        // no rotation
    EXPECT_EQ(b[5], 5);        // alignment 3 x 1 + 2
    // The third node holds the character attributes. The text height 1.5 at scale 2 is stored
    // negated, as -3.
    _GFTPobject* chars = e.list->pNext->pNext->pObject;
    EXPECT_EQ(chars->u.textCharAtt.lfHeight, -3);
    std::string r;
    int n = 0;
    for (_GFTPobjList* l = e.list; l; l = l->pNext) ++n;
    EXPECT_EQ(n, 6);  // start, paragraph, characters, string, paragraph end, text end
}

// The line count starts at 1 on each page, so 99 paragraph ends bring it to 100 and the next
// object opens a new page: 99 + 99 + 52 = 250.
TEST(PageText, ParagraphEndsCutIntoPagesOf99Lines) {
    Emitter e;
    _GFTPprofile p = e.host.makeProfile(0);
    p.dPageWidth = 8.5;
    p.rcPage[2] = 25319;
    p.rcPage[3] = 32767;
    _GFTPgfifServices* t = e.host.objServices();
    for (int i = 0; i < 250; ++i) t->GFaddObjList(t, &e.list, t->GFcreateObject(t, textParaObjID), -1);
    _GFTPobjList** pages = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(dwgPageText(&p, &e.list, &pages, &count), 0);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(p.nPages, 3);
    // The pager takes the nodes off the main list one at a time, so nothing is left for the
    // destructor.
    EXPECT_EQ(e.list, nullptr);
    const int expected[3] = {99, 99, 52};
    for (uint32_t i = 0; i < count; ++i) {
        int paras = 0;
        std::vector<uint32_t> ids;
        for (_GFTPobjList* l = pages[i]; l; l = l->pNext) ids.push_back(l->pObject->objectID);
        for (uint32_t id : ids) paras += id == textParaObjID;
        EXPECT_EQ(paras, expected[i]);
        // Five frame objects and two closing ones make 7 even without content; the check also
        // guards the indexing from the end below.
        ASSERT_GE(ids.size(), 7u);
        EXPECT_EQ(ids[0], uint32_t(filledAreaAttObjID));
        EXPECT_EQ(ids[ids.size() - 2], uint32_t(textEndObjID));
        EXPECT_EQ(ids.back(), i + 1 < count ? uint32_t(nxtPageObjID) : uint32_t(theEndObjID));
        // The page lists and the array belong to the caller after success, and each list is
        // released before the array that points to it.
        t->GFfreeObjList(t, &pages[i]);
    }
    // A text start with half-inch margins and a 12-point font.
    t->GFfree(t, pages);
}

// After 24 pairs the count is 1 + 96 = 97. The 25th string raises it to 100, so its paragraph end
// already falls on page two, where the other 9 pairs end at 1 + 1 + 36 = 38.
TEST(PageText, LongStringsCountOneLinePer64Characters) {
    Emitter e;
    _GFTPprofile p = e.host.makeProfile(0);
    p.dPageWidth = 8.5;
    p.rcPage[2] = 25319;
    p.rcPage[3] = 32767;
    // 130 characters count 3 lines: 33 strings fill a page past 99 lines.
    for (int i = 0; i < 34; ++i) ASSERT_EQ(e.Save(std::string(130, 'x'), false), 0);
    _GFTPgfifServices* t = e.host.objServices();
    _GFTPobjList** pages = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(dwgPageText(&p, &e.list, &pages, &count), 0);
    // Each string and its paragraph end count 4 lines: 25 pairs close the first page.
    EXPECT_EQ(count, 2u);
    for (uint32_t i = 0; i < count; ++i) t->GFfreeObjList(t, &pages[i]);
    t->GFfree(t, pages);
}

}  // namespace
