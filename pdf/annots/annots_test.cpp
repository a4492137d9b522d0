// Annotations of documents built in code, through the plug-in on the
// stand-in host, and the annotated files of the corpus.
#include <gtest/gtest.h>

#include <algorithm>

#include "pdf/images/picture_probe.h"
#include "pdf/testing/pdf_builder.h"
#include "pdf/testing/qpdf_encrypt.h"
#include "platform/testing/corpus_path.h"

namespace {

// A one-page document whose page lists the annotations given (objects from
// 10 on) and whose content draws nothing. Appearance forms draw a 10 x 10
// rectangle fill, which shows as a polygon or rectangle object.
struct AnnotDoc {
    std::string annots;                                // the /Annots value
    std::vector<std::pair<int, std::string>> objects;  // numbered bodies
    std::string pageExtra;
};

std::string Build(const AnnotDoc& d) {
    pdftest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /Helv 5 0 R >> >> "
             "/Contents 4 0 R /Annots " + d.annots + " " + d.pageExtra + " >>");
    b.Stream(4, "", "");
    b.Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (auto& [num, body] : d.objects) b.Obj(num, body);
    b.ClassicXref("/Root 1 0 R");
    return b.Bytes();
}

std::string Form(const std::string& content, const std::string& extra = "/Subtype /Form") {
    return "<< /Type /XObject " + extra + " /BBox [0 0 10 10] /Length " + std::to_string(content.size()) +
           " >>\nstream\n" + content + "\nendstream";
}

const char* kBox = "0 0 10 10 re f";

picprobe::Run RunDoc(const AnnotDoc& d) {
    std::string bytes = Build(d);
    return picprobe::RunPlugin("", &bytes);
}

// Closed shapes drawn: rectangles and polygons.
int Shapes(const picprobe::Run& r) {
    return int(std::count(r.ids.begin(), r.ids.end(), uint32_t(rectangleObjID)) +
               std::count(r.ids.begin(), r.ids.end(), uint32_t(polygonObjID)));
}

// The shapes of the same page without annotations (the page background).
int BaseShapes() {
    static int n = -1;
    if (n < 0) n = Shapes(RunDoc(AnnotDoc{"[]", {}, ""}));
    return n;
}

