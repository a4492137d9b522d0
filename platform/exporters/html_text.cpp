/*
 * Turns HTML markup into lines of plain text in one forward pass. The main loop hands each '<' and
 * '&' to a handler that returns the position to go on from, and passes other bytes through a
 * filter that folds white space. They all build one pending line, which moves to the output when a
 * block tag, a source line break inside pre, or the end of the data closes it. A reader serves one
 * run, since its output and flags are not reset.
 */
#include "platform/exporters/html_text.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/markup/markup_text.h"

namespace solo {

namespace {

// Elements whose content is no text of the body.
constexpr const char* kHidden[] = {"head", "script", "style", "title", "xml", "noscript", "template"};
// Elements that begin and end a line.
constexpr const char* kBlocks[] = {"p", "div", "br", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "table",
                                   "ul", "ol", "blockquote", "pre", "hr", "dd", "dt", "dl", "section", "article",
                                   "header", "footer", "address", "center", "form", "body", "html"};
// Longer than the longest name in either list (blockquote, 10 letters), so a name cut at this
// length cannot match an entry by accident.
constexpr size_t kMaxName = 16;
// The names of the Latin-1 letters U+00C0 to U+00FF, in code order.
constexpr const char* kLatin1[64] = {
    "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig", "Ccedil", "Egrave", "Eacute", "Ecirc",
    "Euml", "Igrave", "Iacute", "Icirc", "Iuml", "ETH", "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde",
    "Ouml", "times", "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute", "THORN", "szlig", "agrave",
    "aacute", "acirc", "atilde", "auml", "aring", "aelig", "ccedil", "egrave", "eacute", "ecirc", "euml",
    "igrave", "iacute", "icirc", "iuml", "eth", "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml",
    "divide", "oslash", "ugrave", "uacute", "ucirc", "uuml", "yacute", "thorn", "yuml"};

// Compares exactly, so the caller must pass a name already in lower case.
bool oneOf(const std::string& name, const char* const* list, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (name == list[i]) return true;
    return false;
}

// Needs at <= d.size(): the subtraction is unsigned and would wrap beyond that.
bool startsNoCase(const std::string& d, size_t at, const char* s) {
    return d.size() - at >= strlen(s) && strncasecmp(d.c_str() + at, s, strlen(s)) == 0;
}

// The end of a tag that starts at '<': the position after its '>', quoted
// attribute values passed over; the end of the data when there is none.
size_t tagEnd(const std::string& d, size_t at) {
    char quote = 0;
    // A '>' inside quotes does not count: in <a title="x>y"> the tag ends at the second '>'. Only
    // the quote character that opened a value closes it, so the other kind may stand inside.
    for (size_t i = at + 1; i < d.size(); ++i) {
        if (quote) {
            if (d[i] == quote) quote = 0;
        } else if (d[i] == '"' || d[i] == '\'') {
            quote = d[i];
        } else if (d[i] == '>') {
            return i + 1;
        }
    }
    return d.size();
}

class Reader {
public:
    // Keeps a reference, not a copy, so the data must outlive the reader.
    explicit Reader(const std::string& d) : d_(d) {}

    std::string run() {
        size_t i = 0;
        while (i < d_.size()) {
            if (d_[i] == '<') {
                i = markup(i);
            } else if (d_[i] == '&') {
                i = reference(i);
            } else {
                text(uint8_t(d_[i]));
                ++i;
            }
        }
        // Text after the last block tag is still pending here and would be lost without this call.
        lineEnd();
        return out_;
    }

private:
    size_t markup(size_t at) {
        if (startsNoCase(d_, at, "<!--")) {
            // The search starts after the four opening characters, so their dashes cannot serve as
            // the closing ones. A comment that is never closed swallows the rest of the data.
            size_t end = d_.find("-->", at + 4);
            return end == std::string::npos ? d_.size() : end + 3;
        }
        // A '<' that no '>' follows is text, and so is every later one: the
        // search for the end is made once.
        size_t end = at >= noEnd_ ? d_.size() : tagEnd(d_, at);
        if (end == d_.size() && (d_.empty() || d_.back() != '>')) {
            // In "a < b < c" the first '<' scans to the end and sets this to 2. The one at 6 then
            // skips the scan, which keeps input with many bare '<' from taking quadratic time.
            noEnd_ = std::min(noEnd_, at);
            text('<');
            return at + 1;
        }
        size_t n = at + 1;
        const bool closing = n < d_.size() && d_[n] == '/';
        if (closing) ++n;
        std::string name;
        while (n < d_.size() && isalnum(uint8_t(d_[n])) && name.size() < kMaxName) name.push_back(char(tolower(uint8_t(d_[n++]))));
        if (name.empty()) return end;  // a declaration or processing instruction
        // Only an opening tag starts the skip. A stray end tag such as </style> falls through and
        // is dropped alone. If no end tag follows, the rest of the data is left out.
        if (!closing && oneOf(name, kHidden, sizeof kHidden / sizeof *kHidden)) {
            // Everything up to the element's end tag is left out.
            for (size_t k = end; (k = d_.find("</", k)) != std::string::npos; k += 2)
                if (startsNoCase(d_, k + 2, name.c_str())) return tagEnd(d_, k);
            return d_.size();
        }
        // Set before the line is closed below; from here on, newlines in the source end lines
        // until the closing tag clears the flag.
        if (name == "pre") pre_ = !closing;
        // Opening and closing tags are treated alike. "</p><p>" still gives a single break,
        // because the second call finds the pending line empty.
        if (oneOf(name, kBlocks, sizeof kBlocks / sizeof *kBlocks)) {
            lineEnd();
        } else if (name == "td" || name == "th") {
            // Cells of a row share one line, parted by a blank.
            blank();
        }
        return end;
    }

