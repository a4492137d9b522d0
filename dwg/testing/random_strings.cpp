// Random strings and the tokens the reader makes of them.
#include "dwg/testing/random_strings.h"

namespace dwgtest {
namespace {

// Code pages by their DWG number, with the character set the code-page
// table gives them.
constexpr CodePage kPages[] = {
    {30, 7, false},  {29, 6, false}, {28, 5, false}, {32, 8, false}, {33, 9, false}, {3, 15, false},
    {38, 1, true},   {39, 2, true},  {40, 4, true},  {41, 3, true},
};

// Letters beyond ASCII of several scripts, as UTF-16 code points.
constexpr uint32_t kScripts[][2] = {
    {0xC0, 0xFF}, {0x391, 0x3C9}, {0x410, 0x44F}, {0x5D0, 0x5EA}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
    {0x3041, 0x3096}, {0x5C00, 0x5CFF}, {0x1F600, 0x1F64F}, {0x20000, 0x2A6D6},
};

// Printable ASCII that is no formatting character of MTEXT.
const char kAsciiLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-+*/=()[]<>!?#%&@'\"";

}  // namespace

CodePage RandomCodePage(DrawingRng& rng) { return kPages[rng.below(int(sizeof kPages / sizeof kPages[0]))]; }

struct StringMaker::Builder {
    bool utf16;
    ModelString s;
    // Bytes of the string, and of the text the reader keeps.
    void unit(uint32_t u, std::string* to) {
        if (utf16) {
            to->push_back(char(u & 0xFF));
            to->push_back(char((u >> 8) & 0xFF));
        } else {
            to->push_back(char(u));
        }
    }
    void raw(uint32_t u) { unit(u, &s.bytes); }
    void rawAscii(const std::string& a) {
        for (char c : a) raw(uint8_t(c));
    }
    // Characters that are kept: in the string and in the current run.
    void kept(const std::string& bytes, int64_t chars) {
        s.bytes += bytes;
        if (s.tokens.empty() || s.tokens.back().kind != TextToken::kText) s.tokens.push_back({TextToken::kText, "", 0, s.charSet});
        s.tokens.back().bytes += bytes;
        s.tokens.back().chars += chars;
    }
    void keptUnit(uint32_t u) {
        std::string b;
        unit(u, &b);
        kept(b, 1);
    }
    // A character the reader makes of a code: in the run, not in the string.
    void made(uint32_t u) {
        std::string b;
        unit(u, &b);
        if (s.tokens.empty() || s.tokens.back().kind != TextToken::kText) s.tokens.push_back({TextToken::kText, "", 0, s.charSet});
        s.tokens.back().bytes += b;
        s.tokens.back().chars += 1;
    }
    void layout(TextToken::Kind k) { s.tokens.push_back({k, "", 0, 0}); }
};

std::string StringMaker::name(const std::string& ascii) const {
    Builder b{utf16_, {}};
    b.rawAscii(ascii);
    return b.s.bytes;
}

// One character of the text: ASCII, or a letter beyond it in the drawing's
// encoding. Plain strings may hold backslashes and braces too.
void StringMaker::letter(Builder& b, bool forMtext) {
    const int kind = rng_.below(10);
    if (kind < 4) {
        b.keptUnit(uint8_t(kAsciiLetters[rng_.below(int(sizeof kAsciiLetters) - 1)]));
        return;
    }
    if (!forMtext && kind == 4) {
        const char specials[] = "\\{};\\P";
        b.keptUnit(uint8_t(specials[rng_.below(int(sizeof specials) - 1)]));
        return;
    }
    if (utf16_) {
        const auto& r = kScripts[rng_.below(int(sizeof kScripts / sizeof kScripts[0]))];
        const uint32_t cp = r[0] + uint32_t(rng_.below(int(r[1] - r[0] + 1)));
        if (cp < 0x10000) {
            b.keptUnit(cp);
        } else {
            // A surrogate pair: two units, each counted as a character.
            std::string bytes;
            b.unit(0xD800 + ((cp - 0x10000) >> 10), &bytes);
            b.unit(0xDC00 + ((cp - 0x10000) & 0x3FF), &bytes);
            b.kept(bytes, 2);
        }
        return;
    }
    if (!page_.doubleByte) {
        b.keptUnit(uint32_t(0xC0 + rng_.below(0x40)));
        return;
    }
    // A double-byte character: lead and trail byte of the set; Shift_JIS and
    // Big5 trail bytes take in the backslash and the braces.
    uint8_t lead, trail;
    switch (page_.charSet) {
        case 1:  // Shift_JIS; now and then a one-byte katakana
            if (rng_.chance(20)) {
                b.keptUnit(uint32_t(0xA1 + rng_.below(0x3F)));
                return;
            }
            lead = uint8_t(rng_.chance(70) ? 0x81 + rng_.below(0x1F) : 0xE0 + rng_.below(0x1D));
            trail = uint8_t(rng_.chance(30) ? "\x5C\x7B\x7D\x40"[rng_.below(4)] : 0x80 + rng_.below(0x7D));
            break;
        case 3:  // Big5
            lead = uint8_t(0xA1 + rng_.below(0x59));
            trail = uint8_t(rng_.chance(30) ? "\x5C\x7B\x7D\x40"[rng_.below(4)] : 0xA1 + rng_.below(0x5E));
            break;
        default:  // GB 2312, EUC-KR
            lead = uint8_t(0xB0 + rng_.below(0x48));
            trail = uint8_t(0xA1 + rng_.below(0x5E));
            break;
    }
    b.kept(std::string{char(lead), char(trail)}, 1);
}

void StringMaker::run(Builder& b, int maxChars) {
    const int n = 1 + rng_.below(maxChars);
    for (int i = 0; i < n; ++i) letter(b, true);
}

ModelString StringMaker::plain(int maxChars, bool mayBeEmpty) {
    Builder b{utf16_, {}};
    b.s.charSet = charSet();
    if (mayBeEmpty && rng_.chance(8)) return b.s;
    const int n = 1 + rng_.below(maxChars);
    for (int i = 0; i < n; ++i) letter(b, false);
    b.layout(TextToken::kParagraph);
    return b.s;
}

std::string StringMaker::nameLetters(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        switch (page_.doubleByte ? page_.charSet : 0) {
            case 1: s += {char(0x82), char(0xA0 + rng_.below(0x52))}; break;                // hiragana
            case 2: s += {char(0xB0 + rng_.below(0x27)), char(0xA1 + rng_.below(0x5E))}; break;  // GB 2312 level 1
            case 3: s += {char(0xA4 + rng_.below(0x22)), char(0xA1 + rng_.below(0x5E))}; break;  // Big5
            case 4: s += {char(0xB0 + rng_.below(0x19)), char(0xA1 + rng_.below(0x5E))}; break;  // Hangul
            default: s += char(0xE0 + rng_.below(0x1F)); break;
        }
    }
    return s;
}