TEST(Annotations, SkippedSubtypesProduceNothing) {
    AnnotDoc d{"[10 0 R 11 0 R 12 0 R]",
               {{10, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /AP << /N 20 0 R >> >>"},
                {11, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /AP << /N 20 0 R >> >>"},
                {12, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 20 0 R >> >>"},
                {20, Form(kBox)}},
               ""};
    picprobe::Run with = RunDoc(d);
    picprobe::Run without = RunDoc(AnnotDoc{"[]", {}, ""});
    ASSERT_TRUE(with.started);
    EXPECT_EQ(with.ids, without.ids);
}

TEST(Annotations, FreeTextAndStampDrawTheirNormalAppearance) {
    AnnotDoc d{"[10 0 R 11 0 R 12 0 R 13 0 R]",
               {{10, "<< /Type /Annot /Subtype /FreeText /Rect [10 20 110 220] /AP << /N 20 0 R >> >>"},
                {11, "<< /Type /Annot /Subtype /FreeText /Rect [10 20 110 220] >>"},  // no /AP: nothing
                {12, "<< /Type /Annot /Subtype /Stamp /Rect [50 50 60 60] /AP 14 0 R >>"},
                {13, "<< /Type /Annot /Subtype /FreeText /Rect [1 1 2 2] /AP << /N 21 0 R >> >>"},  // not a form
                {14, "<< /N 20 0 R /D 21 0 R >>"},
                {20, Form(kBox)},
                {21, Form(kBox, "/Subtype /PS")}},
               ""};
    picprobe::Run r = RunDoc(d);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(Shapes(r), BaseShapes() + 2);
    EXPECT_EQ(r.ids.back(), uint32_t(nxtPageObjID));
}

TEST(Annotations, DictionariesGivenDirectlyInTheArray) {
    AnnotDoc d{"[<< /Subtype /FreeText /Rect [0 0 5 5] /AP << /N 20 0 R >> >> "
               "<< /Subtype /Link /Rect [0 0 5 5] >> << /Subtype /Stamp /Rect [9 9 20 20] /AP << /N 20 0 R >> >>]",
               {{20, Form(kBox)}},
               ""};
    EXPECT_EQ(Shapes(RunDoc(d)), BaseShapes() + 2);
    // An unclosed dictionary ends the list; what came before is drawn.
    AnnotDoc open{"[<< /Subtype /Stamp /Rect [0 0 5 5] /AP << /N 20 0 R >> >> << /Subtype /Stamp /Rect [0 0 5 5]]",
                  {{20, Form(kBox)}},
                  ""};
    picprobe::Run r = RunDoc(open);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(Shapes(r), BaseShapes() + 1);
}

TEST(Annotations, WidgetWithAnAppearanceStreamOrStates) {
    AnnotDoc d{"[10 0 R 11 0 R 12 0 R]",
               {{10, "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [0 0 50 20] /AP << /N 20 0 R >> /V (ignored) "
                     "/DA (/Helv 12 Tf 0 g) >>"},
                {11, "<< /Type /Annot /Subtype /Widget /FT /Btn /Rect [0 0 20 20] /AP << /N << /Yes 20 0 R /Off 20 0 R "
                     ">> >> /AS /Yes >>"},  // a check box: states, nothing drawn
                {12, "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [5 5 5 5] /AP << /N 20 0 R >> >>"},  // empty
                {20, Form(kBox, "")}},  // a widget's form may omit /Subtype
               ""};
    picprobe::Run r = RunDoc(d);
    EXPECT_EQ(Shapes(r), BaseShapes() + 1);
    EXPECT_TRUE(r.texts.empty());
}

bool HasText(const picprobe::Run& r, const std::string& ascii) {
    const std::string want = picprobe::Utf16(ascii);
    for (const std::string& t : r.texts) {
        if (t == want) return true;
    }
    return false;
}

TEST(Annotations, WidgetValuesInTheirDefaultAppearance) {
    AnnotDoc d{"[10 0 R 11 0 R 12 0 R 13 0 R]",
               {{10, "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [10 10 100 30] /DA (/Helv 12 Tf 0 g) /V (Hello) >>"},
                {11, "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /Rect [10 40 100 60] /DA (/Helv 10 Tf 0 g) "
                     "/Opt [[(1) (One)] [(2) (Two)]] /V (2) >>"},
                {12, "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /Rect [10 70 100 90] /DA (/Helv 10 Tf 0 g) "
                     "/Opt [(Red) (Green)] /V (Green) >>"},
                {13, "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [10 100 100 120] /DA (/Helv 10 Tf 0 g) "
                     "/V /NotAString >>"}},
               ""};
    picprobe::Run r = RunDoc(d);
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(HasText(r, "Hello"));
    EXPECT_TRUE(HasText(r, "Two"));
    EXPECT_FALSE(HasText(r, "2"));
    EXPECT_TRUE(HasText(r, "Green"));
    EXPECT_EQ(r.texts.size(), 3u);
}

// UTF-16 big-endian bytes of UTF-16 text.
std::string Units(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out += char(c >> 8);
        out += char(c & 0xFF);
    }
    return out;
}

// A page of widgets without appearance streams, run through the plug-in.
// The widgets are objects 10 on; the catalog's form dictionary holds
// formExtra.
std::string FormBytes(const std::vector<std::pair<int, std::string>>& objects, const std::string& annots,
                      const std::string& formExtra = "") {
    pdftest::PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] " + formExtra + " >> >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /Helv 5 0 R >> >> "
             "/Contents 4 0 R /Annots " + annots + " >>");
    b.Stream(4, "", "");
    b.Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (auto& [num, body] : objects) b.Obj(num, body);
    b.ClassicXref("/Root 1 0 R");
    return b.Bytes();
}

