// Random PDF documents of text pages, written as real producers write them:
// the standard faces with /Widths (or without, for the plain faces), the
// standard, WinAnsi and /Differences encodings; words placed by Tj, by TJ
// with small kerns inside words and large ones between them, and by Td
// moves (a word now and then set in pieces that meet exactly, as TeX sets
// them); lines moved by Td, TD, T*, ' and ", or placed by Tm; Tc, Tw, Tz and
// TL; several sizes, size-1 fonts scaled by the text matrix; pages turned by
// /Rotate, text turned by 90, 180 or 270 degrees through cm or Tm, blocks
// under q/Q with cm or inside form XObjects; literal or hexadecimal strings;
// content streams split, compressed with Flate or not; fonts that embed a
// CFF program whose own encoding places the codes (the dictionary naming
// none), Type 3 fonts, maps that list only some codes (now and then giving
// characters beyond the basic plane); two columns written column by column
// or row by row; pages turned upside down whose words are drawn one to a
// BT by negative sizes; lines drawn over by other words in another font;
// blocks of lines turned as a whole by any angle across upright lines;
// glyph names written by the glyph list's naming rules (uniXXXX, uXXXX,
// suffixes after "."); and, where asked, a last page of form fields
// without appearance streams, whose values a reader draws itself.
//
// Every page keeps its words well apart on a line and its lines well apart,
// so that a reader that places glyphs right reads each word as written.
// Every document lists its words page by page and the features it uses.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdf/testing/cff_builder.h"
#include "pdf/testing/pdf_builder.h"