    // A character reference; a '&' that starts none is text.
    size_t reference(size_t at) {
        size_t semi = d_.find(';', at);
        // Leaves room for nine characters between '&' and ';', enough for "#x10FFFF" and
        // "#1114111". The limit also keeps a bare '&' from pairing with a distant semicolon.
        if (semi == std::string::npos || semi - at > 10) {
            text('&');
            return at + 1;
        }
        const std::string ref = d_.substr(at + 1, semi - at - 1);
        // Zero stands for "not decoded" throughout, which is why a numeric reference to 0 is
        // refused and ends up as text.
        uint32_t cp = 0;
        if (ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x' || ref[1] == 'X';
            const char* digits = ref.c_str() + (hex ? 2 : 1);
            char* stop = nullptr;
            unsigned long v = strtoul(digits, &stop, hex ? 16 : 10);
            // Demands at least one digit and nothing after the digits: "#x41" gives 0x41, while
            // "#x" and "#12a" stay 0.
            if (*digits && stop && !*stop && v > 0 && v <= 0x10FFFF) cp = uint32_t(v);
        } else {
            static const struct {
                const char* name;
                uint32_t cp;
            } kNames[] = {{"amp", '&'},    {"lt", '<'},      {"gt", '>'},      {"quot", '"'},    {"apos", '\''},
                          {"nbsp", ' '},   {"copy", 0xA9},   {"reg", 0xAE},    {"trade", 0x2122}, {"hellip", 0x2026},
                          {"mdash", 0x2014}, {"ndash", 0x2013}, {"euro", 0x20AC}, {"laquo", 0xAB},  {"raquo", 0xBB}};
            for (const auto& k : kNames)
                if (ref == k.name) cp = k.cp;
            // The table index is the offset from U+00C0: "Eacute" is entry 9, so it gives 0xC9.
            // Names are case-sensitive here, as "eacute" is a different letter.
            for (uint32_t i = 0; i < 64 && !cp; ++i)
                if (ref == kLatin1[i]) cp = 0xC0 + i;
        }
        if (!cp) {
            // Only the '&' is consumed; the main loop then reads the characters after it as
            // ordinary text.
            text('&');
            return at + 1;
        }
        // nbsp is mapped to a plain blank in the table, so it folds with its neighbours. The
        // numeric form &#160; is not, and is written as U+00A0.
        if (cp == ' ') {
            blank();
        } else {
            space_ = false;
            mkAppendUtf8(&line_, cp);
        }
        return semi + 1;
    }

    void text(uint8_t ch) {
        if (ch == '\r') return;
        if (pre_ && ch == '\n') {
            lineEnd();
            return;
        }
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\f') {
            blank();
            return;
        }
        if (ch < 0x20) return;
        space_ = false;
        line_.push_back(char(ch));
    }

    // A blank at the start of a line only sets the flag, so lines never begin with one from here.
    // The flag stays set until a visible character arrives, which folds a run into one.
    void blank() {
        if (!space_ && !line_.empty()) line_.push_back(' ');
        space_ = true;
    }

    void lineEnd() {
        while (!line_.empty() && line_.back() == ' ') line_.pop_back();
        if (!line_.empty()) out_ += line_ + "\n";
        line_.clear();
        space_ = false;
    }

    const std::string& d_;
    std::string out_, line_;
    bool space_ = false;
    bool pre_ = false;
    size_t noEnd_ = std::string::npos;  // no tag ends after this position
};

}  // namespace

std::string htmlText(const std::string& data) { return Reader(data).run(); }

}  // namespace solo