ModelString StringMaker::mtext(int pieces) {
    Builder b{utf16_, {}};
    b.s.charSet = charSet();
    // Every code but the last is followed by a run, so that no two codes
    // meet; now and then the string begins or ends with a code.
    if (pieces == 0 || rng_.chance(75)) run(b, 8);
    for (int p = 0; p < pieces; ++p) {
        switch (rng_.below(19)) {
            case 0: b.raw(9); b.layout(TextToken::kTab); break;
            case 1: b.raw(11); b.layout(TextToken::kLineBreak); break;
            case 2: b.raw(12); b.layout(TextToken::kParagraph); break;
            case 3: b.raw(13); b.raw(10); b.layout(TextToken::kParagraph); break;  // CR LF: one paragraph
            case 4: b.raw(11); b.raw(13); b.layout(TextToken::kParagraph); break;  // VT CR: the break becomes a paragraph
            case 5: b.raw(rng_.chance(50) ? 13 : 10); b.layout(TextToken::kParagraph); break;
            case 6: b.rawAscii("\\P"); b.layout(TextToken::kParagraph); break;
            case 7: b.rawAscii(std::string("\\") + "LlOo"[rng_.below(4)]); break;
            case 8: {
                // A code with an argument up to its ';', in which nothing else is a code.
                const char* codes[] = {"\\fArial|b1|i0|c0|p34;", "\\H2.5x;", "\\C1;", "\\A1;", "\\Q15;",
                                       "\\T1.2;", "\\W0.8;", "\\pxi-3,l3,t4;", "\\F{x}\\\x09y;", "\\c255;"};
                const char* c = codes[rng_.below(10)];
                if (c[1] == 'c') c = "\\C7;";
                b.rawAscii(c);
                break;
            }
            case 9: b.rawAscii("\\~"); b.made(' '); break;
            case 10: b.rawAscii("\\\\"); b.made('\\'); break;
            case 11: b.raw(rng_.chance(50) ? '{' : '}'); break;
            case 12: {
                const uint32_t brace = rng_.chance(50) ? '{' : '}';
                b.raw(brace);
                b.raw(brace);
                b.made(brace);
                break;
            }
            case 13: {
                // A backslash before a character that starts no code stays.
                const uint32_t c = uint8_t("X5#z"[rng_.below(4)]);
                b.keptUnit('\\');
                b.keptUnit(c);
                break;
            }
            case 14: {
                // A stack keeps its text: a fraction, a tolerance, a diagonal fraction.
                b.rawAscii("\\S");
                static const char* kStacks[] = {"1/2", "+0.1^-0.2", "3#4", "^ 0.05"};
                for (const char* c = kStacks[rng_.below(4)]; *c != 0; ++c) b.keptUnit(uint8_t(*c));
                b.raw(';');
                break;
            }
            case 15: {
                // The escapes producers write for a character (a degree sign,
                // a double-byte character), a column break, a dimension's line
                // split: no codes here, they stay as text.
                static const char* kEscapes[] = {"\\U+00B0", "\\M+1A1A2", "\\N", "\\X", "\\K"};
                for (const char* c = kEscapes[rng_.below(5)]; *c != 0; ++c) b.keptUnit(uint8_t(*c));
                break;
            }
            case 16: {
                // A group as editors write one: a brace, a font or colour, the run, the closing brace.
                b.raw('{');
                b.rawAscii(rng_.chance(50) ? "\\fArial|b0|i1|c0|p34;" : "\\C1;");
                run(b, 6);
                b.raw('}');
                break;
            }
            case 17: {
                // Underline and overline around a run.
                b.rawAscii(rng_.chance(50) ? "\\L" : "\\O");
                run(b, 6);
                b.rawAscii(rng_.chance(50) ? "\\l" : "\\o");
                break;
            }
            default: break;
        }
        if (p + 1 < pieces || rng_.chance(75)) run(b, 8);
    }
    if (rng_.chance(10)) {
        // A code whose ';' never comes stays as text, with what follows it.
        b.keptUnit('\\');
        b.keptUnit('H');
        run(b, 4);
    } else if (rng_.chance(5)) {
        b.keptUnit('\\');  // a backslash that ends the string stays
    }
    b.layout(TextToken::kParagraph);
    return b.s;
}

}  // namespace dwgtest