namespace pdftest {

// The glyphs words are made of: name, UTF-8, WinAnsi code (0: none beyond
// ASCII, whose code is the character), widths in Helvetica and Times-Roman.
struct RandomGlyph {
    const char* name;
    const char* utf8;
    int code;
    int helvetica;
    int times;
};

inline const std::vector<RandomGlyph>& RandomGlyphs() {
    static const std::vector<RandomGlyph> g = [] {
        std::vector<RandomGlyph> v;
        static const int upperH[26] = {667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833,
                                       722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611};
        static const int upperT[26] = {722, 667, 667, 722, 611, 556, 722, 722, 333, 389, 722, 611, 889,
                                       722, 722, 556, 722, 667, 556, 611, 722, 722, 944, 722, 722, 611};
        static const int lowerH[26] = {556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833,
                                       556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500};
        static const int lowerT[26] = {444, 500, 444, 500, 444, 333, 500, 500, 278, 278, 500, 278, 778,
                                       500, 500, 500, 500, 333, 389, 278, 500, 500, 722, 500, 500, 444};
        static const char* const upper[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                              "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
        static const char* const lower[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                              "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
        static const char* const digits[10] = {"zero", "one", "two",   "three", "four",
                                               "five", "six", "seven", "eight", "nine"};
        static const char* const digitText[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        for (int i = 0; i < 26; ++i) v.push_back({lower[i], lower[i], 'a' + i, lowerH[i], lowerT[i]});
        for (int i = 0; i < 26; ++i) v.push_back({upper[i], upper[i], 'A' + i, upperH[i], upperT[i]});
        for (int i = 0; i < 10; ++i) v.push_back({digits[i], digitText[i], '0' + i, 556, 500});
        v.push_back({"period", ".", '.', 278, 250});
        v.push_back({"comma", ",", ',', 278, 250});
        v.push_back({"eacute", "\xC3\xA9", 0xE9, 556, 444});
        v.push_back({"egrave", "\xC3\xA8", 0xE8, 556, 444});
        v.push_back({"agrave", "\xC3\xA0", 0xE0, 556, 444});
        v.push_back({"udieresis", "\xC3\xBC", 0xFC, 556, 500});
        v.push_back({"odieresis", "\xC3\xB6", 0xF6, 556, 500});
        v.push_back({"ntilde", "\xC3\xB1", 0xF1, 556, 500});
        v.push_back({"ccedilla", "\xC3\xA7", 0xE7, 500, 444});
        v.push_back({"space", " ", ' ', 278, 250});
        return v;
    }();
    return g;
}
constexpr int kRandomLetters = 52, kRandomDigits = 10, kRandomPeriod = 62, kRandomComma = 63, kRandomAccents = 64,
              kRandomAccentCount = 7, kRandomSpace = 71;

struct RandomTextPdf {
    std::string bytes;
    std::vector<std::vector<std::string>> pageWords;  // every page's words as written
    std::vector<std::set<std::string>> pageFeatures;  // what each page uses (its fonts' features too)
    // Every page's lines of turned blocks, each its words apart by one blank.
    std::vector<std::vector<std::string>> pageTurnedLines;
};

// What the writer may use beyond plain upright pages: the writing features
// it never uses (by the names it lists them under), and whether pages are
// turned by /Rotate and text by cm or Tm.
struct RandomTextOptions {
    std::set<std::string> without;
    bool rotatePages = true;
    bool turnText = true;
    // Lines drawn over by other words at the same place in another font.
    bool laidOver = false;
    // A last page of form fields without appearance streams (formPage).
    bool formFields = false;
    // Blocks of lines turned as a whole about their first line's start (by
    // cm or by the text matrix), by quarter turns or by other angles, on
    // upright pages: across the page's upright lines.
    bool turnedBlocks = false;
};

class RandomTextPdfWriter {
public:
    explicit RandomTextPdfWriter(uint64_t seed, RandomTextOptions options = {})
        : rng_(seed),
          lengths_(seed ^ 0x9e3779b97f4a7c15ull),
          nameRng_(seed ^ 0xd1b54a32d192ed03ull),
          formRng_(seed ^ 0x94d049bb133111ebull),
          options_(std::move(options)) {}

    RandomTextPdf make() {
        doc_ = RandomTextPdf{};
        pdf_ = PdfBuilder("1.5");
        next_ = 3;
        fonts_.clear();
        fontRefs_.clear();
        fontFeatures_.clear();
        inPage_ = false;
        // What the document's fonts may be, each now and then.
        knobs_.clear();
        for (const char* k : {"cff-program-encoding", "tounicode-partial", "type3-partial-map"})
            if (chance(30) && !options_.without.count(k)) knobs_.insert(k);
        namesByRules_ = nameRng_() % 100 < 30 && !options_.without.count("glyph-names-by-rules");
        const int fontCount = chance(50) && !options_.laidOver ? 1 : 2 + below(3);
        for (int i = 0; i < fontCount; ++i) addFont(i);
        inPage_ = true;
        const int pages = chance(60) ? 1 : 2 + below(2);
        std::vector<int> pageNums;
        for (int p = 0; p < pages; ++p) pageNums.push_back(page());
        std::string form;
        if (options_.formFields) pageNums.push_back(formPage(&form));
        pdf_.Obj(1, "<< /Type /Catalog /Pages 2 0 R" + form + " >>");
        std::string kids;
        for (int n : pageNums) kids += std::to_string(n) + " 0 R ";
        pdf_.Obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageNums.size()) + " >>");
        pdf_.ClassicXref("/Root 1 0 R");
        doc_.bytes = pdf_.Bytes();
        return doc_;
    }

private:
    // A similarity of the plane (turns, uniform scale).
    struct Mat {
        double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
        Mat then(const Mat& m) const {  // this, then m
            return {a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c, c * m.b + d * m.d, e * m.a + f * m.c + m.e,
                    e * m.b + f * m.d + m.f};
        }
        Mat inverse() const {
            const double det = a * d - b * c;
            Mat r{d / det, -b / det, -c / det, a / det, 0, 0};
            r.e = -(e * r.a + f * r.c);
            r.f = -(e * r.b + f * r.d);
            return r;
        }
        static Mat turn(int quarters, double scale = 1) {
            static const int cs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
            const int q = ((quarters % 4) + 4) % 4;
            return {scale * cs[q][0], scale * cs[q][1], -scale * cs[q][1], scale * cs[q][0], 0, 0};
        }
        static Mat move(double x, double y) { return {1, 0, 0, 1, x, y}; }
        // A turn by any angle about the point (x, y).
        static Mat turnAbout(double degrees, double x, double y) {
            const double r = degrees * M_PI / 180, c = std::cos(r), s = std::sin(r);
            return move(-x, -y).then(Mat{c, s, -s, c, 0, 0}).then(move(x, y));
        }
    };

    struct Font {
        std::string res;        // resource name
        std::string base;       // base font
        int family = 0;         // 0 Helvetica, 1 Times, 2 Courier
        std::vector<int> code;  // glyph -> code, -1 where the font cannot show it
        bool widths = true;     // /Widths written
        std::map<int, std::string> utf8;  // glyph -> its text where the font's map gives another
    };

    struct Word {
        std::vector<int> glyphs;
        int font = 0;
        double size = 12;
        std::vector<int> cuts;  // glyph indexes where the word is set in a new piece
    };

    struct Line {
        std::vector<Word> words;
        double x = 0, y = 0;
        int method = 0;  // 0 one string with spaces, 1 a Tj per word, 2 one TJ array
        double tc = 0, tw = 0, tz = 100;
        std::vector<double> gaps;  // blank before each word but the first, in points of the frame
    };

    // The text state as written (NaN: not known).
    struct TextState {
        double tc = 0, tw = 0, tz = 100, tl = 0, size = -1;
        int font = -1;
    };

    std::mt19937_64 rng_;
    // Draws of their own for the /Length of content streams, so that the
    // pages themselves stay what each seed has always written.
    std::mt19937_64 lengths_;
    // The glyph names' forms are drawn from a generator of their own, so that
    // the rest of a document is the same whether its names take them or not.
    std::mt19937_64 nameRng_;
    bool namesByRules_ = false;
    // The form page is drawn from a generator of its own too: the text pages
    // of a document with one are those of the same seed without.
    std::mt19937_64 formRng_;
    RandomTextOptions options_;
    RandomTextPdf doc_;
    PdfBuilder pdf_;
    int next_ = 3;
    std::vector<Font> fonts_;
    std::vector<std::string> pageWords_;
    std::vector<std::string> pageTurnedLines_;
    bool byRow_ = false;  // the page's two columns are written row by row
    TextState ts_;
    std::string forms_;  // XObject resources of the page
    std::set<std::string> fontFeatures_, pageFeatures_;
    bool inPage_ = false;
    std::set<std::string> knobs_;
    std::vector<int> methods_;  // the ways this page's lines are written
    bool may(const char* knob) const { return knobs_.count(knob) != 0; }

    int below(int n) { return int(rng_() % uint64_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
    double between(double lo, double hi) { return lo + (hi - lo) * double(rng_() % 1000000) / 1e6; }
    void feature(const std::string& f) { (inPage_ ? pageFeatures_ : fontFeatures_).insert(f); }

    // A glyph's name in /Differences: now and then, in a document whose
    // names may, written by the glyph list's naming rules as subsetting and
    // converting producers write them: "uniXXXX", "uXXXX", or the name or
    // "uniXXXX" with a suffix after ".".
    std::string nameOf(const RandomGlyph& g) {
        if (!namesByRules_ || nameRng_() % 100 >= 40) return g.name;
        feature("glyph-names-by-rules");
        const auto* u = reinterpret_cast<const unsigned char*>(g.utf8);
        const unsigned cp = u[0] < 0x80 ? u[0] : (unsigned(u[0] & 0x1F) << 6) | (u[1] & 0x3F);
        static const char* const kSuffixes[] = {".sc", ".alt", ".001"};
        const char* suffix = kSuffixes[nameRng_() % 3];
        char buf[48];
        switch (nameRng_() % 4) {
            case 0: snprintf(buf, sizeof buf, "uni%04X", cp); break;
            case 1: snprintf(buf, sizeof buf, "u%04X", cp); break;
            case 2: snprintf(buf, sizeof buf, "%s%s", g.name, suffix); break;
            default: snprintf(buf, sizeof buf, "uni%04X%s", cp, suffix); break;
        }
        return buf;
    }

    static std::string num(double v) {
        char buf[64];
        snprintf(buf, sizeof buf, "%.4f", v);
        std::string s = buf;
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        if (s == "-0") s = "0";
        return s;
    }
    static std::string mat(const Mat& m) {
        return num(m.a) + " " + num(m.b) + " " + num(m.c) + " " + num(m.d) + " " + num(m.e) + " " + num(m.f);
    }

    int width(const Font& f, int glyph) const {
        const RandomGlyph& g = RandomGlyphs()[size_t(glyph)];
        return f.family == 2 ? 600 : f.family == 1 ? g.times : g.helvetica;
    }

    void addFont(int index) {
        static const char* const faces[3][4] = {{"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
                                                {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
                                                {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}};
        Font f;
        f.res = "F" + std::to_string(index + 1);
        f.family = below(3);
        const int style = chance(50) ? 0 : below(4);
        f.base = faces[f.family][style];
        const auto& glyphs = RandomGlyphs();
        f.code.assign(glyphs.size(), -1);
        const int encoding = below(4);
        std::string enc;
        for (size_t g = 0; g < glyphs.size(); ++g)
            if (encoding == 0 ? glyphs[g].code < 128 : true) f.code[g] = glyphs[g].code;
        if (encoding == 0) {
            feature("enc-standard");
        } else if (encoding == 1) {
            feature("enc-winansi");
            enc = " /Encoding /WinAnsiEncoding";
        } else if (encoding == 2) {
            // The accented letters, and now and then capitals, at codes of
            // their own low or high in the table.
            feature("enc-differences-moved");
            std::vector<int> free;
            for (int c = 1; c < 32; ++c) free.push_back(c);
            for (int c = 128; c < 160; ++c) free.push_back(c);
            std::string diff;
            for (size_t g = 0; g < glyphs.size(); ++g) {
                const bool move = int(g) >= kRandomAccents && int(g) < kRandomAccents + kRandomAccentCount;
                if (!(move || (int(g) >= 26 && int(g) < 52 && chance(30)))) continue;
                const size_t at = size_t(below(int(free.size())));
                f.code[g] = free[at];
                free.erase(free.begin() + long(at));
                diff += std::to_string(f.code[g]) + " /" + glyphs[g].name + " ";
            }
            enc = " /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [" + diff + "] >>";
        } else {
            // Every glyph at a code of its own order, as subsetting
            // producers number them.
            feature("enc-differences-renumbered");
            std::vector<int> free;
            for (int c = 33; c < 127; ++c) free.push_back(c);
            for (int c = 161; c < 256; ++c) free.push_back(c);
            std::string diff;
            for (size_t g = 0; g < glyphs.size(); ++g) {
                if (int(g) == kRandomSpace) continue;
                const size_t at = size_t(below(int(free.size())));
                f.code[g] = free[at];
                free.erase(free.begin() + long(at));
            }
            std::map<int, int> byCode;
            for (size_t g = 0; g < glyphs.size(); ++g) byCode[f.code[g]] = int(g);
            int last = -2;
            for (auto& [c, g] : byCode) {
                if (c != last + 1) diff += std::to_string(c) + " ";
                diff += "/" + nameOf(glyphs[size_t(g)]) + " ";
                last = c;
            }
            enc = std::string(" /Encoding << /Type /Encoding") + (chance(50) ? " /BaseEncoding /WinAnsiEncoding" : "") +
                  " /Differences [" + diff + "] >>";
        }
        // Now and then the font embeds a CFF program whose own encoding
        // places the codes (renumbered ones, the dictionary naming no
        // encoding), or carries a map of some of its codes.
        const bool cff = may("cff-program-encoding") && encoding == 3 && f.family != 2 && chance(50);
        std::string extra;
        if (cff) {
            feature("cff-program-encoding");
            enc.clear();
            extra = cffProgramFont(f);
            f.base = "QWERTY+" + f.base;
        }
        if (may("tounicode-partial") && chance(50)) {
            feature("tounicode-partial");
            if (const int map = partialMap(f)) extra += " /ToUnicode " + std::to_string(map) + " 0 R";
        }
        // Or a Type 3 font of the renumbered codes, with a map of some.
        const bool type3 = !cff && may("type3-partial-map") && encoding == 3 && chance(50);
        if (type3) {
            feature("type3-partial-map");
            // The map made above (if any) is not written: its texts go with it.
            extra.clear();
            f.utf8.clear();
            if (const int map = partialMap(f)) extra = " /ToUnicode " + std::to_string(map) + " 0 R";
            const int glyph = next_++;
            pdf_.Stream(glyph, "", "500 0 0 0 450 650 d1 0 0 450 650 re f");
            std::string procs;
            for (size_t g = 0; g < glyphs.size(); ++g)
                if (f.code[g] >= 0 && int(g) != kRandomSpace)
                    procs += std::string("/") + glyphs[g].name + " " + std::to_string(glyph) + " 0 R ";
            const size_t base = enc.find(" /BaseEncoding /WinAnsiEncoding");
            if (base != std::string::npos) enc.erase(base, 31);
            extra += " /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /Resources << >> /CharProcs << " +
                     procs + ">>";
        }
        // The plain faces may leave their widths to the reader's metrics.
        f.widths = cff || type3 || !(style == 0 && encoding < 2 && chance(25));
        std::string dict = "<< /Type /Font /Subtype /" + std::string(type3 ? "Type3" : "Type1") +
                           (type3 ? std::string() : " /BaseFont /" + f.base) + enc + extra;
        if (f.widths) {
            int lo = 255, hi = 0;
            for (int c : f.code)
                if (c >= 0) lo = std::min(lo, c), hi = std::max(hi, c);
            std::vector<int> w(size_t(hi - lo + 1), 0);
            for (size_t g = 0; g < glyphs.size(); ++g)
                if (f.code[g] >= 0) w[size_t(f.code[g] - lo)] = width(f, int(g));
            dict += " /FirstChar " + std::to_string(lo) + " /LastChar " + std::to_string(hi) + " /Widths [";
            for (size_t i = 0; i < w.size(); ++i) dict += (i ? " " : "") + std::to_string(w[i]);
            dict += "]";
        } else {
            feature("no-widths");
        }
        if (f.family == 2) feature("courier");
        const int num = next_++;
        pdf_.Obj(num, dict + " >>");
        fontRefs_ += "/" + f.res + " " + std::to_string(num) + " 0 R ";
        fonts_.push_back(f);
    }
    std::string fontRefs_;
    bool negativeWords_ = false;  // the page's words may be drawn by negative sizes

    Word word(int font, double size) {
        Word w;
        w.font = font;
        w.size = size;
        const Font& f = fonts_[size_t(font)];
        if (chance(10)) {
            for (int n = 1 + below(4); n > 0; --n) w.glyphs.push_back(kRandomLetters + below(kRandomDigits));
        } else {
            const int n = 2 + below(8);
            for (int i = 0; i < n; ++i) {
                int g = below(26);
                if (i == 0 && chance(25)) g += 26;
                if (i > 0 && chance(8) && f.code[size_t(kRandomAccents)] >= 0) g = kRandomAccents + below(kRandomAccentCount);
                w.glyphs.push_back(g);
            }
            if (chance(10)) w.glyphs.push_back(chance(50) ? kRandomPeriod : kRandomComma);
        }
        return w;
    }

    double advance(const Word& w, const Line& l, size_t from, size_t to) const {
        double x = 0;
        for (size_t i = from; i < to; ++i)
            x += (width(fonts_[size_t(w.font)], w.glyphs[i]) / 1000.0 * w.size + l.tc) * l.tz / 100;
        return x;
    }

    // The lines of one page in the frame's space (w by h), words placed
    // between left and w (a column from left on).
    std::vector<Line> layout(double w, double h, double left = 0) {
        std::vector<Line> lines;
        double y = h - 40 - between(0, 40);
        while (true) {
            Line l;
            l.method = methods_[size_t(below(int(methods_.size())))];
            const int font = below(int(fonts_.size()));
            const double size = chance(60) ? 9 + below(6) : between(6, 26);
            const bool mixed = l.method == 1 && may("font-change-in-line") && chance(50);
            if (may("Tc") && chance(50)) l.tc = between(-0.02, 0.03) * size, feature("Tc");
            if (l.method == 0 && may("Tw") && chance(70)) l.tw = between(0, 0.4) * size, feature("Tw");
            if (may("Tz") && chance(50)) l.tz = between(70, 140), feature("Tz");
            l.x = left + 36 + between(0, 60);
            double x = l.x, top = size;
            const int count = 1 + below(10);
            for (int i = 0; i < count; ++i) {
                Word wd = mixed ? word(below(int(fonts_.size())), chance(50) ? size : between(6, 26)) : word(font, size);
                if (mixed && (wd.font != font || wd.size != size)) feature("font-change-in-line");
                double gap = 0;
                if (i > 0) {
                    const Font& f = fonts_[size_t(font)];
                    const double biggest = std::max(wd.size, l.words.back().size);
                    if (l.method == 0) gap = (width(f, kRandomSpace) / 1000.0 * size + l.tc + l.tw) * l.tz / 100;
                    else gap = between(0.35, 1.2) * biggest;
                    if (gap < 0.25 * biggest) gap = 0.25 * biggest;
                }
                const double adv = advance(wd, l, 0, wd.glyphs.size());
                if (x + gap + adv > w - 30 && i > 0) break;
                if (l.method == 1 && wd.glyphs.size() >= 4 && fonts_[size_t(wd.font)].widths && may("word-in-pieces") &&
                    chance(40)) {
                    wd.cuts.push_back(1 + below(int(wd.glyphs.size()) - 2));
                    feature("word-in-pieces");
                }
                x += gap + adv;
                top = std::max(top, wd.size);
                if (i > 0) l.gaps.push_back(gap);
                l.words.push_back(wd);
            }
            if (y - top < 30) break;
            l.y = y;
            lines.push_back(l);
            y -= top * between(1.6, 2.6) + 4;
        }
        return lines;
    }

    // Bytes as a string: hexadecimal, or literal with the delimiters
    // escaped and every byte outside printable ASCII in octal.
    static std::string stringOf(const std::string& bytes, bool hex) {
        std::string s = hex ? "<" : "(";
        for (unsigned char c : bytes) {
            char b[8];
            if (hex) snprintf(b, sizeof b, "%02X", c), s += b;
            else if (c == '(' || c == ')' || c == '\\') s += '\\', s += char(c);
            else if (c < 32 || c > 126) snprintf(b, sizeof b, "\\%03o", c), s += b;
            else s += char(c);
        }
        return s + (hex ? ">" : ")");
    }

    // A string of glyphs in a font's codes, literal or hexadecimal.
    std::string str(const Font& f, const std::vector<int>& glyphs, size_t from, size_t to, bool hex) {
        std::string bytes;
        for (size_t i = from; i < to; ++i) bytes += char(f.code[size_t(glyphs[i])]);
        return stringOf(bytes, hex);
    }

    std::string text(const Word& w) const {
        std::string s;
        const Font& f = fonts_[size_t(w.font)];
        for (int g : w.glyphs) {
            auto it = f.utf8.find(g);
            s += it != f.utf8.end() ? it->second : RandomGlyphs()[size_t(g)].utf8;
        }
        return s;
    }

    // UTF-16BE hex of UTF-8 text.
    static std::string utf16HexOf(const std::string& utf8) {
        std::string out;
        const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
        for (size_t i = 0; i < utf8.size();) {
            uint32_t c = u[i];
            size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            if (n > 1) c &= 0xFF >> (n + 1);
            for (size_t k = 1; k < n && i + k < utf8.size(); ++k) c = c << 6 | (u[i + k] & 0x3F);
            out += utf16Hex(c);
            i += n;
        }
        return out;
    }

    // UTF-16BE hex of a code point, as a map writes its target.
    static std::string utf16Hex(uint32_t c) {
        char b[16];
        if (c < 0x10000) {
            snprintf(b, sizeof b, "%04X", c);
        } else {
            c -= 0x10000;
            snprintf(b, sizeof b, "%04X%04X", 0xD800 + (c >> 10), 0xDC00 + (c & 0x3FF));
        }
        return b;
    }
    static uint32_t firstCodePoint(const char* utf8) {
        const auto* u = reinterpret_cast<const unsigned char*>(utf8);
        if (u[0] < 0x80) return u[0];
        if (u[0] < 0xE0) return (u[0] & 0x1Fu) << 6 | (u[1] & 0x3Fu);
        return (u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu);
    }

    // A /ToUnicode map of some of the font's codes (the others are left to
    // its encoding), now and then giving the digits as mathematical bold
    // digits beyond the basic plane. Returns the map's object number.
    int partialMap(Font& f) {
        const auto& glyphs = RandomGlyphs();
        const bool wide = chance(40);
        if (wide) feature("tounicode-beyond-bmp");
        std::string chars;
        int count = 0;
        for (size_t g = 0; g < glyphs.size(); ++g) {
            if (f.code[g] < 0 || int(g) == kRandomSpace) continue;
            const bool digit = int(g) >= kRandomLetters && int(g) < kRandomLetters + kRandomDigits;
            uint32_t c = firstCodePoint(glyphs[g].utf8);
            if (wide && digit) {
                c = 0x1D7CE + uint32_t(int(g) - kRandomLetters);
                char u[5] = {char(0xF0), char(0x9D), char(0x9F), char(0x8E + (int(g) - kRandomLetters)), 0};
                f.utf8[int(g)] = u;
            } else if (chance(50)) {
                continue;
            }
            char code[16];
            snprintf(code, sizeof code, "%02X", unsigned(f.code[g]) & 0xFFu);
            chars += std::string("<") + code + "> <" + utf16Hex(c) + ">\n";
            ++count;
        }
        if (count == 0) return 0;
        const int num = next_++;
        pdf_.Stream(num, "",
                    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Some def /CMapType 2 def\n"
                    "1 begincodespacerange <00> <FF> endcodespacerange\n" + std::to_string(count) + " beginbfchar\n" +
                        chars + "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n",
                    chance(50));
        return num;
    }

    // The font as an embedded CFF program, its codes placed by the program's
    // own encoding and the dictionary naming none, as Ghostscript writes
    // TeX fonts: a subset name, symbolic flags and a /CharSet.
    std::string cffProgramFont(const Font& f) {
        const auto& glyphs = RandomGlyphs();
        pdftest::CffFont cff;
        cff.charsetRanges = chance(50);
        cff.matrixAndBox = true;
        std::string charset;
        for (size_t g = 0; g < glyphs.size(); ++g) {
            if (f.code[g] < 0) continue;
            cff.glyphs.push_back(glyphs[g].name);
            cff.codes.push_back(uint8_t(f.code[g]));
            charset += std::string("/") + glyphs[g].name;
        }
        const int program = next_++;
        pdf_.Stream(program, "/Subtype /Type1C", CffProgram(cff), true);
        const int descriptor = next_++;
        pdf_.Obj(descriptor, "<< /Type /FontDescriptor /FontName /QWERTY+" + f.base +
                                 " /Flags 4 /FontBBox [-40 -250 1009 750] /ItalicAngle 0 /Ascent 694 /Descent -194 "
                                 "/CapHeight 683 /StemV 69 /CharSet (" + charset + ") /FontFile3 " +
                                 std::to_string(program) + " 0 R >>");
        return " /FontDescriptor " + std::to_string(descriptor) + " 0 R";
    }

    // Writes the lines of a block inside BT .. ET; toUser maps the frame to
    // the user space the block is written in.
    std::string block(const std::vector<Line>& lines, const Mat& toUser) {
        std::string out = "BT\n";
        const bool hex = may("hex-strings") && chance(50);
        if (hex) feature("hex-strings");
        // Size-1 fonts scaled by the text matrix, or fonts of their size.
        const bool unit = may("size-in-Tm") && chance(70);
        if (unit) feature("size-in-Tm");
        const bool placeEach = may("line-Tm") && chance(70);  // a Tm for every line
        feature(placeEach ? "line-Tm" : "line-Td");
        double g = 1;          // points of the frame per unit of text space
        double lmx = 0, lmy = 0;  // the text line matrix's origin in the frame
        bool placed = false;
        for (const Line& l : lines) {
            if (unit && (placeEach || !placed)) g = l.words[0].size;
            auto state = [&](double TextState::*field, double v, const char* op) {
                if (std::fabs(ts_.*field - v) > 1e-6) out += num(v) + " " + op + "\n";
                ts_.*field = v;
            };
            state(&TextState::tc, l.tc / g, "Tc");
            state(&TextState::tw, l.tw / g, "Tw");
            state(&TextState::tz, l.tz, "Tz");
            std::string showOp = " Tj\n";
            if (!placed || placeEach) {
                const Mat tm = Mat::turn(0, g).then(Mat::move(l.x, l.y)).then(toUser);
                out += mat(tm) + " Tm\n";
                placed = true;
            } else {
                const double dx = (l.x - lmx) / g, dy = (l.y - lmy) / g;
                const int how = below(4);
                if (std::fabs(dx) < 1e-9 && std::fabs(dy + ts_.tl) < 1e-6 && how < 2) {
                    if (l.method == 0 && how == 0) {
                        showOp = chance(50) ? " '\n" : " \"\n";
                        feature("quote-ops");
                    } else {
                        out += "T*\n";
                        feature("T*");
                    }
                } else if (how == 2) {
                    out += num(dx) + " " + num(dy) + " TD\n";
                    ts_.tl = -dy;
                    feature("TD");
                } else {
                    if (how == 3 && std::fabs(dx) < 1e-9) {
                        out += num(-dy) + " TL\n";
                        ts_.tl = -dy;
                        out += "T*\n";
                        feature("T*");
                    } else {
                        out += num(dx) + " " + num(dy) + " Td\n";
                    }
                }
            }
            lmx = l.x;
            lmy = l.y;
            auto setFont = [&](const Word& w) {
                if (ts_.font != w.font || std::fabs(ts_.size - w.size / g) > 1e-6)
                    out += "/" + fonts_[size_t(w.font)].res + " " + num(w.size / g) + " Tf\n";
                ts_.font = w.font;
                ts_.size = w.size / g;
            };
            setFont(l.words[0]);
            for (const Word& w : l.words) pageWords_.push_back(text(w));
            const Font& f = fonts_[size_t(l.words[0].font)];
            if (l.method == 0) {
                // One string, the words apart by spaces.
                feature("Tj-line");
                std::vector<int> all;
                for (size_t i = 0; i < l.words.size(); ++i) {
                    if (i) all.push_back(kRandomSpace);
                    all.insert(all.end(), l.words[i].glyphs.begin(), l.words[i].glyphs.end());
                }
                std::string s = str(f, all, 0, all.size(), hex);
                if (showOp == " \"\n") s = num(ts_.tw) + " " + num(ts_.tc) + " " + s;
                out += s + showOp;
            } else if (l.method == 1 && negativeWords_ && toUser.a < 0 && std::fabs(toUser.a - toUser.d) < 1e-9 &&
                       std::fabs(toUser.b) < 1e-9 && std::fabs(toUser.c) < 1e-9 && l.tc == 0 && l.tz == 100) {
                // Each word in a BT of its own with the blank after it, at a
                // negative size under a text matrix that only moves: the
                // words run from right to left on the unturned page.
                feature("negative-size-words");
                double at = 0;
                out += "ET\n";
                for (size_t i = 0; i < l.words.size(); ++i) {
                    const Word& w = l.words[i];
                    if (i) at += advance(l.words[i - 1], l, 0, l.words[i - 1].glyphs.size()) + l.gaps[i - 1];
                    std::vector<int> glyphs = w.glyphs;
                    glyphs.push_back(kRandomSpace);
                    const double x = l.x + at, y = l.y;
                    out += "BT /" + fonts_[size_t(w.font)].res + " " + num(w.size * toUser.a) + " Tf 1 0 0 1 " +
                           num(x * toUser.a + y * toUser.c + toUser.e) + " " + num(x * toUser.b + y * toUser.d + toUser.f) +
                           " Tm " + str(fonts_[size_t(w.font)], glyphs, 0, glyphs.size(), hex) + " Tj ET\n";
                }
                out += "BT\n";
                placed = false;
                ts_.font = -1;
                ts_.size = -1;
            } else if (l.method == 1) {
                // A Tj for every word (or piece), each placed by a Td from
                // where the one before started.
                feature("Tj-words");
                double lm = 0, at = 0;  // the line matrix's origin and the word's start, from the line's start
                for (size_t i = 0; i < l.words.size(); ++i) {
                    const Word& w = l.words[i];
                    if (i) at += advance(l.words[i - 1], l, 0, l.words[i - 1].glyphs.size()) + l.gaps[i - 1];
                    setFont(w);
                    std::vector<size_t> bounds{0};
                    for (int c : w.cuts) bounds.push_back(size_t(c));
                    bounds.push_back(w.glyphs.size());
                    // Now and then a word is shown by other glyphs (its own,
                    // in reverse: the same advance) in a marked-content span
                    // whose /ActualText gives the word, as producers mark a
                    // ligature or a letter they build of several glyphs.
                    const bool actual = may("actual-text") && w.cuts.empty() && w.glyphs.size() >= 2 && chance(25);
                    std::vector<int> shown = w.glyphs;
                    if (actual) {
                        feature("actual-text");
                        std::reverse(shown.begin(), shown.end());
                        out += "/Span <</ActualText <FEFF" + utf16HexOf(text(w)) + ">>> BDC\n";
                    }
                    for (size_t p = 0; p + 1 < bounds.size(); ++p) {
                        const double target = at + advance(w, l, 0, bounds[p]);
                        if (std::fabs(target - lm) > 1e-9) out += num((target - lm) / g) + " 0 Td\n";
                        lm = target;
                        out += str(fonts_[size_t(w.font)], shown, bounds[p], bounds[p + 1], hex) + " Tj\n";
                    }
                    if (actual) out += "EMC\n";
                }
                lmx = l.x + lm;
            } else {
                // One TJ array: small kerns inside words, large numbers
                // or a space between them.
                feature("TJ");
                const bool spaces = chance(30);
                const bool kernWords = may("TJ-kern-in-word");
                std::string arr = "[";
                int kerns = 0;  // the kerns inside the word before, given back after it
                for (size_t i = 0; i < l.words.size(); ++i) {
                    const Word& w = l.words[i];
                    if (i) {
                        const double gap = l.gaps[i - 1];
                        if (spaces) {
                            std::vector<int> sp{kRandomSpace};
                            arr += str(f, sp, 0, 1, hex);
                            const double spaceAdv = (width(f, kRandomSpace) / 1000.0 * w.size + l.tc) * l.tz / 100;
                            arr += num(-(gap - spaceAdv) / (w.size * l.tz / 100) * 1000 - kerns);
                        } else {
                            arr += num(-gap / (w.size * l.tz / 100) * 1000 - kerns);
                        }
                    }
                    size_t from = 0;
                    kerns = 0;
                    for (size_t k = 1; k <= w.glyphs.size(); ++k) {
                        if (k < w.glyphs.size() && !(kernWords && chance(20))) continue;
                        arr += str(f, w.glyphs, from, k, hex);
                        if (k < w.glyphs.size()) {
                            const int kern = below(76) - 25;
                            arr += std::to_string(kern);
                            feature("TJ-kern-in-word");
                            kerns += kern;
                        }
                        from = k;
                    }
                }
                out += arr + "] TJ\n";
            }
        }
        return out + "ET\n";
    }

    // The form page: one field to a row, each a widget without an
    // appearance stream, in Helvetica of the form's resources, so that a
    // reader draws its value: text fields whose value is a literal string
    // (PDFDocEncoding), a hexadecimal one, UTF-16 text, several lines, a
    // value and appearance inherited from the field above the widget or
    // given by reference, or the form's default appearance; combo boxes
    // showing the display text of their export value; list boxes with every
    // option selected (a reader draws the options of a list box, or its
    // selected ones: here both are all). form receives the catalog's
    // /AcroForm entry. Returns the page's object number.
    int formPage(std::string* form) {
        pageWords_.clear();
        pageFeatures_.clear();
        auto below = [&](int n) { return int(formRng_() % uint64_t(n)); };
        const auto& glyphs = RandomGlyphs();
        // A value of n words: its text and its bytes in PDFDocEncoding.
        auto words = [&](int n, std::string* bytes) {
            std::string text;
            for (int i = 0; i < n; ++i) {
                std::string w;
                const int len = 2 + below(7);
                for (int k = 0; k < len; ++k) {
                    int g = below(10) == 0 ? kRandomLetters + below(kRandomDigits) : below(52);
                    if (k > 0 && below(10) == 0) g = kRandomAccents + below(kRandomAccentCount);
                    w += glyphs[size_t(g)].utf8;
                    *bytes += char(glyphs[size_t(g)].code);
                }
                pageWords_.push_back(w);
                text += (i ? " " : "") + w;
                if (i + 1 < n) *bytes += ' ';
            }
            return text;
        };
        auto literal = [](const std::string& bytes) { return stringOf(bytes, false); };
        auto hex = [](const std::string& bytes) { return stringOf(bytes, true); };
        const int helv = next_++;
        pdf_.Obj(helv, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        std::string annots, fields;
        double y = 750;
        const int count = 3 + below(6);
        for (int i = 0; i < count && y > 120; ++i) {
            const int kind = below(9);
            const int size = 9 + below(5);
            const std::string da = "/DA (/Helv " + std::to_string(size) + " Tf 0 g)";
            std::string entries, bytes;
            int lines = 1;
            const int field = next_++;
            int top = field;  // the field the form lists: the widget, or its parent
            if (kind == 0) {
                feature("field-literal");
                words(1 + below(4), &bytes);
                entries = "/FT /Tx " + da + " /V " + literal(bytes);
            } else if (kind == 1) {
                feature("field-hex");
                words(1 + below(4), &bytes);
                entries = "/FT /Tx " + da + " /V " + hex(bytes);
            } else if (kind == 2) {
                feature("field-utf16");
                const std::string text = words(1 + below(4), &bytes);
                const std::string units = "FEFF" + utf16HexOf(text);
                std::string raw;
                for (size_t k = 0; k + 1 < units.size(); k += 2) raw += char(std::stoi(units.substr(k, 2), nullptr, 16));
                entries = "/FT /Tx " + da + " /V " + (below(2) ? "<" + units + ">" : literal(raw));
            } else if (kind == 3) {
                feature("field-multiline");
                lines = 2 + below(2);
                static const char* const breaks[] = {"\n", "\r\n", "\r"};
                for (int k = 0; k < lines; ++k) {
                    if (k) bytes += breaks[below(3)];
                    words(1 + below(3), &bytes);
                }
                entries = "/FT /Tx /Ff 4096 " + da + " /V " + literal(bytes);
            } else if (kind == 4) {
                feature("field-inherited");
                words(1 + below(4), &bytes);
                top = next_++;
                pdf_.Obj(top, "<< /FT /Tx /T (p" + std::to_string(i) + ") " + da + " /V " + literal(bytes) +
                                  " /Kids [" + std::to_string(field) + " 0 R] >>");
                entries = "/Parent " + std::to_string(top) + " 0 R";
            } else if (kind == 5) {
                feature("field-value-reference");
                words(1 + below(4), &bytes);
                const int value = next_++;
                pdf_.Obj(value, below(2) ? literal(bytes) : hex(bytes));
                entries = "/FT /Tx " + da + " /V " + std::to_string(value) + " 0 R";
            } else if (kind == 6) {
                feature("field-combo");
                const int options = 2 + below(3), chosen = below(options);
                std::string opt;
                for (int k = 0; k < options; ++k) {
                    std::string shown;
                    const size_t before = pageWords_.size();
                    words(1 + below(2), &shown);
                    if (k != chosen) pageWords_.resize(before);  // only the chosen one is shown
                    opt += "[(e" + std::to_string(k) + ") " + literal(shown) + "] ";
                }
                entries = "/FT /Ch /Ff 131072 " + da + " /Opt [" + opt + "] /V (e" + std::to_string(chosen) + ")";
            } else if (kind == 7) {
                feature("field-list");
                lines = 2 + below(3);
                const bool pairs = below(2) != 0;
                std::string opt, value;
                for (int k = 0; k < lines; ++k) {
                    std::string shown;
                    words(1, &shown);
                    const std::string exportValue = pairs ? "(x" + std::to_string(k) + ")" : literal(shown);
                    opt += pairs ? "[" + exportValue + " " + literal(shown) + "] " : exportValue + " ";
                    // A list box lists every option, selected or not.
                    if (below(2) != 0) {
                        value += exportValue;
                        value += ' ';
                    }
                }
                entries = "/FT /Ch /Ff 2097152 " + da + " /Opt [" + opt + "] /V [" + value + "]";
            } else {
                feature("field-form-da");
                words(1 + below(4), &bytes);
                entries = "/FT /Tx /V " + literal(bytes);
            }
            const double height = lines * (size + 2) + 6;
            pdf_.Obj(field, "<< /Type /Annot /Subtype /Widget /T (f" + std::to_string(i) + ") /Rect [50 " + num(y - height) +
                                " 560 " + num(y) + "] " + entries + " >>");
            annots += std::to_string(field) + " 0 R ";
            fields += std::to_string(top) + " 0 R ";
            y -= height + 24;
        }
        *form = " /AcroForm << /Fields [" + fields + "] /DR << /Font << /Helv " + std::to_string(helv) +
                " 0 R >> >> /DA (/Helv 12 Tf 0 g) >>";
        const int content = next_++;
        pdf_.Stream(content, "", "");
        const int num = next_++;
        pdf_.Obj(num, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /Helv " +
                          std::to_string(helv) + " 0 R >> >> /Contents " + std::to_string(content) + " 0 R /Annots [" +
                          annots + "] >>");
        doc_.pageWords.push_back(pageWords_);
        doc_.pageFeatures.push_back(pageFeatures_);
        doc_.pageTurnedLines.emplace_back();
        return num;
    }

    // An angle (degrees) to turn a block by about its first line's start
    // that keeps all of it on the page (pw by ph) and keeps it apart in
    // angle from the blocks turned before on the page and from upright
    // text; 0 when none of a few tried does.
    double turnFor(const std::vector<Line>& b, double pw, double ph, std::vector<double>& used) {
        // The lines of two columns written row by row stand side by side:
        // turned, they would be one line of two columns.
        if (byRow_) return 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const double turn = chance(40) ? 90.0 * (1 + below(3)) : 6 + below(349);
            auto near = [&](double a, double b2) {
                const double d = std::fabs(std::fmod(a - b2 + 720, 360));
                return std::min(d, 360 - d) < 5;
            };
            bool clash = near(turn, 0);
            for (double u : used) clash = clash || near(turn, u);
            if (clash) continue;
            const Mat about = Mat::turnAbout(turn, b[0].x, b[0].y);
            bool inside = true;
            for (const Line& l : b) {
                double length = 0, size = 0;
                for (size_t i = 0; i < l.words.size(); ++i) {
                    length += advance(l.words[i], l, 0, l.words[i].glyphs.size()) + (i ? l.gaps[i - 1] : 0);
                    size = std::max(size, l.words[i].size);
                }
                for (double x : {l.x, l.x + length})
                    for (double y : {l.y - 0.3 * size, l.y + size}) {
                        const double px = x * about.a + y * about.c + about.e, py = x * about.b + y * about.d + about.f;
                        inside = inside && px > 5 && px < pw - 5 && py > 5 && py < ph - 5;
                    }
            }
            if (!inside) continue;
            used.push_back(turn);
            return turn;
        }
        return 0;
    }

    // One page: returns its object number.
    int page() {
        pageWords_.clear();
        pageTurnedLines_.clear();
        byRow_ = false;
        pageFeatures_ = fontFeatures_;
        // What this page may use: each of the writing features now and then,
        // so that a fault shows on pages with few features.
        static const char* const knobs[] = {"Tc", "Tw", "Tz", "font-change-in-line", "word-in-pieces", "hex-strings",
                                            "size-in-Tm", "line-Tm", "TJ-kern-in-word", "blocks-out-of-order",
                                            "block-cm", "form-xobject", "form-matrix", "form-without-resources",
                                            "contents-array", "two-columns", "negative-size-words", "actual-text"};
        knobs_.clear();
        for (const char* k : knobs)
            if (chance(30) && !options_.without.count(k)) knobs_.insert(k);
        methods_.clear();
        for (int m = 0; m < 3; ++m)
            if (chance(50)) methods_.push_back(m);
        if (methods_.empty()) methods_.push_back(below(3));
        if (options_.laidOver && methods_[0] != 0) methods_.insert(methods_.begin(), 0);
        ts_ = TextState{};
        forms_.clear();
        const bool landscape = chance(15);
        const double pw = landscape ? 792 : 612, ph = landscape ? 612 : 792;
        int rotate = 0;
        if (chance(25) && options_.rotatePages) {
            rotate = 90 * (1 + below(3));
            feature("page-Rotate-" + std::to_string(rotate));
        }
        // The frame the text is upright in, turned onto the page.
        int quarters = 0;
        if (chance(30) && options_.turnText) {
            quarters = 1 + below(3);
            feature("text-turned-" + std::to_string(90 * quarters));
        }
        // A page turned upside down whose text is drawn upside down too,
        // now and then by negative sizes, one word to a BT.
        negativeWords_ = false;
        if (may("negative-size-words") && options_.rotatePages && options_.turnText && chance(50)) {
            rotate = 180;
            quarters = 2;
            negativeWords_ = true;
        }
        const double scale = chance(20) ? between(0.6, 1.4) : 1;
        if (scale != 1) feature("frame-scaled");
        const double fw = (quarters % 2 ? ph : pw) / scale, fh = (quarters % 2 ? pw : ph) / scale;
        // Frame to page: scale, turn, then move the turned frame's corner
        // back onto the page.
        Mat toPage = Mat::turn(quarters, scale);
        {
            double minx = 1e9, miny = 1e9;
            for (double cx : {0.0, fw})
                for (double cy : {0.0, fh}) {
                    minx = std::min(minx, cx * toPage.a + cy * toPage.c);
                    miny = std::min(miny, cx * toPage.b + cy * toPage.d);
                }
            toPage = toPage.then(Mat::move(-minx, -miny));
        }
        const bool viaCm = quarters != 0 || scale != 1 ? chance(50) : false;
        if (viaCm) feature("frame-by-cm");
        std::vector<Line> lines;
        if (may("two-columns") && fw > 500) {
            // Two columns, written column by column or row by row across both.
            std::vector<Line> left = layout(fw / 2, fh), right = layout(fw, fh, fw / 2 + 10);
            if (chance(50)) {
                feature("two-columns-by-column");
                lines = left;
                lines.insert(lines.end(), right.begin(), right.end());
            } else {
                feature("two-columns-by-row");
                byRow_ = true;
                for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
                    if (i < left.size()) lines.push_back(left[i]);
                    if (i < right.size()) lines.push_back(right[i]);
                }
            }
        } else {
            lines = layout(fw, fh);
        }
        // Lines of one string each drawn over by another string of other
        // words from the same start, in another font, right after them.
        if (options_.laidOver) {
            for (size_t i = 0; i < lines.size(); ++i) {
                if (lines[i].method != 0 || !chance(40)) continue;
                Line over = lines[i];
                // A font of another face.
                int font = -1;
                for (size_t k = 0; k < fonts_.size() && font < 0; ++k)
                    if (fonts_[k].base != fonts_[size_t(over.words[0].font)].base) font = int(k);
                if (font < 0) continue;
                for (Word& w : over.words) w = word(font, w.size);
                // No longer than the line it covers.
                auto length = [&](const Line& l) {
                    double x = 0;
                    for (const Word& w : l.words) x += advance(w, l, 0, w.glyphs.size()) + 0.5 * w.size;
                    return x;
                };
                while (over.words.size() > 1 && length(over) > length(lines[i])) {
                    over.words.pop_back();
                    over.gaps.pop_back();
                }
                feature("text-laid-over");
                lines.insert(lines.begin() + long(++i), over);
            }
        }
        // Blocks of consecutive lines, written in a random order.
        std::vector<std::vector<Line>> blocks;
        for (size_t i = 0; i < lines.size();) {
            size_t n = 1 + size_t(below(6));
            blocks.emplace_back(lines.begin() + long(i), lines.begin() + long(std::min(lines.size(), i + n)));
            i += n;
        }
        if (blocks.size() > 1 && may("blocks-out-of-order")) {
            feature("blocks-out-of-order");
            for (size_t i = blocks.size() - 1; i > 0; --i) std::swap(blocks[i], blocks[size_t(below(int(i + 1)))]);
        }
        std::vector<std::string> contents{""};
        std::string& first = contents[0];
        const Mat frameToUser = viaCm ? Mat{} : toPage;
        if (viaCm) first += "q " + mat(toPage) + " cm\n";
        int formCount = 0;
        std::vector<double> turnsUsed;
        for (const auto& b : blocks) {
            std::string& out = contents.back();
            const int how = below(10);
            double turn = 0;
            if (options_.turnedBlocks && quarters == 0 && scale == 1 && rotate == 0 && chance(40))
                turn = turnFor(b, pw, ph, turnsUsed);
            if (turn != 0) {
                // Turned about its first line's start, across the lines
                // around it: by a cm, or by the text matrix.
                feature(std::fmod(turn, 90) == 0 ? "turned-block-quarter" : "turned-block-odd");
                const Mat about = Mat::turnAbout(turn, b[0].x, b[0].y);
                if (chance(50)) {
                    feature("turned-block-cm");
                    const TextState saved = ts_;
                    out += "q " + mat(about) + " cm\n" + block(b, frameToUser) + "Q\n";
                    ts_ = saved;
                } else {
                    feature("turned-block-Tm");
                    out += block(b, about);
                }
                for (const Line& l : b) {
                    std::string line;
                    for (const Word& w : l.words) {
                        if (!line.empty()) line += ' ';
                        line += text(w);
                    }
                    pageTurnedLines_.push_back(line);
                }
            } else if (how < 3 && may("block-cm")) {
                // Under q/Q with a cm that moves and scales the block.
                feature("block-cm");
                const Mat local = Mat::turn(0, chance(50) ? 1 : between(0.5, 2)).then(Mat::move(between(-50, 50), between(-50, 50)));
                const TextState saved = ts_;
                out += "q " + mat(local) + " cm\n" + block(b, frameToUser.then(local.inverse())) + "Q\n";
                ts_ = saved;
            } else if (how >= 7 && may("form-xobject")) {
                // A form XObject, its own matrix now and then.
                feature("form-xobject");
                const Mat m = !may("form-matrix") || chance(30) ? Mat{} : Mat::move(between(-80, 80), between(-80, 80));
                if (m.e != 0) feature("form-matrix");
                const TextState saved = ts_;
                ts_ = TextState{-1e9, -1e9, -1e9, -1e9, -1, -1};
                const std::string body = block(b, frameToUser.then(m.inverse()));
                ts_ = saved;
                const int num = next_++;
                const bool inherit = may("form-without-resources") && chance(70);
                if (inherit) feature("form-without-resources");
                pdf_.Stream(num, "/Type /XObject /Subtype /Form /BBox [-3000 -3000 3000 3000]" +
                                     (m.e != 0 ? " /Matrix " + std::string("[") + mat(m) + "]" : std::string()) +
                                     (inherit ? std::string() : " /Resources << /Font << " + fontRefs_ + ">> >>"),
                            body, chance(50));
                const std::string name = "Fm" + std::to_string(++formCount);
                forms_ += "/" + name + " " + std::to_string(num) + " 0 R ";
                out += "/" + name + " Do\n";
            } else {
                out += block(b, frameToUser);
            }
            if (may("contents-array") && chance(40)) {
                contents.emplace_back();
                feature("contents-array");
            }
        }
        if (viaCm) contents.back() += "Q\n";
        std::string refs;
        for (const std::string& c : contents) {
            const int num = next_++;
            const bool flate = chance(50);
            if (flate) feature("flate");
            // Now and then a /Length that is wrong, as damaged files have:
            // too long (of compressed data only: pdftotext reads what follows
            // plain data up to the length as content), too short, or a
            // reference to no object.
            int wrong = options_.without.count("wrong-length") ? 3 : int(lengths_() % 12);
            if (wrong == 0 && !flate) wrong = 1;
            if (wrong < 3) {
                feature("wrong-length");
                const std::string bytes = flate ? Deflate(c) : c;
                const std::string length = wrong == 0   ? std::to_string(bytes.size() + 1 + lengths_() % 300)
                                           : wrong == 1 ? std::to_string(bytes.size() / 2)
                                                        : std::to_string(100000 + lengths_() % 1000) + " 0 R";
                pdf_.Obj(num, "<< /Length " + length + (flate ? " /Filter /FlateDecode" : "") + " >>\nstream\n" + bytes +
                                  "\nendstream");
            } else {
                pdf_.Stream(num, "", c, flate);
            }
            refs += std::to_string(num) + " 0 R ";
        }
        const int num = next_++;
        pdf_.Obj(num, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + this->num(pw) + " " + this->num(ph) + "]" +
                          (rotate ? " /Rotate " + std::to_string(rotate) : std::string()) + " /Resources << /Font << " +
                          fontRefs_ + ">>" + (forms_.empty() ? "" : " /XObject << " + forms_ + ">>") + " >> /Contents " +
                          (contents.size() > 1 ? "[" + refs + "]" : refs) + " >>");
        doc_.pageWords.push_back(pageWords_);
        doc_.pageTurnedLines.push_back(pageTurnedLines_);
        doc_.pageFeatures.push_back(pageFeatures_);
        return num;
    }
};

}  // namespace pdftest