picprobe::Run RunBytes(const std::string& bytes) {
    picprobe::Run r = picprobe::RunPlugin("", &bytes);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.ids.empty() ? 0u : r.ids.back(), uint32_t(nxtPageObjID));
    return r;
}

picprobe::Run RunForm(const std::vector<std::pair<int, std::string>>& objects, const std::string& annots,
                      const std::string& formExtra = "") {
    return RunBytes(FormBytes(objects, annots, formExtra));
}

// The texts such a page shows, in the order they are drawn.
std::vector<std::string> WidgetTexts(const std::vector<std::pair<int, std::string>>& objects,
                                     const std::string& annots, const std::string& formExtra = "") {
    return RunForm(objects, annots, formExtra).texts;
}

TEST(Annotations, WidgetValuesOfEveryStringForm) {
    const std::string w = "<< /Type /Annot /Subtype /Widget /Rect [10 10 200 40] /DA (/Helv 12 Tf 0 g) ";
    struct Case {
        const char* what;
        std::string entries;  // the widget's own entries
        std::vector<std::string> want;
    } cases[] = {
        {"literal", "/FT /Tx /V (Hello)", {Units(u"Hello")}},
        {"hexadecimal", "/FT /Tx /V <48656C6C 6F>", {Units(u"Hello")}},
        {"hexadecimal UTF-16", "/FT /Tx /V <FEFF0048 0069>", {Units(u"Hi")}},
        {"literal UTF-16", "/FT /Tx /V (\\376\\377\\000H\\000i)", {Units(u"Hi")}},
        {"UTF-16 little-endian", "/FT /Tx /V <FFFE48006900>", {Units(u"Hi")}},
        {"UTF-16 beyond Latin", "/FT /Tx /V <FEFF041F04400438>", {Units(u"\u041F\u0440\u0438")}},
        {"PDFDocEncoding", "/FT /Tx /V (caf\\351 \\200)", {Units(u"caf\u00E9 \u2022")}},
        {"an unknown escape keeps its byte", "/FT /Tx /V (a\\qb c\\)d)", {Units(u"aqb c)d")}},
        {"lines of a value", "/FT /Tx /Ff 4096 /V (One\\nTwo\\r\\nThree\\rFour)",
         {Units(u"One"), Units(u"Two"), Units(u"Three"), Units(u"Four")}},
        {"an empty line takes its place and draws nothing", "/FT /Tx /V (One\\n\\nThree)",
         {Units(u"One"), Units(u"Three")}},
        {"lines of a UTF-16 value", "/FT /Tx /V <FEFF0041000A0042>", {Units(u"A"), Units(u"B")}},
        {"a name is a state, not text", "/FT /Btn /V /Yes /AS /Yes", {}},
        {"a number", "/FT /Tx /V 12", {}},
        {"empty", "/FT /Tx /V ()", {}},
        {"a byte-order mark alone", "/FT /Tx /V <FEFF>", {}},
        {"an array's strings, others passed over", "/FT /Tx /V [(A) /B 3 <43>]", {Units(u"A"), Units(u"C")}},
        {"combo box: display text", "/FT /Ch /Ff 131072 /Opt [[(1) (One)] [(2) (Two)]] /V (2)", {Units(u"Two")}},
        {"combo box: hexadecimal export, value and display", "/FT /Ch /Ff 131072 /Opt [[<31> (One)] [(2) <54776F>]] /V <32>",
         {Units(u"Two")}},
        {"export values compare decoded", "/FT /Ch /Ff 131072 /Opt [[(a\\(b) (Paren)] [(b) (Other)]] /V <61 28 62>",
         {Units(u"Paren")}},
        {"a value matches the first option it is the export of", "/FT /Ch /Ff 131072 /Opt [[(x) (First)] [(x) (Second)]] /V (x)",
         {Units(u"First")}},
        {"plain options", "/FT /Ch /Ff 131072 /Opt [(Red) (Green)] /V (Green)", {Units(u"Green")}},
        {"a lone string in a pair", "/FT /Ch /Ff 131072 /Opt [[(Solo)] [(Other)]] /V (Solo)", {Units(u"Solo")}},
        {"combo box: values that are no option last", "/FT /Ch /Ff 131072 /Opt [[(a) (Alpha)] [(b) (Beta)]] /V [(x) (a)]",
         {Units(u"Alpha"), Units(u"x")}},
        // A list box lists its options, selected or not, as a viewer does.
        {"list box: its options, whatever is selected", "/FT /Ch /Ff 2097152 /Opt [(Alpha) (Beta)] /V [(Beta)]",
         {Units(u"Alpha"), Units(u"Beta")}},
        {"list box: display texts", "/FT /Ch /Opt [[(a) (Alpha)] [(c) (Gamma)]] /V [(x) (c)]",
         {Units(u"Alpha"), Units(u"Gamma")}},
        {"list box: from its top index", "/FT /Ch /TI 1 /Opt [(Alpha) (Beta) (Gamma)] /V (Alpha)",
         {Units(u"Beta"), Units(u"Gamma")}},
        {"list box: a top index past the options", "/FT /Ch /TI 7 /Opt [(Alpha) (Beta)]", {Units(u"Alpha"), Units(u"Beta")}},
        // Also those below its rectangle, which a viewer scrolls to.
        {"list box: more options than its rectangle holds", "/FT /Ch /Opt [(A) (B) (C) (D)]",
         {Units(u"A"), Units(u"B"), Units(u"C"), Units(u"D")}},
        {"list box without options: its values", "/FT /Ch /V [(One) (Two)]", {Units(u"One"), Units(u"Two")}},
        {"a value by reference", "/FT /Tx /V 20 0 R", {Units(u"ByRef")}},
        {"values by reference", "/FT /Ch /V 21 0 R /Opt 22 0 R", {Units(u"Beta"), Units(u"Gamma")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<int, std::string>> objects = {{10, w + c.entries + " >>"},
                                                             {20, "(ByRef)"},
                                                             {21, "[(g) (b)]"},
                                                             {22, "[[(b) (Beta)] [(g) (Gamma)]]"}};
        EXPECT_EQ(WidgetTexts(objects, "[10 0 R]"), c.want);
    }
}

TEST(Annotations, WidgetEntriesInheritedFromTheFieldsAbove) {
    const std::string kid = "<< /Type /Annot /Subtype /Widget /Rect [10 10 200 40] ";
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> objects;
        std::string formExtra;
        std::vector<std::string> want;
    } cases[] = {
        {"value, type and appearance from the parent",
         {{10, kid + "/Parent 11 0 R >>"}, {11, "<< /FT /Tx /T (p) /V (Inherited) /DA (/Helv 12 Tf 0 g) /Kids [10 0 R] >>"}},
         "",
         {Units(u"Inherited")}},
        {"the nearest field's value",
         {{10, kid + "/Parent 11 0 R >>"},
          {11, "<< /T (p) /Parent 12 0 R /V (Near) >>"},
          {12, "<< /FT /Tx /T (g) /V (Far) /DA (/Helv 12 Tf 0 g) >>"}},
         "",
         {Units(u"Near")}},
        {"the widget's own value first", {{10, kid + "/Parent 11 0 R /V (Own) >>"}, {11, "<< /FT /Tx /V (Parent) /DA (/Helv 9 Tf) >>"}},
         "",
         {Units(u"Own")}},
        {"a list box's options from its field",
         {{10, kid + "/Parent 11 0 R /DA (/Helv 9 Tf) >>"}, {11, "<< /FT /Ch /Opt [[(1) (One)] [(2) (Two)]] /V [(2) (1)] >>"}},
         "",
         {Units(u"One"), Units(u"Two")}},
        {"the form's default appearance", {{10, kid + "/FT /Tx /V (FormDA) >>"}}, "/DA (/Helv 12 Tf 0 g)", {Units(u"FormDA")}},
        {"no default appearance anywhere", {{10, kid + "/FT /Tx /V (NoDA) >>"}}, "", {}},
        {"a loop of parents ends", {{10, kid + "/Parent 11 0 R >>"}, {11, "<< /Parent 12 0 R >>"}, {12, "<< /Parent 11 0 R /FT /Tx /V (Loop) /DA (/Helv 9 Tf) >>"}},
         "",
         {Units(u"Loop")}},
        {"a parent that is not there", {{10, kid + "/Parent 40 0 R /FT /Tx /V (Here) /DA (/Helv 9 Tf) >>"}}, "", {Units(u"Here")}},
        {"a check box's state from its field",
         {{10, kid + "/Parent 11 0 R /AS /Yes >>"}, {11, "<< /FT /Btn /V /Yes /DA (/ZaDb 9 Tf) >>"}},
         "",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WidgetTexts(c.objects, "[10 0 R]", c.formExtra), c.want);
    }
    // A chain of parents longer than the depth searched: the value at its
    // far end is not reached, and the widget draws nothing.
    std::vector<std::pair<int, std::string>> deep = {{10, kid + "/Parent 11 0 R >>"}};
    for (int i = 11; i < 60; ++i) deep.push_back({i, "<< /Parent " + std::to_string(i + 1) + " 0 R >>"});
    deep.push_back({60, "<< /FT /Tx /V (Deep) /DA (/Helv 9 Tf) >>"});
    EXPECT_TRUE(WidgetTexts(deep, "[10 0 R]").empty());
}

// Encrypted forms: each string is decrypted as a string of the object that
// holds it (the widget, its parent, a referenced value, the form
// dictionary), the default appearance as well as the value.
TEST(Annotations, EncryptedFormFieldsShowTheirValues) {
    const std::string kid = "<< /Type /Annot /Subtype /Widget /Rect [10 10 200 40] ";
    const std::string plain = FormBytes(
        {{10, kid + "/Parent 11 0 R >>"},
         {11, "<< /FT /Ch /T (list) /Opt [[(a) (Alpha)] [(b) <42657461>]] /V [(b) (a)] /DA (/Helv 12 Tf 1 0 0 rg) >>"},
         {12, kid + "/FT /Tx /V 13 0 R >>"},
         {13, "(Referenced)"},
         {14, kid + "/FT /Tx /V <FEFF00550054004600310036> >>"}},
        "[10 0 R 12 0 R 14 0 R]", "/DA (/Helv 9 Tf 0 0 1 rg)");
    const std::vector<std::string> want = {Units(u"Alpha"), Units(u"Beta"), Units(u"Referenced"), Units(u"UTF16")};
    picprobe::Run clear = RunBytes(plain);
    ASSERT_EQ(clear.texts, want);
    ASSERT_EQ(clear.textLook.size(), 4u);
    EXPECT_EQ(clear.textLook[0].first, 0xFF0000u);  // the parent's red
    EXPECT_EQ(clear.textLook[2].first, 0x0000FFu);  // the form's blue
    EXPECT_NE(clear.textLook[0].second, clear.textLook[2].second);
    for (const char* how : {"40", "128 --use-aes=n", "128 --use-aes=y", "256"}) {
        SCOPED_TRACE(how);
        const std::string encrypted = pdftest::QpdfEncrypt(plain, "", how);
        if (encrypted.empty()) GTEST_SKIP() << "qpdf is not available";
        ASSERT_EQ(encrypted.find("Referenced"), std::string::npos);
        picprobe::Run r = RunBytes(encrypted);
        EXPECT_EQ(r.texts, want);
        // In the colours and sizes of the default appearances, as the plain file's.
        EXPECT_EQ(r.textLook, clear.textLook);
        EXPECT_EQ(r.ids, clear.ids);
    }
}

TEST(Annotations, HostileFieldValuesDrawWhatTheyCanAndNoMore) {
    const std::string w = "<< /Type /Annot /Subtype /Widget /Rect [10 10 200 40] /DA (/Helv 12 Tf 0 g) ";
    std::string many = "[";
    for (int i = 0; i < 1000; ++i) many += "(v) ";
    many += "]";
    std::string deep(5000, '[');
    deep += "(x)" + std::string(5000, ']');
    struct Case {
        const char* what;
        std::string entries;
        size_t texts;
    } cases[] = {
        {"an unclosed array", "/FT /Tx /V [(a) (b)", 0},
        {"an unclosed string in an array", "/FT /Tx /V [(a) (b]", 0},
        {"an unclosed hexadecimal string", "/FT /Tx /V [<41 (b)]", 0},
        {"at most 256 lines", "/FT /Ch /V " + many, 256},
        {"arrays nested in the value are passed over", "/FT /Tx /V " + deep, 0},
        {"unclosed options", "/FT /Ch /Opt [[(1) (One)] [(2) (Two) /V (2)", 0},
        {"a reference to the widget itself", "/FT /Tx /V 10 0 R", 0},
        {"a reference to nothing", "/FT /Tx /V 99 0 R", 0},
        {"a reference of a huge number", "/FT /Tx /V 99999999999 0 R", 0},
        {"its own parent", "/Parent 10 0 R /FT /Tx /V (Self)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WidgetTexts({{10, w + c.entries + " >>"}}, "[10 0 R 10 0 R]").size(), 2 * c.texts);
    }
}

TEST(Annotations, SeveralLinesGoDownFromTheTopOfTheRectangle) {
    picprobe::Run r = RunForm(
        {{10, "<< /Subtype /Widget /FT /Ch /Rect [10 40 100 100] /DA (/Helv 10 Tf 0 g) /Opt [(A) (B) (C)] /V [(A) (B) (C)] >>"},
         {11, "<< /Subtype /Widget /FT /Tx /Rect [10 10 100 30] /DA (/Helv 10 Tf 0 g) /V (Single) >>"}},
        "[10 0 R 11 0 R]");
    ASSERT_EQ(r.texts.size(), 4u);
    ASSERT_EQ(r.textAt.size(), 4u);
    // The rectangle is 60 high: the baselines at 50, 40 and 30 from its
    // corner, which the appearance's translation places.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(r.texts[size_t(k)], Units(std::u16string(1, char16_t(u'A' + k))));
        EXPECT_EQ(r.textAt[size_t(k)].first, r.textAt[0].first);
        if (k > 0) {
            EXPECT_LT(r.textAt[size_t(k)].second, r.textAt[size_t(k - 1)].second);
        }
    }
    // A single line stays at the corner itself.
    EXPECT_EQ(r.texts[3], Units(u"Single"));
    EXPECT_EQ(r.textAt[3], std::make_pair(0, 0));
}

TEST(Annotations, MalformedWidgetsAreSkippedAndTheOthersDrawn) {
    AnnotDoc d{"[10 0 R 11 0 R 12 0 R 13 0 R 14 0 R]",
               {{10, "<< /Subtype /Widget /FT /Tx /Rect [0 0 10 10] /V (NoDA) >>"},
                {11, "<< /Subtype /Widget /FT /Tx /Rect [0 0 10 10] /DA (/Helv 12 Tf 0 g) >>"},
                {12, "<< /Subtype /Widget /FT /Ch /Rect [0 0 10 10] /DA (/Helv 12 Tf) /Opt [[(1) (One] ] /V (1) >>"},
                {13, "<< /Subtype /Widget /FT /Tx /Rect [0 0 x 10] /DA (/Helv 12 Tf) /V (BadRect) >>"},
                {14, "<< /Subtype /Widget /FT /Tx /Rect [0 0 10 10] /DA (/Helv 12 Tf 0 g) /V (Last) >>"}},
               ""};
    picprobe::Run r = RunDoc(d);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.texts.size(), 1u);
    EXPECT_TRUE(HasText(r, "Last"));
}

TEST(Annotations, AtMost1023ReferencesArePassedOver) {
    AnnotDoc d;
    d.annots = "[";
    for (int i = 0; i < 1100; ++i) d.annots += "10 0 R ";
    d.annots += "]";
    d.objects = {{10, "<< /Subtype /Stamp /Rect [0 0 5 5] /AP << /N 20 0 R >> >>"}, {20, Form(kBox)}};
    picprobe::Run r = RunDoc(d);
    EXPECT_EQ(Shapes(r), BaseShapes() + 1023);
    AnnotDoc bad{"[10 0 R x 0 R 10 0 R]", d.objects, ""};
    picprobe::Run rb = RunDoc(bad);
    ASSERT_TRUE(rb.started);
    EXPECT_EQ(Shapes(rb), BaseShapes());  // a malformed reference list draws nothing
}

TEST(Annotations, GraphicsStateIsRestoredAfterEachAnnotation) {
    // Two stamps at the same rectangle: the second must be placed exactly as
    // the first, so each one's translation starts from the page.
    AnnotDoc d{"[10 0 R 11 0 R 10 0 R]",
               {{10, "<< /Subtype /Stamp /Rect [100 100 110 110] /AP << /N 20 0 R >> >>"},
                {11, "<< /Subtype /Widget /FT /Tx /Rect [30 30 60 60] /DA (/Helv 9 Tf 0 g) /V (x) >>"},
                {20, Form(kBox)}},
               ""};
    picprobe::Run r = RunDoc(d);
    ASSERT_TRUE(r.started);
    std::vector<TransformRecord> placements;
    for (const TransformRecord& m : r.matrices) {
        if (m.m[2][0] != 0 || m.m[2][1] != 0) placements.push_back(m);
    }
    ASSERT_GE(placements.size(), 2u);
    const TransformRecord& first = placements.front();
    const TransformRecord& last = placements.back();
    EXPECT_DOUBLE_EQ(first.m[2][0], last.m[2][0]);
    EXPECT_DOUBLE_EQ(first.m[2][1], last.m[2][1]);
}

std::string Corpus(const std::string& name) { return docsuite::CorpusPdfDir() + name; }

TEST(Annotations, CorpusFilesWithAnnotationsAndForms) {
    DOCSUITE_SKIP_WITHOUT_CORPUS();
    const char* files[] = {"mupdf-annots.pdf",         "incremental-annots-gropdf-2p.pdf", "libreoffice-acroform-en.pdf",
                           "reportlab-acroform.pdf",   "pdfium-text_form.pdf",             "pdfium-multiple_form_types.pdf",
                           "pdfjs-rotated_freetexts.pdf", "pdfjs-firefox_stamp.pdf",      "pdfjs-bug886717.pdf",
                           "pdfium-click_form.pdf"};
    for (const char* f : files) {
        SCOPED_TRACE(f);
        picprobe::Run r = picprobe::RunPlugin(Corpus(f));
        ASSERT_TRUE(r.started);
        ASSERT_FALSE(r.ids.empty());
        EXPECT_EQ(r.ids.back(), uint32_t(nxtPageObjID));
    }
    // The form fields of the LibreOffice form show their values or appearances.
    picprobe::Run form = picprobe::RunPlugin(Corpus("libreoffice-acroform-en.pdf"));
    EXPECT_GT(form.ids.size(), 20u);
}

}  // namespace
